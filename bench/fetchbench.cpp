// Fetch benchmark: builds a table of N rows in SQLite, PostgreSQL or MariaDB and compares
// OpenQuery + FetchAll with a plain loop that only calls SQLFetch and SQLGetData into stack
// buffers, the limit of fetching value by value: numbers and date-times into their C types,
// character columns as FetchAll fetches them (UTF-8 where the driver's narrow text is UTF-8,
// else UTF-16 from the drivers with wide calls). A second plain loop fetches the character columns
// as SQL_C_CHAR, to show what correct characters cost, and FetchAll runs again with a progress
// callback as the query form sets it. Every timing spans the same work: execute, fetch every row
// and free the result (FetchAll's result set, the loop's statement). Each driver and row count
// runs in a process of its own, which prints its row of the table: median times of the
// repetitions, the medians of the ratios within each round, peak resident memory, the heap the
// packed rows take against the bytes of their values and offsets (per row) and the path FetchAll
// read on ("blocks" when it read many rows per SQLFetch, "cells" when it read value by value as
// the plain loops do).
// Usage: fetchbench REPETITIONS ROWS...   (SQLite, PostgreSQL, then MariaDB, each row count)
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/fetchtable.h"
#include "core/halt.h"
#include "db/odbcconn.h"
#include "db/sqlresult.h"

namespace {

size_t HeapInUse() {
  struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

struct TFetchAllRun {
  double seconds = 0;
  long rows = 0;
  size_t heap = 0;     // heap taken by the rows fetched after the first
  size_t packed = 0;   // their packed sizes: offsets plus value bytes
  bool blocks = false; // FetchAll read many rows per SQLFetch
};

// With progress, FetchAll reports as the query form does: a look at the clock at every report,
// a title update at most every 100 ms, and a stop request that never comes. The time covers
// freeing the result, as the plain loop's covers freeing its statement; the walk over the rows
// that measures them is left out.
TFetchAllRun RunFetchAll(TSQLDBCONNECTION &conn, bool withProgress) {
  TFetchAllRun run;
  auto start = Clock::now();
  auto res = conn.OpenQuery(FetchQuery);
  if (!res)
    Fail("OpenQuery: " + conn.LastErrorMessage);
  // The driver's own result buffers exist by now; what grows from here are the packed rows.
  size_t before = HeapInUse();
  auto lastUpdate = start;
  long updates = 0;
  bool stop = false;
  if (withProgress)
    res->SetFetchProgress([&](int32_t) {
      auto now = Clock::now();
      if (now - lastUpdate >= std::chrono::milliseconds(100)) {
        lastUpdate = now;
        ++updates;
      }
      if (stop)
        res->RequestStop();
    });
  res->FetchAll();
  const double fetched = Seconds(start);
  run.heap = HeapInUse() - before;
  run.rows = res->RowCount;
  run.blocks = res->FetchesInBlocks();
  for (int n = 2; n <= res->RowCount; ++n) {
    res->GotoRecord(n);
    run.packed += res->CurrentRowSize();
  }
  const auto freeing = Clock::now();
  res.reset();
  run.seconds = fetched + Seconds(freeing);
  return run;
}

double RunPlainLoop(TSQLDBCONNECTION &conn, long expectedRows, SQLSMALLINT textType) {
  auto start = Clock::now();
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  SQLAllocHandle(SQL_HANDLE_STMT, conn.DbcHandle.Get(), &stmt);
  if (!SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR *)FetchQuery, SQL_NTS)))
    Fail("plain loop: SQLExecDirect failed");
  long rows = 0;
  while (SQL_SUCCEEDED(SQLFetch(stmt))) {
    GetRowValues(stmt, textType);
    ++rows;
  }
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  if (rows != expectedRows)
    Fail("plain loop read " + std::to_string(rows) + " rows");
  return Seconds(start);
}

// The columns of the table, which every child process prints its row into.
const TTable Table({{"driver", "", -10},
                    {"rows", "", 8},
                    {"path", "", -6},
                    {"fetchall", "s", 8},
                    {"rows/s", "", 8},
                    {"plain", "s", 7},
                    {"ratio", "", 5},
                    {"plainchar", "s", 9},
                    {"progress", "s", 8},
                    {"prog/x", "", 6},
                    {"peakRSS", "MiB", 7},
                    {"value/r", "B", 7},
                    {"+offs/r", "B", 7},
                    {"heap/r", "B", 6},
                    {"heap/x", "", 6}});

