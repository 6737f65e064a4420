/*
 * Turns the filter line into a tree of nodes and tests packed rows against it. TROWFILTER::Parse
 * asks TPARSER whether the line is a condition. If it is, recursive descent builds AND, OR and
 * term nodes, and TypeValue fixes at parse time how each term compares. If not, one text node
 * looks for the folded line in the shown fields. Keeps then walks the tree for a row without
 * changing it, reading stored values straight from the packed bytes and leaving decimals, text and
 * instants to the comparisons of rowsort.cpp. The nodes hold plain pointers to the fields of the
 * rows they were parsed for, so those rows must outlive the filter.
 */
#include "db/rowfilter.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string_view>

#include "core/text16.h"
#include "core/unicodefold.h"
#include "db/odbctext.h"
#include "db/rowsort.h"
#include "db/sqlconvert.h"

namespace {

// The last three are answered in TermKeeps and never reach Satisfies, whose default case stands
// for opGe. A new operator needs a place in one of the two.
enum TOP { opEq, opNe, opLt, opLe, opGt, opGe, opHolds, opIsNull, opIsNotNull };

// How a term's value is compared with a column's stored values.
enum TCOMPARE { cmInteger, cmDecimal, cmFloat, cmDateTime, cmText, cmUntyped };

// A text looked for, folded; with its bytes when it is ASCII, for values that are ASCII too.
struct TNEEDLE {
  std::u32string Folded;
  bool Ascii = true;
  // Filled for every needle but meaningful only while Ascii is true, because a code point from
  // 0x80 on is cut to one byte here.
  std::string AsciiBytes;
};

TNEEDLE MakeNeedle(std::string_view escaped) {
  TNEEDLE needle;
  AppendFolded(escaped, needle.Folded);
  for (char32_t c : needle.Folded) {
    if (c >= 0x80)
      needle.Ascii = false;
    needle.AsciiBytes += static_cast<char>(c);
  }
  return needle;
}

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

// Whether ASCII text holds the lower-case ASCII needle regardless of case.
bool AsciiHolds(std::string_view text, std::string_view needle) {
  // Keeps the unsigned subtraction below from wrapping. The needle must not be empty, since its
  // first byte is read next; Holds has already answered for an empty one.
  if (needle.size() > text.size())
    return false;
  const char first = needle[0];
  const char firstUpper = first >= 'a' && first <= 'z' ? static_cast<char>(first - 32) : first;
  for (size_t i = 0, last = text.size() - needle.size(); i <= last; ++i) {
    // Only the text's side needs lowering, because the needle was folded when it was made. Testing
    // the first byte in both cases passes over most positions cheaply.
    if (text[i] != first && text[i] != firstUpper)
      continue;
    size_t k = 1;
    while (k < needle.size() && AsciiLower(text[i + k]) == needle[k])
      ++k;
    if (k == needle.size())
      return true;
  }
  return false;
}

// Whether the escaped text holds the needle, both case folded.
bool Holds(std::string_view text, const TNEEDLE &needle) {
  // An empty text is held by every value, so "name ~ ''" keeps each row whose name is not NULL.
  // For NULL this function isn't called at all.
  if (needle.Folded.empty())
    return true;
  if (IsPlainAscii(text))
    return needle.Ascii && AsciiHolds(text, needle.AsciiBytes);
  // The buffer keeps its capacity from value to value, and being one per thread it lets several
  // threads test rows at once.
  thread_local std::u32string folded;
  folded.clear();
  AppendFolded(text, folded);
  return std::u32string_view(folded).find(needle.Folded) != std::u32string_view::npos;
}

// A packed text is a 32-bit length followed by that many bytes. The length is copied out because
// its address need not be aligned, and the view points into the row, so it must not outlive it.
std::string_view StoredText(const uint8_t *at) {
  uint32_t length;
  std::memcpy(&length, at, sizeof length);
  return {reinterpret_cast<const char *>(at) + sizeof length, length};
}

template <typename T> T Load(const uint8_t *p) {
  T value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

// Calls f with the value of the field in the row as the grid shows it; false for NULL.
template <typename F> bool WithShownText(const TSQLFIELD &field, TPackedRow row, F &&f) {
  // The views passed to f point into the row or to a value that ends with this call, so f must not
  // keep them. A column of unknown kind counts as NULL, as it does in TermKeeps.
  const TSQLFIELD::TStored stored = field.ValueIn(row);
  if (!stored.At || field.Kind == fkUnknown)
    return false;
  if (stored.Text || field.Kind == fkString) {
    f(StoredText(stored.At));
  } else if (field.Kind == fkInteger || field.Kind == fkLargeInt) {
    // The longest 64-bit number, -9223372036854775808, has 20 characters, so to_chars has room and
    // its error code needs no test.
    char digits[24];
    const int64_t value =
        field.Kind == fkInteger ? Load<int32_t>(stored.At) : Load<int64_t>(stored.At);
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    f(std::string_view(digits, static_cast<size_t>(end - digits)));
  } else {
    f(std::string_view(field.StringIn(row)));
  }
  return true;
}

// Compares rather than subtracts, because the difference of two 64-bit numbers can overflow.
int Sign(int64_t a, int64_t b) { return a < b ? -1 : a > b; }

// Here c is the order of the stored value against the term's value: negative when the stored one
// is less, 0 when they are equal.
bool Satisfies(TOP op, int c) {
  switch (op) {
  case opEq:
    return c == 0;
  case opNe:
    return c != 0;
  case opLt:
    return c < 0;
  case opLe:
    return c <= 0;
  case opGt:
    return c > 0;
  default:
    return c >= 0;
  }
}

// ODBC 2 and ODBC 3 use different codes for a time, and a driver may report either.
bool IsTimeType(int16_t sqlType) { return sqlType == SQL_TYPE_TIME || sqlType == SQL_TIME; }

} // namespace

struct TROWFILTER::TNODE {
  // Kind decides which of the other members count: Children for nkAnd and nkOr, Needle and Fields
  // for nkText, and the term's members for nkTerm.
  enum TKIND { nkAnd, nkOr, nkTerm, nkText } Kind = nkTerm;
  std::vector<std::unique_ptr<TNODE>> Children;
  // A term: its column, operator and value in the form its comparison takes.
  const TSQLFIELD *Field = nullptr;
  TOP Op = opEq;
  TCOMPARE Compare = cmText;
  // Kept beside Integer, Float and Instant even when one of them is used, because a row may hold
  // its value as text, and CompareStored then compares with this.
  std::string Value;
  int64_t Integer = 0;
  double Float = 0;
  TInstant Instant;
  // The text of ~, or the text looked for in Fields.
  TNEEDLE Needle;
  std::vector<const TSQLFIELD *> Fields;

