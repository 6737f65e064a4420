// One measured fetch per process, as the program runs one query per process: scripts/bench.sh
// alternates these processes and takes medians. Modes:
//   build   make the benchmark's table (SQLite file $FETCHRUN_FILE, or PostgreSQL) and exit
//   drop    remove it
//   fetchall  OpenQuery + FetchAll + freeing the result set; FetchAll reads in blocks only
//             where the driver allows it (PostgreSQL holding the whole result), otherwise cell
//             by cell (SQLite, PostgreSQL streaming): the path column says which ran
//   rowbyrow  the same with the connection's block fetching off: one SQLFetch per row, cell by
//             cell (the same path as fetchall where the driver allows no blocks)
//   progress  fetchall with a progress callback that looks at the clock as the query form does
//   getdata   the per-cell SQLGetData loop (characters as FetchAll fetches them) + freeing
//   bound     bound column arrays of 1000 rows per SQLFetch + freeing
//   boundtext the same with every column as the driver's text, in the buffer sizes FetchAll
//             binds (its block fetching without our parsing and packing)
// Each measured mode times the same span: execute, fetch every row, free everything. It prints
//   mode seconds free_seconds rows peak_rss_kib base_rss_kib heap raw vals_lens packed path
// where path is "blocks" (many rows per SQLFetch into bound arrays) or "cells" (one SQLFetch per
// row and one SQLGetData per value), base_rss the resident size after connecting, heap the bytes
// the result's rows took (its row blocks and row table), and raw / vals_lens / packed the bytes
// of the values alone, with the 4-byte lengths of texts, and with the 4-byte offsets as well
// (heap and the byte figures only for fetchall).
// Usage: fetchrun sqlite|postgres MODE ROWS [EXTRA_CONNECTION_OPTIONS]
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/fetchtable.h"
#include "core/halt.h"
#include "db/odbcconn.h"
#include "db/sqlresult.h"

namespace {

constexpr SQLULEN BlockRows = 1000;

double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

long RssKiB(bool peak) {
  if (peak) {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
  }
  long pages = 0, resident = 0;
  FILE *f = std::fopen("/proc/self/statm", "r");
  if (f && std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
    resident = 0;
  if (f)
    std::fclose(f);
  return resident * 4;
}

struct TRun {
  double seconds = 0, free = 0;
  long rows = 0;
  size_t heap = 0, raw = 0, valsLens = 0, packed = 0;
  bool blocks = false; // many rows per SQLFetch, else one SQLGetData per value
};

// With progress, FetchAll reports as the query form has it report: a look at the clock at every
// report and a new title text at most every 100 ms.
TRun RunFetchAll(TSQLDBCONNECTION &conn, bool progress) {
  TRun run;
  auto start = Clock::now();
  auto res = conn.OpenQuery(FetchQuery);
  if (!res)
    Fail("OpenQuery: " + conn.LastErrorMessage);
  std::string title;
  auto shown = Clock::now();
  if (progress)
    res->SetFetchProgress([&](int32_t rows) {
      const auto now = Clock::now();
      if (now - shown >= std::chrono::milliseconds(100)) {
        title = "Fetching records... " + std::to_string(rows) + " rows";
        shown = now;
      }
    });
  res->FetchAll();
  auto fetched = Clock::now();
  run.blocks = res->FetchesInBlocks();
  run.heap = res->RowBytes();
  run.rows = res->RowCount;
  for (int n = 1; n <= res->RowCount; ++n) {
    res->GotoRecord(n);
    const uint8_t *row = res->CurrentRow();
    size_t lengths = 0;
    for (int i = 1; i <= res->FieldCount; ++i) {
      uint32_t offset;
      std::memcpy(&offset, row + 4 * (i - 1), 4);
      TSQLFieldKind kind = res->FieldByIndex(i)->Kind;
      if (offset && ((offset & PackedTextFlag) || kind == fkString || kind == fkNumeric))
        lengths += 4;
    }
    const size_t size = res->CurrentRowSize();
    run.packed += size;
    run.valsLens += size - 4 * res->FieldCount;
    run.raw += size - 4 * res->FieldCount - lengths;
  }
  auto freeing = Clock::now();
  res.reset();
  auto end = Clock::now();
  run.free = Seconds(freeing, end);
  run.seconds = Seconds(start, fetched) + run.free;
  return run;
}

SQLHSTMT Execute(TSQLDBCONNECTION &conn) {
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  SQLAllocHandle(SQL_HANDLE_STMT, conn.DbcHandle.Get(), &stmt);
  if (!SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR *)FetchQuery, SQL_NTS)))
    Fail("SQLExecDirect failed");
  return stmt;
}

