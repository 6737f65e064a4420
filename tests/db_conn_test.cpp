// Connections on the real drivers: the connection string DriverConnect builds, logins by data
// source and by driver, failures with their error texts and echoed lines, LastError after a
// failure and after the next success, statements and string lists.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <tuple>
#include <vector>

#include "core/stringlist.h"
#include "core/text16.h"
#include "db/odbcconn.h"
#include "db/odbcdiag.h"
#include "db/odbctext.h"
#include "db/sqlresult.h"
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
    {"paths and inner blanks stay plain; no user leaves UID out", "SQLite3", "",
     "/tmp/my db.sqlite", "", "", "", "DRIVER={SQLite3};SERVER=;DATABASE=/tmp/my db.sqlite;PWD="},
    {"@, parentheses and = stay plain", "D", "db.example.com", "my(db).sqlite", "u@server",
     "a=b(c)@!", "",
     "DRIVER={D};SERVER=db.example.com;DATABASE=my(db).sqlite;UID=u@server;PWD=a=b(c)@!"},
    {"a password with % or + is braced against URL decoding", "D", "s", "d", "u", "100%+1", "",
     "DRIVER={D};SERVER=s;DATABASE=d;UID=u;PWD={100%+1}"},
    {"a value ending in an escape keeps the ; that follows", "D", "s", "d", "u", "x^336", "P=1",
     "DRIVER={D};SERVER=s;DATABASE=d;UID=u;PWD=x^336;;P=1"},
    {"the ; that ends an escape is no character", "D", "^336;1", "d", "u", "p", "",
     "DRIVER={D};SERVER=^336;1;DATABASE=d;UID=u;PWD=p"},
};

TEST(DbConnectionString, Cases) {
  for (const auto &c : ConnStringCases)
    EXPECT_EQ(DriverConnectionString(c.driver, c.server, c.database, c.user, c.password, c.extra),
              c.expected)
        << c.what;
  EXPECT_EQ(DriverConnectionString("D", "s", "d", "u", "p", "X=1", "5433"),
            "DRIVER={D};SERVER=s;PORT=5433;DATABASE=d;UID=u;PWD=p;X=1");
}

TEST(DbConnectionString, ServerWithPort) {
  const struct {
    const char *server;
    bool split;
    const char *host, *port;
  } cases[] = {
      {"db.example.org:5433", true, "db.example.org", "5433"},
      {"127.0.0.1:3307", true, "127.0.0.1", "3307"},
      {"[::1]:5433", true, "::1", "5433"},
      {"db.example.org", false, "db.example.org", ""},
      {"::1", false, "::1", ""},
      {"fe80::1:2", false, "fe80::1:2", ""},
      {"host:", false, "host:", ""},
      {"host:54x", false, "host:54x", ""},
      {"", false, "", ""},
  };
  for (const auto &c : cases) {
    std::string host = "stale", port = "stale";
    EXPECT_EQ(SplitServerPort(c.server, host, port), c.split) << c.server;
    EXPECT_EQ(host, c.host) << c.server;
    EXPECT_EQ(port, c.port) << c.server;
  }
}

