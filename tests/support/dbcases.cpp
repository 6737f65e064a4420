/*
 * Gives database tests a private ODBC configuration and a fresh database each, on SQLite,
 * PostgreSQL or MariaDB. PrepareOdbcConfig writes the driver and data source files into a
 * temporary directory and points the driver manager there before a connection is opened.
 * ConnectDriver then connects by driver name, taking server addresses from ORVA_PG_* and
 * ORVA_MARIA_* variables. The fixture isolates tests by a numbered SQLite file or a server schema,
 * which TearDown removes again.
 */
#include "dbcases.h"

#include <glob.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

// The driver names serve twice: as section names in odbcinst.ini and as the names ConnectDriver
// passes on, so both uses must go through these constants.
const char *const SQLiteDriverName = "SQLite3";
const char *const PgDriverName = "PostgreSQL Unicode";
const char *const MariaDriverName = "MariaDB Unicode";
const char *const SQLiteBareDriverName = "SQLite3 by file name";
const char *const SQLiteDsn = "orva_sqlite";
const char *const PgDsn = "orva_pg";
const char *const MariaDsn = "orva_maria";
// The same name as the UTF-8 form below: \xE9 stands for the bytes C3 A9, and ^336 for code point
// 336, the bytes C5 90.
const char *const UnicodeDsn = "orva caf\xE9 ^336";
// UnicodeDsn as UTF-8.
const char *const UnicodeDsnUtf8 = "orva caf\xC3\xA9 \xC5\x90";

namespace {

namespace fs = std::filesystem;

// The private configuration directory, removed when the test binary ends.
struct TConfigDir {
  fs::path Path;
  TConfigDir() {
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char name[] = "/tmp/orva-odbc.XXXXXX";
    if (!mkdtemp(name)) {
      std::perror("mkdtemp");
      std::abort();
    }
    Path = name;
  }
  ~TConfigDir() {
    // The overload with an error code reports a failed removal there instead of throwing out of a
    // destructor.
    std::error_code ignored;
    fs::remove_all(Path, ignored);
  }
};

const fs::path &ConfigDir() {
  // Created on first use, so later calls share one directory for the whole process.
  static TConfigDir dir;
  return dir.Path;
}

// The installed driver library; the test run aborts when the package is missing.
std::string DriverLibrary(const char *file) {
  // The wildcard stands for the architecture directory, such as x86_64-linux-gnu. If several
  // match, the first one is taken.
  std::string pattern = std::string("/usr/lib/*/odbc/") + file;
  glob_t found{};
  std::string path;
  if (glob(pattern.c_str(), 0, nullptr, &found) == 0 && found.gl_pathc > 0)
    path = found.gl_pathv[0];
  globfree(&found);
  if (path.empty()) {
    std::fprintf(stderr, "dbcases: ODBC driver %s is not installed\n", file);
    std::abort();
  }
  return path;
}

void WriteFile(const fs::path &path, const std::string &text) {
  std::ofstream out(path, std::ios::trunc);
  out << text;
  if (!out) {
    std::fprintf(stderr, "dbcases: cannot write %s\n", path.c_str());
    std::abort();
  }
}

int NextDatabaseNumber() {
  static int number = 0;
  return ++number;
}

} // namespace

