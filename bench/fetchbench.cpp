// Fetch benchmark: builds a table of N rows in SQLite or PostgreSQL and compares OpenQuery +
// FetchAll with a plain loop that only calls SQLFetch and SQLGetData into stack buffers, the
// limit of fetching value by value: numbers and date-times into their C types, character columns as
// FetchAll fetches them (UTF-16 from PostgreSQL's Unicode driver, UTF-8 from the SQLite driver,
// which has no wide calls). A second plain loop fetches the character columns as SQL_C_CHAR, to
// show what correct characters cost, and FetchAll runs again with a progress callback as the
// query form sets it. Every timing spans the same work: execute, fetch every row and free the
// result (FetchAll's result set, the loop's statement). Reports median times of the repetitions,
// their ratios, peak resident memory and the heap the packed rows take against the bytes of their
// values and offsets; the ratios are medians of the ratios within each round. Prints one line:
//   driver rows fetchall_s rows_per_s plain_s ratio plain_char_s progress_s progress_ratio
//   peak_rss_mib value_bytes packed_bytes heap_bytes heap_ratio path
// (the byte figures per row; path "blocks" when FetchAll read many rows per SQLFetch, "cells"
// when it read value by value as the plain loops do). Usage: fetchbench sqlite|postgres ROWS
// [REPETITIONS]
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

double Median(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  const size_t n = times.size();
  return n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
}

// The ratio of each round's time of one to its time of the other, so that a round the machine
// ran slowly in slows both sides of its ratio.
std::vector<double> RoundRatios(const std::vector<double> &times, const std::vector<double> &by) {
  std::vector<double> ratios;
  for (size_t r = 0; r < times.size(); ++r)
    ratios.push_back(times[r] / by[r]);
  return ratios;
}

double Seconds(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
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

} // namespace

int main(int argc, char **argv) {
  if (argc < 3)
    Fail("usage: fetchbench sqlite|postgres ROWS [REPETITIONS]");
  const bool pg = std::string(argv[1]) == "postgres";
  const long rows = std::atol(argv[2]);
  const int repetitions = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
  InitDatabase();
  std::string sqliteFile = "/tmp/orva-fetchbench-" + std::to_string(getpid()) + ".sqlite";
  auto conn = ConnectBenchDatabase(pg, sqliteFile);
  BuildFetchTable(*conn, pg, rows);

  TFetchAllRun first;
  std::vector<double> fetchAll, progress, plain, plainChar;
  const SQLSMALLINT textType = pg ? SQL_C_WCHAR : SQL_C_CHAR;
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
  if (!pg)
    std::remove(sqliteFile.c_str());

  const double perRow = 1.0 / static_cast<double>(rows - 1);
  const double packed = first.packed * perRow;
  const double values = packed - 4.0 * 7;
  const double heap = first.heap * perRow;
  const double all = Median(fetchAll);
  std::printf("%s %ld %.3f %.0f %.3f %.2f %.3f %.3f %.2f %.1f %.1f %.1f %.1f %.2f %s\n",
              pg ? "PostgreSQL" : "SQLite", rows, all, rows / all, Median(plain),
              Median(RoundRatios(fetchAll, plain)), Median(plainChar), Median(progress),
              Median(RoundRatios(progress, fetchAll)), peakKiB / 1024.0, values, packed, heap,
              heap / packed, first.blocks ? "blocks" : "cells");
  RunFinalizations();
  return 0;
}
