// Shared fixtures of the database tests: a private ODBC configuration that the driver manager is
// pointed at (ODBCSYSINI for the drivers, ODBCINI for the data sources), the table of real
// drivers every database case runs on, and connections to a fresh database on each of them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "db/odbcconn.h"
#include "db/sqlresult.h"

enum class TDbDriver { SQLite, PostgreSQL, MariaDB };
// A driver under test and how result sets on it read their rows: in blocks where the driver
// allows it (the default), or one row per fetch.
struct TDbCase {
  TDbDriver Driver;
  bool BlockFetch;
};
// Names the case in test messages.
void PrintTo(const TDbCase &c, std::ostream *out);

// The ODBC driver names of the private odbcinst.ini.
extern const char *const SQLiteDriverName;
extern const char *const PgDriverName;
extern const char *const MariaDriverName;
// The SQLite driver once more, registered by its bare library file name as distributions do.
extern const char *const SQLiteBareDriverName;
// The data source names of the private odbc.ini.
extern const char *const SQLiteDsn;
extern const char *const PgDsn;
extern const char *const MariaDsn;
// A third data source, on the SQLite file, whose name holds characters beyond ASCII (in the
// escaped 8-bit form; the configuration file holds it as UTF-8).
extern const char *const UnicodeDsn;

// Writes the private configuration with every data source (once per process), points the driver
// manager at it and starts the database module.
void PrepareOdbcConfig();
// Rewrites the private odbc.ini with the data sources, or with none.
void WriteDataSources(bool withSources);
// The file of the SQLite data source.
std::string SQLiteDsnFile();

// The PostgreSQL server the test run started (ORVA_PG_*); a missing server fails the test.
struct TPgServer {
  std::string Host, Port, User, Database;
};
TPgServer PgServer();

// The MariaDB server the test run started (ORVA_MARIA_*): the trusted user, and the user that
// logs in with a password; a missing server fails the test.
struct TMariaServer {
  std::string Host, Port, User, Database, Socket, PasswordUser, Password;
};
TMariaServer MariaServer();

// Connects a new connection to the driver: SQLite on the given file, PostgreSQL and MariaDB on
// the test server's database; extra options are appended to the connection string.
std::unique_ptr<TSQLDBCONNECTION> ConnectDriver(TDbDriver driver, const std::string &sqliteFile,
                                                const std::string &extra = "");

// A test that runs once per driver on a fresh database: a new SQLite file, a new PostgreSQL
// schema that is first on the search path, or a new MariaDB database that is the default one.
// Fails (does not skip) when the driver or its server is missing. Its connections fetch as the
// case says.
class TDbTest : public ::testing::TestWithParam<TDbCase> {
protected:
  void SetUp() override;
  void TearDown() override;

  TDbDriver Driver() const { return GetParam().Driver; }
  bool IsPg() const { return GetParam().Driver == TDbDriver::PostgreSQL; }
  bool IsMaria() const { return GetParam().Driver == TDbDriver::MariaDB; }
  // Whether the driver is a server's (PostgreSQL or MariaDB).
  bool IsServer() const { return GetParam().Driver != TDbDriver::SQLite; }
  // Whether the case fetches into bound buffers: blocks of many rows on the servers' drivers, of
  // one row on SQLite's, which cannot read a value inside a block again.
  bool InBlocks() const { return GetParam().BlockFetch; }
  // The statement text for the driver under test: SQLite's, or the one both servers take.
  std::string Pick(const std::string &sqlite, const std::string &server) const {
    return IsServer() ? server : sqlite;
  }
  std::string Pick(const std::string &sqlite, const std::string &pg,
                   const std::string &maria) const {
    return IsMaria() ? maria : IsPg() ? pg : sqlite;
  }
  // Column types for the same values on every driver: an exact decimal of 38 digits (of 10 on
  // SQLite, which keeps a NUMERIC as a double), a time stamp to the microsecond, a few bytes.
  std::string WideDecimalType() const { return Pick("NUMERIC(10,2)", "NUMERIC(38,18)"); }
  std::string MicrosecondTimestampType() const {
    return Pick("TIMESTAMP", "TIMESTAMP(6)", "DATETIME(6)");
  }
  std::string BinaryType() const { return Pick("BLOB", "BYTEA", "VARBINARY(10)"); }
  // Runs the statements on Conn; a failure fails the test.
  void Exec(const std::string &sql);
  // OpenQuery on Conn; a failure fails the test.
  std::unique_ptr<TSQLRESULT> Query(const std::string &sql);
  // Makes the test's schema or database the connection's default; false when that failed.
  bool UseSchema(TSQLDBCONNECTION &conn) const;
  // Another connection to the same fresh database, with extra connection options.
  std::unique_ptr<TSQLDBCONNECTION> ConnectAgain(const std::string &extra);
  // The options that connect batch mode to the test's database, streaming, with extra
  // connection options.
  std::vector<std::string> BatchTarget(const std::string &extra = "") const;

  std::unique_ptr<TSQLDBCONNECTION> Conn;
  std::string SQLiteFile;
  // The PostgreSQL schema or the MariaDB database of the test.
  std::string Schema;
};

std::string DriverLabel(const ::testing::TestParamInfo<TDbCase> &info);
// The driver's name in test messages.
const char *DriverTitle(TDbDriver driver);

// Every driver, fetching as it does by default.
#define INSTANTIATE_DB_TEST(suite)                                                                 \
  INSTANTIATE_TEST_SUITE_P(Drivers, suite,                                                         \
                           ::testing::Values(TDbCase{TDbDriver::SQLite, true},                     \
                                             TDbCase{TDbDriver::PostgreSQL, true},                 \
                                             TDbCase{TDbDriver::MariaDB, true}),                   \
                           DriverLabel)
// Every driver on both fetch paths: by default and one row per fetch.
#define INSTANTIATE_DB_PATHS_TEST(suite)                                                           \
  INSTANTIATE_TEST_SUITE_P(                                                                        \
      Drivers, suite,                                                                              \
      ::testing::Values(TDbCase{TDbDriver::SQLite, true}, TDbCase{TDbDriver::PostgreSQL, true},    \
                        TDbCase{TDbDriver::MariaDB, true}, TDbCase{TDbDriver::SQLite, false},      \
                        TDbCase{TDbDriver::PostgreSQL, false},                                     \
                        TDbCase{TDbDriver::MariaDB, false}),                                       \
      DriverLabel)
