#include "core/sqlsplit.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>

namespace {

bool IsWordByte(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

bool IsOneOf(const std::string &word, std::initializer_list<const char *> words) {
  return std::any_of(words.begin(), words.end(), [&](const char *w) { return word == w; });
}

// The word at i in upper case: letters, digits, "_" and, after its first character, "$" (which
// PostgreSQL and MariaDB allow inside a name, as in x$y).
std::string WordAt(const std::string &text, size_t i) {
  std::string word;
  for (size_t j = i; j < text.size() && (IsWordByte(text[j]) || (j > i && text[j] == '$')); ++j)
    word += static_cast<char>(std::toupper(static_cast<unsigned char>(text[j])));
  return word;
}

// Reads the text once, piece by piece: what ends a token, where each piece's statement starts
// and ends, the delimiter in force, and the depth of a compound body.
class TSplitter {
public:
  explicit TSplitter(const std::string &text) : FText(text) {}

  // The leading words of the first statement (see LeadingWords).
  std::vector<std::string> Leading(size_t count) {
    FLeadingLimit = count;
    while (FPos < FText.size() && FStatements.empty() && FLeadingOpen &&
           FLeading.size() < FLeadingLimit)
      Step();
    return FLeading;
  }

  std::vector<TSQLSTATEMENT> Run() {
    while (FPos < FText.size())
      Step();
    EndPiece();
    return FStatements;
  }

private:
  const std::string &FText;
  size_t FPos = 0;
  int FLine = 1;
  std::vector<TSQLSTATEMENT> FStatements;
  // The statement of the current piece, once its first token was seen.
  bool FInStatement = false;
  TSQLSTATEMENT FCurrent;
  // What the MariaDB or MySQL client's DELIMITER command set; a delimiter of its own ends a
  // statement wherever it stands outside quotes and comments, a compound body or not.
  std::string FDelimiter = ";";
  // The text is one for the MariaDB or MySQL client: strings take backslash escapes.
  bool FMySqlScript = false;
  // The statement's words so far; while FHead holds, they may still make it a CREATE TRIGGER,
  // PROCEDURE, FUNCTION or EVENT, whose BEGIN ... END body (FBody) holds statements of its own.
  size_t FWords = 0;
  bool FHead = false;
  bool FDefiner = false;
  bool FBody = false;
  // Open BEGIN and CASE inside the body; FAfterEnd right after an END that closed one.
  int FDepth = 0;
  bool FAfterEnd = false;
  // The first statement's words up to its first other token, while they are asked for.
  std::vector<std::string> FLeading;
  size_t FLeadingLimit = 0;
  bool FLeadingOpen = true;

  char At(size_t i) const { return i < FText.size() ? FText[i] : '\0'; }
  bool StartsAt(size_t i, const char *prefix) const {
    return FText.compare(i, std::char_traits<char>::length(prefix), prefix) == 0;
  }

  void Advance(size_t to) {
    for (; FPos < to && FPos < FText.size(); ++FPos)
      if (FText[FPos] == '\n')
        ++FLine;
  }

  // A token of the statement ends at `to`.
  void Token(size_t to) {
    if (!FInStatement) {
      FInStatement = true;
      FCurrent = {FPos, FPos, FPos, FLine};
    }
    Advance(to);
    FCurrent.End = FPos;
  }

  // A token that is no word: it ends the head of the statement, unless it is part of the
  // definer's user name (DEFINER=`root`@`localhost`), and any END before it.
  void OtherToken(size_t to) {
    FLeadingOpen = false;
    FHead = FHead && FDefiner;
    FAfterEnd = false;
    Token(to);
  }

  void EndPiece() {
    if (FInStatement) {
      FCurrent.PieceEnd = FPos;
      FStatements.push_back(FCurrent);
    }
    FInStatement = false;
    FWords = 0;
    FHead = FDefiner = FBody = FAfterEnd = false;
    FDepth = 0;
  }

  // Past the closing quote of a literal that starts at FPos; a doubled quote stays inside, and
  // so does a backslash escape where `backslash` holds.
  size_t QuotedEnd(size_t from, char close, bool backslash) const {
    for (size_t i = from; i < FText.size(); ++i) {
      if (backslash && FText[i] == '\\') {
        ++i;
      } else if (FText[i] == close) {
        if (close != ']' && At(i + 1) == close)
          ++i;
        else
          return i + 1;
      }
    }
    return FText.size();
  }

  // The tag of a dollar quote that starts at i ("$" or "$tag$"), or "" when none starts there: a
  // "$" that continues a name (x$y) or starts a parameter ($1) is none.
  std::string DollarTag(size_t i) const {
    if (i > 0 && IsWordByte(FText[i - 1]))
      return "";
    size_t j = i + 1;
    if (j < FText.size() && std::isdigit(static_cast<unsigned char>(FText[j])))
      return "";
    while (j < FText.size() && IsWordByte(FText[j]))
      ++j;
    return At(j) == '$' ? FText.substr(i, j + 1 - i) : "";
  }

  size_t BlockCommentEnd(size_t from) const {
    int depth = 1;
    for (size_t i = from; i + 1 < FText.size(); ++i) {
      if (FText[i] == '/' && FText[i + 1] == '*') {
        ++depth;
        ++i;
      } else if (FText[i] == '*' && FText[i + 1] == '/') {
        if (--depth == 0)
          return i + 2;
        ++i;
      }
    }
    return FText.size();
  }

  // A command of the client at the start of a statement, which takes the rest of its line:
  // the MariaDB and MySQL client's DELIMITER, whose delimiter is the run of characters after it
  // up to a blank, and psql's \restrict and \unrestrict, which pg_dump writes around a dump (they
  // guard psql's own backslash commands, of which this program has none).
  bool ClientCommand() {
    if (FInStatement)
      return false;
    size_t i = FPos;
    if (FText[i] == '\\' &&
        (WordAt(FText, i + 1) == "RESTRICT" || WordAt(FText, i + 1) == "UNRESTRICT")) {
      ++i;
    } else if (WordAt(FText, i) == "DELIMITER" && (At(i + 9) == ' ' || At(i + 9) == '\t')) {
      for (i += 9; At(i) == ' ' || At(i) == '\t';)
        ++i;
      const size_t start = i;
      while (i < FText.size() && !IsBlank(FText[i]))
        ++i;
      if (i > start)
        FDelimiter = FText.substr(start, i - start);
      FMySqlScript = true;
    } else {
      return false;
    }
    const size_t lineEnd = FText.find('\n', i);
    Advance(lineEnd == std::string::npos ? FText.size() : lineEnd);
    return true;
  }

  // The words that may open a CREATE statement before the kind of object it makes.
  void Head(const std::string &word) {
    if (FWords++ == 0) {
      FHead = word == "CREATE";
      return;
    }
    if (!FHead)
      return;
    if (IsOneOf(word, {"TRIGGER", "PROCEDURE", "FUNCTION", "EVENT"})) {
      FBody = true;
      FHead = false;
    } else if (word == "DEFINER") {
      FDefiner = true;
    } else if (!FDefiner &&
               !IsOneOf(word, {"OR", "REPLACE", "TEMP", "TEMPORARY", "AGGREGATE", "CONSTRAINT"})) {
      FHead = false;
    }
  }

  // BEGIN and CASE open a block of the body, END closes one; END IF, END LOOP, END WHILE and END
  // REPEAT close blocks that opened uncounted, and END CASE the CASE statement it closed.
  void Body(const std::string &word) {
    const bool afterEnd = FAfterEnd;
    FAfterEnd = false;
    if (afterEnd && IsOneOf(word, {"IF", "LOOP", "WHILE", "REPEAT"})) {
      ++FDepth;
    } else if (word == "BEGIN" || (word == "CASE" && FDepth > 0 && !afterEnd)) {
      ++FDepth;
    } else if (word == "END" && FDepth > 0) {
      --FDepth;
      FAfterEnd = true;
    }
  }

  void Word() {
    std::string word = WordAt(FText, FPos);
    // The client finds its own delimiter inside a word too (END$$).
    if (FDelimiter != ";")
      word.resize(std::min(
          word.size(), FText.substr(FPos, word.size() + FDelimiter.size() - 1).find(FDelimiter)));
    Head(word);
    if (FLeadingOpen && FLeading.size() < FLeadingLimit)
      FLeading.push_back(word);
    if (FBody)
      Body(word);
    Token(FPos + word.size());
  }

  bool AtDelimiter() const {
    if (FDelimiter == ";")
      return FText[FPos] == ';' && FDepth == 0;
    return FText.compare(FPos, FDelimiter.size(), FDelimiter) == 0;
  }

  void Step() {
    if (ClientCommand())
      return;
    const char c = FText[FPos];
    if (IsBlank(c)) {
      Advance(FPos + 1);
    } else if (AtDelimiter()) {
      FLeadingOpen = false;
      Advance(FPos + FDelimiter.size());
      EndPiece();
    } else if (c == '-' && At(FPos + 1) == '-') {
      size_t end = FText.find('\n', FPos);
      Advance(end == std::string::npos ? FText.size() : end);
    } else if (StartsAt(FPos, "/*!") || StartsAt(FPos, "/*M!")) {
      FMySqlScript = true;
      OtherToken(BlockCommentEnd(FPos + 2));
    } else if (c == '/' && At(FPos + 1) == '*') {
      Advance(BlockCommentEnd(FPos + 2));
    } else if (c == '\'' || (c == '"' && FMySqlScript)) {
      OtherToken(QuotedEnd(FPos + 1, c, FMySqlScript));
    } else if ((c == 'E' || c == 'e') && At(FPos + 1) == '\'' &&
               (FPos == 0 || !IsWordByte(FText[FPos - 1]))) {
      OtherToken(QuotedEnd(FPos + 2, '\'', true));
    } else if (c == '"' || c == '`') {
      OtherToken(QuotedEnd(FPos + 1, c, false));
    } else if (c == '[') {
      OtherToken(QuotedEnd(FPos + 1, ']', false));
    } else if (c == '$' && !DollarTag(FPos).empty()) {
      const std::string tag = DollarTag(FPos);
      size_t close = FText.find(tag, FPos + tag.size());
      OtherToken(close == std::string::npos ? FText.size() : close + tag.size());
    } else if (IsWordByte(c)) {
      Word();
    } else {
      OtherToken(FPos + 1);
    }
  }
};

} // namespace

std::vector<TSQLSTATEMENT> SplitStatements(const std::string &text) {
  return TSplitter(text).Run();
}

std::vector<std::string> LeadingWords(const std::string &text, size_t count) {
  return TSplitter(text).Leading(count);
}

int StatementAt(const std::vector<TSQLSTATEMENT> &statements, size_t cursor) {
  for (size_t i = 0; i < statements.size(); ++i)
    if (cursor <= statements[i].PieceEnd)
      return static_cast<int>(i);
  return static_cast<int>(statements.size()) - 1;
}
