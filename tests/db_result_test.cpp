// Result sets on the real drivers: the kinds and texts of every kind of value, NULLs and the
// packed-row layout, long character and binary values, column lookup, record movement with its
// exceptions, statements without result columns and results of many rows; each on both fetch
// paths (in blocks where the driver allows it, and row by row), and values longer than the size
// the driver reports for their column.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "db/odbctext.h"
#include "db/sqlresult.h"
#include "support/dbcases.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// "sqlite|postgres|mariadb" holds a variant per driver; "sqlite|server" one for SQLite and one
// for both servers; a text without "|" is the same on every driver.
std::string Variant(const std::string &text, TDbDriver driver) {
  std::vector<std::string> parts;
  for (size_t start = 0;;) {
    size_t bar = text.find('|', start);
    parts.push_back(text.substr(start, bar - start));
    if (bar == std::string::npos)
      break;
    start = bar + 1;
  }
  const size_t index = std::min<size_t>(static_cast<size_t>(driver), parts.size() - 1);
  return parts[index];
}

// The kind digit of the driver in a string of one digit per driver (the last one standing for
// the drivers after it).
int KindOf(const char *kinds, TDbDriver driver) {
  const size_t n = std::strlen(kinds);
  return kinds[std::min<size_t>(static_cast<size_t>(driver), n - 1)] - '0';
}

uint32_t OffsetOf(const uint8_t *row, int column) {
  uint32_t offset;
  std::memcpy(&offset, row + 4 * (column - 1), 4);
  return offset;
}

template <typename F> std::string RaisedText(F f) {
  try {
    f();
  } catch (const std::exception &e) {
    return e.what();
  }
  return "(nothing raised)";
}

// Text of n characters that changes from one position to the next, so that a lost, repeated
// or shifted piece shows.
std::string Pattern(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i)
    s += static_cast<char>('a' + (i * 7 + i / 26) % 26);
  return s;
}

std::string HexOf(const std::string &bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : bytes) {
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  return hex;
}

class DbResult : public TDbTest {
protected:
  // A column v.x holding a NULL and then the value, read back with OpenQuery and FetchAll, the
  // value's record current. The NULL is the row the result fetches first, so that the value
  // comes from FetchAll, in a block where the driver reads in blocks.
  std::unique_ptr<TSQLRESULT> OneValue(const std::string &type, const std::string &literal) {
    Exec("CREATE TABLE v (n INTEGER, x " + type + ")");
    Exec("INSERT INTO v VALUES (1, NULL)");
    Exec("INSERT INTO v VALUES (2, " + literal + ")");
    auto res = Query("SELECT x FROM v ORDER BY n");
    if (!res)
      return res;
    EXPECT_EQ(res->FetchesInBlocks(), InBlocks()) << type;
    res->FetchAll();
    EXPECT_EQ(res->RowCount, 2);
    res->Last();
    return res;
  }
};

struct TValueCase {
  const char *what;
  const char *type;    // column type, "sqlite|postgres|mariadb" where they differ (see Variant)
  std::string literal; // value to insert
  const char *kinds;   // kind digits for sqlite, postgres and mariadb, e.g. "444" (see KindOf)
  std::string text;    // AsString, "sqlite|postgres|mariadb" where the drivers report differently
  int32_t asInteger;
  double asFloat;
  double asDateTime;
};

