#include "app/messagelist.h"

#include <charconv>
#include <string>
#include <utility>

#include "core/text16.h"
#include "display/keycodes.h"

namespace {

// The number at text[at...]; false when no digit is there.
bool NumberAt(const std::string &text, size_t at, int &number) {
  const auto [end, error] = std::from_chars(text.data() + at, text.data() + text.size(), number);
  return error == std::errc() && end != text.data() + at;
}

// The characters of the statement, each as one 16-bit character, so that a column counts
// characters as the editor does.
std::vector<std::string> SqlLines(const std::string &sql) {
  std::vector<std::string> lines(1);
  for (char c : sql) {
    if (c == '\n')
      lines.emplace_back();
    else if (c != '\r')
      lines.back() += c;
  }
  return lines;
}

int CharCount(const std::string &text) { return Length16(Str8To16(text)); }

// Of a statement's first line the list shows this many characters.
constexpr int MaxShownChars = 200;

// PostgreSQL: "LINE 2: select x frm t" and under it a caret at the error.
bool PostgresLinePosition(const std::string &message, int &line, int &column) {
  const size_t at = message.find("LINE ");
  if (at == std::string::npos || !NumberAt(message, at + 5, line))
    return false;
  const size_t colon = message.find(": ", at);
  const size_t lineEnd = message.find('\n', at);
  column = 1;
  if (colon == std::string::npos || lineEnd == std::string::npos || colon > lineEnd)
    return true;
  const size_t caretLine = lineEnd + 1;
  const size_t caret = message.find('^', caretLine);
  const size_t caretEnd = message.find('\n', caretLine);
  const size_t prefix = colon + 2 - at;
  if (caret != std::string::npos && (caretEnd == std::string::npos || caret < caretEnd) &&
      caret - caretLine >= prefix)
    column = static_cast<int>(caret - caretLine - prefix) + 1;
  return true;
}

// PostgreSQL's character position of the error in the whole statement ("Position: 15").
bool PostgresCharPosition(const std::string &message, const std::string &sql, int &line,
                          int &column) {
  for (const char *label : {"Position: ", "position: ", "POSITION: "}) {
    const size_t at = message.find(label);
    int position = 0;
    if (at == std::string::npos || !NumberAt(message, at + 10, position) || position < 1)
      continue;
    line = 1;
    column = position;
    for (const std::string &text : SqlLines(sql)) {
      const int length = CharCount(text) + 1;
      if (column <= length)
        return true;
      column -= length;
      ++line;
    }
    return false;
  }
  return false;
}

// The line and character of the first place where the statement holds the text; false when it
// holds none.
bool FindInSql(const std::string &sql, const std::string &text, int &line, int &column) {
  const std::vector<std::string> lines = SqlLines(sql);
  for (size_t i = 0; i < lines.size() && !text.empty(); ++i) {
    const size_t found = lines[i].find(text);
    if (found != std::string::npos) {
      line = static_cast<int>(i) + 1;
      column = CharCount(lines[i].substr(0, found)) + 1;
      return true;
    }
  }
  return false;
}

// PostgreSQL through its ODBC driver, which leaves the position out: a syntax error "at or near
// "token"" is placed at the first place of the token in the statement.
bool PostgresNearToken(const std::string &message, const std::string &sql, int &line, int &column) {
  const char *const label = "at or near \"";
  const size_t at = message.find(label);
  if (at == std::string::npos)
    return false;
  const size_t from = at + std::char_traits<char>::length(label);
  const size_t end = message.find('"', from);
  return end != std::string::npos && FindInSql(sql, message.substr(from, end - from), line, column);
}

// MariaDB: "... near 'frm t' at line 2": the line, and the column where the quoted text starts.
bool MariaPosition(const std::string &message, const std::string &sql, int &line, int &column) {
  const size_t at = message.rfind(" at line ");
  if (at == std::string::npos || !NumberAt(message, at + 9, line))
    return false;
  column = 1;
  const size_t near = message.find("near '");
  const std::vector<std::string> lines = SqlLines(sql);
  if (near == std::string::npos || line < 1 || line > static_cast<int>(lines.size()))
    return true;
  // The server quotes the statement from the error on; its first characters find the place.
  const std::string quoted = message.substr(near + 6, at - 1 > near + 6 ? at - 1 - near - 6 : 0);
  const std::string start = quoted.substr(0, quoted.find('\n')).substr(0, 20);
  const size_t found = start.empty() ? std::string::npos : lines[line - 1].find(start);
  if (found != std::string::npos)
    column = CharCount(lines[line - 1].substr(0, found)) + 1;
  return true;
}

// The message on one line: line breaks and tabs as blanks.
std::string OneLine(const std::string &text) {
  std::string line;
  for (char c : text) {
    if (c == '\r' || c == '\n' || c == '\t') {
      if (!line.empty() && line.back() != ' ')
        line += ' ';
    } else {
      line += c;
    }
  }
  return line;
}

} // namespace

