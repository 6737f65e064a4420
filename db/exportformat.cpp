#include "db/exportformat.h"
#include "core/stringlist.h"

#include <algorithm>
#include <cstdint>

#include "db/odbctext.h"

namespace {

// The buffer goes to the sink once it holds this much.
constexpr size_t FlushSize = 256 * 1024;
// The largest integer a double holds exactly, with every integer below it.
constexpr uint64_t LargestExactInteger = uint64_t{1} << 53;

const char HexDigits[] = "0123456789abcdef";
// The size of the pieces a value is written in.
constexpr size_t PieceSize = 64 * 1024;

bool EndsWith(const std::string &text, std::string_view end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool CsvNeedsQuotes(std::string_view text, char delimiter) {
  if (text.empty() || IsBlank(text.front()) || IsBlank(text.back()))
    return true;
  for (char c : text)
    if (c == delimiter || c == '"' || c == '\r' || c == '\n')
      return true;
  return false;
}

// The escape letter of a character that TSV writes as backslash and letter; 0 for the others.
char TsvEscape(char c) {
  switch (c) {
  case '\\':
    return '\\';
  case '\t':
    return 't';
  case '\n':
    return 'n';
  case '\r':
    return 'r';
  case '\b':
    return 'b';
  case '\f':
    return 'f';
  case '\v':
    return 'v';
  default:
    return 0;
  }
}

// Digits from position i on; returns the position after them.
size_t SkipDigits(std::string_view text, size_t i) {
  // Without a digit at i the position comes back unchanged, which IsJsonNumber uses to notice
  // missing digits.
  while (i < text.size() && IsDigit(text[i]))
    ++i;
  return i;
}

// The characters of a JSON string, escaped, without its quotes.
void AppendJsonCharacters(std::string &out, std::string_view text) {
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (byte < 0x20) {
      out += "\\u00";
      out += HexDigits[byte >> 4];
      out += HexDigits[byte & 15];
    } else {
      out += c;
    }
  }
}

// The characters of an SQL string literal: its quotes doubled, and its backslashes where the
// database reads them as escapes.
void AppendSqlCharacters(std::string &out, std::string_view text) {
  for (char c : text) {
    if (c == '\'')
      out += '\'';
    out += c;
  }
}
void AppendSqlCharactersDoublingBackslashes(std::string &out, std::string_view text) {
  for (char c : text) {
    if (c == '\'' || c == '\\')
      out += c;
    out += c;
  }
}

bool IsNumberKind(TExportKind kind) {
  return kind == ekInteger || kind == ekDecimal || kind == ekFloat;
}

// The characters of a CSV field that is quoted: its quotes doubled.
void AppendCsvCharacters(std::string &out, std::string_view text) {
  for (char c : text) {
    if (c == '"')
      out += '"';
    out += c;
  }
}

TExportOptions CrlfOptions(bool crlf) {
  TExportOptions options;
  options.Crlf = crlf;
  return options;
}

// Calls f with the UTF-8 of an escaped text a piece at a time.
template <class F> void ForEachUtf8Piece(std::string_view escaped, F f) {
  for (size_t at = 0, end = 0; at < escaped.size(); at = end) {
    end = EscapedPieceEnd(escaped, at, PieceSize);
    f(std::string_view(ToUtf8(std::string(escaped.substr(at, end - at)))));
  }
}

} // namespace

std::span<const TEXPORTFORMATINFO> ExportFormats() {
  static constexpr TEXPORTFORMATINFO formats[] = {
      {efCsv, "csv", ".csv", "csv (the default; RFC 4180, NULL as an empty field, '' as \"\")",
       "`csv` (the default): RFC 4180 in UTF-8"},
      {efTsv, "tsv", ".tsv", "tsv (PostgreSQL's text format, NULL as \\N)",
       "`tsv`: PostgreSQL's text format"},
      {efJsonLines, "jsonl", ".jsonl", "jsonl (one JSON object per row)",
       "`jsonl`: JSON Lines, one object per row"},
  };
  return formats;
}

std::string ExportFormatList(const char *TEXPORTFORMATINFO::*field) {
  const std::span<const TEXPORTFORMATINFO> formats = ExportFormats();
  std::string list;
  for (size_t i = 0; i < formats.size(); ++i) {
    if (i > 0)
      list += i + 1 == formats.size() ? " or " : ", ";
    list += formats[i].*field;
  }
  return list;
}

bool ExportFormatByName(const std::string &name, TExportFormat &format) {
  for (const TEXPORTFORMATINFO &info : ExportFormats())
    if (name == info.Name) {
      format = info.Format;
      return true;
    }
  return false;
}