void PrepareOdbcConfig() {
  static bool prepared = false;
  // SetUp and ConnectDriver both call this. Running it again would bring back the data sources
  // that a test removed with WriteDataSources(false).
  if (prepared)
    return;
  prepared = true;
  WriteFile(ConfigDir() / "odbcinst.ini",
            std::string("[") + SQLiteDriverName + "]\nDescription=SQLite3 ODBC Driver\nDriver=" +
                DriverLibrary("libsqlite3odbc.so") + "\n\n[" + PgDriverName +
                "]\nDescription=PostgreSQL ODBC driver (Unicode version)\nDriver=" +
                DriverLibrary("psqlodbcw.so") + "\n\n[" + MariaDriverName +
                "]\nDescription=MariaDB Connector/ODBC (Unicode)\nDriver=" +
                DriverLibrary("libmaodbc.so") + "\n\n[" + SQLiteBareDriverName +
                "]\nDescription=SQLite3 ODBC Driver\nDriver=libsqlite3odbc.so\n");
  // ODBCSYSINI makes this directory the system one, so the empty file hides the data sources of
  // the machine, and only those in user-odbc.ini are listed.
  WriteFile(ConfigDir() / "odbc.ini", "");
  WriteDataSources(true);
  // The last argument replaces a value already set in the caller's environment. Both variables are
  // set before InitDatabase runs.
  setenv("ODBCSYSINI", ConfigDir().c_str(), 1);
  setenv("ODBCINI", (ConfigDir() / "user-odbc.ini").c_str(), 1);
  InitDatabase();
}

// Replaces the whole file: with false it ends up empty, while the drivers in odbcinst.ini stay
// registered.
void WriteDataSources(bool withSources) {
  std::string text;
  if (withSources) {
    // Both SQLite sources open the same file and differ only in name and description.
    text = std::string("[") + SQLiteDsn +
           "]\nDescription=ORVA test SQLite\nDriver=" + SQLiteDriverName +
           "\nDatabase=" + SQLiteDsnFile() + "\n\n" + "[" + UnicodeDsnUtf8 +
           "]\nDescription=ORVA test SQLite with a name beyond ASCII\nDriver=" + SQLiteDriverName +
           "\nDatabase=" + SQLiteDsnFile() + "\n\n";
    // A server source is written only when its port variable is set, so a run without servers
    // still has the SQLite sources.
    const char *port = std::getenv("ORVA_PG_PORT");
    if (port)
      text += std::string("[") + PgDsn +
              "]\nDescription=ORVA test PostgreSQL\nDriver=" + PgDriverName +
              "\nServername=" + std::getenv("ORVA_PG_HOST") + "\nPort=" + port +
              "\nDatabase=" + std::getenv("ORVA_PG_DB") +
              "\nUsername=" + std::getenv("ORVA_PG_USER") + "\n\n";
    const char *mariaPort = std::getenv("ORVA_MARIA_PORT");
    if (mariaPort)
      text += std::string("[") + MariaDsn +
              "]\nDescription=ORVA test MariaDB\nDriver=" + MariaDriverName +
              "\nServer=" + std::getenv("ORVA_MARIA_HOST") + "\nPort=" + mariaPort +
              "\nDatabase=" + std::getenv("ORVA_MARIA_DB") +
              "\nUser=" + std::getenv("ORVA_MARIA_USER") + "\n";
  }
  WriteFile(ConfigDir() / "user-odbc.ini", text);
}

std::string SQLiteDsnFile() { return (ConfigDir() / "dsn.sqlite").string(); }

// An empty Port in the result means that there is no server; ConnectDriver checks for it. The
// other fields have fallbacks.
TPgServer PgServer() {
  TPgServer server;
  const char *port = std::getenv("ORVA_PG_PORT");
  if (!port) {
    ADD_FAILURE() << "ORVA_PG_PORT is not set: run the test through scripts/services.sh";
    return server;
  }
  auto value = [](const char *name, const char *fallback) {
    const char *v = std::getenv(name);
    return std::string(v ? v : fallback);
  };
  server.Host = value("ORVA_PG_HOST", "127.0.0.1");
  server.Port = port;
  server.User = value("ORVA_PG_USER", "orva");
  server.Database = value("ORVA_PG_DB", "orva");
  return server;
}