// The query on a statement that fetches BlockRows rows per SQLFetch, counting them in fetched.
SQLHSTMT ExecuteInBlocks(TSQLDBCONNECTION &conn, SQLULEN &fetched) {
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  SQLAllocHandle(SQL_HANDLE_STMT, conn.DbcHandle.Get(), &stmt);
  SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(BlockRows), 0);
  SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
  if (!SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR *)FetchQuery, SQL_NTS)))
    Fail("SQLExecDirect failed");
  return stmt;
}

// Frees the statement, with the driver's result, and ends the run's span after it.
void FreeTimed(SQLHSTMT stmt, Clock::time_point start, TRun &run) {
  auto freeing = Clock::now();
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  auto end = Clock::now();
  run.free = Seconds(freeing, end);
  run.seconds = Seconds(start, end);
}

TRun RunGetData(TSQLDBCONNECTION &conn, SQLSMALLINT textType) {
  TRun run;
  auto start = Clock::now();
  SQLHSTMT stmt = Execute(conn);
  while (SQL_SUCCEEDED(SQLFetch(stmt))) {
    GetRowValues(stmt, textType);
    ++run.rows;
  }
  FreeTimed(stmt, start, run);
  return run;
}

// Column-wise bound arrays of BlockRows rows: numbers and date-times in their C types, the two
// character columns as FetchAll fetches them, with room for their declared sizes.
TRun RunBound(TSQLDBCONNECTION &conn, SQLSMALLINT textType) {
  TRun run;
  const size_t unit = textType == SQL_C_WCHAR ? 2 : 4;
  const size_t nameSize = 41 * unit, noteSize = 301 * unit;
  std::vector<SQLINTEGER> id(BlockRows);
  std::vector<SQLBIGINT> big(BlockRows);
  std::vector<double> price(BlockRows), ratio(BlockRows);
  std::vector<SQL_TIMESTAMP_STRUCT> created(BlockRows);
  std::vector<char> name(BlockRows * nameSize), note(BlockRows * noteSize);
  std::vector<SQLLEN> ind(7 * BlockRows);
  SQLULEN fetched = 0;
  run.blocks = true;
  auto start = Clock::now();
  SQLHSTMT stmt = ExecuteInBlocks(conn, fetched);
  SQLLEN *i = ind.data();
  SQLBindCol(stmt, 1, SQL_C_LONG, id.data(), sizeof(SQLINTEGER), i);
  SQLBindCol(stmt, 2, SQL_C_SBIGINT, big.data(), sizeof(SQLBIGINT), i + BlockRows);
  SQLBindCol(stmt, 3, SQL_C_DOUBLE, price.data(), sizeof(double), i + 2 * BlockRows);
  SQLBindCol(stmt, 4, SQL_C_DOUBLE, ratio.data(), sizeof(double), i + 3 * BlockRows);
  SQLBindCol(stmt, 5, textType, name.data(), static_cast<SQLLEN>(nameSize), i + 4 * BlockRows);
  SQLBindCol(stmt, 6, SQL_C_TIMESTAMP, created.data(), sizeof(SQL_TIMESTAMP_STRUCT),
             i + 5 * BlockRows);
  SQLBindCol(stmt, 7, textType, note.data(), static_cast<SQLLEN>(noteSize), i + 6 * BlockRows);
  while (SQL_SUCCEEDED(SQLFetch(stmt)))
    run.rows += static_cast<long>(fetched);
  FreeTimed(stmt, start, run);
  return run;
}