bool ExportFormatOfPath(const std::string &path, TExportFormat &format) {
  const std::string lower = AsciiLower(path);
  for (const TEXPORTFORMATINFO &info : ExportFormats())
    if (EndsWith(lower, info.Extension)) {
      format = info.Format;
      return true;
    }
  return false;
}

void AppendCsvField(std::string &out, std::string_view text, char delimiter) {
  if (!CsvNeedsQuotes(text, delimiter)) {
    out += text;
    return;
  }
  out += '"';
  AppendCsvCharacters(out, text);
  out += '"';
}

void AppendMarkdownCharacters(std::string &out, std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      // CR LF is one line break.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
        ++i;
      out += "<br>";
      continue;
    }
    if (std::string_view("\\|*_`<>[]~#").find(c) != std::string_view::npos)
      out += '\\';
    out += c;
  }
}

void AppendTsvField(std::string &out, std::string_view text) {
  for (char c : text) {
    // As a backslash is itself escaped, a text of \N comes out as \\N and stays apart from NULL.
    if (char letter = TsvEscape(c)) {
      out += '\\';
      out += letter;
    } else {
      out += c;
    }
  }
}

void AppendJsonString(std::string &out, std::string_view text) {
  out += '"';
  AppendJsonCharacters(out, text);
  out += '"';
}

void AppendHex(std::string &out, std::string_view bytes) {
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    out += HexDigits[byte >> 4];
    out += HexDigits[byte & 15];
  }
}

const char *JsonBoolean(std::string_view text) {
  for (std::string_view truth : {"t", "true", "1", "-1"})
    if (text == truth)
      return "true";
  for (std::string_view falsity : {"f", "false", "0"})
    if (text == falsity)
      return "false";
  return nullptr;
}

bool IsExactJsonInteger(std::string_view text) {
  const size_t start = !text.empty() && text[0] == '-' ? 1 : 0;
  const std::string_view digits = text.substr(start);
  // JSON has no leading zeros; 2^53 has 16 digits.
  if (digits.empty() || digits.size() > 16 || (digits.size() > 1 && digits[0] == '0') ||
      SkipDigits(digits, 0) != digits.size())
    return false;
  // At most 16 digits get here, so the sum cannot overflow 64 bits: 9007199254740992 passes and
  // 9007199254740993 does not.
  uint64_t value = 0;
  for (char c : digits)
    value = value * 10 + static_cast<uint64_t>(c - '0');
  return value <= LargestExactInteger;
}

bool IsJsonNumber(std::string_view text) {
  size_t i = !text.empty() && text[0] == '-' ? 1 : 0;
  if (i >= text.size() || !IsDigit(text[i]))
    return false;
  // A leading zero stands alone: for "01" the position stops at 1, and the length test at the end
  // rejects the text.
  i = text[i] == '0' ? i + 1 : SkipDigits(text, i);
  if (i < text.size() && text[i] == '.') {
    const size_t fraction = i + 1;
    i = SkipDigits(text, fraction);
    if (i == fraction)
      return false;
  }
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
      ++i;
    // At least one digit must follow the optional sign, so "1e+" is refused.
    const size_t exponent = i;
    i = SkipDigits(text, exponent);
    if (i == exponent)
      return false;
  }
  return i == text.size();
}

TEXPORTWRITER::TEXPORTWRITER(TExportFormat format, std::vector<TExportColumn> columns,
                             TEXPORTSINK sink, bool crlf)
    : TEXPORTWRITER(format, std::move(columns), std::move(sink), CrlfOptions(crlf)) {}

TEXPORTWRITER::TEXPORTWRITER(TExportFormat format, std::vector<TExportColumn> columns,
                             TEXPORTSINK sink, TExportOptions options)
    : FFormat(format), FColumns(std::move(columns)), FSink(std::move(sink)),
      FOptions(std::move(options)), FLineEnd(format == efCsv && FOptions.Crlf ? "\r\n" : "\n") {
  FBuffer.reserve(FlushSize + 4096);
  if (FFormat == efMarkdown) {
    WriteMarkdownHeader();
  } else if (FFormat == efInsert) {
    // Every row names the table and its columns: each statement stands on its own.
  } else if (FFormat == efJsonLines) {
    for (size_t i = 0; i < FColumns.size(); ++i) {
      std::string key = i ? "," : "{";
      AppendJsonString(key, FColumns[i].Name);
      FKeys.push_back(key + ":");
    }
  } else if (FOptions.Header) {
    WriteHeader();
  }
}

