// Fetch benchmark in whole processes, one measured fetch per process, as the program runs one
// query per process. For each driver, with its default reading and with its streaming option
// (SQLite StepAPI=1, PostgreSQL UseDeclareFetch=1;Fetch=10000, MariaDB OPTION=1048576), it runs
// PASSES passes that start
// each mode once as a process of its own (the order of the modes rotating from pass to pass) and
// prints a table of medians over the passes and the medians of the per-pass ratios of the wall
// times. The modes:
//   fetchall  OpenQuery + FetchAll + freeing the result set; FetchAll reads into bound buffers,
//             many rows per SQLFetch where the driver allows it (SQL_GD_BLOCK), else one: the
//             path column says which ran
//   rowbyrow  the same with the connection's block fetching off: one SQLFetch per row, cell by
//             cell
//   progress  fetchall with a progress callback that looks at the clock as the query form does
//   getdata   the per-cell SQLGetData loop (characters as FetchAll fetches them) + freeing
//   bound     bound column arrays of 1000 rows per SQLFetch + freeing
//   boundtext the same with every column as the driver's text, in the buffer sizes FetchAll
//             binds (its block fetching without our parsing and packing)
//   isql      unixODBC's isql with delimited output (-d,), started and timed here the same way;
//             its padded table would cost it far more than the fetch
// Each measured mode times the same span inside its process: execute, fetch every row, free
// everything; the wall time and the peak resident size are those of the whole process.
// Usage: fetchrun PASSES ROWS
//        fetchrun run SQLite|PostgreSQL|MariaDB build|drop|MODE ROWS [EXTRA_CONNECTION_OPTIONS]
//   (one process: builds or drops the table, in the SQLite file $FETCHRUN_FILE or on the server,
//   or runs one mode and prints its figures for the table)
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "bench/fetchtable.h"
#include "core/halt.h"
#include "db/odbcconn.h"
#include "db/sqlresult.h"

namespace {

constexpr SQLULEN BlockRows = 1000;

// The resident size of this process.
long RssKiB() {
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
  // The resident size once the statement has executed (for FetchAll: once OpenQuery has read
  // the first row), before the rest is fetched: what the driver took for itself by then.
  long executedKiB = 0;
};

// With progress, FetchAll reports as the query form has it report: a look at the clock at every
// report and a new title text at most every 100 ms.
TRun RunFetchAll(TSQLDBCONNECTION &conn, bool progress) {
  TRun run;
  auto start = Clock::now();
  auto res = conn.OpenQuery(FetchQuery);
  if (!res)
    Fail("OpenQuery: " + conn.LastErrorMessage);
  run.executedKiB = RssKiB();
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
  run.executedKiB = RssKiB();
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
  run.executedKiB = RssKiB();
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
  run.executedKiB = RssKiB();
  for (SQLUSMALLINT i = 0; i < 7; ++i)
    SQLBindCol(stmt, i + 1, columns[i].type, data[i].data(), columns[i].width,
               ind.data() + i * BlockRows);
  while (SQL_SUCCEEDED(SQLFetch(stmt)))
    run.rows += static_cast<long>(fetched);
  FreeTimed(stmt, start, run);
  return run;
}

// The SQLite file of the benchmark, which FETCHRUN_FILE names.
std::string SQLiteFile() {
  const char *file = std::getenv("FETCHRUN_FILE");
  if (!file)
    Fail("FETCHRUN_FILE is not set");
  return file;
}

// One process's mode: builds or drops the table, or runs the mode and prints
//   seconds free_seconds base_rss_kib executed_rss_kib heap raw vals_lens packed path
// where path is "blocks" (many rows per SQLFetch into bound arrays) or "cells" (one SQLFetch per
// row and one SQLGetData per value), base_rss the resident size after connecting, executed_rss
// the one after executing (TRun::executedKiB), heap the bytes the result's rows took (its row
// blocks and row table), and raw / vals_lens / packed the bytes of the values alone, with the
// 4-byte lengths of texts, and with the 4-byte offsets as well (heap and the byte figures only
// for the modes that run FetchAll).
void RunOne(TBenchDriver driver, const std::string &mode, long rows, const std::string &options) {
  InitDatabase();
  auto conn = ConnectBenchDatabase(driver, SQLiteFile(), options);
  const long baseKiB = RssKiB();
  const SQLSMALLINT textType = FetchAllTextType(*conn);
  TRun run;
  if (mode == "build")
    BuildFetchTable(*conn, driver, rows);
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
    std::printf("%.6f %.6f %ld %ld %zu %zu %zu %zu %s\n", run.seconds, run.free, baseKiB,
                run.executedKiB, run.heap, run.raw, run.valsLens, run.packed,
                run.blocks ? "blocks" : "cells");
  }
  conn.reset();
  RunFinalizations();
}