  bool Keeps(TPackedRow row) const;
  bool TermKeeps(TPackedRow row) const;
  bool TextKeeps(TPackedRow row) const;
  // The comparison of the stored value with the term's value.
  int CompareStored(const TSQLFIELD::TStored &stored) const;
};

bool TROWFILTER::TNODE::Keeps(TPackedRow row) const {
  switch (Kind) {
  case nkAnd:
    return std::all_of(Children.begin(), Children.end(),
                       [row](const auto &child) { return child->Keeps(row); });
  case nkOr:
    return std::any_of(Children.begin(), Children.end(),
                       [row](const auto &child) { return child->Keeps(row); });
  case nkText:
    return TextKeeps(row);
  default:
    return TermKeeps(row);
  }
}

// A NULL leaves held false and so never matches. With no shown fields no row is kept.
bool TROWFILTER::TNODE::TextKeeps(TPackedRow row) const {
  for (const TSQLFIELD *field : Fields) {
    bool held = false;
    WithShownText(*field, row, [&](std::string_view text) { held = Holds(text, Needle); });
    if (held)
      return true;
  }
  return false;
}

bool TROWFILTER::TNODE::TermKeeps(TPackedRow row) const {
  const TSQLFIELD::TStored stored = Field->ValueIn(row);
  const bool isNull = !stored.At || Field->Kind == fkUnknown;
  // The NULL tests must come before the next check, which drops NULL for every other operator.
  // That includes <>, so "a <> 5" does not keep a row whose a is NULL.
  if (Op == opIsNull || Op == opIsNotNull)
    return isNull == (Op == opIsNull);
  if (isNull)
    return false;
  if (Op == opHolds) {
    bool held = false;
    WithShownText(*Field, row, [&](std::string_view text) { held = Holds(text, Needle); });
    return held;
  }
  return Satisfies(Op, CompareStored(stored));
}

// Needs a stored value that is not NULL. The text check comes first because Compare was chosen
// from the column's kind, while such a row holds a length and characters where the number would
// be.
int TROWFILTER::TNODE::CompareStored(const TSQLFIELD::TStored &stored) const {
  // A value its column's kind could not hold is compared as the text it is.
  if (stored.Text)
    return CompareEscapedText(StoredText(stored.At), Value);
  switch (Compare) {
  case cmInteger:
    return Sign(Field->Kind == fkInteger ? Load<int32_t>(stored.At) : Load<int64_t>(stored.At),
                Integer);
  case cmDecimal:
    if (Field->Kind == fkNumeric)
      return CompareDecimalText(StoredText(stored.At), Value);
    // An integer column gets here when the value is no 64-bit integer. For "id < 1.5" a stored 1
    // becomes "1"; the whole parts tie, no fraction is less than "5", and the row is kept.
    return CompareDecimalText(std::to_string(Field->Kind == fkInteger ? Load<int32_t>(stored.At)
                                                                      : Load<int64_t>(stored.At)),
                              Value);
  case cmFloat: {
    const double value = Load<double>(stored.At);
    return value < Float ? -1 : value > Float;
  }
  case cmDateTime: {
    const TInstant instant = StoredInstant(*Field, stored);
    // The nanoseconds are only what lies beyond the microsecond, so they decide nothing until the
    // microseconds are equal.
    if (instant.Microseconds != Instant.Microseconds)
      return Sign(instant.Microseconds, Instant.Microseconds);
    return Sign(instant.Nanoseconds, Instant.Nanoseconds);
  }
  case cmUntyped: {
    // A number of a column without a type compares as a number with a number.
    const std::string_view text = StoredText(stored.At);
    double value;
    if (ParseNumberText(std::string(text), value)) {
      if (IsDecimalText(std::string(text)))
        return CompareDecimalText(text, Value);
      return value < Float ? -1 : value > Float;
    }
    return CompareEscapedText(text, Value);
  }
  default:
    return CompareEscapedText(StoredText(stored.At), Value);
  }
}

std::string TFILTERERROR::Text() const {
  return Message + " at character " + std::to_string(Position);
}

namespace {

// The parser of a condition over the escaped line.
class TPARSER {
public:
  TPARSER(const std::string &line, const TSQLROWS &rows) : FLine(line), FRows(rows) {}