TEST(DbConnectionString, OnlyCharactersThatEndTheValueAreBraced) {
  for (char c : std::string("[](),?*=!@%+.-_/:")) {
    std::string value = std::string("a") + c + "b";
    EXPECT_EQ(QuoteConnectionValue(value), value) << c;
  }
  EXPECT_EQ(QuoteConnectionValue("a;b"), "{a;b}");
  EXPECT_EQ(QuoteConnectionValue("a{b"), "{a{b}");
  EXPECT_EQ(QuoteConnectionValue("a}b"), "{a}}b}");
  EXPECT_EQ(QuotePassword("a%b"), "{a%b}");
  EXPECT_EQ(QuotePassword("a+b"), "{a+b}");
  EXPECT_EQ(QuotePassword("a@b"), "a@b");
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

TEST(DbConnection, StatementWithoutConnectionIsRefused) {
  PrepareOdbcConfig();
  TSQLDBCONNECTION conn;
  conn.LastErrorMessage = "earlier message";
  CaptureStdout();
  EXPECT_FALSE(conn.ExecSQL("SELECT 1"));
  EXPECT_EQ(GetCapturedStdout(), "DB ERROR: -1\nNot connected\n");
  EXPECT_EQ(conn.LastError, -1);
  EXPECT_EQ(conn.LastErrorMessage, "Not connected");
  conn.LastErrorMessage.clear();
  CaptureStdout();
  EXPECT_EQ(conn.OpenQuery("SELECT 1"), nullptr);
  GetCapturedStdout();
  EXPECT_EQ(conn.LastErrorMessage, "Not connected");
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

// A data source whose section names its user: connecting without a user name takes that one (the
// process's login name, root here, is no user of either server), and the form can show it.
TEST(DbConnection, ADataSourcesOwnUserIsTakenWithoutAUserName) {
  PrepareOdbcConfig();
  TPgServer pg = PgServer();
  TMariaServer maria = MariaServer();
  const struct {
    const char *dsn;
    std::string user;
    const char *sql;
  } cases[] = {{PgDsn, pg.User, "SELECT current_user"},
               {MariaDsn, maria.User, "SELECT SUBSTRING_INDEX(CURRENT_USER(), '@', 1)"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.dsn);
    EXPECT_EQ(DataSourceUser(c.dsn), c.user);
    TSQLDBCONNECTION conn;
    ASSERT_TRUE(conn.Connect(c.dsn, "", "")) << conn.LastErrorMessage;
    TStringList users;
    conn.FillStringList(c.sql, users, false, false);
    ASSERT_EQ(users.Count(), 1);
    EXPECT_EQ(users[0], c.user);
  }
  EXPECT_EQ(DataSourceUser(SQLiteDsn), "");
  EXPECT_EQ(DataSourceUser("no such source"), "");
}

// The port as the driver's attribute, given on its own or after the host (the test servers listen
// on ports of their own); a port where nothing listens is the one tried.
TEST(DbConnection, APortReachesTheDriver) {
  PrepareOdbcConfig();
  TPgServer pg = PgServer();
  TMariaServer maria = MariaServer();
  const struct {
    const char *driver;
    std::string host, port, database, user;
  } servers[] = {{PgDriverName, pg.Host, pg.Port, pg.Database, pg.User},
                 {MariaDriverName, maria.Host, maria.Port, maria.Database, maria.User}};
  for (const auto &s : servers) {
    SCOPED_TRACE(s.driver);
    TSQLDBCONNECTION conn;
    EXPECT_TRUE(conn.DriverConnect(s.driver, s.host, s.database, s.user, "", "", s.port))
        << conn.LastErrorMessage;
    EXPECT_TRUE(conn.ExecSQL("SELECT 1")) << conn.LastErrorMessage;
    conn.Disconnect();
    EXPECT_TRUE(conn.DriverConnect(s.driver, s.host + ":" + s.port, s.database, s.user, "", ""))
        << conn.LastErrorMessage;
    conn.Disconnect();
    CaptureStdout();
    EXPECT_FALSE(conn.DriverConnect(s.driver, s.host, s.database, s.user, "", "", "1"));
    GetCapturedStdout();
  }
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

// Data sources found wherever the driver manager keeps them: in the user's file, in the system's,
// in both (the user's entry wins, as for the connect itself), behind thousands of others. The
// connection must take the calls that suit the source's driver: the narrow ones (with UTF-8) for
// the SQLite driver, which has no others, the wide ones for the PostgreSQL driver. (Which calls
// were taken is asked, not inferred from the characters: once the driver manager has connected
// to a driver with the wide calls, it converts wide text for the SQLite driver as well.)
class DbSourceDriver : public ::testing::Test {
protected:
  static constexpr const char *Name = "orva source ";

  void SetUp() override {
    PrepareOdbcConfig();
    Pg = PgServer();
    ASSERT_FALSE(Pg.Port.empty());
  }
  void TearDown() override {
    Write(SystemFile(), "");
    WriteDataSources(true);
  }
  static std::string SystemFile() { return std::string(std::getenv("ODBCSYSINI")) + "/odbc.ini"; }
  static void Write(const std::string &path, const std::string &text) {
    std::ofstream(path, std::ios::trunc) << text;
  }
  std::string Section(const std::string &name, TDbDriver driver) const {
    if (driver == TDbDriver::SQLite)
      return "[" + name + "]\nDriver=" + SQLiteDriverName + "\nDatabase=" + SQLiteDsnFile() +
             "\n\n";
    return "[" + name + "]\nDriver=" + PgDriverName + "\nServername=" + Pg.Host +
           "\nPort=" + Pg.Port + "\nDatabase=" + Pg.Database + "\nUsername=" + Pg.User + "\n\n";
  }
  TPgServer Pg;
};

TEST_F(DbSourceDriver, ConnectTakesTheCallsOfTheSourcesDriver) {
  enum TWhere { Nowhere, SQLite, PostgreSQL };
  const struct {
    const char *What;
    TWhere User, System;
    int OthersBefore;
  } cases[] = {
      {"the user's SQLite source", SQLite, Nowhere, 0},
      {"the user's PostgreSQL source", PostgreSQL, Nowhere, 0},
      {"the system's SQLite source", Nowhere, SQLite, 0},
      {"the system's PostgreSQL source", Nowhere, PostgreSQL, 0},
      {"the user's SQLite source over the system's PostgreSQL one", SQLite, PostgreSQL, 0},
      {"the user's PostgreSQL source over the system's SQLite one", PostgreSQL, SQLite, 0},
      {"behind 2,000 other sources", SQLite, Nowhere, 2000},
  };
  // The driver manager keeps the entries it has read for a while, so every case has names of its
  // own.
  int number = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.What);
    const std::string suffix = std::to_string(++number);
    auto section = [&](TWhere where) {
      return where == Nowhere ? ""
                              : Section(Name + suffix, where == SQLite ? TDbDriver::SQLite
                                                                       : TDbDriver::PostgreSQL);
    };
    std::string user;
    for (int i = 1; i <= c.OthersBefore; ++i)
      user += Section("other source " + suffix + "." + std::to_string(i), TDbDriver::SQLite);
    Write(std::getenv("ODBCINI"), user + section(c.User));
    Write(SystemFile(), section(c.System));
    const bool onSQLite = (c.User != Nowhere ? c.User : c.System) == SQLite;

    TSQLDBCONNECTION conn;
    ASSERT_TRUE(conn.Connect(Name + suffix, Pg.User, "")) << conn.LastErrorMessage;
    EXPECT_EQ(conn.WideDriver(), !onSQLite);
    TStringList values;
    conn.FillStringList("SELECT 'a^28450b'", values, false, false);
    ASSERT_EQ(values.Count(), 1) << conn.LastErrorMessage;
    EXPECT_EQ(values[0], "a^28450b");
    CaptureStdout();
    const bool sqliteAnswers = conn.ExecSQL("SELECT sqlite_version()");
    GetCapturedStdout();
    EXPECT_EQ(sqliteAnswers, onSQLite) << "connected to the other driver";
  }
}

// A test with the PostgreSQL test server and a trusted administrator connection to it.
class TPgAdminTest : public ::testing::Test {
protected:
  void SetUp() override {
    PrepareOdbcConfig();
    Pg = PgServer();
    ASSERT_FALSE(Pg.Port.empty());
    Admin = ConnectDriver(TDbDriver::PostgreSQL, "");
    ASSERT_TRUE(Admin);
  }
  TPgServer Pg;
  std::unique_ptr<TSQLDBCONNECTION> Admin;
};

// The password login of the test server: the role orva_login with a password that holds every
// character that needs braces.
class DbPasswordLogin : public TPgAdminTest {
protected:
  static constexpr const char *Password = "p;SERVER=elsewhere;}{ =x ";
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(TPgAdminTest::SetUp());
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

// Real names that need no braces: the role u@server, which logs in with a password, and the
// database d@b; the passwords hold the characters the PostgreSQL driver would otherwise decode.
class DbPgNames : public TPgAdminTest {
protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(TPgAdminTest::SetUp());
    Admin->ExecSQL("DO $$BEGIN CREATE ROLE \"u@server\" LOGIN IN ROLE orva_pwusers; EXCEPTION "
                   "WHEN OTHERS THEN NULL; END$$");
    CaptureStdout();
    Admin->ExecSQL("CREATE DATABASE \"d@b\"");
    GetCapturedStdout();
  }
  void SetPassword(const std::string &password) {
    ASSERT_TRUE(Admin->ExecSQL("ALTER ROLE \"u@server\" PASSWORD '" + password + "'"))
        << Admin->LastErrorMessage;
  }
  // current_user and current_database of the connection, separated by a blank.
  static std::string Who(TSQLDBCONNECTION &conn) {
    TStringList who;
    conn.FillStringList("SELECT current_user || ' ' || current_database()", who, false, false);
    return who.Count() == 1 ? who[0] : "?";
  }
};

TEST_F(DbPgNames, PasswordsLogInByDriverAndByDataSource) {
  const char *const passwords[] = {"%41",   "100%",  "a%b",  "%%",           "a+b",
                                   "+%2B+", "p;x}{", "@(x)", "\xE9t\xE9^336"};
  for (const char *password : passwords) {
    SCOPED_TRACE(password);
    SetPassword(password);
    TSQLDBCONNECTION byDriver, bySource;
    EXPECT_TRUE(byDriver.DriverConnect(PgDriverName, Pg.Host, "d@b", "u@server", password,
                                       "PORT=" + Pg.Port))
        << byDriver.LastErrorMessage;
    EXPECT_EQ(Who(byDriver), "u@server d@b");
    EXPECT_TRUE(bySource.Connect(PgDsn, "u@server", password)) << bySource.LastErrorMessage;
    EXPECT_EQ(Who(bySource), "u@server " + Pg.Database);
  }
  TSQLDBCONNECTION wrong;
  CaptureStdout();
  EXPECT_FALSE(
      wrong.DriverConnect(PgDriverName, Pg.Host, "d@b", "u@server", "%40(x)", "PORT=" + Pg.Port));
  GetCapturedStdout();
  EXPECT_NE(wrong.LastErrorMessage.find("password authentication failed"), std::string::npos)
      << wrong.LastErrorMessage;
}

// The password user of the MariaDB test server, whose password holds ";", "{", "}", "%", "+" and
// letters beyond ASCII, logs in by driver and by data source; a wrong password does not, and
// neither does one that tries to add a user name of its own.
TEST(DbMariaLogin, PasswordThatNeedsBracesLogsIn) {
  PrepareOdbcConfig();
  TMariaServer maria = MariaServer();
  ASSERT_FALSE(maria.Port.empty());
  // The environment holds the password as UTF-8; the connection takes the escaped form.
  const std::string password = FromUtf8(maria.Password.data(), maria.Password.size());
  ASSERT_NE(password, maria.Password) << "the test password has no letters beyond ASCII";
  auto who = [](TSQLDBCONNECTION &conn) {
    TStringList user;
    conn.FillStringList("SELECT CURRENT_USER()", user, false, false);
    return user.Count() == 1 ? user[0] : "?";
  };
  TSQLDBCONNECTION byDriver, bySource;
  ASSERT_TRUE(byDriver.DriverConnect(MariaDriverName, maria.Host, maria.Database,
                                     maria.PasswordUser, password, "PORT=" + maria.Port))
      << byDriver.LastErrorMessage;
  EXPECT_EQ(who(byDriver), maria.PasswordUser + "@%");
  ASSERT_TRUE(bySource.Connect(MariaDsn, maria.PasswordUser, password))
      << bySource.LastErrorMessage;
  EXPECT_EQ(who(bySource), maria.PasswordUser + "@%");
  for (const std::string &wrong : {password + "x", std::string("wrong;UID=") + maria.User}) {
    SCOPED_TRACE(wrong);
    TSQLDBCONNECTION conn;
    CaptureStdout();
    EXPECT_FALSE(conn.DriverConnect(MariaDriverName, maria.Host, maria.Database, maria.PasswordUser,
                                    wrong, "PORT=" + maria.Port));
    GetCapturedStdout();
    EXPECT_NE(conn.LastErrorMessage.find("Access denied"), std::string::npos)
        << conn.LastErrorMessage;
  }
}

TEST(DbSQLiteNames, FileNamesWithoutBracesOpenThatFile) {
  PrepareOdbcConfig();
  char dir[] = "/tmp/orva-names.XXXXXX";
  ASSERT_TRUE(mkdtemp(dir));
  for (std::string name : {"my(db).sqlite", "x@y!=z.sqlite", "[a],b.sqlite"}) {
    SCOPED_TRACE(name);
    std::string path = std::string(dir) + "/" + name;
    auto conn = ConnectDriver(TDbDriver::SQLite, path);
    ASSERT_TRUE(conn);
    EXPECT_TRUE(conn->ExecSQL("CREATE TABLE here (i INTEGER)")) << conn->LastErrorMessage;
    EXPECT_TRUE(std::filesystem::exists(path));
  }
  std::filesystem::remove_all(dir);
}

class DbConn : public TDbTest {
protected:
  // The test server's host, database, user and port of the driver under test (empty on SQLite).
  TPgServer Server() const {
    if (IsPg())
      return PgServer();
    if (IsMaria()) {
      TMariaServer maria = MariaServer();
      return {maria.Host, maria.Port, maria.User, maria.Database};
    }
    return {};
  }
  // DriverConnect through the driver under test, on its test server's database (or the test's
  // SQLite file), with the extra options after the port.
  bool ConnectTo(TSQLDBCONNECTION &conn, const std::string &extra = "") {
    TPgServer server = Server();
    if (!IsServer())
      return conn.DriverConnect(SQLiteDriverName, "", SQLiteFile, "", "", extra);
    return conn.DriverConnect(Pick("", PgDriverName, MariaDriverName), server.Host, server.Database,
                              server.User, "",
                              "PORT=" + server.Port + (extra.empty() ? "" : ";" + extra));
  }
  // Connects a new connection through the driver under test with one value replaced.
  bool ConnectWith(TSQLDBCONNECTION &conn, const std::string &attribute, const std::string &value) {
    TPgServer pg = Server();
    std::string server = pg.Host, database = IsServer() ? pg.Database : SQLiteFile;
    std::string user = pg.User, password, extra = IsServer() ? "PORT=" + pg.Port : "";
    std::string driver = Pick(SQLiteDriverName, PgDriverName, MariaDriverName);
    std::string *target = attribute == "SERVER"     ? &server
                          : attribute == "DATABASE" ? &database
                          : attribute == "UID"      ? &user
                          : attribute == "PWD"      ? &password
                          : attribute == "DRIVER"   ? &driver
                                                    : &extra;
    *target = attribute == "extra" && IsServer() ? value + ";" + extra : value;
    return conn.DriverConnect(driver, server, database, user, password, extra);
  }
};

// Values that the drivers cannot take (they keep braces as part of SERVER, DATABASE and UID, and
// the SQLite driver splits at a ";" even inside them) and values holding a NUL, which would cut
// the connection string, are refused before anything is sent.
TEST_P(DbConn, UnsendableValuesAreRefused) {
  const std::pair<const char *, std::string> cases[] = {
      {"DATABASE", SQLiteFile + ";b"},
      {"DATABASE", "{" + SQLiteFile + "}"},
      {"DATABASE", " " + SQLiteFile},
      {"SERVER", "127.0.0.1;PORT=1"},
      {"UID", "u}x"},
      {"UID", std::string("orva\0x", 6)},
      {"PWD", std::string("abc\0def", 7)},
      {"SERVER", std::string("127.0.0.1\0x", 11)},
      {"DRIVER", std::string("SQLite3\0", 8)},
      {"extra", std::string("A=1\0", 4)},
  };
  for (const auto &[attribute, value] : cases) {
    SCOPED_TRACE(std::string(attribute) + " " + value);
    TSQLDBCONNECTION conn;
    CaptureStdout();
    EXPECT_FALSE(ConnectWith(conn, attribute, value));
    std::string out = GetCapturedStdout();
    EXPECT_FALSE(conn.Connected);
    EXPECT_EQ(conn.LastError, -1);
    EXPECT_NE(conn.LastErrorMessage.find(value.find('\0') != std::string::npos
                                             ? "contains a NUL character"
                                             : "cannot be passed to the driver"),
              std::string::npos)
        << conn.LastErrorMessage;
    EXPECT_EQ(out, "DB ERROR: -1\n" + conn.LastErrorMessage + "\n");
  }
  for (const char *name : {"b", "{", " "})
    EXPECT_FALSE(std::filesystem::exists(SQLiteFile + name));
}

TEST_P(DbConn, NulInConnectOrStatementIsRefused) {
  const std::string nul("abc\0def", 7);
  const std::string dsn = Pick(SQLiteDsn, PgDsn, MariaDsn);
  const std::string user = Server().User;
  const std::tuple<std::string, std::string, std::string> logins[] = {
      {dsn + nul, user, ""}, {dsn, user + nul, ""}, {dsn, user, nul}};
  for (const auto &[source, name, password] : logins) {
    TSQLDBCONNECTION conn;
    CaptureStdout();
    EXPECT_FALSE(conn.Connect(source, name, password));
    GetCapturedStdout();
    EXPECT_FALSE(conn.Connected);
    EXPECT_EQ(conn.LastError, -1);
    EXPECT_NE(conn.LastErrorMessage.find("NUL"), std::string::npos);
  }
  Exec("CREATE TABLE t (id INTEGER)");
  Exec("INSERT INTO t VALUES (5)");
  CaptureStdout();
  EXPECT_FALSE(Conn->ExecSQL(std::string("DELETE FROM t \0WHERE id = 5", 28)));
  EXPECT_EQ(Conn->OpenQuery(std::string("SELECT 1\0", 9)), nullptr);
  GetCapturedStdout();
  EXPECT_EQ(Conn->LastError, -1);
  EXPECT_NE(Conn->LastErrorMessage.find("NUL"), std::string::npos);
  auto res = Query("SELECT id FROM t");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->AsInteger(1), 5);
}

