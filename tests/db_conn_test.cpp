// Connections on the real drivers: the connection string DriverConnect builds, logins by data
// source and by driver, failures with their error texts and echoed lines, LastError after a
// failure and after the next success, statements and string lists.
#include <gtest/gtest.h>

#include <vector>

#include "core/stringlist.h"
#include "db/odbcconn.h"
#include "db/sqlresult.h"
#include "draw/text16.h"
#include "support/dbcases.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

struct TConnStringCase {
  const char *what;
  const char *driver, *server, *database, *user, *password, *extra;
  const char *expected;
};

const TConnStringCase ConnStringCases[] = {
    {"plain values end with the password", "SQLite3", "srv", "db", "u", "secret", "",
     "DRIVER={SQLite3};SERVER=srv;DATABASE=db;UID=u;PWD=secret"},
    {"empty password", "PostgreSQL Unicode", "127.0.0.1", "orva", "root", "", "",
     "DRIVER={PostgreSQL Unicode};SERVER=127.0.0.1;DATABASE=orva;UID=root;PWD="},
    {"extra options after one ;", "D", "s", "d", "u", "p", "PORT=5432;Fetch=10",
     "DRIVER={D};SERVER=s;DATABASE=d;UID=u;PWD=p;PORT=5432;Fetch=10"},
    {"a ; cannot add attributes", "D", "s", "d", "u", "x;SERVER=elsewhere", "",
     "DRIVER={D};SERVER=s;DATABASE=d;UID=u;PWD={x;SERVER=elsewhere}"},
    {"a } is doubled inside braces", "D", "s", "d", "u", "a}b", "",
     "DRIVER={D};SERVER=s;DATABASE=d;UID=u;PWD={a}}b}"},
    {"leading and trailing blanks are kept", "D", " s", "d ", "u", "p", "",
     "DRIVER={D};SERVER={ s};DATABASE={d };UID=u;PWD=p"},
    {"a } in the driver name", "Odd}Driver", "s", "d", "u", "p", "",
     "DRIVER={Odd}}Driver};SERVER=s;DATABASE=d;UID=u;PWD=p"},
    {"paths and inner blanks stay plain", "SQLite3", "", "/tmp/my db.sqlite", "", "", "",
     "DRIVER={SQLite3};SERVER=;DATABASE=/tmp/my db.sqlite;UID=;PWD="},
};

TEST(DbConnectionString, Cases) {
  for (const auto &c : ConnStringCases)
    EXPECT_EQ(DriverConnectionString(c.driver, c.server, c.database, c.user, c.password, c.extra),
              c.expected)
        << c.what;
}

TEST(DbConnectionString, EverySpecialCharacterIsBraced) {
  for (char special : std::string("[]{}(),;?*=!@")) {
    std::string value = std::string("a") + special + "b";
    std::string expected = special == '}' ? "{a}}b}" : "{" + value + "}";
    EXPECT_EQ(QuoteConnectionValue(value), expected) << special;
  }
  EXPECT_EQ(QuoteConnectionValue("plain-value_1.2"), "plain-value_1.2");
}

TEST(DbConnection, WithoutEnvironmentTheConstructorRaises) {
  PrepareOdbcConfig();
  OdbcEnvironment.Reset();
  try {
    TSQLDBCONNECTION conn;
    ADD_FAILURE() << "constructed without an environment";
  } catch (const EDatabaseError &e) {
    EXPECT_STREQ(e.what(), "ODBC ERROR: -2 = Could not create database handle");
  }
  InitOdbcEnvironment();
  EXPECT_NO_THROW(TSQLDBCONNECTION());
}

TEST(DbConnection, StatementOnClosedConnectionKeepsRawCode) {
  PrepareOdbcConfig();
  TSQLDBCONNECTION conn;
  conn.LastErrorMessage = "earlier message";
  EXPECT_FALSE(conn.ExecSQL("SELECT 1"));
  EXPECT_EQ(conn.LastError, -1); // SQL_ERROR from the statement handle allocation
  EXPECT_EQ(conn.LastErrorMessage, "earlier message");
  EXPECT_EQ(conn.OpenQuery("SELECT 1"), nullptr);
}

TEST(DbConnection, UnreadableDiagnosticIsKeptSilently) {
  PrepareOdbcConfig();
  TSQLDBCONNECTION conn;
  // A fresh connection handle has no diagnostic record to read.
  int32_t native = 0;
  std::string message = "stale";
  CaptureStdout();
  GetDiagnostic(ODBC_HANDLE_DBC, conn.DbcHandle.Get(), native, message);
  conn.FetchConnectionError();
  conn.FetchStatementError(nullptr);
  EXPECT_EQ(GetCapturedStdout(), "");
  EXPECT_EQ(native, -1);
  EXPECT_EQ(message, "Getting error message failed!");
  EXPECT_EQ(conn.LastError, -1);
  EXPECT_EQ(conn.LastErrorMessage, "Getting error message failed!");
}

