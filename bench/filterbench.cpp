// Filter benchmark: a 1000 x 700 database grid showing the 1,000,000 rows of the benchmark table
// (fetchtable.h, on SQLite: the filter works on the rows in memory, whatever the driver), and the
// time from a keystroke in the filter line to the painted grid: the filter set (the rows looked
// at) and the grid painted, followed by an XSync so that the server has done the drawing too.
// Each case goes from one line to the next, as one keystroke does: a text's first character, a
// further character that narrows a text (only the rows kept so far are looked at), a typed
// condition, and a further digit of it. Prints the median and the 90th percentile of SAMPLES
// runs of each, and the rows kept.
// Usage: filterbench SAMPLES ROWS
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/startup.h"
#include "bench/benchwindow.h"
#include "bench/fetchtable.h"
#include "core/halt.h"
#include "db/sqlresult.h"
#include "grids/wgdbgrid.h"
#include "widgets/gfxform.h"

namespace {

constexpr int GridWidth = 1000, GridHeight = 700;

struct TFilterCase {
  const char *What, *Before, *After;
};
constexpr TFilterCase Cases[] = {
    {"text, first keystroke", "", "7"},
    {"text, narrowing keystroke", "customer name 1234", "customer name 12345"},
    // The keystroke that completes a condition: the line before it does not parse yet.
    {"decimal term, first keystroke", "price > ", "price > 5"},
    {"decimal term, further keystroke", "price > 5", "price > 50"},
    {"date-time term, first keystroke", "created < 2024-01-0", "created < 2024-01-05"},
    {"64-bit term, further keystroke", "big > 1", "big > 10"},
};

const TTable
    Table({{"case", "", -34}, {"kept rows", "", 10}, {"median", "ms", 10}, {"p90", "ms", 10}});

// One keystroke in milliseconds: from the line before (not timed) to the line after.
double KeystrokeMs(TWGDBGRID &grid, const TFilterCase &c) {
  grid.SetFilterLine(c.Before);
  Settle();
  const auto start = Clock::now();
  grid.SetFilterLine(c.After);
  XSync(GfxDisplay, False);
  return MsSince(start);
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 3)
    Fail("usage: filterbench SAMPLES ROWS");
  const int samples = std::max(1, std::atoi(argv[1]));
  const long rows = std::atol(argv[2]);
  InitModules();
  if (!OpenDisplay(""))
    Fail("cannot open the display");
  const std::string sqliteFile = "/tmp/orva-filterbench-" + std::to_string(getpid()) + ".sqlite";
  auto conn = ConnectBenchDatabase(TBenchDriver::SQLite, sqliteFile);
  BuildFetchTable(*conn, TBenchDriver::SQLite, rows);
  auto result = conn->OpenQuery(FetchQuery);
  if (!result)
    Fail("OpenQuery: " + conn->LastErrorMessage);
  result->FetchAll();

  TWGDBGRID *grid = nullptr;
  auto form = ShowGridForm(GridWidth, GridHeight, grid);
  grid->SetResultSet(result.get(), true);
  Settle();

  std::printf("%ld rows of the benchmark table in a %dx%d grid: a keystroke in the filter line "
              "to the painted grid, %d samples each\n",
              rows, GridWidth, GridHeight, samples);
  Table.PrintHeader();
  for (const TFilterCase &c : Cases) {
    std::vector<double> ms;
    KeystrokeMs(*grid, c);
    for (int i = 0; i < samples; ++i)
      ms.push_back(KeystrokeMs(*grid, c));
    const TSampleStats stats = Summarize(ms);
    Table.PrintRow(
        {c.What, std::to_string(grid->RowCount()), Fixed(stats.Median, 1), Fixed(stats.P90, 1)});
  }
  std::printf("targets: under 300 ms for a first keystroke, under 16 ms for one that narrows\n");
  grid->SetResultSet(nullptr, true);
  form.reset();
  result.reset();
  conn.reset();
  std::remove(sqliteFile.c_str());
  RunFinalizations();
  return 0;
}