// One driver and row count: builds the table, runs the rounds and prints the row.
void RunOne(TBenchDriver driver, long rows, int repetitions) {
  InitDatabase();
  std::string sqliteFile = "/tmp/orva-fetchbench-" + std::to_string(getpid()) + ".sqlite";
  auto conn = ConnectBenchDatabase(driver, sqliteFile);
  BuildFetchTable(*conn, driver, rows);

  TFetchAllRun first;
  std::vector<double> fetchAll, progress, plain, plainChar;
  const SQLSMALLINT textType = FetchAllTextType(*conn);
  long peakKiB = 0;
  // Each round runs the four once, starting one later than the round before, so that none of
  // them always runs first (or always after the same one).
  for (int r = 0; r < repetitions; ++r)
    for (int k = 0; k < 4; ++k) {
      const int which = (r + k) % 4;
      if (which >= 2) {
        (which == 2 ? plain : plainChar)
            .push_back(RunPlainLoop(*conn, rows, which == 2 ? textType : SQL_C_CHAR));
        continue;
      }
      TFetchAllRun run = RunFetchAll(*conn, which == 1);
      if (run.rows != rows)
        Fail("FetchAll read " + std::to_string(run.rows) + " rows");
      if (which == 0 && fetchAll.empty()) {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        peakKiB = usage.ru_maxrss;
        first = run;
      }
      (which == 1 ? progress : fetchAll).push_back(run.seconds);
    }
  Exec(*conn, "DROP TABLE fetchbench");
  conn.reset();
  if (driver == TBenchDriver::SQLite)
    std::remove(sqliteFile.c_str());

  const double perRow = 1.0 / static_cast<double>(rows - 1);
  const double packed = first.packed * perRow;
  const double values = packed - 4.0 * 7;
  const double heap = first.heap * perRow;
  const double all = Median(fetchAll);
  Table.PrintRow({DriverName(driver), std::to_string(rows), first.blocks ? "blocks" : "cells",
                  Fixed(all, 3), Fixed(rows / all, 0), Fixed(Median(plain), 3),
                  Fixed(MedianRoundRatio(fetchAll, plain), 2), Fixed(Median(plainChar), 3),
                  Fixed(Median(progress), 3), Fixed(MedianRoundRatio(progress, fetchAll), 2),
                  Fixed(peakKiB / 1024.0, 1), Fixed(values, 1), Fixed(packed, 1), Fixed(heap, 1),
                  Fixed(heap / packed, 2)});
  RunFinalizations();
}

} // namespace

int main(int argc, char **argv) {
  if (argc == 5 && std::string(argv[1]) == "run") {
    RunOne(DriverNamed(argv[2]), std::atol(argv[3]), std::atoi(argv[4]));
    return 0;
  }
  if (argc < 3)
    Fail("usage: fetchbench REPETITIONS ROWS...");
  const int repetitions = std::max(1, std::atoi(argv[1]));
  Table.PrintHeader();
  for (TBenchDriver driver : BenchDrivers)
    for (int i = 2; i < argc; ++i)
      std::fputs(
          RunProcess({argv[0], "run", DriverName(driver), argv[i], std::to_string(repetitions)},
                     true)
              .Output.c_str(),
          stdout);
  std::printf(R"(in one process, %d rounds that rotate the order of the four; every time spans
execute, fetch and free the result; path: how FetchAll read (blocks: rows per SQLFetch into
bound arrays, one where the driver cannot read a value of a block again: SQLite; cells: one
SQLGetData per value, the plain loop's own path); plain: the per-value loop, character columns
as FetchAll fetches them (UTF-8 where the driver's narrow text is UTF-8, else UTF-16);
plainchar: the same loop with SQL_C_CHAR (plain - plainchar: what UTF-16 costs the driver);
ratio = fetchall / plain (target <= 1.25); progress: FetchAll with a progress callback;
prog/x = progress / fetchall (target <= 1.05); ratios are medians of the per-round ratios;
heap/x = heap per row / (values + 4-byte offsets) (target <= 1.3)
)",
              repetitions);
  return 0;
}