  // Whether the line starts with a column's name and an operator.
  bool IsCondition();
  // The Parse functions below each leave FAt behind what they took. After a failure they may
  // return null or a partial node, so callers test Failed rather than the pointer, and Parse drops
  // the whole tree.
  std::unique_ptr<TROWFILTER::TNODE> Parse();
  bool Failed() const { return !FError.Message.empty(); }
  TFILTERERROR Error() const { return FError; }

private:
  // Line and rows are held by reference, so both must live as long as the parser.
  const std::string &FLine;
  const TSQLROWS &FRows;
  // A byte offset into the escaped line, from 0; Fail turns it into the character position a
  // reader sees.
  size_t FAt = 0;
  TFILTERERROR FError;

  using TNODEPTR = std::unique_ptr<TROWFILTER::TNODE>;
  TNODEPTR ParseOr();
  TNODEPTR ParseAnd();
  // Parts joined by the word (OR, AND) into one node of the kind; a single part stays itself.
  TNODEPTR ParseJoined(std::string_view word, TROWFILTER::TNODE::TKIND kind,
                       TNODEPTR (TPARSER::*part)());
  TNODEPTR ParsePrimary();
  TNODEPTR ParseTerm();
  bool ParseOperator(TOP &op);
  bool ParseValue(std::string &value);
  // Makes the term's value the form its column compares with; false (failed) when the column's
  // kind cannot take it.
  bool TypeValue(TROWFILTER::TNODE &term, size_t at);
  std::string ReadName();
  // The text between the quote at the position and its closing one (a doubled quote stands for
  // one), appended; false when the line ends first.
  bool ReadQuoted(std::string &text);
  void SkipBlanks();
  bool AtEnd() {
    SkipBlanks();
    return FAt >= FLine.size();
  }
  // Whether the word (upper case) is at the position, whole, in any case.
  bool WordAt(size_t at, std::string_view word) const;
  bool TakeWord(std::string_view word);
  void Fail(size_t at, const std::string &message);
};

// The caret is a name byte, so an escape does not end a bare name.
bool IsNameByte(char c) { return !std::strchr(" \t=<>!~()'\"", c) && c != '\0'; }

// A bare name as SQL has them: letters (any script), digits, "_" and "$".
bool IsIdentifier(const std::string &name) {
  // True for an empty name as well, so IsCondition tests for that itself.
  return std::all_of(name.begin(), name.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x80 || c == '^' || c == '_' || c == '$' || (c >= '0' && c <= '9') ||
           (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  });
}

void TPARSER::SkipBlanks() {
  while (FAt < FLine.size() && (FLine[FAt] == ' ' || FLine[FAt] == '\t'))
    ++FAt;
}

bool TPARSER::WordAt(size_t at, std::string_view word) const {
  // Clamping the position keeps the subtraction from wrapping when it lies past the end, and the
  // test keeps the loop inside the line.
  if (FLine.size() - std::min(at, FLine.size()) < word.size())
    return false;
  for (size_t k = 0; k < word.size(); ++k)
    if (AsciiLower(FLine[at + k]) != AsciiLower(word[k]))
      return false;
  const size_t after = at + word.size();
  // Only the end of the word is checked: "ANDY" is not AND, but "AND(" is. What comes before it is
  // the caller's concern.
  return after == FLine.size() || !IsNameByte(FLine[after]);
}

bool TPARSER::TakeWord(std::string_view word) {
  SkipBlanks();
  if (!WordAt(FAt, word))
    return false;
  FAt += word.size();
  return true;
}

void TPARSER::Fail(size_t at, const std::string &message) {
  // The first failure stays. ParseTerm relies on this: when ParseOperator has already reported
  // "NULL expected", its own message about operators is ignored.
  if (Failed())
    return;
  FError.Message = message;
  // The part before the failure is measured in its 16-bit form, so an escape counts as what it
  // stands for and not as its bytes. For "id = x" with a bad value, offset 5 gives position 6.
  FError.Position = static_cast<size_t>(Length16(Str8To16(FLine.substr(0, at)))) + 1;
}

// FAt must be at the opening quote. From 'it''s' it reads it's: at the doubled quote the first is
// skipped and the second appended. When the quote is never closed, FAt ends at the line's end.
bool TPARSER::ReadQuoted(std::string &text) {
  const char quote = FLine[FAt];
  for (++FAt; FAt < FLine.size(); ++FAt) {
    if (FLine[FAt] == quote) {
      if (FAt + 1 >= FLine.size() || FLine[FAt + 1] != quote) {
        ++FAt;
        return true;
      }
      ++FAt;
    }
    text += FLine[FAt];
  }
  return false;
}

std::string TPARSER::ReadName() {
  SkipBlanks();
  std::string name;
  if (FAt < FLine.size() && FLine[FAt] == '"') {
    ReadQuoted(name);
    return name;
  }
  while (FAt < FLine.size() && IsNameByte(FLine[FAt]))
    name += FLine[FAt++];
  return name;
}

// Only looks ahead, and sets FAt back to 0 for Parse. Opening parentheses are skipped so that "(a
// = 1) OR b = 2" is recognized. The name is not looked up here, so a mistyped column gives an
// error instead of a search for the line as text.
bool TPARSER::IsCondition() {
  while (FAt < FLine.size() && (FLine[FAt] == ' ' || FLine[FAt] == '\t' || FLine[FAt] == '('))
    ++FAt;
  const bool quoted = FAt < FLine.size() && FLine[FAt] == '"';
  const std::string name = ReadName();
  SkipBlanks();
  const bool condition = !name.empty() && (quoted || IsIdentifier(name)) && FAt < FLine.size() &&
                         (std::strchr("=<>!~", FLine[FAt]) || WordAt(FAt, "IS"));
  FAt = 0;
  return condition;
}

std::unique_ptr<TROWFILTER::TNODE> TPARSER::Parse() {
  TNODEPTR root = ParseOr();
  // Catches what is left after a complete condition, such as a stray ")" or a word after a quoted
  // value.
  if (!Failed() && !AtEnd())
    Fail(FAt, "AND, OR or the end expected");
  return Failed() ? nullptr : std::move(root);
}

std::unique_ptr<TROWFILTER::TNODE> TPARSER::ParseOr() {
  // The parts of an OR are whole AND chains, which makes AND bind closer: "a = 1 OR b = 2 AND c =
  // 3" is a = 1 OR (b = 2 AND c = 3).
  return ParseJoined("OR", TROWFILTER::TNODE::nkOr, &TPARSER::ParseAnd);
}

std::unique_ptr<TROWFILTER::TNODE> TPARSER::ParseAnd() {
  return ParseJoined("AND", TROWFILTER::TNODE::nkAnd, &TPARSER::ParsePrimary);
}

std::unique_ptr<TROWFILTER::TNODE> TPARSER::ParseJoined(std::string_view word,
                                                        TROWFILTER::TNODE::TKIND kind,
                                                        TNODEPTR (TPARSER::*part)()) {
  TNODEPTR first = (this->*part)();
  if (Failed() || !TakeWord(word))
    return first;
  auto node = std::make_unique<TROWFILTER::TNODE>();
  node->Kind = kind;
  node->Children.push_back(std::move(first));
  // A joined node therefore has at least two children. One can be null after a failure, but such a
  // tree never gets as far as Keeps.
  do
    node->Children.push_back((this->*part)());
  while (!Failed() && TakeWord(word));
  return node;
}

std::unique_ptr<TROWFILTER::TNODE> TPARSER::ParsePrimary() {
  SkipBlanks();
  if (FAt >= FLine.size() || FLine[FAt] != '(')
    return ParseTerm();
  ++FAt;
  // Parentheses make no node of their own: "((a = 1))" yields just the term.
  TNODEPTR inner = ParseOr();
  SkipBlanks();
  if (!Failed() && (FAt >= FLine.size() || FLine[FAt] != ')'))
    Fail(FAt, "\")\" expected");
  ++FAt;
  return inner;
}

bool TPARSER::ParseOperator(TOP &op) {
  SkipBlanks();
  // The two-character operators must stand before their first characters, or "<= 5" would be read
  // as "<" with the value "= 5".
  static const struct {
    const char *Text;
    TOP Op;
  } ops[] = {{"<=", opLe}, {">=", opGe}, {"<>", opNe}, {"!=", opNe},
             {"=", opEq},  {"<", opLt},  {">", opGt},  {"~", opHolds}};
  for (const auto &o : ops) {
    if (FLine.compare(FAt, std::strlen(o.Text), o.Text) == 0) {
      FAt += std::strlen(o.Text);
      op = o.Op;
      return true;
    }
  }
  if (!TakeWord("IS"))
    return false;
  const bool negated = TakeWord("NOT");
  if (!TakeWord("NULL")) {
    Fail(FAt, "NULL expected");
    return false;
  }
  op = negated ? opIsNotNull : opIsNull;
  return true;
}

bool TPARSER::ParseValue(std::string &value) {
  SkipBlanks();
  if (FAt < FLine.size() && FLine[FAt] == '\'') {
    const size_t start = FAt;
    if (ReadQuoted(value))
      return true;
    Fail(start, "the quote is not closed");
    return false;
  }
  // A bare value runs up to AND or OR after a blank, a ")" or the end, without the blanks
  // before them.
  const size_t start = FAt;
  size_t end = FAt;
  // A bare value may hold blanks and even operator characters. One that contains ")" or a separate
  // word "and", such as rock and roll, has to be quoted.
  while (end < FLine.size() && FLine[end] != ')') {
    if ((FLine[end] == ' ' || FLine[end] == '\t') &&
        (WordAt(end + 1, "AND") || WordAt(end + 1, "OR")))
      break;
    ++end;
  }
  // Takes off the blanks left before AND, OR, ")" or the end, so "New York  AND" gives "New York".
  size_t last = end;
  while (last > start && (FLine[last - 1] == ' ' || FLine[last - 1] == '\t'))
    --last;
  value = FLine.substr(start, last - start);
  FAt = end;
  // Only a bare value can fail here; the quoted '' has returned above as a valid empty text.
  if (value.empty()) {
    Fail(start, "a value expected");
    return false;
  }
  return true;
}

std::unique_ptr<TROWFILTER::TNODE> TPARSER::ParseTerm() {
  SkipBlanks();
  // The start of each part is remembered before it is read, so that an error points at the name,
  // operator or value at fault rather than behind it.
  const size_t nameAt = FAt;
  const std::string name = ReadName();
  if (name.empty()) {
    Fail(nameAt, "a column's name expected");
    return nullptr;
  }
  const int32_t index = FRows.FieldIndexByName(name);
  if (index < 1) {
    Fail(nameAt, "no column \"" + name + "\"");
    return nullptr;
  }
  auto term = std::make_unique<TROWFILTER::TNODE>();
  term->Field = FRows.FieldByIndex(index);
  SkipBlanks();
  const size_t opAt = FAt;
  if (!ParseOperator(term->Op)) {
    Fail(opAt, "an operator expected (=, <>, <, <=, >, >=, ~, IS NULL, IS NOT NULL)");
    return nullptr;
  }
  if (term->Op == opIsNull || term->Op == opIsNotNull)
    return term;
  SkipBlanks();
  const size_t valueAt = FAt;
  if (!ParseValue(term->Value) || !TypeValue(*term, valueAt))
    return nullptr;
  return term;
}

bool TPARSER::TypeValue(TROWFILTER::TNODE &term, size_t at) {
  // The operator ~ searches the shown text, so any value fits a column of any kind.
  if (term.Op == opHolds) {
    term.Needle = MakeNeedle(term.Value);
    return true;
  }
  const TSQLFIELD &field = *term.Field;
  std::string value = term.Value;
  // CompareDecimalText knows no plus sign and would count it as a digit of the whole part. A lone
  // "+" is left as it is.
  if (value.size() > 1 && value[0] == '+')
    value.erase(0, 1);
  switch (field.Kind) {
  case fkInteger:
  case fkLargeInt:
    // A number that is no 64-bit integer, such as 1.5 or 99999999999999999999, falls through and
    // is compared by its digits instead of being refused.
    if (ParseInt64(value, term.Integer)) {
      term.Compare = cmInteger;
      return true;
    }
    [[fallthrough]];
  case fkNumeric:
    if (!IsDecimalText(value)) {
      Fail(at, "not a number");
      return false;
    }
    term.Compare = cmDecimal;
    term.Value = value;
    return true;
  case fkFloat:
    if (!ParseNumberText(value, term.Float)) {
      Fail(at, "not a number");
      return false;
    }
    term.Compare = cmFloat;
    return true;
  case fkDateTime:
    if (!ParseInstantText(term.Value, IsTimeType(field.SqlType), term.Instant)) {
      Fail(at, "not a date-time");
      return false;
    }
    term.Compare = cmDateTime;
    return true;
  default:
    // A column without a type takes any value; whether it is compared as a number or as text
    // depends on whether the value reads as a number.
    term.Compare = field.Untyped && ParseNumberText(value, term.Float) ? cmUntyped : cmText;
    if (term.Compare == cmUntyped && IsDecimalText(value))
      term.Value = value;
    return true;
  }
}

} // namespace

void AppendFolded(std::string_view s, std::u32string &out) {
  // The first half of a surrogate pair, held back until the next character shows whether its
  // second half follows; 0 when none waits.
  char32_t high = 0;
  for (size_t i = 0; i < s.size();) {
    char32_t c = static_cast<unsigned char>(s[i++]);
    if (c == '^') {
      if (i < s.size() && s[i] == '^') {
        ++i;
      } else {
        uint32_t value = 0;
        // Capping at 0x10000 keeps a long run of digits from overflowing. Anything above 0xFFFF
        // then becomes U+FFFD, as in the reading of escapes in rowsort.cpp, and a caret without
        // digits gives 0.
        while (i < s.size() && s[i] >= '0' && s[i] <= '9')
          value = std::min<uint32_t>(value * 10 + (s[i++] - '0'), 0x10000);
        c = value > 0xFFFF ? 0xFFFD : value;
        if (i < s.size() && s[i] == ';')
          ++i;
      }
    }
    // The two halves of a surrogate pair are the one character they stand for.
    if (c >= 0xD800 && c <= 0xDBFF) {
      // Two first halves in a row: the earlier one has no partner and is appended alone.
      if (high)
        out += high;
      high = c;
      continue;
    }
    // For example ^55357;^56832; is 0xD83D and 0xDE00, which gives 0x10000 + 0xF400 + 0x200 =
    // 0x1F600. Folding has to wait for this, as it works on whole code points.
    if (high && c >= 0xDC00 && c <= 0xDFFF)
      c = 0x10000 + ((high - 0xD800) << 10) + (c - 0xDC00);
    else if (high)
      out += high;
    high = 0;
    char32_t folded[3];
    // One code point may fold to several, hence the small array and the returned count.
    out.append(folded, FoldCodePoint(c, folded));
  }
  if (high)
    out += high;
}

std::unique_ptr<TROWFILTER> TROWFILTER::Parse(const std::string &line, const TSQLROWS &rows,
                                              const std::vector<int32_t> &shownFields,
                                              TFILTERERROR &error) {
  error = {};
  if (line.find_first_not_of(" \t") == std::string::npos)
    return nullptr;
  // The constructor is private, which std::make_unique could not call.
  std::unique_ptr<TROWFILTER> filter(new TROWFILTER);
  filter->FLine = line;
  TPARSER parser(line, rows);
  if (parser.IsCondition()) {
    filter->FRoot = parser.Parse();
    if (parser.Failed()) {
      error = parser.Error();
      return nullptr;
    }
    return filter;
  }
  filter->FPlainText = true;
  filter->FRoot = std::make_unique<TNODE>();
  filter->FRoot->Kind = TNODE::nkText;
  // The line is taken whole, so blanks at its start or end are part of the text looked for.
  filter->FRoot->Needle = MakeNeedle(line);
  filter->FNeedle = filter->FRoot->Needle.Folded;
  for (int32_t index : shownFields)
    if (index >= 1 && index <= rows.FieldCount)
      filter->FRoot->Fields.push_back(rows.FieldByIndex(index));
  return filter;
}

// Defined here because deleting FRoot needs the complete TNODE, which the header only declares.
TROWFILTER::~TROWFILTER() = default;

bool TROWFILTER::Keeps(TPackedRow row) const { return FRoot->Keeps(row); }

// A value that holds "smithson" also holds "smith", so the longer text keeps a subset of the rows.
// The field lists must be the same, since another column could bring in rows the previous filter
// dropped. A condition never counts as narrowing.
bool TROWFILTER::Narrows(const TROWFILTER &previous) const {
  return FPlainText && previous.FPlainText && FRoot->Fields == previous.FRoot->Fields &&
         FNeedle.find(previous.FNeedle) != std::u32string::npos;
}