TEST(DbConnection, UnknownDataSourceThenKnownOne) {
  PrepareOdbcConfig();
  TSQLDBCONNECTION conn;
  CaptureStdout();
  EXPECT_FALSE(conn.Connect("no_such_source", "", ""));
  std::string out = GetCapturedStdout();
  EXPECT_FALSE(conn.Connected);
  EXPECT_NE(conn.LastErrorMessage.find("Data source name not found"), std::string::npos)
      << conn.LastErrorMessage;
  EXPECT_EQ(out,
            "DB ERROR: " + std::to_string(conn.LastError) + "\n" + conn.LastErrorMessage + "\n");
  EXPECT_TRUE(conn.Connect(SQLiteDsn, "", "")) << conn.LastErrorMessage;
  EXPECT_TRUE(conn.Connected);
  EXPECT_EQ(conn.LastError, 0);
  EXPECT_EQ(conn.LastErrorMessage, "");
}

TEST(DbConnection, PostgresDataSource) {
  PrepareOdbcConfig();
  TPgServer pg = PgServer();
  ASSERT_FALSE(pg.Port.empty());
  TSQLDBCONNECTION conn;
  ASSERT_TRUE(conn.Connect(PgDsn, pg.User, "")) << conn.LastErrorMessage;
  TStringList users;
  conn.FillStringList("SELECT current_user", users, false, false);
  ASSERT_EQ(users.Count(), 1);
  EXPECT_EQ(users[0], pg.User);
}

// The password login of the test server: the role orva_login with a password that holds every
// character that needs braces.
class DbPasswordLogin : public ::testing::Test {
protected:
  static constexpr const char *Password = "p;SERVER=elsewhere;}{ =x ";
  void SetUp() override {
    PrepareOdbcConfig();
    Pg = PgServer();
    ASSERT_FALSE(Pg.Port.empty());
    Admin = ConnectDriver(TDbDriver::PostgreSQL, "");
    ASSERT_TRUE(Admin);
    // Several test binaries may create the role at once.
    Admin->ExecSQL("DO $$BEGIN CREATE ROLE orva_login LOGIN; EXCEPTION WHEN OTHERS THEN NULL; "
                   "END$$");
    ASSERT_TRUE(
        Admin->ExecSQL(std::string("ALTER ROLE orva_login LOGIN PASSWORD '") + Password + "'"))
        << Admin->LastErrorMessage;
  }
  bool Login(TSQLDBCONNECTION &conn, const std::string &password) {
    return conn.DriverConnect(PgDriverName, Pg.Host, Pg.Database, "orva_login", password,
                              "PORT=" + Pg.Port);
  }
  TPgServer Pg;
  std::unique_ptr<TSQLDBCONNECTION> Admin;
};

TEST_F(DbPasswordLogin, PasswordWithSemicolonsLogsIn) {
  TSQLDBCONNECTION conn;
  ASSERT_TRUE(Login(conn, Password)) << conn.LastErrorMessage;
  EXPECT_EQ(conn.LastError, 0);
  EXPECT_FALSE(conn.OutConnectionString.empty());
  TStringList user;
  conn.FillStringList("SELECT current_user", user, false, false);
  ASSERT_EQ(user.Count(), 1);
  EXPECT_EQ(user[0], "orva_login");
}

TEST_F(DbPasswordLogin, PasswordCannotSwitchToTrustedUser) {
  // Unquoted, the trailing UID would log in as the trusted role without any password.
  TSQLDBCONNECTION conn;
  CaptureStdout();
  EXPECT_FALSE(Login(conn, "wrong;UID=orva"));
  std::string out = GetCapturedStdout();
  EXPECT_FALSE(conn.Connected);
  EXPECT_NE(conn.LastErrorMessage.find("password authentication failed"), std::string::npos)
      << conn.LastErrorMessage;
  EXPECT_EQ(out,
            "DB ERROR: " + std::to_string(conn.LastError) + "\n" + conn.LastErrorMessage + "\n");
  EXPECT_TRUE(conn.OutConnectionString.empty());
  ASSERT_TRUE(Login(conn, Password)) << conn.LastErrorMessage;
  EXPECT_EQ(conn.LastError, 0);
  EXPECT_EQ(conn.LastErrorMessage, "");
}

class DbConn : public TDbTest {};

TEST_P(DbConn, ExtraOptionsReachTheDriver) {
  auto conn = ConnectAgain(Pick("StepAPI=1", "Fetch=7"));
  ASSERT_TRUE(conn);
  EXPECT_NE(conn->OutConnectionString.find(Pick("StepAPI=1;", "Fetch=7;")), std::string::npos)
      << conn->OutConnectionString;
}