const TValueCase ValueCases[] = {
    {"integer", "INTEGER", "42", "22", "42", 42, 42, 42},
    {"negative smallint", "SMALLINT", "-3", "22", "-3", -3, -3, -3},
    {"bigint in 32 bits", "BIGINT", "7", "33", "7", 7, 7, 7},
    {"numeric shows its decimals", "NUMERIC(10,2)", "12.5", "45", "12.5|12.50", 12, 12.5, 12.5},
    {"numeric rounds half to even", "NUMERIC(10,2)", "13.5", "45", "13.5|13.50", 14, 13.5, 13.5},
    {"float in general format", "FLOAT", "0.1", "44", "0.1", 0, 0.1, 0.1},
    {"double with exponent", "DOUBLE PRECISION", "1e-7", "44", "1e-07", 0, 1e-7, 1e-7},
    {"negative double", "DOUBLE PRECISION", "-2.75", "44", "-2.75", -3, -2.75, -2.75},
    {"text", "VARCHAR(20)", "'hello'", "11", "hello", 0, 0, 0},
    {"number as text", "VARCHAR(20)", "'123'", "11", "123", 123, 123, 0},
    {"time of day as text", "VARCHAR(20)", "'12:30:15'", "11", "12:30:15", 0, 0,
     (12 * 3600 + 30 * 60 + 15) / 86400.0},
    {"date", "DATE", "'2024-01-31'", "66", "2024-01-31", 45322, 45322, 45322},
    {"timestamp at midnight", "TIMESTAMP|TIMESTAMP|DATETIME", "'2024-01-31 00:00:00'", "66",
     "2024-01-31", 45322, 45322, 45322},
    {"timestamp with time", "TIMESTAMP|TIMESTAMP|DATETIME", "'2024-01-31 13:45:07'", "66",
     "2024-01-31 13:45:07", 45322, 45322 + (13 * 3600 + 45 * 60 + 7) / 86400.0,
     45322 + (13 * 3600 + 45 * 60 + 7) / 86400.0},
    {"fractional seconds are not shown", "TIMESTAMP|TIMESTAMP|DATETIME(6)",
     "'2024-01-31 13:45:07.250'", "66", "2024-01-31 13:45:07", 45322,
     45322 + (13 * 3600 + 45 * 60 + 7.25) / 86400.0,
     45322 + (13 * 3600 + 45 * 60 + 7.25) / 86400.0},
    {"before the day zero the time counts down", "TIMESTAMP|TIMESTAMP|DATETIME",
     "'1899-12-29 06:00:00'", "66", "1899-12-29 06:00:00", -1, -1.25, -1.25},
    {"a quotient keeps the digits the database computed", "NUMERIC|NUMERIC|DECIMAL(65,30)", "1/8.0",
     "45", "0.125|0.12500000000000000000|0.125000000000000000000000000000", 0, 0.125, 0.125},
    {"date-time with microseconds", "TIMESTAMP|TIMESTAMP(6)|DATETIME(6)",
     "'2024-01-31 13:45:07.123456'", "66", "2024-01-31 13:45:07", 45322,
     45322 + (13 * 3600 + 45 * 60 + 7.123) / 86400.0,
     45322 + (13 * 3600 + 45 * 60 + 7.123) / 86400.0},
    {"time of day with a fraction", "TIME|TIME(3)|TIME(3)", "'12:30:15.5'", "66", "12:30:15", 0,
     (12 * 3600 + 30 * 60 + 15.5) / 86400.0, (12 * 3600 + 30 * 60 + 15.5) / 86400.0},
    {"characters beyond 16 bits", "VARCHAR(20)", "'a^55357^56832b'", "11", "a^55357^56832b", 0, 0,
     0},
    {"numeric pads to its decimals", "NUMERIC(10,3)", "-1.5", "45", "-1.5|-1.500", -2, -1.5, -1.5},
    {"single precision shows its own shortest text", "REAL", "0.1", "44", "0.1", 0, 0.1, 0.1},
    {"time of day without a date", "TIME", "'12:30:15'", "66", "12:30:15", 0,
     (12 * 3600 + 30 * 60 + 15) / 86400.0, (12 * 3600 + 30 * 60 + 15) / 86400.0},
    // The database's own text, which PostgreSQL's driver upper-cases.
    {"unknown type as text", "VARCHAR(40)|UUID|UUID", "'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11'",
     "11", "a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11", 0, 0, 0},
};

TEST_P(DbResult, ValuesOfEveryKind) {
  for (const auto &c : ValueCases) {
    SCOPED_TRACE(c.what);
    Exec("DROP TABLE IF EXISTS v");
    auto res = OneValue(Variant(c.type, Driver()), c.literal);
    ASSERT_TRUE(res);
    ASSERT_EQ(res->RecNo, 2);
    const TSQLFIELD &field = *res->FieldByIndex(1);
    EXPECT_EQ(field.Kind, KindOf(c.kinds, Driver())) << "SQL type " << field.SqlType;
    EXPECT_EQ(field.AsString(), Variant(c.text, Driver()));
    EXPECT_EQ(field.AsInteger(), c.asInteger);
    EXPECT_DOUBLE_EQ(field.AsFloat(), c.asFloat);
    EXPECT_NEAR(field.AsDateTime(), c.asDateTime, 1e-9);
  }
}

// Values beyond 32 bits read whole; AsInteger raises its range error for them.
struct TWideCase {
  const char *what;
  const char *type;
  const char *literal;
  std::string text;
  double asFloat;
};