TEST_P(DbConn, SecondConnectIsRefusedAndTheLinkStays) {
  TSQLDBCONNECTION conn;
  const std::string dsn = Pick(SQLiteDsn, PgDsn, MariaDsn);
  const std::string user = Server().User;
  ASSERT_TRUE(conn.Connect(dsn, user, "")) << conn.LastErrorMessage;
  for (TSQLDBCONNECTION *c : {&conn, Conn.get()}) {
    CaptureStdout();
    EXPECT_FALSE(c->Connect(dsn, user, ""));
    GetCapturedStdout();
    EXPECT_TRUE(c->Connected);
    EXPECT_NE(c->LastError, 0);
    EXPECT_NE(c->LastErrorMessage.find("Already connected"), std::string::npos);
    EXPECT_TRUE(c->ExecSQL("SELECT 1")) << c->LastErrorMessage;
    EXPECT_EQ(c->LastError, 0);
  }
}

TEST_P(DbConn, ExtraOptionsReachTheDriver) {
  auto conn = ConnectAgain(Pick("StepAPI=1", "Fetch=7", "CONN_TIMEOUT=7"));
  ASSERT_TRUE(conn);
  EXPECT_NE(conn->OutConnectionString.find(Pick("StepAPI=1;", "Fetch=7;", "CONN_TIMEOUT=7")),
            std::string::npos)
      << conn->OutConnectionString;
}

