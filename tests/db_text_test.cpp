// Real characters between the toolkit's escaped 8-bit form and the real drivers: values written
// through ExecSQL and read back with AsString, checked by the server to be stored as UTF-8;
// carets that stay carets; column names, server messages, data source names and passwords with
// characters beyond ASCII; and the conversions themselves.
#include <gtest/gtest.h>

#include <clocale>

#include "core/stringlist.h"
#include "core/text16.h"
#include "db/odbctext.h"
#include "db/sqlresult.h"
#include "support/dbcases.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

std::string Repeat(const std::string &s, int n) {
  std::string r;
  for (int i = 0; i < n; ++i)
    r += s;
  return r;
}

struct TTextCase {
  const char *what;
  std::string escaped; // the toolkit's form of the value
  int utf8Bytes;       // its length as UTF-8, as the server counts it
};

const TTextCase TextCases[] = {
    {"Latin-1 character", "caf\xE9", 5},
    {"Latin Extended-A", "^336rs\xE9g", 7},
    {"CJK ideographs", "^28450^23383", 6},
    {"character beyond 16 bits as its surrogate pair", "^55357^56832", 4},
    {"escape-like text with a caret", "a^^65", 4},
    {"caret between digits", "2^^3", 3},
    {"digits right after an escape", "^336;12", 4},
    {"long value across several pieces", Repeat("^336", 300) + Repeat("x", 300), 900},
    {"plain ASCII", "plain", 5},
};

// The process takes its locale from the environment, as a program with an input method does, so
// that running the suite under LANG=C and under a UTF-8 locale shows that nothing depends on it.
class DbText : public TDbTest {
protected:
  static void SetUpTestSuite() { std::setlocale(LC_ALL, ""); }
  static void TearDownTestSuite() { std::setlocale(LC_ALL, "C"); }
};

TEST_P(DbText, ValuesArriveAsTheirCharactersAndComeBackTheSame) {
  Exec("CREATE TABLE u (n INTEGER, v VARCHAR(1000))");
  int n = 0;
  for (const auto &c : TextCases)
    Exec("INSERT INTO u VALUES (" + std::to_string(++n) + ", '" + c.escaped + "')");
  auto res = Query(Pick("SELECT v, length(CAST(v AS BLOB)) FROM u ORDER BY n",
                        "SELECT v, octet_length(v) FROM u ORDER BY n"));
  ASSERT_TRUE(res);
  res->FetchAll();
  ASSERT_EQ(res->RowCount, static_cast<int>(std::size(TextCases)));
  for (const auto &c : TextCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(res->AsString(1), c.escaped);
    EXPECT_EQ(res->AsInteger(2), c.utf8Bytes);
    res->Next();
  }
  // The same text finds the stored value again.
  auto found = Query("SELECT n FROM u WHERE v = '^336rs\xE9g'");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->RowCount, 1);
  EXPECT_EQ(found->AsInteger(1), 2);
}

TEST_P(DbText, StagedTextAndStringListsKeepTheCharacters) {
  auto res = Query("SELECT '^28450^23383' AS v");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->StagedText(1), "^28450^23383");
  TStringList list;
  Conn->FillStringList("SELECT 'caf\xE9 ^336'", list, true, false);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list[0], Str8To16("caf\xE9 ^336"));
}

TEST_P(DbText, ColumnNamesWithCharactersBeyondAscii) {
  auto res = Query("SELECT 1 AS \"na\xEFve_^336\", 2 AS \"^28450\"");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->FieldName(1), "na\xEFve_^336");
  EXPECT_EQ(res->FieldName(2), "^28450");
  EXPECT_EQ(res->FieldIndexByName("NA\xEFVE_^336"), 1);
}

TEST_P(DbText, ServerMessageQuotesTheTableName) {
  CaptureStdout();
  EXPECT_FALSE(Conn->ExecSQL("SELECT * FROM \"t\xE1"
                             "bla_^336\""));
  std::string out = GetCapturedStdout();
  EXPECT_NE(Conn->LastErrorMessage.find("t\xE1"
                                        "bla_^336"),
            std::string::npos)
      << Conn->LastErrorMessage;
  EXPECT_NE(out.find("t\xE1"
                     "bla_^336"),
            std::string::npos);
}

INSTANTIATE_DB_PATHS_TEST(DbText);

TEST(DbTextPg, CaretIsPowerOnPostgres) {
  auto conn = ConnectDriver(TDbDriver::PostgreSQL, "");
  ASSERT_TRUE(conn);
  auto res = conn->OpenQuery("SELECT 2^^3");
  ASSERT_TRUE(res) << conn->LastErrorMessage;
  EXPECT_EQ(res->AsFloat(1), 8);
}

TEST(DbTextPg, PasswordWithCharactersBeyondAsciiLogsIn) {
  auto admin = ConnectDriver(TDbDriver::PostgreSQL, "");
  ASSERT_TRUE(admin);
  const std::string password = "p\xE4ss^336^28450";
  admin->ExecSQL("DO $$BEGIN CREATE ROLE orva_text LOGIN IN ROLE orva_pwusers; EXCEPTION WHEN "
                 "OTHERS THEN NULL; END$$");
  ASSERT_TRUE(admin->ExecSQL("ALTER ROLE orva_text PASSWORD '" + password + "'"))
      << admin->LastErrorMessage;
  TPgServer pg = PgServer();
  TSQLDBCONNECTION conn, wrong;
  EXPECT_TRUE(conn.DriverConnect(PgDriverName, pg.Host, pg.Database, "orva_text", password,
                                 "PORT=" + pg.Port))
      << conn.LastErrorMessage;
  TSQLDBCONNECTION bySource;
  EXPECT_TRUE(bySource.Connect(PgDsn, "orva_text", password)) << bySource.LastErrorMessage;
  CaptureStdout();
  EXPECT_FALSE(wrong.DriverConnect(PgDriverName, pg.Host, pg.Database, "orva_text", "p\xE4ss?",
                                   "PORT=" + pg.Port));
  GetCapturedStdout();
}