const TWideCase WideCases[] = {
    {"64-bit value in a column reported as 32-bit", "INTEGER|BIGINT", "10000000000", "10000000000",
     1e10},
    {"bigint", "BIGINT", "123456789012", "123456789012", 123456789012.0},
    {"negative bigint", "BIGINT", "-9223372036854775808", "-9223372036854775808",
     -9.2233720368547758e18},
    {"exact numeric keeps every digit (SQLite stores a double)", "NUMERIC(30,2)",
     "12345678901234567.89", "1.23456789012346e+16|12345678901234567.89", 12345678901234567.89},
    {"the largest bigint", "BIGINT", "9223372036854775807", "9223372036854775807",
     9.2233720368547758e18},
    {"the widest exact decimal keeps every digit (SQLite stores a double)",
     "NUMERIC(65,30)|NUMERIC(65,30)|DECIMAL(65,30)",
     "-12345678901234567890123456789012345.123456789012345678901234567891",
     "-1.23456789012346e+34|-12345678901234567890123456789012345.123456789012345678901234567891",
     -1.2345678901234568e34},
    {"unsigned bigint above 2^63 (SQLite stores a double)", "INTEGER|NUMERIC(20)|BIGINT UNSIGNED",
     "18446744073709551615", "1.84467440737096e+19|18446744073709551615", 1.8446744073709552e19},
};

TEST_P(DbResult, ValuesBeyond32BitsRaiseRangeErrorOnlyAsInteger) {
  for (const auto &c : WideCases) {
    SCOPED_TRACE(c.what);
    Exec("DROP TABLE IF EXISTS v");
    auto res = OneValue(Variant(c.type, Driver()), c.literal);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->AsString(1), Variant(c.text, Driver()));
    // SQLite's doubles come as their text of 15 digits.
    EXPECT_NEAR(res->AsFloat(1), c.asFloat, std::abs(c.asFloat) * 1e-14);
    EXPECT_EQ(RaisedText([&] { res->AsInteger(1); }), "Range check error");
    EXPECT_THROW(res->AsInteger(1), ERangeError);
  }
}

// A value that the column's kind cannot hold shows as its text and is not taken for NULL:
// SQLite keeps any value in any column, PostgreSQL has dates of other eras and infinities,
// MariaDB zero dates and times beyond a day.
struct TForeignCase {
  const char *what;
  TDbDriver driver;
  const char *type;
  const char *literal;
  const char *text;
  double asFloat;
};

const TForeignCase ForeignCases[] = {
    {"text in a REAL column", TDbDriver::SQLite, "REAL", "'abc'", "abc", 0},
    {"text in an INTEGER column", TDbDriver::SQLite, "INTEGER", "'text'", "text", 0},
    {"digits and text in an INTEGER column are no number", TDbDriver::SQLite, "INTEGER", "'12abc'",
     "12abc", 0},
    {"a fraction in an INTEGER column", TDbDriver::SQLite, "INTEGER", "2.5", "2.5", 2.5},
    {"text in a DOUBLE column", TDbDriver::SQLite, "DOUBLE PRECISION", "'3.5x'", "3.5x", 0},
    {"impossible date", TDbDriver::SQLite, "DATE", "'2024-13-45'", "2024-13-45", 0},
    {"text before a date", TDbDriver::SQLite, "DATE", "'x2024-01-31'", "x2024-01-31", 0},
    {"zero date", TDbDriver::SQLite, "TIMESTAMP", "'0000-00-00 00:00:00'", "0000-00-00 00:00:00",
     0},
    {"impossible time", TDbDriver::SQLite, "TIME", "'25:99:99'", "25:99:99", 0},
    {"text in a NUMERIC column", TDbDriver::SQLite, "NUMERIC(10,2)", "'n/a'", "n/a", 0},
    {"date before the common era", TDbDriver::PostgreSQL, "TIMESTAMP", "'4713-01-01 BC'",
     "4713-01-01 00:00:00 BC", 0},
    {"zero date-time", TDbDriver::MariaDB, "DATETIME", "'0000-00-00 00:00:00'",
     "0000-00-00 00:00:00", 0},
    {"zero date", TDbDriver::MariaDB, "DATE", "'0000-00-00'", "0000-00-00", 0},
    {"a date with day zero", TDbDriver::MariaDB, "DATE", "'2024-01-00'", "2024-01-00", 0},
    {"a time beyond a day", TDbDriver::MariaDB, "TIME", "'838:59:59'", "838:59:59", 0},
};