// As with PgServer, an empty Port means no server, but here other unset variables become empty
// strings without a fallback.
TMariaServer MariaServer() {
  TMariaServer server;
  const char *port = std::getenv("ORVA_MARIA_PORT");
  if (!port) {
    ADD_FAILURE() << "ORVA_MARIA_PORT is not set: run the test through scripts/services.sh";
    return server;
  }
  auto value = [](const char *name) {
    const char *v = std::getenv(name);
    return std::string(v ? v : "");
  };
  server.Host = value("ORVA_MARIA_HOST");
  server.Port = port;
  server.User = value("ORVA_MARIA_USER");
  server.Database = value("ORVA_MARIA_DB");
  server.Socket = value("ORVA_MARIA_SOCKET");
  server.PasswordUser = value("ORVA_MARIA_PWUSER");
  server.Password = value("ORVA_MARIA_PASSWORD");
  return server;
}

// Returns null on failure, after the failure has been recorded, so callers only need to check the
// pointer.
std::unique_ptr<TSQLDBCONNECTION> ConnectDriver(TDbDriver driver, const std::string &sqliteFile,
                                                const std::string &extra) {
  PrepareOdbcConfig();
  auto conn = std::make_unique<TSQLDBCONNECTION>();
  bool connected;
  if (driver == TDbDriver::SQLite) {
    connected = conn->DriverConnect(SQLiteDriverName, "", sqliteFile, "", "", extra);
  } else if (driver == TDbDriver::MariaDB) {
    TMariaServer maria = MariaServer();
    // MariaServer has already reported the missing variable, so nothing is added here.
    if (maria.Port.empty())
      return nullptr;
    // Port 3307 with the extra "A=1" gives "PORT=3307;A=1"; without an extra there is no trailing
    // semicolon.
    connected = conn->DriverConnect(MariaDriverName, maria.Host, maria.Database, maria.User, "",
                                    "PORT=" + maria.Port + (extra.empty() ? "" : ";" + extra));
  } else {
    TPgServer pg = PgServer();
    if (pg.Port.empty())
      return nullptr;
    connected = conn->DriverConnect(PgDriverName, pg.Host, pg.Database, pg.User, "",
                                    "PORT=" + pg.Port + (extra.empty() ? "" : ";" + extra));
  }
  if (!connected) {
    ADD_FAILURE() << "cannot connect: " << conn->LastError << " " << conn->LastErrorMessage;
    return nullptr;
  }
  return conn;
}

void TDbTest::SetUp() {
  PrepareOdbcConfig();
  int number = NextDatabaseNumber();
  SQLiteFile = (ConfigDir() / ("test" + std::to_string(number) + ".sqlite")).string();
  Conn = ConnectDriver(GetParam().Driver, SQLiteFile);
  // A fatal assertion leaves SetUp at once. Schema is still empty then, so TearDown does not try
  // to drop one.
  ASSERT_TRUE(Conn) << "no connection to the driver under test";
  Conn->BlockFetch = GetParam().BlockFetch;
  // SQLite needs no schema, since each test has a file of its own.
  if (!IsServer())
    return;
  // Process 4711 and test 3 give "orva_t4711_3". The process id keeps test programs running at the
  // same time apart, and the drop below clears a leftover from an earlier process with the same
  // id.
  Schema = "orva_t" + std::to_string(getpid()) + "_" + std::to_string(number);
  if (IsPg()) {
    Exec("DROP SCHEMA IF EXISTS " + Schema + " CASCADE");
    Exec("CREATE SCHEMA " + Schema);
  } else {
    Exec("DROP DATABASE IF EXISTS " + Schema);
    Exec("CREATE DATABASE " + Schema);
  }
  ASSERT_TRUE(UseSchema(*Conn)) << Conn->LastErrorMessage;
}

// On MariaDB also the standard's "||" and quoted names, which the shared statements use.
bool TDbTest::UseSchema(TSQLDBCONNECTION &conn) const {
  // These settings belong to the session, so every further connection has to repeat them, as
  // ConnectAgain does.
  if (IsPg())
    return conn.ExecSQL("SET search_path TO " + Schema);
  // CONCAT adds to the modes already in force instead of replacing them.
  return conn.ExecSQL("USE " + Schema) &&
         conn.ExecSQL("SET SESSION sql_mode = CONCAT(@@sql_mode, ',PIPES_AS_CONCAT,ANSI_QUOTES')");
}