void TEXPORTWRITER::WriteHeader() {
  for (size_t i = 0; i < FColumns.size(); ++i) {
    if (i)
      FBuffer += FFormat == efCsv ? FOptions.Delimiter : '\t';
    if (FFormat == efCsv)
      AppendCsvField(FBuffer, FColumns[i].Name, FOptions.Delimiter);
    else
      AppendTsvField(FBuffer, FColumns[i].Name);
  }
  FBuffer += FLineEnd;
}

void TEXPORTWRITER::WriteMarkdownHeader() {
  std::string rule = "|";
  for (const TExportColumn &column : FColumns) {
    FBuffer += "| ";
    AppendMarkdownCharacters(FBuffer, column.Name);
    FBuffer += ' ';
    rule += IsNumberKind(column.Kind) ? " ---: |" : " --- |";
  }
  FBuffer += "|\n" + rule + "\n";
}

void TEXPORTWRITER::AppendInsertStart() {
  FBuffer += "INSERT INTO " + FInsert.Table + " (";
  const std::string &quote = FInsert.NameQuote;
  for (size_t i = 0; i < FColumns.size(); ++i) {
    if (i)
      FBuffer += ", ";
    FBuffer += quote;
    for (char c : FColumns[i].Name) {
      // A quote character inside the name is doubled.
      if (!quote.empty() && c == quote[0])
        FBuffer += c;
      FBuffer += c;
    }
    FBuffer += quote;
  }
  FBuffer += ") VALUES (";
}

void TEXPORTWRITER::WriteRow(const std::vector<TExportValue> &values) {
  if (FFormat == efMarkdown || FFormat == efInsert) {
    if (FFormat == efInsert)
      AppendInsertStart();
    for (size_t i = 0; i < FColumns.size(); ++i) {
      FBuffer += FFormat == efMarkdown ? "| " : i ? ", " : "";
      AppendValue(FColumns[i], i < values.size() ? values[i] : TExportValue{});
      if (FFormat == efMarkdown)
        FBuffer += ' ';
    }
    FBuffer += FFormat == efInsert ? ");\n" : "|\n";
    if (FBuffer.size() >= FlushSize)
      Flush();
    return;
  }
  for (size_t i = 0; i < FColumns.size(); ++i) {
    if (FFormat == efJsonLines)
      FBuffer += FKeys[i];
    else if (i)
      FBuffer += FFormat == efCsv ? FOptions.Delimiter : '\t';
    AppendValue(FColumns[i], i < values.size() ? values[i] : TExportValue{});
  }
  // A row of no columns is still a row.
  if (FFormat == efJsonLines)
    FBuffer += FColumns.empty() ? "{}" : "}";
  FBuffer += FLineEnd;
  if (FBuffer.size() >= FlushSize)
    Flush();
}

void TEXPORTWRITER::AppendValue(const TExportColumn &column, const TExportValue &value) {
  if (FFormat == efMarkdown) {
    AppendMarkdownValue(column, value);
    return;
  }
  if (FFormat == efInsert) {
    AppendSqlLiteral(column, value);
    return;
  }
  if (value.IsNull) {
    if (FOptions.Null && FFormat != efJsonLines)
      FBuffer += *FOptions.Null;
    else if (FFormat == efTsv)
      FBuffer += "\\N";
    else if (FFormat == efJsonLines)
      FBuffer += "null";
    return;
  }
  if (column.Kind == ekBinary) {
    AppendBinary(value.Bytes);
    return;
  }
  switch (FFormat) {
  case efCsv:
    // Most values: short, plain and with no NULL text to tell them from.
    if (!value.Escaped && !FOptions.Null && value.Bytes.size() <= PieceSize) {
      AppendCsvField(FBuffer, value.Bytes, FOptions.Delimiter);
      break;
    }
    if (!CsvQuoted(value)) {
      AppendInPieces(value, [](std::string &out, std::string_view p) { out += p; });
    } else {
      FBuffer += '"';
      AppendInPieces(value, AppendCsvCharacters);
      FBuffer += '"';
    }
    break;
  case efTsv:
    AppendInPieces(value, AppendTsvField);
    break;
  default: // JSON Lines
    AppendJsonValue(column.Kind, value);
    break;
  }
}

// A value of NULL's text is quoted, so that the two stay apart. The escaped form has the
// characters that call for quotes as they are, but for a delimiter that escapes are made of
// ("^", ";", digits), which is looked for among the value's characters.
bool TEXPORTWRITER::CsvQuoted(const TExportValue &value) const {
  const char delimiter = FOptions.Delimiter;
  if (FOptions.Null && IsNullText(value))
    return true;
  if (!value.Escaped || !(delimiter == '^' || delimiter == ';' || IsDigit(delimiter)))
    return CsvNeedsQuotes(value.Bytes, delimiter);
  // The quote stands in for the delimiter: every other reason is judged on the escaped form.
  if (CsvNeedsQuotes(value.Bytes, '"'))
    return true;
  bool found = false;
  ForEachUtf8Piece(value.Bytes, [&](std::string_view piece) {
    found = found || piece.find(delimiter) != std::string_view::npos;
  });
  return found;
}