TEST_P(DbResult, ValuesTheKindCannotHoldShowAsText) {
  for (const auto &c : ForeignCases) {
    if (c.driver != Driver())
      continue;
    SCOPED_TRACE(c.what);
    Exec("DROP TABLE IF EXISTS v");
    auto res = OneValue(c.type, c.literal);
    ASSERT_TRUE(res);
    ASSERT_EQ(res->RecNo, 2);
    EXPECT_NE(OffsetOf(res->CurrentRow(), 1) & PackedTextFlag, 0u);
    EXPECT_EQ(res->AsString(1), c.text);
    EXPECT_EQ(res->StagedText(1), c.text);
    EXPECT_DOUBLE_EQ(res->AsFloat(1), c.asFloat);
    EXPECT_EQ(res->AsInteger(1), static_cast<int32_t>(std::nearbyint(c.asFloat)));
    EXPECT_EQ(res->CurrentRowSize(), 4 + 4 + std::strlen(c.text));
  }
}

TEST_P(DbResult, LongTextArrivesWhole) {
  Exec("CREATE TABLE s (n INTEGER, x " + Pick("VARCHAR(100000)", "TEXT", "MEDIUMTEXT") + ")");
  const size_t lengths[] = {0, 1, 254, 255, 256, 257, 300, 511, 512, 5000, 100000};
  for (size_t n : lengths)
    Exec("INSERT INTO s VALUES (" + std::to_string(n) + ", '" + Pattern(n) + "')");
  auto res = Query("SELECT n, x FROM s ORDER BY n");
  ASSERT_TRUE(res);
  res->FetchAll();
  ASSERT_EQ(res->RowCount, static_cast<int>(std::size(lengths)));
  for (size_t i = 0; i < std::size(lengths); ++i) {
    res->GotoRecord(static_cast<int>(i) + 1);
    std::string text = res->AsString(2);
    EXPECT_EQ(text.size(), lengths[i]);
    EXPECT_TRUE(text == Pattern(lengths[i])) << "length " << lengths[i];
  }
}

// Characters of one to four bytes in UTF-8 (two UTF-16 units for the emoji) and a caret, made
// into long values by the database: the pieces they are read and converted in cut characters,
// surrogate pairs and escapes at every place, and the value comes back as its characters.
TEST_P(DbResult, LongTextBeyondAsciiArrivesWhole) {
  Exec("CREATE TABLE s (n INTEGER, x " + Pick("TEXT", "TEXT", "LONGTEXT") + ")");
  const std::string unit = "a\xE2\x82\xAC\xF0\x9F\x98\x80\xC3\xA9^1";
  const int counts[] = {1, 30, 110000};
  for (int n : counts) {
    const std::string count = std::to_string(n);
    const std::string sql =
        "INSERT INTO s VALUES (" + count + ", " +
        Pick("replace(hex(zeroblob(" + count + ")), '00', '" + unit + "')",
             "repeat('" + unit + "', " + count + ")", "REPEAT('" + unit + "', " + count + ")") +
        ")";
    Exec(FromUtf8(sql.data(), sql.size()));
  }
  auto res = Query("SELECT x FROM s ORDER BY n");
  ASSERT_TRUE(res);
  res->FetchAll();
  ASSERT_EQ(res->RowCount, static_cast<int>(std::size(counts)));
  for (int n : counts) {
    std::string utf8;
    for (int i = 0; i < n; ++i)
      utf8 += unit;
    const std::string expected = FromUtf8(utf8.data(), utf8.size());
    const std::string got = res->AsString(1);
    EXPECT_EQ(got.size(), expected.size()) << n << " times";
    EXPECT_TRUE(got == expected) << n << " times";
    // The longest value is the row fetched last: its staging let go of it once the row held it,
    // and the staged text is read from the row.
    if (n == counts[std::size(counts) - 1]) {
      EXPECT_TRUE(res->StagedText(1) == expected);
    }
    res->Next();
  }
}

TEST_P(DbResult, VarcharBoundariesOfTheFirstPiece) {
  Exec("CREATE TABLE s (n INTEGER, x VARCHAR(300))");
  for (size_t n : {255, 256, 300})
    Exec("INSERT INTO s VALUES (" + std::to_string(n) + ", '" + Pattern(n) + "')");
  auto res = Query("SELECT x FROM s ORDER BY n");
  ASSERT_TRUE(res);
  res->FetchAll();
  for (size_t n : {255, 256, 300}) {
    EXPECT_EQ(res->AsString(1), Pattern(n));
    res->Next();
  }
  EXPECT_TRUE(res->Eof);
}