// The modes; "before" (another build's fetchall, FETCHRUN_BEFORE) joins them when it is set.
std::vector<std::string> Modes = {"fetchall", "progress",  "rowbyrow", "getdata",
                                  "bound",    "boundtext", "isql"};

// The fetchrun of another build, whose fetchall is the mode "before"; "" for none.
std::string BeforeProgram() {
  const char *before = std::getenv("FETCHRUN_BEFORE");
  return before ? before : "";
}

// One process of a mode: its own figures (none for isql) and the whole process's.
struct TProcessFigures {
  TProcessRun Process;
  double Span = 0, Free = 0;
  long BaseKiB = 0, ExecutedKiB = 0;
  size_t Heap = 0, Raw = 0, ValsLens = 0, Packed = 0;
  std::string Path = "cells"; // isql reads value by value
};

TProcessFigures RunMode(const std::string &self, TBenchDriver driver, const std::string &mode,
                        long rows, const std::string &options) {
  TProcessFigures f;
  if (mode == "isql") {
    // isql is given the connection string that DriverConnect sends.
    const TBenchTarget t = BenchTarget(driver, SQLiteFile());
    const std::string connection = DriverConnectionString(t.Driver, t.Server, t.Database, t.User,
                                                          "", TargetOptions(t, options));
    f.Process =
        RunProcess({"isql", "-k", connection, "-b", "-d,"}, false, std::string(FetchQuery) + "\n");
    return f;
  }
  const bool before = mode == "before";
  f.Process = RunProcess({before ? BeforeProgram() : self, "run", DriverName(driver),
                          before ? "fetchall" : mode, std::to_string(rows), options},
                         true);
  std::istringstream line(f.Process.Output);
  if (!(line >> f.Span >> f.Free >> f.BaseKiB >> f.ExecutedKiB >> f.Heap >> f.Raw >> f.ValsLens >>
        f.Packed >> f.Path))
    Fail(mode + " printed \"" + f.Process.Output + "\"");
  return f;
}

const TTable Table({{"driver", "", -10},
                    {"streaming", "", -9},
                    {"mode", "", -9},
                    {"path", "", -6},
                    {"span", "s", 7},
                    {"free", "s", 6},
                    {"wall", "s", 7},
                    {"rows/s", "", 8},
                    {"peakRSS", "MiB", 8},
                    {"baseRSS", "MiB", 8},
                    {"execRSS", "MiB", 8},
                    {"heap/raw", "", 9},
                    {"heap/v+l", "", 9},
                    {"heap/pack", "", 9},
                    {"peak/h+b", "", 8}});

// The table's row of one mode: medians over its processes.
void PrintMode(TBenchDriver driver, const std::string &streaming, const std::string &mode,
               const std::vector<TProcessFigures> &runs, long rows) {
  auto median = [&](auto figure) {
    std::vector<double> values;
    for (const TProcessFigures &f : runs)
      values.push_back(figure(f));
    return Median(values);
  };
  const bool isql = mode == "isql";
  const double wall = median([](const TProcessFigures &f) { return f.Process.Seconds; });
  const double peakKiB = median([](const TProcessFigures &f) { return f.Process.PeakKiB; });
  const double baseKiB = median([](const TProcessFigures &f) { return f.BaseKiB; });
  const double executedKiB = median([](const TProcessFigures &f) { return f.ExecutedKiB; });
  const TProcessFigures &last = runs.back();
  auto heapBy = [&](size_t bytes) { return last.Heap ? Fixed(double(last.Heap) / bytes, 2) : "-"; };
  // What the process holds beyond its rows and the connected process it started as.
  const std::string overRows = last.Heap ? Fixed(peakKiB / (last.Heap / 1024.0 + baseKiB), 2) : "-";
  Table.PrintRow({DriverName(driver), streaming, isql ? "isql -d," : mode, last.Path,
                  isql ? "-" : Fixed(median([](const TProcessFigures &f) { return f.Span; }), 3),
                  isql ? "-" : Fixed(median([](const TProcessFigures &f) { return f.Free; }), 3),
                  Fixed(wall, 2), Fixed(rows / wall, 0), Fixed(peakKiB / 1024, 1),
                  isql ? "-" : Fixed(baseKiB / 1024, 1), isql ? "-" : Fixed(executedKiB / 1024, 1),
                  heapBy(last.Raw), heapBy(last.ValsLens), heapBy(last.Packed), overRows});
}