TEST_P(DbConn, DriverConnectDisconnectsFirst) {
  EXPECT_TRUE(Conn->Connected);
  std::string before = Conn->OutConnectionString;
  auto server = IsPg() ? PgServer() : TPgServer{};
  bool again = IsPg() ? Conn->DriverConnect(PgDriverName, server.Host, server.Database, server.User,
                                            "", "PORT=" + server.Port)
                      : Conn->DriverConnect(SQLiteDriverName, "", SQLiteFile, "", "", "");
  EXPECT_TRUE(again) << Conn->LastErrorMessage;
  EXPECT_EQ(Conn->OutConnectionString, before);
  Conn->Disconnect();
  EXPECT_FALSE(Conn->Connected);
  EXPECT_FALSE(Conn->ExecSQL("SELECT 1"));
}

TEST_P(DbConn, FailedStatementThenSuccess) {
  CaptureStdout();
  EXPECT_FALSE(Conn->ExecSQL("SELECT * FROM no_such_table"));
  std::string out = GetCapturedStdout();
  EXPECT_NE(Conn->LastError, 0);
  EXPECT_NE(Conn->LastErrorMessage.find("no_such_table"), std::string::npos)
      << Conn->LastErrorMessage;
  EXPECT_EQ(out,
            "SQL ERROR: " + std::to_string(Conn->LastError) + "\n" + Conn->LastErrorMessage + "\n");

  CaptureStdout();
  EXPECT_EQ(Conn->OpenQuery("SELEC 1"), nullptr);
  out = GetCapturedStdout();
  EXPECT_NE(Conn->LastErrorMessage.find("syntax error"), std::string::npos)
      << Conn->LastErrorMessage;
  EXPECT_EQ(out.rfind("SQL ERROR: ", 0), 0u) << out;

  CaptureStdout();
  EXPECT_TRUE(Conn->ExecSQL("SELECT 1"));
  EXPECT_EQ(GetCapturedStdout(), "");
  EXPECT_EQ(Conn->LastError, 0);
  EXPECT_EQ(Conn->LastErrorMessage, "");
}

TEST_P(DbConn, ExecSqlOfSelectDiscardsRows) {
  Exec("CREATE TABLE t (id INTEGER)");
  Exec("INSERT INTO t VALUES (1)");
  EXPECT_TRUE(Conn->ExecSQL("SELECT id FROM t"));
  // The connection is free for the next statement: no result is left open on it.
  Exec("DROP TABLE t");
}

TEST_P(DbConn, UpdateMatchingNoRowsSucceeds) {
  Exec("CREATE TABLE t (id INTEGER)");
  CaptureStdout();
  EXPECT_TRUE(Conn->ExecSQL("UPDATE t SET id = 2 WHERE id = 1"));
  EXPECT_TRUE(Conn->ExecSQL("DELETE FROM t"));
  EXPECT_EQ(GetCapturedStdout(), "");
  EXPECT_EQ(Conn->LastError, 0);
}

struct TListCase {
  const char *what;
  const char *sql;
  bool asText16, withIds;
  std::vector<std::pair<std::string, intptr_t>> expected;
};

TEST_P(DbConn, FillStringList) {
  Exec("CREATE TABLE names (name VARCHAR(20), id VARCHAR(10), n INTEGER)");
  Exec("INSERT INTO names VALUES ('alpha', '7', 1)");
  Exec("INSERT INTO names VALUES ('beta', 'x', 2)");
  Exec("INSERT INTO names VALUES ('gamma', NULL, 3)");
  const TListCase cases[] = {
      {"texts only",
       "SELECT name FROM names ORDER BY n",
       false,
       false,
       {{"alpha", 0}, {"beta", 0}, {"gamma", 0}}},
      {"ids, -1 when not a number",
       "SELECT name, id FROM names ORDER BY n",
       false,
       true,
       {{"alpha", 7}, {"beta", -1}, {"gamma", -1}}},
      {"integer ids",
       "SELECT name, n FROM names ORDER BY n",
       false,
       true,
       {{"alpha", 1}, {"beta", 2}, {"gamma", 3}}},
      {"as Text16", "SELECT name FROM names WHERE n = 1", true, false, {{Str8To16("alpha"), 0}}},
      {"no rows", "SELECT name FROM names WHERE n = 0", false, false, {}},
      {"failing query", "SELECT nothing FROM names", false, false, {}},
  };
  for (const auto &c : cases) {
    TStringList list;
    list.Add("stale");
    CaptureStdout();
    Conn->FillStringList(c.sql, list, c.asText16, c.withIds);
    GetCapturedStdout();
    std::vector<std::pair<std::string, intptr_t>> got;
    for (const auto &item : list.Items())
      got.emplace_back(item.Text, item.Value);
    EXPECT_EQ(got, c.expected) << c.what;
  }
  EXPECT_NE(Conn->LastErrorMessage, "");
}

INSTANTIATE_DB_TEST(DbConn);

} // namespace
