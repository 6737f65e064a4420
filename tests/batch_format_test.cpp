// The export formats on their own, without a database: the fields of each format, the header,
// the line ends, the JSON number rule, and a sink that fails; and the splitting of scripts into
// statements.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "app/batch.h"
#include "db/exportformat.h"
#include "db/odbctext.h"

namespace {

// The whole output of one result, written through a sink that keeps it.
std::string Written(TExportFormat format, const std::vector<TExportColumn> &columns,
                    const std::vector<std::vector<TExportValue>> &rows, bool crlf = true) {
  // The sink appends to this string by reference, so it is declared before the writer and outlives
  // it.
  std::string out;
  TEXPORTWRITER writer(
      format, columns,
      [&](std::string_view bytes) {
        // The bytes are copied out at once, and returning true tells the writer to go on.
        out += bytes;
        return true;
      },
      crlf);
  for (const auto &row : rows)
    writer.WriteRow(row);
  // The writer gathers rows in a buffer, so the string is complete only after this call. A failed
  // expectation does not return early, so the caller still compares what was written.
  EXPECT_TRUE(writer.Finish());
  return out;
}

// A value left at its defaults counts as NULL. Value clears that flag explicitly, which is what
// keeps an empty text apart from NULL.
TExportValue Null() { return {}; }
// Takes a view, so callers pass literals or named strings that last until the rows are written. A
// bare char pointer ends at its first zero byte.
TExportValue Value(std::string_view bytes) { return {false, bytes}; }

struct TFieldCase {
  const char *What;
  TExportValue Value;
  // The expected field alone; the test adds the header, the JSON key and the line ends around it.
  const char *Csv, *Tsv, *Json;
};

// Each value is written as a one-column row in all three formats. CSV leaves NULL bare and quotes
// empty text; it also quotes for a comma, a quote, a line break or a blank at the edge, but not
// for a tab inside. TSV marks NULL with \N, so a backslash in the data has to be doubled, or the
// text \N would read back as NULL.
TEST(ExportFormat, FieldsOfTextInEachFormat) {
  const TFieldCase cases[] = {
      {"NULL", Null(), "", "\\N", "null"},
      {"empty text", Value(""), "\"\"", "", "\"\""},
      {"plain", Value("abc"), "abc", "abc", "\"abc\""},
      {"blanks around", Value(" x "), "\" x \"", " x ", "\" x \""},
      {"leading tab", Value("\tx"), "\"\tx\"", "\\tx", "\"\\tx\""},
      {"comma", Value("a,b"), "\"a,b\"", "a,b", "\"a,b\""},
      {"quote", Value("say \"hi\""), "\"say \"\"hi\"\"\"", "say \"hi\"", "\"say \\\"hi\\\"\""},
      {"CR LF", Value("a\r\nb"), "\"a\r\nb\"", "a\\r\\nb", "\"a\\r\\nb\""},
      {"tab inside", Value("a\tb"), "a\tb", "a\\tb", "\"a\\tb\""},
      {"backslash", Value("a\\b"), "a\\b", "a\\\\b", "\"a\\\\b\""},
      {"other controls", Value("\b\f\v\x01"), "\b\f\v\x01", "\\b\\f\\v\x01",
       "\"\\u0008\\u000c\\u000b\\u0001\""},
      {"beyond ASCII", Value("\xC3\xA9\xF0\x9F\x98\x80"), "\xC3\xA9\xF0\x9F\x98\x80",
       "\xC3\xA9\xF0\x9F\x98\x80", "\"\xC3\xA9\xF0\x9F\x98\x80\""},
      {"a literal \\N", Value("\\N"), "\\N", "\\\\N", "\"\\\\N\""},
  };
  const std::vector<TExportColumn> columns = {{"v", ekText}};
  for (const TFieldCase &c : cases) {
    // For NULL the row is an empty line, v CR LF CR LF in all, while empty text puts two quotes on
    // that line.
    EXPECT_EQ(Written(efCsv, columns, {{c.Value}}), std::string("v\r\n") + c.Csv + "\r\n")
        << c.What;
    EXPECT_EQ(Written(efTsv, columns, {{c.Value}}), std::string("v\n") + c.Tsv + "\n") << c.What;
    EXPECT_EQ(Written(efJsonLines, columns, {{c.Value}}), std::string("{\"v\":") + c.Json + "}\n")
        << c.What;
  }
}

struct TKindCase {
  TExportKind Kind;
  const char *Bytes;
  const char *Json;
};

TEST(ExportFormat, JsonWritesOnlyNumbersThatADoubleHoldsExactlyAsNumbers) {
  const TKindCase cases[] = {
      {ekInteger, "42", "42"},
      {ekInteger, "-9007199254740992", "-9007199254740992"},
      {ekInteger, "9007199254740993", "\"9007199254740993\""},
      {ekInteger, "9223372036854775807", "\"9223372036854775807\""},
      {ekInteger, "-9223372036854775808", "\"-9223372036854775808\""},
      // A text that the integer column holds (SQLite keeps what it is given).
      {ekInteger, "12abc", "\"12abc\""},
      {ekInteger, "007", "\"007\""},
      {ekDecimal, "0.1", "\"0.1\""},
      {ekDecimal, "12345678901234567890123456.0123456789",
       "\"12345678901234567890123456.0123456789\""},
      {ekFloat, "1.5e+20", "1.5e+20"},
      {ekFloat, "-0.25", "-0.25"},
      {ekFloat, "NaN", "\"NaN\""},
      {ekFloat, "-Infinity", "\"-Infinity\""},
      {ekFloat, "1.", "\"1.\""},
      {ekText, "42", "\"42\""},
      {ekBinary, "\x00\xff\n", "\"\\\\x00ff0a\""},
      // A float reads back as a float, the sign of a zero included.
      {ekFloat, "-0", "-0.0"},
      {ekFloat, "2", "2.0"},
      {ekBoolean, "t", "true"},
      {ekBoolean, "0", "false"},
      {ekBoolean, "maybe", "\"maybe\""},
  };
  for (const TKindCase &c : cases) {
    const std::string bytes = c.Kind == ekBinary ? std::string(c.Bytes, 3) : c.Bytes;
    EXPECT_EQ(Written(efJsonLines, {{"n", c.Kind}}, {{Value(bytes)}}),
              std::string("{\"n\":") + c.Json + "}\n")
        << c.Bytes;
  }
}

// Bytes as PostgreSQL writes bytea, which COPY loads back as the bytes.
TEST(ExportFormat, BinaryIsHexInEveryFormatAndEmptyBinaryStaysApartFromNull) {
  const std::vector<TExportColumn> columns = {{"b", ekBinary}, {"t", ekText}};
  const std::string bytes("\x00\x7f\"", 3);
  const std::vector<std::vector<TExportValue>> rows = {
      {Value(bytes), Value("x")}, {Value(""), Null()}, {Null(), Value("")}};
  EXPECT_EQ(Written(efCsv, columns, rows), "b,t\r\n\\x007f22,x\r\n\\x,\r\n,\"\"\r\n");
  EXPECT_EQ(Written(efTsv, columns, rows), "b\tt\n\\\\x007f22\tx\n\\\\x\t\\N\n\\N\t\n");
  EXPECT_EQ(Written(efJsonLines, columns, rows),
            "{\"b\":\"\\\\x007f22\",\"t\":\"x\"}\n{\"b\":\"\\\\x\",\"t\":null}\n"
            "{\"b\":null,\"t\":\"\"}\n");
}

// Names follow the same quoting and escaping as values, and the CSV and TSV headers are written
// even when there are no rows.
TEST(ExportFormat, HeadersNameTheColumnsInTheFieldsOfTheFormat) {
  const std::vector<TExportColumn> columns = {
      {"id", ekInteger}, {"a,b", ekText}, {"tab\there", ekText}, {"", ekText}};
  EXPECT_EQ(Written(efCsv, columns, {}), "id,\"a,b\",tab\there,\"\"\r\n");
  EXPECT_EQ(Written(efCsv, columns, {}, false), "id,\"a,b\",tab\there,\"\"\n");
  EXPECT_EQ(Written(efTsv, columns, {}), "id\ta,b\ttab\\there\t\n");
  // JSON Lines has no header; the names are the keys of every row.
  EXPECT_EQ(Written(efJsonLines, columns, {}), "");
  EXPECT_EQ(Written(efJsonLines, columns, {{Value("1"), Value("x"), Null(), Value("y")}}),
            "{\"id\":1,\"a,b\":\"x\",\"tab\\there\":null,\"\":\"y\"}\n");
  // The line end choice is CSV's only.
  EXPECT_EQ(Written(efTsv, {{"a", ekText}}, {{Value("1")}}, true), "a\n1\n");
}

TEST(ExportFormat, RowsReachTheSinkBeforeTheEndAndAFailedWriteEndsTheWriting) {
  std::string out;
  int calls = 0;
  TEXPORTWRITER writer(efCsv, {{"v", ekText}}, [&](std::string_view bytes) {
    out += bytes;
    // The first call answers true and the second false. The bytes are appended before the answer,
    // so the refused piece is in the string too.
    return ++calls < 2;
  });
  const std::string row(1000, 'x');
  // Well beyond one buffer: the first pieces arrive while rows are still being written.
  while (calls == 0)
    writer.WriteRow({Value(row)});
  // This holds only while one row of about 1000 bytes causes no more than one call to the sink.
  EXPECT_FALSE(writer.Failed());
  // Searching back from position 0 can match only at the start. The first piece must therefore
  // hold the header and a whole row, 3 + 1002 bytes.
  EXPECT_EQ(out.rfind("v\r\n" + row + "\r\n", 0), 0u);
  // Ends once the sink's second call has returned false and the writer has recorded it.
  while (!writer.Failed())
    writer.WriteRow({Value(row)});
  // The baseline after the failure: neither another row nor Finish may add to it.
  const size_t written = out.size();
  writer.WriteRow({Value(row)});
  EXPECT_FALSE(writer.Finish());
  EXPECT_EQ(out.size(), written) << "nothing goes to a sink after it failed";
}

// The options of the command line: no header, another delimiter (which then takes the comma's
// place in the quoting rule) and a text for NULL (a CSV value equal to it is quoted); JSON Lines
// writes null as ever.
TEST(ExportFormat, HeaderDelimiterAndNullTextAsChosen) {
  const std::vector<TExportColumn> columns = {{"a;b", ekText}, {"n", ekInteger}, {"t", ekText}};
  const std::vector<std::vector<TExportValue>> rows = {{Value("x;y"), Null(), Value("NULL")},
                                                       {Value("a,b"), Value("1"), Null()}};
  struct TCase {
    const char *What;
    TExportFormat Format;
    TExportOptions Options;
    const char *Expected;
  } cases[] = {
      {"no header", efCsv, {false, false, ',', std::nullopt}, "x;y,,NULL\n\"a,b\",1,\n"},
      {"semicolon",
       efCsv,
       {false, true, ';', std::nullopt},
       "\"a;b\";n;t\n\"x;y\";;NULL\na,b;1;\n"},
      {"tab", efCsv, {true, true, '\t', std::nullopt}, "a;b\tn\tt\r\nx;y\t\tNULL\r\na,b\t1\t\r\n"},
      {"null text in CSV",
       efCsv,
       {false, false, ',', "NULL"},
       "x;y,NULL,\"NULL\"\n\"a,b\",1,NULL\n"},
      {"empty null text in TSV", efTsv, {false, false, ',', ""}, "x;y\t\tNULL\na,b\t1\t\n"},
      {"JSON keeps null",
       efJsonLines,
       {false, false, ',', "NULL"},
       "{\"a;b\":\"x;y\",\"n\":null,\"t\":\"NULL\"}\n{\"a;b\":\"a,b\",\"n\":1,\"t\":null}\n"},
  };
  for (const TCase &c : cases) {
    std::string out;
    TEXPORTWRITER writer(
        c.Format, columns,
        [&](std::string_view bytes) {
          out += bytes;
          return true;
        },
        c.Options);
    for (const auto &row : rows)
      writer.WriteRow(row);
    EXPECT_TRUE(writer.Finish());
    EXPECT_EQ(out, c.Expected) << c.What;
  }
}

// A value in the escaped form is quoted by its characters: the ";" and digits of an escape are
// no delimiter, and the escape of NULL's text is NULL's text.
TEST(ExportFormat, AnEscapedValueIsQuotedByItsCharacters) {
  const struct {
    const char *Escaped, *Csv;
  } cases[] = {
      {"caf\xE9 ^337;5", "caf\xC3\xA9 \xC5\x91\x35"},
      {"a;^337", "\"a;\xC5\x91\""},
      {"^337", "\"\xC5\x91\""},
      {"^337^337", "\xC5\x91\xC5\x91"},
  };
  for (const auto &c : cases) {
    std::string out;
    TEXPORTWRITER writer(
        efCsv, {{"v", ekText}},
        [&](std::string_view bytes) {
          out += bytes;
          return true;
        },
        TExportOptions{false, false, ';', "\xC5\x91"});
    writer.WriteRow({TExportValue{false, c.Escaped, true}});
    EXPECT_TRUE(writer.Finish());
    EXPECT_EQ(out, std::string(c.Csv) + "\n") << c.Escaped;
  }
}

// A large value reaches the sink in pieces of about the buffer's size, escaped as a whole value
// is: the writer holds no copy of it.
TEST(ExportFormat, ALargeValueGoesToTheSinkInPieces) {
  std::string value(20 * 1024 * 1024, 'x');
  value[5] = '"';
  value[value.size() - 3] = '\n';
  const struct {
    TExportFormat Format;
    TExportKind Kind;
    std::string Expected;
  } cases[] = {
      {efCsv, ekText, "\"" + std::string(value).insert(5, "\"") + "\"\r\n"},
      {efTsv, ekText, std::string(value).replace(value.size() - 3, 1, "\\n") + "\n"},
      {efJsonLines, ekText,
       "{\"v\":\"" + std::string(value).replace(value.size() - 3, 1, "\\n").insert(5, "\\") +
           "\"}\n"},
  };
  for (const auto &c : cases) {
    std::string out;
    size_t largest = 0;
    TEXPORTWRITER writer(c.Format, {{"v", c.Kind}}, [&](std::string_view bytes) {
      out += bytes;
      largest = std::max(largest, bytes.size());
      return true;
    });
    writer.WriteRow({Value(value)});
    EXPECT_TRUE(writer.Finish());
    // CSV and TSV begin with their header; JSON Lines has none.
    EXPECT_EQ(c.Format == efJsonLines ? out : out.substr(out.find('\n') + 1), c.Expected)
        << c.Format;
    EXPECT_LT(largest, 1024u * 1024) << c.Format;
  }
}

// A value in the database layer's escaped form is written as its UTF-8, converted a piece at a
// time: escapes, carets, surrogate pairs and ISO 8859-1 bytes that fall on every place of the
// pieces come out as the whole value's conversion.
TEST(ExportFormat, AnEscapedValueIsWrittenAsItsUtf8WhereverThePiecesCutIt) {
  // "é" as its ISO 8859-1 byte, "€" and an emoji (two escapes) as escapes, a caret, digits
  // after an escape.
  const std::string unit = "a\xE9^8364^55357^56832^^1^337;5,";
  std::string escaped;
  while (escaped.size() < 300 * 1024)
    escaped += unit;
  const std::string utf8 = ToUtf8(escaped);
  ASSERT_NE(utf8.find("\xF0\x9F\x98\x80"), std::string::npos);
  for (TExportFormat format : {efCsv, efTsv, efJsonLines}) {
    TExportValue value{false, escaped, true};
    std::string expected;
    if (format == efCsv)
      AppendCsvField(expected, utf8);
    else if (format == efTsv)
      AppendTsvField(expected, utf8);
    else
      AppendJsonString(expected, utf8);
    const std::string out = Written(format, {{"v", ekText}}, {{value}}, false);
    EXPECT_TRUE(out.substr(format == efJsonLines ? 5 : 2, expected.size()) == expected) << format;
    EXPECT_EQ(out.size(), (format == efJsonLines ? 7 : 3) + expected.size()) << format;
  }
}

TEST(ExportFormat, FormatNames) {
  struct {
    const char *Name;
    bool Known;
    // The value expected after the call; for an unknown name it is efCsv, which the variable
    // starts with.
    TExportFormat Format;
  } cases[] = {{"csv", true, efCsv},   {"tsv", true, efTsv},  {"jsonl", true, efJsonLines},
               {"json", false, efCsv}, {"CSV", false, efCsv}, {"", false, efCsv}};
  for (const auto &c : cases) {
    TExportFormat format = efCsv;
    EXPECT_EQ(ExportFormatByName(c.Name, format), c.Known) << c.Name;
    EXPECT_EQ(format, c.Format) << c.Name;
  }
}

// The one table of formats: a file's extension picks its format in any case, the lists that the
// texts naming the formats are made of (--format's error, the refusal of another extension,
// Ctrl+E's line in F1) hold each of them, and so does the README's table of formats.
TEST(ExportFormat, TheTableOfFormatsNamesEachOneEverywhere) {
  const struct {
    const char *Path;
    bool Known;
    TExportFormat Format;
  } paths[] = {{"rows.csv", true, efCsv},
               {"/tmp/a b/Rows.TSV", true, efTsv},
               {"out.JsonL", true, efJsonLines},
               {"rows.csv.txt", false, efCsv},
               {"csv", false, efCsv},
               {"rows.json", false, efCsv},
               {".jsonl", true, efJsonLines},
               {"", false, efCsv}};
  for (const auto &c : paths) {
    TExportFormat format = efCsv;
    EXPECT_EQ(ExportFormatOfPath(c.Path, format), c.Known) << c.Path;
    EXPECT_EQ(format, c.Format) << c.Path;
  }
  EXPECT_EQ(ExportFormatList(&TEXPORTFORMATINFO::Name), "csv, tsv or jsonl");
  EXPECT_EQ(ExportFormatList(&TEXPORTFORMATINFO::Extension), ".csv, .tsv or .jsonl");
  std::ifstream in(std::string(ORVA_SOURCE_DIR) + "/README.md");
  std::stringstream readme;
  readme << in.rdbuf();
  ASSERT_FALSE(readme.str().empty());
  std::string synopsis = "[--format ";
  for (const TEXPORTFORMATINFO &info : ExportFormats()) {
    TExportFormat format = efCsv;
    EXPECT_TRUE(ExportFormatByName(info.Name, format) && format == info.Format) << info.Name;
    EXPECT_TRUE(ExportFormatOfPath(std::string("x") + info.Extension, format) &&
                format == info.Format)
        << info.Extension;
    EXPECT_NE(readme.str().find(std::string("\n| ") + info.Readme + " |"), std::string::npos)
        << info.Readme;
    EXPECT_NE(readme.str().find(std::string("`") + info.Extension + "`"), std::string::npos)
        << info.Extension;
    synopsis += std::string(&info == ExportFormats().data() ? "" : "|") + info.Name;
  }
  EXPECT_NE(readme.str().find(synopsis + "]"), std::string::npos) << synopsis;
}

// Statements come back without their closing semicolon and the blanks around them, and empty ones
// are dropped, so a script of semicolons and comments gives an empty list.
TEST(SqlScript, StatementsEndAtSemicolonsOutsideQuotesAndComments) {
  struct {
    const char *Script;
    std::vector<std::string> Statements;
  } cases[] = {
      {"SELECT 1; SELECT 2;\nSELECT 3", {"SELECT 1", "SELECT 2", "SELECT 3"}},
      {"SELECT ';', \"a;b\", `c;d`; SELECT 'it''s;'",
       {"SELECT ';', \"a;b\", `c;d`", "SELECT 'it''s;'"}},
      // Comments around a statement are not sent: a driver may split at a ";" inside them.
      {"SELECT 1 -- no; end\n; /* ; */ SELECT 2", {"SELECT 1", "SELECT 2"}},
      // A trigger's body holds its own ";"s.
      {"CREATE TRIGGER t AFTER INSERT ON a BEGIN UPDATE b SET n = 1; END; SELECT 1",
       {"CREATE TRIGGER t AFTER INSERT ON a BEGIN UPDATE b SET n = 1; END", "SELECT 1"}},
      {"CREATE FUNCTION f() RETURNS int AS $body$ SELECT 1; $body$ LANGUAGE sql; SELECT $$;$$",
       {"CREATE FUNCTION f() RETURNS int AS $body$ SELECT 1; $body$ LANGUAGE sql", "SELECT $$;$$"}},
      // A "$" inside a name or before a digit opens no quote.
      {"SELECT a$b; SELECT $1;", {"SELECT a$b", "SELECT $1"}},
      {" ;; -- only a comment\n ; /* another */", {}},
      {"", {}},
  };
  for (const auto &c : cases)
    EXPECT_EQ(SplitSqlScript(c.Script), c.Statements) << c.Script;
}

} // namespace