TEST_P(DbResult, BinaryValuesArriveWhole) {
  Exec("CREATE TABLE b (n INTEGER, x " + Pick("VARBINARY(5000)", "BYTEA", "BLOB") + ")");
  const size_t lengths[] = {1, 255, 256, 257, 1000, 5000};
  std::vector<std::string> values;
  for (size_t n : lengths) {
    std::string bytes;
    for (size_t i = 0; i < n; ++i)
      bytes += static_cast<char>((i * 37 + n) % 256);
    values.push_back(bytes);
    std::string hex = HexOf(bytes);
    Exec("INSERT INTO b VALUES (" + std::to_string(n) + ", " +
         Pick("X'" + hex + "'", "decode('" + hex + "', 'hex')", "X'" + hex + "'") + ")");
  }
  auto res = Query("SELECT x FROM b ORDER BY n");
  ASSERT_TRUE(res);
  res->FetchAll();
  ASSERT_EQ(res->RowCount, static_cast<int>(values.size()));
  for (const auto &bytes : values) {
    std::string got = res->AsString(1);
    EXPECT_EQ(got.size(), bytes.size());
    EXPECT_TRUE(got == bytes) << "length " << bytes.size();
    res->Next();
  }
}

// One column of every kind; the second row holds values, the first only NULLs.
const char *const EveryKindTable =
    "CREATE TABLE k (i INTEGER, b BIGINT, n NUMERIC(10,2), f DOUBLE PRECISION, "
    "s VARCHAR(20), t %s, x %s)";

TEST_P(DbResult, NullInEveryKindTakesOnlyItsOffset) {
  char create[256];
  std::snprintf(create, sizeof create, EveryKindTable, IsMaria() ? "DATETIME" : "TIMESTAMP",
                Pick("VARBINARY(10)", "BYTEA", "BLOB").c_str());
  Exec(create);
  Exec("INSERT INTO k VALUES (NULL, NULL, NULL, NULL, NULL, NULL, NULL)");
  Exec("INSERT INTO k VALUES (5, 6, 7.25, 8.5, 'nine', '2024-01-31 10:00:00', " +
       Pick("X'0a0b'", "decode('0a0b', 'hex')", "X'0a0b'") + ")");
  Exec("INSERT INTO k VALUES (5, NULL, NULL, NULL, NULL, NULL, NULL)");
  // Rows: all NULL, every value, only the integer.
  auto res = Query("SELECT * FROM k ORDER BY CASE WHEN i IS NULL THEN 0 WHEN b IS NULL THEN 2 "
                   "ELSE 1 END");
  ASSERT_TRUE(res);
  ASSERT_EQ(res->FieldCount, 7);
  // PostgreSQL's BYTEA and MariaDB's BLOB have no modest bound, so the statement is read row by
  // row; SQLite's VARBINARY(10) is bound.
  EXPECT_EQ(res->FetchesInBlocks(), InBlocks() && !IsServer());
  for (int i = 1; i <= 7; ++i)
    EXPECT_EQ(res->StagedText(i), "<null>") << i;
  res->FetchAll();
  ASSERT_EQ(res->RowCount, 3);

  // All NULL: seven zero offsets and nothing else.
  res->GotoRecord(1);
  EXPECT_EQ(res->CurrentRowSize(), 28u);
  for (int i = 1; i <= 7; ++i) {
    SCOPED_TRACE(res->FieldName(i));
    EXPECT_EQ(OffsetOf(res->CurrentRow(), i), 0u);
    EXPECT_EQ(res->AsString(i), "");
    EXPECT_EQ(res->AsInteger(i), 0);
    EXPECT_EQ(res->AsFloat(i), 0);
    EXPECT_EQ(res->AsDateTime(i), 0);
    EXPECT_TRUE(res->FieldByIndex(i)->Nullable);
  }

  // Only the integer: its 4 bytes follow the offsets.
  res->GotoRecord(3);
  EXPECT_EQ(res->CurrentRowSize(), 28u + 4);
  EXPECT_EQ(OffsetOf(res->CurrentRow(), 1), 28u);

  // Every value in column order: int 4, bigint 8, numeric 8 (a double on SQLite, the text "7.25"
  // on PostgreSQL), double 8, "nine" 4+4, timestamp 8,
  // binary 4+2.
  res->GotoRecord(2);
  const uint32_t expected[] = {28, 32, 40, 48, 56, 64, 72};
  for (int i = 1; i <= 7; ++i)
    EXPECT_EQ(OffsetOf(res->CurrentRow(), i), expected[i - 1]) << i;
  EXPECT_EQ(res->CurrentRowSize(), 78u);
  const uint8_t *row = res->CurrentRow();
  int32_t i32;
  std::memcpy(&i32, row + 28, 4);
  EXPECT_EQ(i32, 5);
  uint32_t length;
  std::memcpy(&length, row + 56, 4);
  EXPECT_EQ(length, 4u);
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(row) + 60, 4), "nine");
  EXPECT_EQ(res->AsString("t"), "2024-01-31 10:00:00");
  EXPECT_EQ(res->AsString("x"), "\x0a\x0b");
}