TEST(DbTextSources, DataSourceWithCharactersBeyondAscii) {
  PrepareOdbcConfig();
  auto names = GetDataSourceNames();
  bool found = false;
  for (const auto &item : names->Items())
    found = found || item.Text == UnicodeDsn;
  EXPECT_TRUE(found) << "no data source named " << UnicodeDsn;
  // The SQLite driver takes its UTF-8 name through the narrow calls.
  TSQLDBCONNECTION conn;
  EXPECT_TRUE(conn.Connect(UnicodeDsn, "", "")) << conn.LastErrorMessage;
}

// Distributions register drivers by their bare file names, which the driver manager looks for in
// its own folder of drivers. Characters must arrive all the same.
TEST(DbTextSources, DriverRegisteredByItsFileNameGetsTheCharacters) {
  PrepareOdbcConfig();
  const std::string file = testing::TempDir() + "orva-bare-driver.sqlite";
  std::remove(file.c_str());
  TSQLDBCONNECTION conn;
  ASSERT_TRUE(conn.DriverConnect(SQLiteBareDriverName, "", file, "", "", ""))
      << conn.LastErrorMessage;
  ASSERT_TRUE(conn.ExecSQL("CREATE TABLE u (v TEXT)")) << conn.LastErrorMessage;
  ASSERT_TRUE(conn.ExecSQL("INSERT INTO u VALUES ('a^337b')")) << conn.LastErrorMessage;
  auto res = conn.OpenQuery("SELECT v, length(CAST(v AS BLOB)) FROM u");
  ASSERT_TRUE(res) << conn.LastErrorMessage;
  res->FetchAll();
  res->GotoRecord(1);
  EXPECT_EQ(res->AsString(1), "a^337b");
  EXPECT_EQ(res->AsString(2), "4") << "stored as UTF-8";
  res.reset();
  conn.Disconnect();
  std::remove(file.c_str());
}

struct TConversionCase {
  const char *what;
  std::string escaped;
  std::string utf8;
};

const TConversionCase ConversionCases[] = {
    {"ASCII", "abc", "abc"},
    {"Latin-1", "\xE9\xFF", "\xC3\xA9\xC3\xBF"},
    {"16-bit", "^336^8364", "\xC5\x90\xE2\x82\xAC"},
    {"surrogate pair", "^55357^56832", "\xF0\x9F\x98\x80"},
    {"caret", "^^", "^"},
};

TEST(DbTextConversion, BothDirections) {
  for (const auto &c : ConversionCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ToUtf8(c.escaped), c.utf8);
    EXPECT_EQ(FromUtf8(c.utf8.data(), c.utf8.size()), c.escaped);
    std::u16string units = ToUtf16(c.escaped);
    EXPECT_EQ(FromUtf16(units.data(), units.size()), c.escaped);
  }
  EXPECT_EQ(ToUtf16("a^336"), u"a\u0150");
}

TEST(DbTextConversion, InvalidInputStaysReadable) {
  // Bytes that are no UTF-8 stand for themselves.
  const std::string latin1 = "caf\xE9!";
  EXPECT_EQ(FromUtf8(latin1.data(), latin1.size()), "caf\xE9!");
  const std::string overlong = "\xC0\xAF";
  EXPECT_EQ(FromUtf8(overlong.data(), overlong.size()), "\xC0\xAF");
  const std::string cut = "x\xE2\x82";
  EXPECT_EQ(FromUtf8(cut.data(), cut.size()), "x\xE2\x82");
  // A lone surrogate cannot go to UTF-8.
  EXPECT_EQ(ToUtf8("^55357x"), "\xEF\xBF\xBDx");
  EXPECT_TRUE(TextHasNul(std::string("a\0b", 3)));
  EXPECT_TRUE(TextHasNul("a^0b"));
  EXPECT_FALSE(TextHasNul("a^^0b"));
}

// The check reads eight bytes at a time: a caret or a byte of 0x80 or more at any place of a
// word, or in the bytes after the last whole word, makes a text not plain.
TEST(DbTextConversion, PlainAsciiIsToldAtEveryPlaceOfAWord) {
  const std::string plain = "SELECT 1 FROM t WHERE x < 'z~' AND y = \"q\"";
  EXPECT_TRUE(IsPlainAscii(plain));
  EXPECT_TRUE(IsPlainAscii(""));
  EXPECT_TRUE(IsPlainAscii(std::string("a\0b", 3)));
  for (const char odd : {'^', '\x80', '\xC3', '\xFF'})
    for (size_t at = 0; at < plain.size(); ++at) {
      std::string text = plain;
      text[at] = odd;
      EXPECT_FALSE(IsPlainAscii(text)) << at << " " << int(static_cast<unsigned char>(odd));
      // Characters next to the caret that a borrow could carry into, 0x5D and 0x5F, stay plain.
      text[at] = static_cast<char>('^' + (at % 2 ? 1 : -1));
      EXPECT_TRUE(IsPlainAscii(text)) << at;
    }
}

} // namespace
