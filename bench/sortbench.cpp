// Sort benchmark in whole processes: the rows of the benchmark table (fetchtable.h) sorted in
// memory by one column, as a title click in the grid sorts them, against what a user does
// without it: running the query again with ORDER BY on that column and fetching the whole result
// (FetchAll). For each driver it builds the table, then for each of an integer, a decimal, a
// date-time and a text column runs PAIRS pairs, each side in a fresh process of this program,
// the order alternating from pair to pair, and prints the medians and the median of the per-pair
// ratios. The texts are all distinct behind a common prefix longer than 8 characters (name), and
// 300 distinct ones that share prefixes of up to 300 characters (note, NULL in 30% of the rows).
// Usage: sortbench PAIRS ROWS
//        sortbench sort|requery DRIVER SQLITE_FILE COLUMN (one measurement: prints seconds)
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/fetchtable.h"
#include "core/halt.h"
#include "db/rowsort.h"
#include "db/sqlresult.h"

namespace {

namespace fs = std::filesystem;

// The sorted columns: their name and their field in FetchQuery.
struct TSortColumn {
  const char *Name, *Kind;
  int Field;
};
constexpr TSortColumn SortColumns[] = {{"id", "integer", 1},
                                       {"price", "decimal", 3},
                                       {"created", "date-time", 6},
                                       {"name", "text", 5},
                                       {"note", "text, long prefixes", 7}};

const TSortColumn &ColumnNamed(const std::string &name) {
  for (const TSortColumn &c : SortColumns)
    if (name == c.Name)
      return c;
  Fail("unknown column " + name);
}

std::unique_ptr<TSQLRESULT> FetchAllOf(TSQLDBCONNECTION &conn, const std::string &sql) {
  auto res = conn.OpenQuery(sql);
  if (!res)
    Fail(sql + ": " + conn.LastErrorMessage);
  res->FetchAll();
  return res;
}

// One measurement in this process: the seconds of the sort of the fetched rows (the fetch not
// counted), or of the query run again with ORDER BY and fetched whole.
double Measure(const std::string &side, TBenchDriver driver, const std::string &sqliteFile,
               const TSortColumn &column) {
  auto conn = ConnectBenchDatabase(driver, sqliteFile);
  if (side == "requery") {
    const auto start = Clock::now();
    auto res = FetchAllOf(*conn, std::string(FetchQuery) + " ORDER BY " + column.Name);
    return Seconds(start);
  }
  auto res = FetchAllOf(*conn, FetchQuery);
  const auto start = Clock::now();
  const std::vector<int32_t> order = SortedRecords(*res, res->RowCount, column.Field, sdAscending);
  const double seconds = Seconds(start);
  if (static_cast<int32_t>(order.size()) != res->RowCount)
    Fail("the sort lost rows");
  return seconds;
}

const TTable Table({{"driver", "", -10},
                    {"column", "", -32},
                    {"sort", "ms", 8},
                    {"re-query", "ms", 9},
                    {"sort/re-query", "", 13}});

void RunDriver(TBenchDriver driver, const std::string &sqliteFile, int pairs) {
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  for (const TSortColumn &column : SortColumns) {
    std::map<std::string, std::vector<double>> times;
    for (int pair = 0; pair < pairs; ++pair)
      for (int k = 0; k < 2; ++k) {
        const std::string side = (k + pair) % 2 ? "requery" : "sort";
        TProcessRun run =
            RunProcess({self, side, DriverName(driver), sqliteFile, column.Name}, true);
        times[side].push_back(std::atof(run.Output.c_str()) * 1000);
      }
    Table.PrintRow({DriverName(driver), std::string(column.Name) + " (" + column.Kind + ")",
                    Fixed(Median(times["sort"]), 1), Fixed(Median(times["requery"]), 1),
                    Fixed(MedianRoundRatio(times["sort"], times["requery"]), 3)});
  }
}

} // namespace

int main(int argc, char **argv) {
  InitDatabase();
  if (argc == 5) {
    std::printf("%.6f\n", Measure(argv[1], DriverNamed(argv[2]), argv[3], ColumnNamed(argv[4])));
    RunFinalizations();
    return 0;
  }
  if (argc != 3)
    Fail("usage: sortbench PAIRS ROWS");
  const int pairs = std::max(1, std::atoi(argv[1]));
  const long rows = std::atol(argv[2]);
  char work[] = "/tmp/orva-sortbench.XXXXXX";
  if (!mkdtemp(work))
    Fail("cannot make a temporary folder");
  const std::string sqliteFile = std::string(work) + "/sortbench.sqlite";
  std::printf("%ld rows of the benchmark table sorted in memory, against the same query run "
              "again with ORDER BY and fetched whole; medians of %d pairs\n",
              rows, pairs);
  Table.PrintHeader();
  for (TBenchDriver driver : BenchDrivers) {
    BuildFetchTable(*ConnectBenchDatabase(driver, sqliteFile), driver, rows);
    RunDriver(driver, sqliteFile, pairs);
    if (driver != TBenchDriver::SQLite)
      Exec(*ConnectBenchDatabase(driver, sqliteFile), "DROP TABLE fetchbench");
  }
  fs::remove_all(work);
  std::printf(R"(sort: SortedRecords on the rows already in memory (keys, stable sort and the
permutation), in a fresh process after its FetchAll; re-query: the same query with ORDER BY on
the column, executed and fetched whole with FetchAll in a fresh process (connect not counted);
sort/re-query: the sort's time divided by the re-query's in the same pair, median over the pairs
(the order of the two alternates from pair to pair)
)");
  RunFinalizations();
  return 0;
}