TEST_P(DbResult, StagedTextOfTheRowFetchedLast) {
  auto res = Query("SELECT 42 AS i, 'text' AS s, CAST(NULL AS INTEGER) AS z");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->StagedText(1), "42");
  EXPECT_EQ(res->StagedText(2), "text");
  EXPECT_EQ(res->StagedText(3), "<null>");
  EXPECT_EQ(RaisedText([&] { res->StagedText(4); }), "Invalid field index");
}

TEST_P(DbResult, StagedTextOfEveryKind) {
  Exec("CREATE TABLE st (b BIGINT, f DOUBLE PRECISION, n NUMERIC(10,2), t " +
       Pick("TIMESTAMP", "TIMESTAMP", "DATETIME") + ", d DATE)");
  Exec("INSERT INTO st VALUES (123456789012, 0.1, 12.5, '2024-01-31 13:45:07', '2024-01-31')");
  auto res = Query("SELECT b, f, n, t, d FROM st");
  ASSERT_TRUE(res);
  const char *const expected[] = {"123456789012", "0.1", IsServer() ? "12.50" : "12.5",
                                  "2024-01-31 13:45:07", "2024-01-31"};
  for (int i = 1; i <= 5; ++i)
    EXPECT_EQ(res->StagedText(i), expected[i - 1]) << res->FieldName(i);
}

TEST_P(DbResult, EmptySelect) {
  Exec("CREATE TABLE e (id INTEGER)");
  auto res = Query("SELECT id FROM e");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->FieldCount, 1);
  EXPECT_TRUE(res->Eof);
  EXPECT_TRUE(res->AllFetched);
  EXPECT_EQ(res->RowCount, 0);
  res->FetchAll();
  EXPECT_TRUE(res->Eof);
  EXPECT_EQ(RaisedText([&] { res->AsString(1); }), "Reading at EOF");
  // Moving before the first record of an empty result leaves no record to read either.
  res->GotoRecord(0);
  EXPECT_TRUE(res->Bof);
  EXPECT_FALSE(res->Eof);
  EXPECT_EQ(RaisedText([&] { res->AsString(1); }), "Reading at EOF");
  // A record number set directly past the rows reads nothing either.
  res->RecNo = 1;
  EXPECT_EQ(RaisedText([&] { res->AsInteger(1); }), "Reading at EOF");
  EXPECT_EQ(res->CurrentRow(), nullptr);
}

TEST_P(DbResult, StatementWithoutColumnsIsNotFetched) {
  Exec("CREATE TABLE u (id INTEGER)");
  Exec("INSERT INTO u VALUES (1)");
  const char *statements[] = {"UPDATE u SET id = 2", "UPDATE u SET id = 3 WHERE id = 99",
                              "INSERT INTO u VALUES (4)", "CREATE TABLE u2 (id INTEGER)"};
  for (const char *sql : statements) {
    CaptureStdout();
    auto res = Conn->OpenQuery(sql);
    std::string out = GetCapturedStdout();
    ASSERT_TRUE(res) << sql;
    EXPECT_EQ(res->FieldCount, 0) << sql;
    EXPECT_TRUE(res->AllFetched) << sql;
    EXPECT_TRUE(res->Eof) << sql;
    EXPECT_EQ(res->RowCount, 0) << sql;
    EXPECT_EQ(out, "") << sql;
    res->FetchAll();
    EXPECT_EQ(res->RowCount, 0) << sql;
  }
}

TEST_P(DbResult, FieldsByNameIgnoreCase) {
  auto res = Query("SELECT 1 AS \"ID\", 'x' AS \"Name\"");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->FieldIndexByName("id"), 1);
  EXPECT_EQ(res->FieldIndexByName("NAME"), 2);
  EXPECT_EQ(res->FieldIndexByName("nope"), -1);
  EXPECT_EQ(res->FieldByName("Id"), res->FieldByIndex(1));
  EXPECT_EQ(res->FieldName(1), "ID");
  EXPECT_EQ(res->FieldName(2), "Name");
  EXPECT_EQ(res->AsString("name"), "x");
  EXPECT_EQ(RaisedText([&] { res->FieldByName("nope"); }), "Invalid field name: nope");
  EXPECT_EQ(RaisedText([&] { res->FieldByIndex(0); }), "Invalid field index");
  EXPECT_EQ(RaisedText([&] { res->FieldByIndex(3); }), "Invalid field index");
  EXPECT_EQ(RaisedText([&] { res->AsString(3); }), "Invalid field index");
}

