// Database helpers shared by the benchmark programs: statements that must succeed and the
// connection to the benchmark's database (an SQLite file, or the PostgreSQL or MariaDB server
// that scripts/services.sh starts).
#pragma once

#include <cstdlib>
#include <memory>
#include <string>

#include "bench/benchutil.h"
#include "db/odbcconn.h"

// The drivers the fetch benchmarks compare, in the order they print them.
enum class TBenchDriver { SQLite, PostgreSQL, MariaDB };
inline constexpr TBenchDriver BenchDrivers[] = {TBenchDriver::SQLite, TBenchDriver::PostgreSQL,
                                                TBenchDriver::MariaDB};

// Its name in the tables, which also names it on the command line of the child processes.
inline std::string DriverName(TBenchDriver driver) {
  switch (driver) {
  case TBenchDriver::SQLite:
    return "SQLite";
  case TBenchDriver::PostgreSQL:
    return "PostgreSQL";
  case TBenchDriver::MariaDB:
    return "MariaDB";
  }
  Fail("unknown driver");
}

inline TBenchDriver DriverNamed(const std::string &name) {
  for (TBenchDriver driver : BenchDrivers)
    if (DriverName(driver) == name)
      return driver;
  Fail("unknown driver " + name);
}

// The driver's option that streams a result instead of holding all of it in the driver.
inline std::string StreamingOption(TBenchDriver driver) {
  switch (driver) {
  case TBenchDriver::SQLite:
    return "StepAPI=1";
  case TBenchDriver::PostgreSQL:
    return "UseDeclareFetch=1;Fetch=10000";
  case TBenchDriver::MariaDB:
    // "Don't cache results of forward-only cursors".
    return "OPTION=1048576";
  }
  Fail("unknown driver");
}

// The options that keep the driver from streaming: the program asks for SQLite's StepAPI=1 where
// the options leave it unset.
inline std::string PlainOption(TBenchDriver driver) {
  return driver == TBenchDriver::SQLite ? "StepAPI=0" : "";
}

// What DriverConnect is given to reach the benchmark's database of a driver.
struct TBenchTarget {
  std::string Driver, Server, Database, User, Options;
};

inline TBenchTarget BenchTarget(TBenchDriver driver, const std::string &sqliteFile) {
  if (driver == TBenchDriver::SQLite)
    return {"SQLite3", "", sqliteFile, "", ""};
  const std::string prefix = driver == TBenchDriver::PostgreSQL ? "ORVA_PG_" : "ORVA_MARIA_";
  auto env = [&](const char *name) {
    const char *value = std::getenv((prefix + name).c_str());
    if (!value)
      Fail(prefix + name + " is not set (run through scripts/services.sh)");
    return std::string(value);
  };
  return {driver == TBenchDriver::PostgreSQL ? "PostgreSQL Unicode" : "MariaDB Unicode",
          env("HOST"), env("DB"), env("USER"), "PORT=" + env("PORT")};
}

// The target's options followed by extra ones.
inline std::string TargetOptions(const TBenchTarget &target, const std::string &extra) {
  if (target.Options.empty() || extra.empty())
    return target.Options + extra;
  return target.Options + ";" + extra;
}

// Connects to the benchmark's database of the driver, with extra connection options.
inline std::unique_ptr<TSQLDBCONNECTION> ConnectBenchDatabase(TBenchDriver driver,
                                                              const std::string &sqliteFile,
                                                              const std::string &extra = "") {
  const TBenchTarget target = BenchTarget(driver, sqliteFile);
  auto conn = std::make_unique<TSQLDBCONNECTION>();
  if (!conn->DriverConnect(target.Driver, target.Server, target.Database, target.User, "",
                           TargetOptions(target, extra)))
    Fail("connect: " + conn->LastErrorMessage);
  return conn;
}

inline void Exec(TSQLDBCONNECTION &conn, const std::string &sql) {
  if (!conn.ExecSQL(sql))
    Fail(sql.substr(0, 60) + ": " + conn.LastErrorMessage);
}
