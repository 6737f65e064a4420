// Database helpers shared by the benchmark programs: statements that must succeed and the
// connection to the benchmark's database (an SQLite file, or the PostgreSQL server that
// scripts/services.sh starts).
#pragma once

#include <cstdlib>
#include <memory>
#include <string>

#include "bench/benchutil.h"
#include "db/odbcconn.h"

inline void Exec(TSQLDBCONNECTION &conn, const std::string &sql) {
  if (!conn.ExecSQL(sql))
    Fail(sql.substr(0, 60) + ": " + conn.LastErrorMessage);
}

// Connects to PostgreSQL (ORVA_PG_*) or to the SQLite file, with extra connection options.
inline std::unique_ptr<TSQLDBCONNECTION>
ConnectBenchDatabase(bool pg, const std::string &sqliteFile, const std::string &extra = "") {
  auto conn = std::make_unique<TSQLDBCONNECTION>();
  bool ok;
  if (pg) {
    const char *host = std::getenv("ORVA_PG_HOST"), *port = std::getenv("ORVA_PG_PORT");
    const char *db = std::getenv("ORVA_PG_DB"), *user = std::getenv("ORVA_PG_USER");
    if (!host || !port || !db || !user)
      Fail("ORVA_PG_* is not set (run through scripts/services.sh)");
    ok = conn->DriverConnect("PostgreSQL Unicode", host, db, user, "",
                             std::string("PORT=") + port + (extra.empty() ? "" : ";" + extra));
  } else {
    ok = conn->DriverConnect("SQLite3", "", sqliteFile, "", "", extra);
  }
  if (!ok)
    Fail("connect: " + conn->LastErrorMessage);
  return conn;
}