// SQLite's driver, streaming, runs a statement it takes for a query (by its first word) only at
// its first fetch, which one without result columns never gets; and it counts no rows for a write
// that starts with WITH. Each write must happen once and say what it changed, with and without
// the streaming option. MariaDB has no WITH before a DELETE or UPDATE, and PostgreSQL's driver,
// streaming, makes a cursor of any statement that starts with WITH: their plain forms stand in.
TEST_P(DbConn, WritesThatStartLikeQueriesRunOnceAndCountTheirRows) {
  struct TCase {
    std::string Sql;
    int64_t Affected; // -1: whatever the driver counts
    std::string Check, Value;
  };
  const std::vector<TCase> cases = {
      {Pick(
           "WITH gone(n) AS (SELECT 3) DELETE FROM deferred_writes WHERE id < (SELECT n FROM gone)",
           "DELETE FROM deferred_writes WHERE id < 3"),
       2, "SELECT COUNT(*) FROM deferred_writes", "2"},
      {Pick("WITH more(n) AS (SELECT 10 UNION ALL SELECT 11 UNION ALL SELECT 12) "
            "INSERT INTO deferred_writes SELECT n FROM more",
            "INSERT INTO deferred_writes VALUES (10), (11), (12)",
            "INSERT INTO deferred_writes WITH more(n) AS (SELECT 10 UNION ALL SELECT 11 UNION ALL "
            "SELECT 12) SELECT n FROM more"),
       3, "SELECT COUNT(*) FROM deferred_writes", "5"},
      {Pick("with big(n) as (select 10) update deferred_writes set id = id + 100 where id > "
            "(select n from big)",
            "UPDATE deferred_writes SET id = id + 100 WHERE id > 10"),
       2, "SELECT SUM(id) FROM deferred_writes", "240"},
      {Pick("/* a comment first */ WITH gone(n) AS (SELECT 100) DELETE FROM deferred_writes "
            "WHERE id > (SELECT n FROM gone)",
            "/* a comment first */ DELETE FROM deferred_writes WHERE id > 100"),
       2, "SELECT COUNT(*) FROM deferred_writes", "3"},
      {Pick("PRAGMA user_version = 3", "SET work_mem = '5MB'", "SET @deferred_writes = 3"), -1,
       Pick("PRAGMA user_version", "SHOW work_mem", "SELECT @deferred_writes"),
       Pick("3", "5MB", "3")},
      {Pick("PRAGMA journal_mode = WAL", "SELECT 1", "SELECT 1"), -1,
       Pick("PRAGMA journal_mode", "SELECT 1", "SELECT 1"), Pick("wal", "1", "1")},
  };
  for (const std::string &option : {Pick("StepAPI=1", "UseDeclareFetch=1", "OPTION=1048576"),
                                    Pick("StepAPI=0", "UseDeclareFetch=0", "")}) {
    SCOPED_TRACE(option);
    auto conn = ConnectAgain(option);
    ASSERT_TRUE(conn);
    ASSERT_TRUE(conn->ExecSQL("DROP TABLE IF EXISTS deferred_writes")) << conn->LastErrorMessage;
    ASSERT_TRUE(conn->ExecSQL("CREATE TABLE deferred_writes (id INTEGER)"));
    ASSERT_TRUE(conn->ExecSQL("INSERT INTO deferred_writes VALUES (1), (2), (3), (4)"));
    for (const TCase &c : cases) {
      SCOPED_TRACE(c.Sql);
      auto written = conn->OpenQuery(c.Sql);
      ASSERT_TRUE(written) << conn->LastErrorMessage;
      if (c.Affected >= 0) {
        EXPECT_EQ(written->AffectedRows, c.Affected);
      }
      written.reset();
      auto check = conn->OpenQuery(c.Check);
      ASSERT_TRUE(check) << conn->LastErrorMessage;
      EXPECT_EQ(check->AsString(1), c.Value);
    }
    conn->ExecSQL(Pick("PRAGMA journal_mode = DELETE", "SELECT 1", "SELECT 1"));
  }
}

