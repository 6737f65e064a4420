// Result tab benchmark: a query window with two tabs of 1,000,000 rows each (a script of two
// SELECTs run as Shift+F9 runs it), switched back and forth as Ctrl+PgDn switches them; each
// sample is from the switch until the grid of the tab shown has painted and the server has done
// the drawing. Then the sum, average, minimum and maximum of 1,000,000 selected decimals, as the
// status bar computes them after Ctrl+A. Each driver runs in a process of its own, which prints
// its rows (median and 90th percentile).
// Usage: tabbench SWITCHES DRIVER...   (DRIVER: sqlite or postgres)
//        tabbench run DRIVER SWITCHES  (one driver's process)
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/appsql.h"
#include "app/querystatus.h"
#include "app/startup.h"
#include "bench/benchdb.h"
#include "bench/benchwindow.h"
#include "core/halt.h"
#include "db/odbcconn.h"
#include "db/sqlresult.h"
#include "display/keycodes.h"
#include "display/xdisplay.h"
#include "grids/wgdbgrid.h"
#include "widgets/gfxform.h"

namespace {

constexpr long Rows = 1000000;

void BuildTable(TSQLDBCONNECTION &conn, bool pg) {
  Exec(conn, "DROP TABLE IF EXISTS tabbench");
  Exec(conn, "CREATE TABLE tabbench (id INTEGER, name VARCHAR(40), price NUMERIC(12,2))");
  const std::string values = "x, 'customer ' || x, (x % 1000000) / 100.0";
  const std::string n = std::to_string(Rows);
  if (pg) {
    Exec(conn,
         "INSERT INTO tabbench SELECT " + values + " FROM generate_series(1, " + n + ") AS x");
    return;
  }
  Exec(conn, "BEGIN");
  Exec(conn, "INSERT INTO tabbench WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c "
             "WHERE x < " +
                 n + ") SELECT " + values + " FROM c");
  Exec(conn, "COMMIT");
}

const TTable Table({{"driver", "", -10},
                    {"what", "", -28},
                    {"samples", "", 8},
                    {"median", "ms", 10},
                    {"p90", "ms", 10}});

// One switch to the tab, until its grid is painted and drawn.
double SwitchOnce(TSQLFORM &form, size_t tab) {
  const auto start = Clock::now();
  form.ShowTab(tab);
  Settle();
  form.Grid->DoPaint();
  XSync(GfxDisplay, False);
  return MsSince(start);
}

void RunOne(bool pg, int switches) {
  // The window's own files go to a folder of the benchmark's.
  const std::string home = "/tmp/orva-tabbench-" + std::to_string(getpid());
  setenv("XDG_STATE_HOME", (home + "/state").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
  InitModules();
  if (!OpenDisplay(""))
    Fail("cannot open the display");
  const std::string sqliteFile = home + ".sqlite";
  auto conn =
      ConnectBenchDatabase(pg ? TBenchDriver::PostgreSQL : TBenchDriver::SQLite, sqliteFile);
  BuildTable(*conn, pg);

  auto main = std::unique_ptr<TGFXFORM>(NewWidget<TGFXFORM>(nullptr));
  auto *form = NewWidget<TSQLFORM>(nullptr);
  form->FWindowPosition = WINPOS_AT_LEFT_TOP;
  form->SetDimensions(0, 0, 1000, 700);
  form->Connection =
      ConnectBenchDatabase(pg ? TBenchDriver::PostgreSQL : TBenchDriver::SQLite, sqliteFile);
  form->DatabaseName = "tabbench";
  form->Show();
  WaitViewable(form->FWindow, "the query window");
  form->RunScript("SELECT id, name, price FROM tabbench;\n"
                  "SELECT price, id, name FROM tabbench ORDER BY id DESC;\n");
  if (form->Tabs.Tabs.size() != 2 || form->ResultSet->RowCount != Rows)
    Fail("the script did not give two tabs of " + std::to_string(Rows) +
         " rows: " + Str16To8(form->WINDOWTITLE));
  for (int i = 0; i < 10; ++i)
    SwitchOnce(*form, i % 2);
  std::vector<double> ms;
  for (int i = 0; i < switches; ++i)
    ms.push_back(SwitchOnce(*form, i % 2));
  const char *driver = pg ? "PostgreSQL" : "SQLite";
  const TSampleStats times = Summarize(ms);
  Table.PrintRow({driver, "switch between two tabs", std::to_string(switches),
                  Fixed(times.Median, 3), Fixed(times.P90, 3)});

  // The second tab's first column, the decimals, selected from the first row to the last, as
  // Ctrl+Home and then Ctrl+Shift+End select them.
  form->ShowTab(1);
  Settle();
  form->Grid->SetFocusCol(1);
  form->Grid->SetFocusRow(1);
  uint16_t key = KEY_END, shift = SS_CONTROL | SS_SHIFT;
  bool consumed = false;
  form->Grid->DoKeyDown(key, shift, consumed);
  std::vector<double> sums;
  std::string text;
  for (int i = 0; i < 11; ++i) {
    const auto start = Clock::now();
    text = SelectionStatus(*form->Grid);
    sums.push_back(MsSince(start));
  }
  const TSampleStats sum = Summarize(sums);
  Table.PrintRow({driver, "sum of 1,000,000 decimals", std::to_string(sums.size()),
                  Fixed(sum.Median, 3), Fixed(sum.P90, 3)});
  std::printf("%-10s %s\n", "", text.substr(0, 120).c_str());
  delete form;
  main.reset();
  Exec(*conn, "DROP TABLE tabbench");
  conn.reset();
  std::remove(sqliteFile.c_str());
  std::system(("rm -rf '" + home + "'").c_str());
  RunFinalizations();
}

} // namespace

int main(int argc, char **argv) {
  return RunEachDriverInAProcess(argc, argv, Table, RunOne, "usage: tabbench SWITCHES DRIVER...",
                                 "targets: a switch below 16 ms, the sum below 100 ms");
}
