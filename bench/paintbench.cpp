// Paint benchmark: a 1000 x 700 database grid showing a real result of 1,000,000 rows and one of
// 100 rows, repainted at random scroll positions. Each sample is one DoPaint (cells into the back
// buffer and the swap) followed by an XSync, so that the server has done the drawing too. The
// samples of the two results alternate on the same grid and the same columns, and the small
// result holds rows from the middle of the table, so that both show texts of the same lengths.
// Painting should cost the visible area only: the two medians should be about equal. Each driver
// runs in a process of its own, which prints the rows of both results into the table (median and
// 90th percentile of the positions) and the median of the large result over the small.
// Usage: paintbench POSITIONS DRIVER...   (DRIVER: sqlite or postgres)
//        paintbench run DRIVER POSITIONS  (one driver's process)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/startup.h"
#include "bench/benchdb.h"
#include "bench/benchwindow.h"
#include "core/halt.h"
#include "db/odbcconn.h"
#include "db/sqlresult.h"
#include "display/xdisplay.h"
#include "grids/wgdbgrid.h"
#include "widgets/gfxform.h"

namespace {

constexpr long LargeRows = 1000000;
constexpr long SmallRows = 100;
constexpr int GridWidth = 1000, GridHeight = 700;

// id INTEGER, name VARCHAR(40), price NUMERIC(10,2), created TIMESTAMP, note VARCHAR(80) (NULL in
// every fifth row), amount DOUBLE PRECISION, code CHAR(8).
void BuildTable(TSQLDBCONNECTION &conn, bool pg) {
  Exec(conn, "DROP TABLE IF EXISTS paintbench");
  Exec(conn, "CREATE TABLE paintbench (id INTEGER, name VARCHAR(40), price NUMERIC(10,2), "
             "created TIMESTAMP, note VARCHAR(80), amount DOUBLE PRECISION, code CHAR(8))");
  std::string values = "x, 'customer ' || x, (x % 100000) / 100.0, %CREATED%, CASE WHEN x % 5 = 0 "
                       "THEN NULL ELSE 'a note of some length for row ' || x END, x * 0.37, "
                       "substr('ABCDEFGHIJKLMNOP', 1 + x % 8, 8)";
  const std::string n = std::to_string(LargeRows);
  if (pg) {
    values.replace(values.find("%CREATED%"), 9, "timestamp '2024-01-01' + x * interval '1 minute'");
    Exec(conn,
         "INSERT INTO paintbench SELECT " + values + " FROM generate_series(1, " + n + ") AS x");
  } else {
    values.replace(values.find("%CREATED%"), 9, "datetime('2024-01-01', '+' || x || ' minutes')");
    Exec(conn, "BEGIN");
    Exec(conn, "INSERT INTO paintbench WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 "
               "FROM c WHERE x < " +
                   n + ") SELECT " + values + " FROM c");
    Exec(conn, "COMMIT");
  }
}

// The rows with ids from..from + rows - 1.
std::unique_ptr<TSQLRESULT> Complete(TSQLDBCONNECTION &conn, long from, long rows) {
  auto res = conn.OpenQuery("SELECT * FROM paintbench WHERE id >= " + std::to_string(from) +
                            " AND id < " + std::to_string(from + rows) + " ORDER BY id");
  if (!res)
    Fail("OpenQuery: " + conn.LastErrorMessage);
  res->FetchAll();
  if (res->RowCount != rows)
    Fail("the result has " + std::to_string(res->RowCount) + " rows");
  return res;
}

// One paint in milliseconds of the result with the view starting at the row.
double PaintOnce(TWGDBGRID *grid, TSQLRESULT *result, int32_t firstRow) {
  grid->SetResultSet(result, false);
  Settle(); // the server has finished the untimed paint of the switch
  grid->FirstRow = firstRow;
  auto start = Clock::now();
  grid->DoPaint();
  XSync(GfxDisplay, False);
  return MsSince(start);
}

std::vector<int32_t> RandomFirstRows(std::mt19937 &random, int32_t last, int count) {
  std::uniform_int_distribution<int32_t> pick(1, std::max(1, last));
  std::vector<int32_t> rows;
  for (int i = 0; i < count; ++i)
    rows.push_back(pick(random));
  return rows;
}

const TTable Table({{"driver", "", -10},
                    {"rows", "", 9},
                    {"positions", "", 9},
                    {"median", "ms", 10},
                    {"p90", "ms", 10}});

void RunOne(bool pg, int positions) {
  InitModules();
  if (!OpenDisplay(""))
    Fail("cannot open the display");
  std::string sqliteFile = "/tmp/orva-paintbench-" + std::to_string(getpid()) + ".sqlite";
  auto conn =
      ConnectBenchDatabase(pg ? TBenchDriver::PostgreSQL : TBenchDriver::SQLite, sqliteFile);
  BuildTable(*conn, pg);
  auto large = Complete(*conn, 1, LargeRows);
  auto small = Complete(*conn, LargeRows / 2, SmallRows);

  TWGDBGRID *grid = nullptr;
  auto form = ShowGridForm(GridWidth, GridHeight, grid);
  Settle();

  std::mt19937 random(20261222);
  TSQLRESULT *results[2] = {large.get(), small.get()};
  grid->SetResultSet(large.get(), true);
  Settle();
  std::vector<int32_t> firstRows[2];
  for (int k = 0; k < 2; ++k)
    firstRows[k] =
        RandomFirstRows(random, results[k]->RowCount - grid->VisibleLines() + 1, positions);
  for (int k = 0; k < 20; ++k)
    PaintOnce(grid, results[k % 2], 1);
  std::vector<double> ms[2];
  for (int i = 0; i < positions; ++i)
    for (int k = 0; k < 2; ++k)
      ms[k].push_back(PaintOnce(grid, results[k], firstRows[k][i]));
  const char *driver = pg ? "PostgreSQL" : "SQLite";
  TSampleStats times[2] = {Summarize(ms[0]), Summarize(ms[1])};
  for (int k = 0; k < 2; ++k)
    Table.PrintRow({driver, std::to_string(results[k]->RowCount), std::to_string(positions),
                    Fixed(times[k].Median, 3), Fixed(times[k].P90, 3)});
  std::printf("%-10s median ratio %ld / %ld rows = %.3f\n", "", LargeRows, SmallRows,
              times[0].Median / times[1].Median);
  grid->SetResultSet(nullptr, true);
  form.reset();
  Exec(*conn, "DROP TABLE paintbench");
  conn.reset();
  if (!pg)
    std::remove(sqliteFile.c_str());
  RunFinalizations();
}

} // namespace

int main(int argc, char **argv) {
  return RunEachDriverInAProcess(
      argc, argv, Table, RunOne, "usage: paintbench POSITIONS DRIVER...",
      "targets: ratio within 1.2 (painting costs the visible area only), median below 8 "
      "ms");
}