TEST_P(DbResult, LongColumnNameIsCutWithoutItsTerminator) {
  const std::string name = Pattern(60);
  auto res = Query("SELECT 1 AS " + name);
  ASSERT_TRUE(res);
  // The 47-byte name buffer holds 46 characters and the NUL.
  EXPECT_EQ(res->FieldName(1), name.substr(0, 46));
  EXPECT_EQ(res->FieldIndexByName(name.substr(0, 46)), 1);
}

struct TMoveStep {
  const char *move;
  int arg;
  int recNo;
  bool bof, eof;
  int value; // the id read, 0 when reading raises "Reading at EOF"
};

TEST_P(DbResult, RecordMovement) {
  Exec("CREATE TABLE m (id INTEGER)");
  for (int id : {1, 2, 3})
    Exec("INSERT INTO m VALUES (" + std::to_string(id * 10) + ")");
  auto res = Query("SELECT id FROM m ORDER BY id");
  ASSERT_TRUE(res);
  // While fetching, the newest row is the current one and movement is refused.
  EXPECT_FALSE(res->AllFetched);
  EXPECT_EQ(res->RecNo, 1);
  EXPECT_EQ(res->AsInteger(1), 10);
  res->FetchNext();
  EXPECT_EQ(res->AsInteger(1), 20);
  const std::function<void()> moves[] = {[&] { res->GotoRecord(1); }, [&] { res->First(); },
                                         [&] { res->Last(); }, [&] { res->Next(); },
                                         [&] { res->Prior(); }};
  for (const auto &move : moves)
    EXPECT_EQ(RaisedText(move), "Movement in not fetched ResultSet");

  res->FetchAll();
  EXPECT_EQ(res->RecNo, 1);
  const TMoveStep steps[] = {
      {"Prior", 0, 1, true, false, 10},       {"Next", 0, 2, false, false, 20},
      {"Last", 0, 3, false, false, 30},       {"Next", 0, 3, false, true, 0},
      {"GotoRecord", 2, 2, false, false, 20}, {"GotoRecord", 0, 2, true, false, 20},
      {"GotoRecord", 4, 2, false, true, 0},   {"First", 0, 1, false, false, 10},
      {"GotoRecord", 3, 3, false, false, 30}, {"Prior", 0, 2, false, false, 20},
  };
  for (const auto &s : steps) {
    SCOPED_TRACE(std::string(s.move) + " " + std::to_string(s.arg));
    std::string move = s.move;
    if (move == "Prior")
      res->Prior();
    else if (move == "Next")
      res->Next();
    else if (move == "First")
      res->First();
    else if (move == "Last")
      res->Last();
    else
      res->GotoRecord(s.arg);
    EXPECT_EQ(res->RecNo, s.recNo);
    EXPECT_EQ(res->Bof, s.bof);
    EXPECT_EQ(res->Eof, s.eof);
    if (s.value)
      EXPECT_EQ(res->AsInteger(1), s.value);
    else
      EXPECT_EQ(RaisedText([&] { res->AsInteger(1); }), "Reading at EOF");
  }
}

TEST_P(DbResult, RowTableGrowsWithoutLosingRows) {
  Exec("CREATE TABLE g (id INTEGER, name VARCHAR(20))");
  Exec("INSERT INTO g (id, name) WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c "
       "WHERE x < 1000) SELECT x, 'row ' || x FROM c");
  auto res = Query("SELECT id, name FROM g ORDER BY id");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->RowCapacity, 256);
  for (int i = 0; i < 256; ++i)
    res->FetchNext();
  EXPECT_EQ(res->RowCount, 257);
  EXPECT_EQ(res->RowCapacity, 512);
  res->FetchAll();
  EXPECT_EQ(res->RowCount, 1000);
  EXPECT_EQ(res->RowCapacity, 1024);
  for (int n = 1; n <= 1000; ++n) {
    res->GotoRecord(n);
    ASSERT_EQ(res->AsInteger(1), n);
    ASSERT_EQ(res->AsString(2), "row " + std::to_string(n));
  }
}

