// The file formats results are exported in, written row by row: CSV (RFC 4180), TSV with the
// escapes of PostgreSQL's text format, and JSON Lines; and for copies, Markdown tables and SQL
// INSERT statements. Pure text: the writer takes column names
// and rows of values, whoever holds them (a result set being fetched, a grid's rows), and hands
// the bytes to a sink in large pieces, so that memory does not grow with the row count.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

enum TExportFormat { efCsv, efTsv, efJsonLines, efMarkdown, efInsert };

// One format as users meet it: its name on the command line, the extension of a file that the
// query window exports in it, what the command line's help says of it, and the start of its
// item in the README's list of formats.
struct TEXPORTFORMATINFO {
  TExportFormat Format;
  const char *Name;
  const char *Extension;
  const char *Help;
  const char *Readme;
};

// Every format of files, in the order texts list them (the first is batch mode's default).
std::span<const TEXPORTFORMATINFO> ExportFormats();
// The names or the extensions of the formats as a text lists them: "csv, tsv or jsonl".
std::string ExportFormatList(const char *TEXPORTFORMATINFO::*field);
// The format of a name as the command line gives it ("csv", "tsv", "jsonl"); false for others.
bool ExportFormatByName(const std::string &name, TExportFormat &format);
// The format a file name's extension asks for (".csv", ".tsv", ".jsonl", in any case); false for
// another one.
bool ExportFormatOfPath(const std::string &path, TExportFormat &format);

// How a column's values are written where the formats tell kinds apart (JSON): as text, as an
// integer, as an exact decimal, as a floating-point number, as a truth value, or as bytes
// (written as PostgreSQL writes bytea: "\x" and hex digits).
enum TExportKind { ekText, ekInteger, ekDecimal, ekFloat, ekBinary, ekBoolean };

struct TExportColumn {
  std::string Name; // UTF-8
  TExportKind Kind = ekText;
};

// One value of a row: NULL, or its bytes (UTF-8 text; for numbers the database's own digits; for
// binary columns the raw bytes). An empty text is not NULL.
struct TExportValue {
  bool IsNull = true;
  std::string_view Bytes;
  // The bytes are text in the database layer's escaped 8-bit form (see odbctext.h), which the
  // writer converts to UTF-8 a piece at a time: a long value never exists whole in UTF-8 beside
  // it.
  bool Escaped = false;
};

// What the user may choose about the text of CSV and TSV (JSON Lines has no header and writes
// NULL as null whatever these say).
struct TExportOptions {
  // CSV lines end with CR LF (as RFC 4180 has it) instead of LF; TSV and JSON Lines always end
  // lines with LF.
  bool Crlf = true;
  // The line of column names first.
  bool Header = true;
  // CSV's field separator (one ASCII character other than a quote, CR or LF).
  char Delimiter = ',';
  // The text of NULL instead of the empty field (CSV) or "\N" (TSV); in CSV a value equal to it
  // is quoted, so that the two stay apart.
  std::optional<std::string> Null;
};

// Where INSERT statements put the rows, and how the database reads their literals: the table as
// a statement names it (quoted where it must be), the quote character the column names are
// quoted with, whether a backslash in a string literal is an escape (MariaDB's default), so that
// one is doubled, and whether binary values are written X'hex' (SQLite, MariaDB) rather than as
// PostgreSQL's '\x' and hex.
struct TINSERTTARGET {
  std::string Table;
  std::string NameQuote = "\"";
  bool BackslashEscapes = false;
  bool HexBlobLiterals = true;
};

// Receives the written bytes; false when they could not be written, which ends the writing.
using TEXPORTSINK = std::function<bool(std::string_view bytes)>;

// Writes one result: the header (CSV and TSV) when made, then each row. Rows are collected in a
// buffer that goes to the sink whenever it is large, and at Finish.
class TEXPORTWRITER {
public:
  // crlf ends CSV lines with CR LF (as RFC 4180 has it) instead of LF; TSV and JSON Lines always
  // end lines with LF.
  TEXPORTWRITER(TExportFormat format, std::vector<TExportColumn> columns, TEXPORTSINK sink,
                bool crlf = true);
  TEXPORTWRITER(TExportFormat format, std::vector<TExportColumn> columns, TEXPORTSINK sink,
                TExportOptions options);

  // The table of INSERT statements, before the first row.
  void SetInsertTarget(TINSERTTARGET target) { FInsert = std::move(target); }
  // One value per column, in the columns' order.
  void WriteRow(const std::vector<TExportValue> &values);
  // Hands the rest of the buffer to the sink; false when any write failed.
  bool Finish();
  bool Failed() const { return FFailed; }

private:
  TExportFormat FFormat;
  std::vector<TExportColumn> FColumns;
  TEXPORTSINK FSink;
  TExportOptions FOptions;
  TINSERTTARGET FInsert;
  const char *FLineEnd;
  // For JSON Lines: the text before each column's value ("{\"name\":" or ",\"name\":").
  std::vector<std::string> FKeys;
  std::string FBuffer;
  bool FFailed = false;

  void WriteHeader();
  void AppendValue(const TExportColumn &column, const TExportValue &value);
  void AppendBinary(std::string_view bytes);
  void AppendInPieces(const TExportValue &value, void (*append)(std::string &, std::string_view));
  // Whether the value's CSV field is quoted; whether it is the text of NULL.
  bool CsvQuoted(const TExportValue &value) const;
  bool IsNullText(const TExportValue &value) const;
  void AppendJsonValue(TExportKind kind, const TExportValue &value);
  // Markdown: the header is the titles and the line under them (numbers aligned right); a row
  // is its cells between bars, NULL in italics so that it stays apart from the text "NULL".
  void WriteMarkdownHeader();
  void AppendMarkdownValue(const TExportColumn &column, const TExportValue &value);
  // INSERT: the statement's start, then each value as a literal of its column's kind.
  void AppendInsertStart();
  void AppendSqlLiteral(const TExportColumn &column, const TExportValue &value);
  void Flush();
};

// The single fields, as the writer writes them (also for tests of the formats themselves).
// CSV: quoted when the text holds a comma, a quote, CR or LF or begins or ends with a blank or a
// tab, and always when empty, so that '' stays apart from NULL (an empty unquoted field); with
// another delimiter than the comma, a field that holds it is quoted instead.
void AppendCsvField(std::string &out, std::string_view text, char delimiter = ',');
// TSV: backslash, tab, LF, CR, backspace, form feed and vertical tab as "\\", "\t", "\n", "\r",
// "\b", "\f" and "\v"; NULL is written as "\N".
void AppendTsvField(std::string &out, std::string_view text);
// JSON: a string in quotes, with quote, backslash and the control characters escaped.
void AppendJsonString(std::string &out, std::string_view text);
// Markdown: the characters that mean something in a table cell behind a backslash, line breaks
// as "<br>".
void AppendMarkdownCharacters(std::string &out, std::string_view text);
// Lower-case hex digits of the bytes.
void AppendHex(std::string &out, std::string_view bytes);
// The JSON literal of a truth value's text ("t", "true", "1" and their opposites); nullptr for a
// text that is none.
const char *JsonBoolean(std::string_view text);
// Whether the text is a JSON number that a reader's double holds exactly: an integer of at most
// 2^53 in magnitude.
bool IsExactJsonInteger(std::string_view text);
// Whether the text follows JSON's grammar of numbers.
bool IsJsonNumber(std::string_view text);
