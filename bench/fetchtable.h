// The table that the fetch benchmarks read, and the per-value reading of their plain loops.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <string>

#include "bench/benchdb.h"

inline const char *const FetchQuery =
    "SELECT id, big, price, ratio, name, created, note FROM fetchbench";

// id INTEGER, big BIGINT, price NUMERIC(10,2), ratio DOUBLE PRECISION, name VARCHAR(40),
// created TIMESTAMP (DATETIME on MariaDB, whose TIMESTAMP ends in 2038), note VARCHAR(300) that
// is NULL in 30% of the rows. The same values on every driver, each generating them its own way.
inline void BuildFetchTable(TSQLDBCONNECTION &conn, TBenchDriver driver, long rows) {
  const bool maria = driver == TBenchDriver::MariaDB;
  std::string note;
  for (int i = 0; i < 300; ++i)
    note += static_cast<char>('a' + (i * 7 + i / 26) % 26);
  Exec(conn, "DROP TABLE IF EXISTS fetchbench");
  Exec(conn, std::string("CREATE TABLE fetchbench (id INTEGER, big BIGINT, price NUMERIC(10,2), "
                         "ratio DOUBLE PRECISION, name VARCHAR(40), created ") +
                 (maria ? "DATETIME" : "TIMESTAMP") + ", note VARCHAR(300))");
  const std::string n = std::to_string(rows);
  const char *created = driver == TBenchDriver::PostgreSQL
                            ? "timestamp '2024-01-01' + x * interval '1 second'"
                        : maria ? "timestamp '2024-01-01 00:00:00' + interval x second"
                                : "datetime('2024-01-01', '+' || x || ' seconds')";
  const std::string select = std::string("x, CAST(x AS ") + (maria ? "SIGNED" : "BIGINT") +
                             ") * 1000003, (x % 100000) / 100.0, x * 0.25, " +
                             (maria ? "CONCAT('customer name ', x)" : "'customer name ' || x") +
                             ", " + created + ", CASE WHEN x % 10 < 3 THEN NULL ELSE substr('" +
                             note + "', 1, 1 + (x * 7) % 300) END";
  switch (driver) {
  case TBenchDriver::PostgreSQL:
    Exec(conn,
         "INSERT INTO fetchbench SELECT " + select + " FROM generate_series(1, " + n + ") AS x");
    Exec(conn, "ANALYZE fetchbench");
    break;
  case TBenchDriver::MariaDB:
    // The sequence engine's table of the numbers 1 to n.
    Exec(conn, "INSERT INTO fetchbench SELECT " + select + " FROM (SELECT seq AS x FROM seq_1_to_" +
                   n + ") AS numbers");
    break;
  case TBenchDriver::SQLite:
    Exec(conn, "BEGIN");
    Exec(conn, "INSERT INTO fetchbench WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 "
               "FROM c WHERE x < " +
                   n + ") SELECT " + select + " FROM c");
    Exec(conn, "COMMIT");
    break;
  }
}

// The C type FetchAll reads characters as: UTF-16 only where the driver's narrow text is not
// UTF-8.
inline SQLSMALLINT FetchAllTextType(TSQLDBCONNECTION &conn) {
  return conn.WideDriver() && !conn.Traits().Utf8Values ? SQL_C_WCHAR : SQL_C_CHAR;
}

// Character data in the same pieces as FetchAll reads it: 256 bytes first, then the rest.
inline void GetText(SQLHSTMT stmt, SQLUSMALLINT column, SQLSMALLINT cType) {
  char first[256], rest[4096];
  SQLLEN ind = 0;
  const SQLLEN terminator = cType == SQL_C_WCHAR ? 2 : 1;
  SQLRETURN ret = SQLGetData(stmt, column, cType, first, sizeof first, &ind);
  if (ret == SQL_SUCCESS_WITH_INFO && ind > SQLLEN{sizeof first} - terminator)
    SQLGetData(stmt, column, cType, rest, sizeof rest, &ind);
}

// Reads the fetched row of FetchQuery value by value: numbers and date-times into their C types,
// the character columns as textType.
inline void GetRowValues(SQLHSTMT stmt, SQLSMALLINT textType) {
  SQLINTEGER id;
  SQLBIGINT big;
  double price, ratio;
  SQL_TIMESTAMP_STRUCT created;
  SQLLEN ind;
  SQLGetData(stmt, 1, SQL_C_LONG, &id, sizeof id, &ind);
  SQLGetData(stmt, 2, SQL_C_SBIGINT, &big, sizeof big, &ind);
  SQLGetData(stmt, 3, SQL_C_DOUBLE, &price, sizeof price, &ind);
  SQLGetData(stmt, 4, SQL_C_DOUBLE, &ratio, sizeof ratio, &ind);
  GetText(stmt, 5, textType);
  SQLGetData(stmt, 6, SQL_C_TIMESTAMP, &created, sizeof created, &ind);
  GetText(stmt, 7, textType);
}