// Without its streaming option the SQLite driver reads a whole result before the first row: the
// connection asks for it wherever the user has not set it, in driver mode and for a data source;
// the user's own setting, in any case of its name, stays.
TEST_P(DbConn, TheSQLiteDriverStreamsUnlessTheUserSetsItsOption) {
  const bool sqlite = !IsServer();
  auto plain = ConnectAgain("");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->OutConnectionString.find("StepAPI=1;") != std::string::npos, sqlite)
      << plain->OutConnectionString;
  TSQLDBCONNECTION bySource;
  ASSERT_TRUE(bySource.Connect(Pick(SQLiteDsn, PgDsn, MariaDsn), Server().User, ""))
      << bySource.LastErrorMessage;
  EXPECT_EQ(bySource.OutConnectionString.find("StepAPI=1;") != std::string::npos, sqlite)
      << bySource.OutConnectionString;
  if (!sqlite)
    return;
  for (const char *option : {"StepAPI=0", "stepapi=0", "NoTXN=0; StepAPI ={0}"}) {
    auto off = ConnectAgain(option);
    ASSERT_TRUE(off) << option;
    EXPECT_EQ(off->OutConnectionString.find("StepAPI=1"), std::string::npos)
        << option << ": " << off->OutConnectionString;
  }
}