bool TEXPORTWRITER::IsNullText(const TExportValue &value) const {
  const std::string &null = *FOptions.Null;
  if (!value.Escaped)
    return value.Bytes == null;
  // The escaped form of a character takes at most three times its UTF-8 (an emoji's two escapes).
  return value.Bytes.size() <= 3 * null.size() && ToUtf8(std::string(value.Bytes)) == null;
}

// A value goes to the buffer a piece at a time, the buffer to the sink whenever it is large: a
// value of a gigabyte then costs no second gigabyte here.
void TEXPORTWRITER::AppendInPieces(const TExportValue &value,
                                   void (*append)(std::string &, std::string_view)) {
  const auto piece = [&](std::string_view text) {
    append(FBuffer, text);
    if (FBuffer.size() >= FlushSize)
      Flush();
  };
  if (!value.Escaped) {
    for (size_t at = 0; at < value.Bytes.size(); at += PieceSize)
      piece(value.Bytes.substr(at, PieceSize));
    return;
  }
  ForEachUtf8Piece(value.Bytes, piece);
}

// PostgreSQL's text of bytea, which COPY loads back as the bytes: in TSV its backslash is
// escaped as every backslash is; JSON has it as a string.
void TEXPORTWRITER::AppendBinary(std::string_view bytes) {
  if (FFormat == efJsonLines)
    FBuffer += "\"\\\\x";
  else
    FBuffer += FFormat == efTsv ? "\\\\x" : "\\x";
  AppendInPieces({false, bytes}, AppendHex);
  if (FFormat == efJsonLines)
    FBuffer += '"';
}

void TEXPORTWRITER::AppendJsonValue(TExportKind kind, const TExportValue &value) {
  const std::string_view text = value.Bytes;
  // A number goes in as a JSON number only where a reader gets it back exactly; a value that the
  // column's kind could not hold (a text in a number column) is a string as well.
  if (kind == ekInteger && IsExactJsonInteger(text)) {
    FBuffer += text;
  } else if (kind == ekFloat && IsJsonNumber(text)) {
    FBuffer += text;
    // A float written as a whole number ("-0", "2") would come back as an integer: -0 as 0.
    if (text.find_first_of(".eE") == std::string_view::npos)
      FBuffer += ".0";
  } else if (const char *truth = kind == ekBoolean ? JsonBoolean(text) : nullptr) {
    FBuffer += truth;
  } else {
    FBuffer += '"';
    AppendInPieces(value, AppendJsonCharacters);
    FBuffer += '"';
  }
}

void TEXPORTWRITER::AppendMarkdownValue(const TExportColumn &column, const TExportValue &value) {
  if (value.IsNull) {
    FBuffer += "*NULL*";
  } else if (column.Kind == ekBinary) {
    FBuffer += "\\\\x";
    AppendInPieces({false, value.Bytes}, AppendHex);
  } else {
    AppendInPieces(value, AppendMarkdownCharacters);
  }
}

void TEXPORTWRITER::AppendSqlLiteral(const TExportColumn &column, const TExportValue &value) {
  if (value.IsNull) {
    FBuffer += "NULL";
    return;
  }
  const std::string_view text = value.Bytes;
  if (column.Kind == ekBinary) {
    FBuffer += FInsert.HexBlobLiterals ? "X'" : "'\\x";
    AppendInPieces({false, text}, AppendHex);
    FBuffer += '\'';
  } else if (IsNumberKind(column.Kind) && IsJsonNumber(text)) {
    FBuffer += text;
  } else if (const char *truth = column.Kind == ekBoolean ? JsonBoolean(text) : nullptr) {
    FBuffer += *truth == 't' ? "TRUE" : "FALSE";
  } else {
    // Also a value that its column's kind could not hold (a text in a number column), and a
    // float that is no number (NaN, the infinities), which the database reads from its text.
    FBuffer += '\'';
    AppendInPieces(value, FInsert.BackslashEscapes ? AppendSqlCharactersDoublingBackslashes
                                                   : AppendSqlCharacters);
    FBuffer += '\'';
  }
}

void TEXPORTWRITER::Flush() {
  // After a failure the sink is not called again, yet the buffer is still emptied so that it
  // cannot grow.
  if (!FFailed && !FBuffer.empty() && !FSink(FBuffer))
    FFailed = true;
  FBuffer.clear();
}

bool TEXPORTWRITER::Finish() {
  Flush();
  return !FFailed;
}