// One driver with one way of reading: the passes, the modes' rows and the per-pass ratios.
void RunPasses(const std::string &self, TBenchDriver driver, bool streaming, int passes,
               long rows) {
  const std::string options = streaming ? StreamingOption(driver) : PlainOption(driver);
  std::vector<std::vector<TProcessFigures>> runs(Modes.size());
  for (int pass = 0; pass < passes; ++pass)
    // Each pass starts one mode later than the one before.
    for (size_t k = 0; k < Modes.size(); ++k) {
      const size_t m = (pass + k) % Modes.size();
      runs[m].push_back(RunMode(self, driver, Modes[m], rows, options));
    }
  const char *state = streaming ? "on" : "off";
  for (size_t m = 0; m < Modes.size(); ++m)
    PrintMode(driver, state, Modes[m], runs[m], rows);
  auto index = [](const std::string &mode) {
    return static_cast<size_t>(std::find(Modes.begin(), Modes.end(), mode) - Modes.begin());
  };
  auto walls = [&](const char *mode) {
    std::vector<double> seconds;
    for (const TProcessFigures &f : runs[index(mode)])
      seconds.push_back(f.Process.Seconds);
    return seconds;
  };
  auto ratio = [&](const char *mode, const char *by) {
    return Fixed(MedianRoundRatio(walls(mode), walls(by)), 2);
  };
  const std::string &all = runs[index("fetchall")].back().Path;
  const std::string &rowByRow = runs[index("rowbyrow")].back().Path;
  const std::string paths =
      all == rowByRow ? "both " + all + ": the same path" : all + " against " + rowByRow;
  const std::string name = DriverName(driver);
  std::printf("%-10s %-9s pass ratios: fetchall/bound %s, fetchall/isql -d, (delimited) %s, "
              "progress/fetchall %s\n",
              name.c_str(), state, ratio("fetchall", "bound").c_str(),
              ratio("fetchall", "isql").c_str(), ratio("progress", "fetchall").c_str());
  std::printf("%-10s %-9s pass ratios: fetchall/rowbyrow %s (%s), boundtext/bound %s\n",
              name.c_str(), state, ratio("fetchall", "rowbyrow").c_str(), paths.c_str(),
              ratio("boundtext", "bound").c_str());
  if (!BeforeProgram().empty())
    std::printf("%-10s %-9s pass ratios: before/bound %s, fetchall/before %s\n", name.c_str(),
                state, ratio("before", "bound").c_str(), ratio("fetchall", "before").c_str());
}

} // namespace

int main(int argc, char **argv) {
  if (argc >= 5 && std::string(argv[1]) == "run") {
    RunOne(DriverNamed(argv[2]), argv[3], std::atol(argv[4]), argc > 5 ? argv[5] : "");
    return 0;
  }
  if (argc != 3)
    Fail("usage: fetchrun PASSES ROWS");
  const int passes = std::max(1, std::atoi(argv[1]));
  const long rows = std::atol(argv[2]);
  if (!BeforeProgram().empty())
    Modes.push_back("before");
  char work[] = "/tmp/orva-fetchrun.XXXXXX";
  if (!mkdtemp(work))
    Fail("cannot make a temporary folder");
  const std::string sqliteFile = std::string(work) + "/fetchrun.sqlite";
  setenv("FETCHRUN_FILE", sqliteFile.c_str(), 1);

  std::printf("whole processes, %ld rows, medians of %d runs each\n", rows, passes);
  Table.PrintHeader();
  for (TBenchDriver driver : BenchDrivers) {
    const std::string name = DriverName(driver), n = std::to_string(rows);
    RunProcess({argv[0], "run", name, "build", n}, true);
    for (bool streaming : {false, true})
      RunPasses(argv[0], driver, streaming, passes, rows);
    RunProcess({argv[0], "run", name, "drop", n}, true);
  }
  std::remove(sqliteFile.c_str());
  rmdir(work);
  std::printf("streaming on:");
  for (TBenchDriver driver : BenchDrivers)
    std::printf(" %s %s%s", DriverName(driver).c_str(), StreamingOption(driver).c_str(),
                driver == BenchDrivers[std::size(BenchDrivers) - 1] ? "\n" : ",");
  std::printf(R"(path: blocks = rows per SQLFetch into bound arrays (many where the driver can read
a value of a block again, SQL_GD_BLOCK, else one), cells = one SQLFetch per row and one
SQLGetData per value (the second pass ratio line says whether fetchall and rowbyrow ran the same
path); isql -d,: isql with delimited output; span: execute, fetch every
row and free everything, timed inside the process; free: the freeing alone; wall: the whole
process (connect included), also for isql; rows/s from wall; baseRSS: resident after
connecting; execRSS: resident once the statement has executed (fetchall, progress, rowbyrow:
once OpenQuery has read the first row), before the rest is fetched, so what the driver keeps of
the result shows in it; heap: the result set's row blocks and row table, against the raw value
bytes, the values with the lengths of texts, and the packed size (with the offsets);
peak/h+b = peakRSS / (heap + baseRSS) (target with streaming <= 1.10); pass ratios: the wall
times of the runs of one pass divided, median over the passes (the order of the modes rotates
from pass to pass); target fetchall/isql -d, <= 0.80; before: FETCHRUN_BEFORE's fetchall
)");
  return 0;
}