bool ErrorPosition(const std::string &message, const std::string &sql, int &line, int &column) {
  return PostgresLinePosition(message, line, column) ||
         PostgresCharPosition(message, sql, line, column) ||
         PostgresNearToken(message, sql, line, column) || MariaPosition(message, sql, line, column);
}

void PlaceInEditor(const TSTATEMENTPLACE &place, int &line, int &column) {
  if (line == 1)
    column += place.Column;
  line += place.Line - 1;
}

std::string MessageLine(const TSTATEMENTMESSAGE &message) {
  // The statement's first line, cut where it would not fit on any screen.
  std::string head = message.Sql.substr(0, message.Sql.find('\n'));
  if (!head.empty() && head.back() == '\r')
    head.pop_back();
  const Text16 line = Str8To16(head);
  std::string first = Str16To8(Copy16(line, 1, MaxShownChars));
  if (Length16(line) > MaxShownChars || message.Sql.find('\n') != std::string::npos)
    first += " ...";
  std::string text = std::to_string(message.Number) + ": " + first + " - " +
                     std::to_string(message.Elapsed.count()) + " ms - " + OneLine(message.Outcome);
  if (message.Line > 0)
    text += " (line " + std::to_string(message.Line) + ", column " +
            std::to_string(message.Column) + ")";
  return text;
}

TMESSAGELIST::TMESSAGELIST(TCOMPONENT *owner) : TWGTEXTLISTBOX(owner) {}

void TMESSAGELIST::Clear() {
  FMessages.clear();
  ITEMS->Clear();
  SetFocusItem(1);
  UpdateScrollBar();
  if (HasWindow())
    DoPaint();
}

void TMESSAGELIST::Add(TSTATEMENTMESSAGE message) {
  ITEMS->Add(Str8To16(MessageLine(message)));
  FMessages.push_back(std::move(message));
  UpdateScrollBar();
  if (HasWindow())
    DoPaint();
}

void TMESSAGELIST::GoToFocused() {
  if (FFocusItem < 1 || FFocusItem > static_cast<int32_t>(FMessages.size()))
    return;
  const TSTATEMENTMESSAGE &message = FMessages[FFocusItem - 1];
  if (message.Line > 0 && OnGoTo)
    OnGoTo(message.Line, message.Column);
}

void TMESSAGELIST::DoDoubleClick(int x, int y, int button, int shift) {
  TWGTEXTLISTBOX::DoDoubleClick(x, y, button, shift);
  if (button == 1)
    GoToFocused();
}

void TMESSAGELIST::DoKeyDown(uint16_t &key, uint16_t &shift, bool &consumed) {
  if (OnKeyPress) {
    OnKeyPress(this, key, shift, consumed);
    if (consumed)
      return;
  }
  if (key == KEY_RETURN && !(shift & SS_CHAR)) {
    consumed = true;
    GoToFocused();
    return;
  }
  TWGTEXTLISTBOX::DoKeyDown(key, shift, consumed);
}