void TDbTest::TearDown() {
  // The schema has to go while the connection is open, and the connection is closed before the
  // SQLite file is deleted. For servers that file need not exist; removing a missing file is no
  // error.
  if (Conn && !Schema.empty())
    Conn->ExecSQL(IsPg() ? "DROP SCHEMA IF EXISTS " + Schema + " CASCADE"
                         : "DROP DATABASE IF EXISTS " + Schema);
  Conn.reset();
  if (!SQLiteFile.empty())
    fs::remove(SQLiteFile);
}

void TDbTest::Exec(const std::string &sql) {
  // A fatal assertion returns only from Exec; the calling test carries on with its next statement.
  ASSERT_TRUE(Conn->ExecSQL(sql)) << sql << ": " << Conn->LastErrorMessage;
}

std::unique_ptr<TSQLRESULT> TDbTest::Query(const std::string &sql) {
  auto res = Conn->OpenQuery(sql);
  // Does not stop the test, so after a failed query the caller receives a null result.
  EXPECT_TRUE(res) << sql << ": " << Conn->LastErrorMessage;
  return res;
}

// Builds command-line arguments that lead to this test's own data. Connections opened from them do
// not pass through UseSchema, so the schema travels in the arguments: in ConnSettings for
// PostgreSQL, as the database name for MariaDB.
std::vector<std::string> TDbTest::BatchTarget(const std::string &extra) const {
  const std::string more = extra.empty() ? "" : ";" + extra;
  if (IsPg()) {
    TPgServer pg = PgServer();
    return {"--driver",
            PgDriverName,
            "--server",
            pg.Host,
            "--database",
            pg.Database,
            "--user",
            pg.User,
            "--options",
            "PORT=" + pg.Port + ";UseDeclareFetch=1;ConnSettings=SET search_path TO " + Schema +
                more};
  }
  if (IsMaria()) {
    TMariaServer maria = MariaServer();
    return {"--driver", MariaDriverName, "--server", maria.Host,  "--database",
            Schema,     "--user",        maria.User, "--options", "PORT=" + maria.Port + more};
  }
  return {"--driver", SQLiteDriverName, "--database", SQLiteFile, "--options", "StepAPI=1" + more};
}

// Opens a second connection to the same data with the same fetch mode. It may return null; if only
// UseSchema fails, the failure is recorded and the connection is still returned.
std::unique_ptr<TSQLDBCONNECTION> TDbTest::ConnectAgain(const std::string &extra) {
  auto conn = ConnectDriver(GetParam().Driver, SQLiteFile, extra);
  if (conn)
    conn->BlockFetch = GetParam().BlockFetch;
  if (conn && IsServer()) {
    EXPECT_TRUE(UseSchema(*conn)) << conn->LastErrorMessage;
  }
  return conn;
}

const char *DriverTitle(TDbDriver driver) {
  switch (driver) {
  case TDbDriver::SQLite:
    return "SQLite";
  case TDbDriver::PostgreSQL:
    return "PostgreSQL";
  case TDbDriver::MariaDB:
    return "MariaDB";
  }
  // Reached only for a value outside the enumeration. Without a default label the compiler can
  // warn when a new driver has no case.
  return "?";
}

// GoogleTest finds this overload by its name and uses it to show the parameter in messages.
void PrintTo(const TDbCase &c, std::ostream *out) {
  *out << DriverTitle(c.Driver) << (c.BlockFetch ? "" : ", row by row");
}

// GoogleTest allows only letters, digits and underscores in these names, hence "SQLite_RowByRow"
// where PrintTo writes "SQLite, row by row".
std::string DriverLabel(const ::testing::TestParamInfo<TDbCase> &info) {
  return std::string(DriverTitle(info.param.Driver)) + (info.param.BlockFetch ? "" : "_RowByRow");
}
