#include "core/sqlsplit.h"

#include <cctype>

namespace {

bool IsWordByte(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// The word (letters, digits, "_") at i in upper case.
std::string WordAt(const std::string &text, size_t i) {
  std::string word;
  while (i < text.size() && IsWordByte(text[i]))
    word += static_cast<char>(std::toupper(static_cast<unsigned char>(text[i++])));
  return word;
}

// CREATE TRIGGER, CREATE TEMP TRIGGER or CREATE TEMPORARY TRIGGER: a body of statements follows.
bool IsTriggerStart(const std::vector<std::string> &words) {
  if (words.size() < 2 || words[0] != "CREATE")
    return false;
  if (words.size() == 2)
    return words[1] == "TRIGGER";
  return (words[1] == "TEMP" || words[1] == "TEMPORARY") && words[2] == "TRIGGER";
}

// Reads the text once, piece by piece: what ends a token, where each piece's statement starts
// and ends, and the trigger body's depth.
class TSplitter {
public:
  explicit TSplitter(const std::string &text) : FText(text) {}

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
  // The words of the current statement so far (up to three), and the depth of BEGIN/CASE inside
  // a CREATE TRIGGER.
  std::vector<std::string> FFirstWords;
  bool FTrigger = false;
  int FDepth = 0;

  char At(size_t i) const { return i < FText.size() ? FText[i] : '\0'; }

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

  void EndPiece() {
    if (FInStatement) {
      FCurrent.PieceEnd = FPos;
      FStatements.push_back(FCurrent);
    }
    FInStatement = false;
    FFirstWords.clear();
    FTrigger = false;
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

  // The tag of a dollar quote that starts at i ("$" or "$tag$"), or "" when none starts there.
  std::string DollarTag(size_t i) const {
    size_t j = i + 1;
    if (j < FText.size() && std::isdigit(static_cast<unsigned char>(FText[j])))
      return "";
    while (j < FText.size() && IsWordByte(FText[j]) && FText[j] != '$')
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

  void Word() {
    const std::string word = WordAt(FText, FPos);
    if (FFirstWords.size() < 3) {
      FFirstWords.push_back(word);
      FTrigger = FTrigger || IsTriggerStart(FFirstWords);
    }
    if (FTrigger) {
      if (word == "BEGIN" || (word == "CASE" && FDepth > 0))
        ++FDepth;
      else if (word == "END" && FDepth > 0)
        --FDepth;
    }
    Token(FPos + word.size());
  }

  void Step() {
    const char c = FText[FPos];
    if (IsBlank(c)) {
      Advance(FPos + 1);
    } else if (c == '-' && At(FPos + 1) == '-') {
      size_t end = FText.find('\n', FPos);
      Advance(end == std::string::npos ? FText.size() : end);
    } else if (c == '/' && At(FPos + 1) == '*') {
      Advance(BlockCommentEnd(FPos + 2));
    } else if (c == ';' && FDepth == 0) {
      Advance(FPos + 1);
      EndPiece();
    } else if (c == '\'') {
      Token(QuotedEnd(FPos + 1, '\'', false));
    } else if ((c == 'E' || c == 'e') && At(FPos + 1) == '\'' &&
               (FPos == 0 || !IsWordByte(FText[FPos - 1]))) {
      Token(QuotedEnd(FPos + 2, '\'', true));
    } else if (c == '"' || c == '`') {
      Token(QuotedEnd(FPos + 1, c, false));
    } else if (c == '[') {
      Token(QuotedEnd(FPos + 1, ']', false));
    } else if (c == '$' && !DollarTag(FPos).empty()) {
      const std::string tag = DollarTag(FPos);
      size_t close = FText.find(tag, FPos + tag.size());
      Token(close == std::string::npos ? FText.size() : close + tag.size());
    } else if (IsWordByte(c)) {
      Word();
    } else {
      Token(FPos + 1);
    }
  }
};

} // namespace

std::vector<TSQLSTATEMENT> SplitStatements(const std::string &text) {
  return TSplitter(text).Run();
}

int StatementAt(const std::vector<TSQLSTATEMENT> &statements, size_t cursor) {
  for (size_t i = 0; i < statements.size(); ++i)
    if (cursor <= statements[i].PieceEnd)
      return static_cast<int>(i);
  return static_cast<int>(statements.size()) - 1;
}