TEST_P(DbConn, DriverConnectDisconnectsFirst) {
  EXPECT_TRUE(Conn->Connected);
  std::string before = Conn->OutConnectionString;
  EXPECT_TRUE(ConnectTo(*Conn)) << Conn->LastErrorMessage;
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
  EXPECT_NE(
      Conn->LastErrorMessage.find(Pick("syntax error", "syntax error", "error in your SQL syntax")),
      std::string::npos)
      << Conn->LastErrorMessage;
  EXPECT_EQ(out.rfind("SQL ERROR: ", 0), 0u) << out;

  CaptureStdout();
  EXPECT_TRUE(Conn->ExecSQL("SELECT 1"));
  EXPECT_EQ(GetCapturedStdout(), "");
  EXPECT_EQ(Conn->LastError, 0);
  EXPECT_EQ(Conn->LastErrorMessage, "");
}

// A session that the server ends (as a restart or an administrator does) leaves the connection
// dead: the failure says so, and Reconnect connects again as before. An ordinary error is no lost
// connection, and there is nothing to reconnect without a connect.
TEST_P(DbConn, ALostConnectionIsToldApartAndReconnectConnectsAgain) {
  CaptureStdout();
  EXPECT_FALSE(Conn->ExecSQL("SELECT * FROM no_such_table"));
  GetCapturedStdout();
  EXPECT_FALSE(Conn->ConnectionLost()) << Conn->LastSqlState;
  EXPECT_FALSE(TSQLDBCONNECTION().Reconnect());
  if (!IsServer())
    return; // an embedded database has no session that another could end
  auto session = Query(Pick("", "SELECT pg_backend_pid()", "SELECT CONNECTION_ID()"));
  ASSERT_TRUE(session);
  const std::string id = session->AsString(1);
  session.reset();
  auto admin = ConnectAgain("");
  ASSERT_TRUE(admin);
  CaptureStdout();
  ASSERT_TRUE(admin->ExecSQL(Pick("", "SELECT pg_terminate_backend(" + id + ")", "KILL " + id)));
  for (int tries = 0; tries < 50 && Conn->ExecSQL("SELECT 1"); ++tries)
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // the kill takes effect
  GetCapturedStdout();
  EXPECT_TRUE(Conn->ConnectionLost())
      << Conn->LastSqlState << " " << Conn->LastError << " " << Conn->LastErrorMessage;
  ASSERT_TRUE(Conn->Reconnect()) << Conn->LastErrorMessage;
  auto next = Query("SELECT 7");
  ASSERT_TRUE(next);
  EXPECT_EQ(next->AsInteger(1), 7);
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

// A text of several statements, sent as one, whatever the driver makes of it (SQLite refuses it,
// MariaDB's driver fails it with a syntax error), leaves the connection usable from another
// thread: jobs run on threads of their own. MariaDB's driver, given such a text to execute
// directly, kept its connection locked for the thread that sent it.
TEST_P(DbConn, SeveralStatementsInOneTextLeaveTheConnectionUsableFromAnotherThread) {
  for (const char *text : {"SELECT 1 ;\r\nSELECT 2", "SELECT 1; SELECT 2", "SELEC 1; SELECT 2"}) {
    SCOPED_TRACE(text);
    CaptureStdout();
    std::thread([&] {
      if (auto res = Conn->OpenQuery(text))
        Conn->FetchAll(*res);
    }).join();
    GetCapturedStdout();
    EXPECT_FALSE(Conn->ConnectionLost());
    int32_t value = 0;
    std::thread([&] {
      if (auto res = Conn->OpenQuery("SELECT 3"))
        value = res->AsInteger(1);
    }).join();
    EXPECT_EQ(value, 3) << Conn->LastErrorMessage;
  }
}

// The user's own transaction statements do what they say on every driver: a ROLLBACK takes back
// what was done since BEGIN, a COMMIT keeps it. PostgreSQL's driver ignored a prepared BEGIN.
TEST_P(DbConn, BeginAndRollbackOrCommitAreTheUsers) {
  Exec("CREATE TABLE t (id INTEGER)");
  for (const char *end : {"ROLLBACK", "COMMIT"}) {
    SCOPED_TRACE(end);
    Exec("BEGIN");
    Exec("INSERT INTO t VALUES (1)");
    Exec(end);
    auto res = Query("SELECT count(*) FROM t");
    ASSERT_TRUE(res) << Conn->LastErrorMessage;
    EXPECT_EQ(res->AsInteger(1), std::string(end) == "COMMIT" ? 1 : 0);
  }
}

// A query without columns still has rows, which are counted (PostgreSQL's "SELECT FROM"); a
// statement without a result set has none.
TEST_P(DbConn, AResultWithoutColumnsCountsItsRows) {
  Exec("CREATE TABLE t (id INTEGER)");
  Exec("INSERT INTO t VALUES (1), (2), (3)");
  if (IsPg()) {
    auto res = Query("SELECT FROM t");
    ASSERT_TRUE(res);
    Conn->FetchAll(*res);
    EXPECT_EQ(res->FieldCount, 0);
    EXPECT_EQ(res->RowCount, 3);
    EXPECT_FALSE(res->FetchFailed());
  }
  for (const char *sql : {"CREATE TABLE u (id INTEGER)", "DELETE FROM t WHERE id > 5"}) {
    auto res = Query(sql);
    ASSERT_TRUE(res);
    Conn->FetchAll(*res);
    EXPECT_EQ(res->RowCount, 0) << sql;
    EXPECT_FALSE(res->FetchFailed()) << sql;
  }
}

INSTANTIATE_DB_TEST(DbConn);

} // namespace