TEST_P(DbResult, HundredThousandRowsEveryValueChecked) {
  const int rows = 100000;
  Exec("CREATE TABLE h (id INTEGER, big BIGINT, ratio DOUBLE PRECISION, name VARCHAR(40), "
       "note VARCHAR(300))");
  Exec("INSERT INTO h WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < " +
       std::to_string(rows) + ") SELECT x, CAST(x AS " + Pick("BIGINT", "BIGINT", "SIGNED") +
       ") * 100000, x * 0.5, 'name ' || x, CASE WHEN x % 10 < 3 THEN "
       "NULL ELSE "
       "substr('" +
       Pattern(300) + "', 1, x % 300) END FROM c");
  auto res = Query("SELECT id, big, ratio, name, note FROM h ORDER BY id");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->FetchesInBlocks(), InBlocks());
  res->FetchAll();
  ASSERT_EQ(res->RowCount, rows);
  EXPECT_EQ(res->RowCapacity, 131072);
  const std::string pattern = Pattern(300);
  for (int x = 1; x <= rows; ++x) {
    res->GotoRecord(x);
    ASSERT_EQ(res->AsInteger(1), x);
    ASSERT_EQ(res->AsString(2), std::to_string(int64_t{x} * 100000));
    ASSERT_EQ(res->AsFloat(3), x * 0.5);
    ASSERT_EQ(res->AsString(4), "name " + std::to_string(x));
    std::string note = x % 10 < 3 ? "" : pattern.substr(0, x % 300);
    ASSERT_EQ(res->AsString(5), note) << x;
    ASSERT_EQ(OffsetOf(res->CurrentRow(), 5) == 0, x % 10 < 3) << x;
  }
}

// Values longer than the size the driver reports for their column, among many rows of short
// values across several blocks: each arrives whole, and so does every row around it. PostgreSQL
// reports 255 for a VARCHAR without length and 28 digits for a NUMERIC without precision, and a
// VARCHAR(n) counts characters where UTF-16 may need two units for one; SQLite keeps values
// longer than the declared size. MariaDB reports the sizes it keeps to, so there only the
// characters beyond 16 bits are longer (in UTF-16) than the size it reports.
struct TLongerCase {
  const char *what;
  bool onMaria;
  const char *type; // "sqlite|postgres" where they differ
  std::string value;
  const char *shortText; // AsString of the short value '1', "sqlite|postgres" where they differ
};

TEST_P(DbResult, ValuesLongerThanTheReportedSizeArriveWhole) {
  const TLongerCase cases[] = {
      {"text beyond the default size", false, "VARCHAR(2)|VARCHAR", Pattern(300), "1"},
      {"text far beyond it", false, "VARCHAR(2)|VARCHAR", Pattern(5000), "1"},
      {"characters beyond 16 bits", true, "VARCHAR(2)", "^55357^56832^55357^56833", "1"},
      // The decimal shows the 6 digits PostgreSQL reports for a NUMERIC without scale.
      {"a decimal of many digits", false, "VARCHAR(2)|NUMERIC",
       std::string(90, '7') + "." + std::string(40, '3'), "1|1.000000"},
  };
  const int rows = 2500;
  for (const auto &c : cases) {
    if (IsMaria() && !c.onMaria)
      continue;
    SCOPED_TRACE(c.what);
    const std::string type = Variant(c.type, Driver());
    const std::string value = "CASE WHEN x % 7 = 3 THEN '" + c.value + "' ELSE '1' END";
    Exec("DROP TABLE IF EXISTS l");
    Exec("CREATE TABLE l (n INTEGER, v " + type + ")");
    Exec("INSERT INTO l WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM r WHERE x < " +
         std::to_string(rows) + ") SELECT x, " +
         Pick("CAST(" + value + " AS " + type + ")", "CAST(" + value + " AS " + type + ")", value) +
         " FROM r");
    auto res = Query("SELECT n, v FROM l ORDER BY n");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->FetchesInBlocks(), InBlocks());
    res->FetchAll();
    ASSERT_EQ(res->RowCount, rows);
    for (int x = 1; x <= rows; ++x) {
      res->GotoRecord(x);
      ASSERT_EQ(res->AsInteger(1), x);
      ASSERT_EQ(res->AsString(2), x % 7 == 3 ? c.value : Variant(c.shortText, Driver())) << x;
    }
    EXPECT_EQ(res->StagedText(1), std::to_string(rows));
  }
}

INSTANTIATE_DB_PATHS_TEST(DbResult);

} // namespace