// Column-wise bound arrays of BlockRows rows, every column as text: numbers and date-times as
// SQL_C_CHAR, the character columns as FetchAll fetches them.
TRun RunBoundText(TSQLDBCONNECTION &conn, SQLSMALLINT textType) {
  TRun run;
  const SQLLEN unit = textType == SQL_C_WCHAR ? 2 : 4;
  const struct {
    SQLSMALLINT type;
    SQLLEN width;
  } columns[] = {{SQL_C_CHAR, 16},      {SQL_C_CHAR, 24}, {SQL_C_CHAR, 14},      {SQL_C_CHAR, 32},
                 {textType, 41 * unit}, {SQL_C_CHAR, 40}, {textType, 301 * unit}};
  std::vector<std::vector<char>> data;
  std::vector<SQLLEN> ind(7 * BlockRows);
  for (const auto &c : columns)
    data.emplace_back(static_cast<size_t>(c.width) * BlockRows);
  SQLULEN fetched = 0;
  run.blocks = true;
  auto start = Clock::now();
  SQLHSTMT stmt = ExecuteInBlocks(conn, fetched);
  for (SQLUSMALLINT i = 0; i < 7; ++i)
    SQLBindCol(stmt, i + 1, columns[i].type, data[i].data(), columns[i].width,
               ind.data() + i * BlockRows);
  while (SQL_SUCCEEDED(SQLFetch(stmt)))
    run.rows += static_cast<long>(fetched);
  FreeTimed(stmt, start, run);
  return run;
}

// The benchmark's database: PostgreSQL, or the SQLite file that FETCHRUN_FILE names.
std::unique_ptr<TSQLDBCONNECTION> Connect(bool pg, const std::string &extra) {
  const char *file = std::getenv("FETCHRUN_FILE");
  if (!pg && !file)
    Fail("FETCHRUN_FILE is not set");
  return ConnectBenchDatabase(pg, pg ? "" : file, extra);
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 4)
    Fail("usage: fetchrun sqlite|postgres build|drop|fetchall|rowbyrow|progress|getdata|"
         "bound|boundtext "
         "ROWS [OPTIONS]");
  const bool pg = std::string(argv[1]) == "postgres";
  const std::string mode = argv[2];
  const long rows = std::atol(argv[3]);
  InitDatabase();
  auto conn = Connect(pg, argc > 4 ? argv[4] : "");
  const long baseKiB = RssKiB(false);
  const SQLSMALLINT textType = pg ? SQL_C_WCHAR : SQL_C_CHAR;
  TRun run;
  if (mode == "build")
    BuildFetchTable(*conn, pg, rows);
  else if (mode == "drop")
    Exec(*conn, "DROP TABLE fetchbench");
  else if (mode == "fetchall" || mode == "rowbyrow" || mode == "progress") {
    conn->BlockFetch = mode != "rowbyrow";
    run = RunFetchAll(*conn, mode == "progress");
  } else if (mode == "getdata")
    run = RunGetData(*conn, textType);
  else if (mode == "bound")
    run = RunBound(*conn, textType);
  else if (mode == "boundtext")
    run = RunBoundText(*conn, textType);
  else
    Fail("unknown mode " + mode);
  if (mode != "build" && mode != "drop") {
    if (run.rows != rows)
      Fail(mode + " read " + std::to_string(run.rows) + " rows");
    std::printf("%s %.3f %.3f %ld %ld %ld %zu %zu %zu %zu %s\n", mode.c_str(), run.seconds,
                run.free, run.rows, RssKiB(true), baseKiB, run.heap, run.raw, run.valsLens,
                run.packed, run.blocks ? "blocks" : "cells");
  }
  conn.reset();
  RunFinalizations();
  return 0;
}
