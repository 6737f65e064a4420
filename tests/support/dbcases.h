// Shared fixtures of the database tests: a private ODBC configuration that the driver manager is
// pointed at (ODBCSYSINI for the drivers, ODBCINI for the data sources), the table of real
// drivers every database case runs on, and connections to a fresh database on each of them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include "db/odbcconn.h"
#include "db/sqlresult.h"

enum class TDbDriver { SQLite, PostgreSQL };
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
// The SQLite driver once more, registered by its bare library file name as distributions do.
extern const char *const SQLiteBareDriverName;
// The data source names of the private odbc.ini.
extern const char *const SQLiteDsn;
extern const char *const PgDsn;
// A third data source, on the SQLite file, whose name holds characters beyond ASCII (in the
// escaped 8-bit form; the configuration file holds it as UTF-8).
extern const char *const UnicodeDsn;

// Writes the private configuration with both data sources (once per process), points the driver
// manager at it and starts the database module.
void PrepareOdbcConfig();
// Rewrites the private odbc.ini with the three data sources, or with none.
void WriteDataSources(bool withSources);
// The file of the SQLite data source.
std::string SQLiteDsnFile();

// The PostgreSQL server the test run started (ORVA_PG_*); a missing server fails the test.
struct TPgServer {
  std::string Host, Port, User, Database;
};
TPgServer PgServer();

// Connects a new connection to the driver: SQLite on the given file, PostgreSQL on the test
// server's database; extra options are appended to the connection string.
std::unique_ptr<TSQLDBCONNECTION> ConnectDriver(TDbDriver driver, const std::string &sqliteFile,
                                                const std::string &extra = "");

// A test that runs once per driver on a fresh database: a new SQLite file, or a new PostgreSQL
// schema that is first on the search path. Fails (does not skip) when the driver is missing.
// Its connections fetch as the case says.
class TDbTest : public ::testing::TestWithParam<TDbCase> {
protected:
  void SetUp() override;
  void TearDown() override;

  bool IsPg() const { return GetParam().Driver == TDbDriver::PostgreSQL; }
  // Whether the case fetches in blocks and the driver allows it (PostgreSQL).
  bool InBlocks() const { return GetParam().BlockFetch && IsPg(); }
  // The statement text for the driver under test.
  std::string Pick(const std::string &sqlite, const std::string &pg) const {
    return IsPg() ? pg : sqlite;
  }
  // Runs the statements on Conn; a failure fails the test.
  void Exec(const std::string &sql);
  // OpenQuery on Conn; a failure fails the test.
  std::unique_ptr<TSQLRESULT> Query(const std::string &sql);
  // Another connection to the same fresh database, with extra connection options.
  std::unique_ptr<TSQLDBCONNECTION> ConnectAgain(const std::string &extra);

  std::unique_ptr<TSQLDBCONNECTION> Conn;
  std::string SQLiteFile;
  std::string Schema;
};

std::string DriverLabel(const ::testing::TestParamInfo<TDbCase> &info);

// Both drivers, fetching as they do by default.
#define INSTANTIATE_DB_TEST(suite)                                                                 \
  INSTANTIATE_TEST_SUITE_P(                                                                        \
      Drivers, suite,                                                                              \
      ::testing::Values(TDbCase{TDbDriver::SQLite, true}, TDbCase{TDbDriver::PostgreSQL, true}),   \
      DriverLabel)
// Both drivers on both fetch paths: by default and one row per fetch.
#define INSTANTIATE_DB_PATHS_TEST(suite)                                                           \
  INSTANTIATE_TEST_SUITE_P(                                                                        \
      Drivers, suite,                                                                              \
      ::testing::Values(TDbCase{TDbDriver::SQLite, true}, TDbCase{TDbDriver::PostgreSQL, true},    \
                        TDbCase{TDbDriver::SQLite, false}, TDbCase{TDbDriver::PostgreSQL, false}), \
      DriverLabel)
