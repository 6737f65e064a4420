// Structure pane benchmark: a query window on a database of 20,000 tables. Each round opens a new
// window and times F2 until the pane has painted its first list (the catalog read in the
// background, the tree built, the list painted and the server done with it), then types a filter
// into the pane one character at a time and times each keystroke until the list is painted
// again. It prints, per driver, the median and maximum of the openings, the median and 90th
// percentile of the keystrokes (the first one from an empty filter separately), and the heap the
// pane holds once its list is read.
// Usage: catalogbench ROUNDS DRIVER...   (DRIVER: SQLite or PostgreSQL)
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/appsql.h"
#include "app/startup.h"
#include "app/structurepane.h"
#include "bench/benchdb.h"
#include "bench/benchutil.h"
#include "bench/benchwindow.h"
#include "core/halt.h"
#include "db/odbcconn.h"
#include "display/xdisplay.h"
#include "widgets/wgedit.h"
#include "widgets/wgtreelist.h"

namespace {

constexpr int Tables = 20000;
// Typed one character at a time, then taken back again.
const std::string Filter = "many_1234";

// The tables, made in the server where it can (in batches: PostgreSQL's lock table holds a few
// thousand per transaction), in one transaction on SQLite.
void BuildTables(TSQLDBCONNECTION &conn, TBenchDriver driver) {
  if (driver == TBenchDriver::PostgreSQL) {
    for (int from = 1; from <= Tables; from += 1000)
      Exec(conn, "DO $$ BEGIN FOR i IN " + std::to_string(from) + ".." +
                     std::to_string(from + 999) +
                     " LOOP EXECUTE format('CREATE TABLE many_%s (id integer, name varchar(20))', "
                     "i); END LOOP; END $$");
    return;
  }
  std::string sql = "BEGIN;";
  for (int i = 1; i <= Tables; ++i)
    sql += "CREATE TABLE many_" + std::to_string(i) + " (id INTEGER, name VARCHAR(20));";
  Exec(conn, sql + "COMMIT;");
}

void DropTables(TSQLDBCONNECTION &conn, TBenchDriver driver) {
  if (driver == TBenchDriver::PostgreSQL)
    for (int from = 1; from <= Tables; from += 1000)
      Exec(conn, "DO $$ BEGIN FOR i IN " + std::to_string(from) + ".." +
                     std::to_string(from + 999) +
                     " LOOP EXECUTE format('DROP TABLE many_%s', i); END LOOP; END $$");
}

size_t HeapInUse() { return mallinfo2().uordblks; }

struct TRound {
  double OpenMs;
  double FirstKeyMs;
  std::vector<double> KeyMs;
  size_t PaneBytes;
};

TRound RunRound(TBenchDriver driver, const std::string &sqliteFile) {
  TSQLFORM *form = NewWidget<TSQLFORM>(nullptr);
  form->Connection = ConnectBenchDatabase(driver, sqliteFile);
  form->DatabaseName = "bench";
  form->FWindowPosition = WINPOS_AT_LEFT_TOP;
  form->SetDimensions(0, 0, 900, 700);
  form->Show();
  WaitViewable(form->FWindow, "the query window");
  Settle();
  TSTRUCTUREPANE *pane = form->Structure;
  TRound round{};
  const size_t before = HeapInUse();
  const auto start = Clock::now();
  form->ToggleStructure();
  ProcessEventsUntil(
      [&] {
        return pane->Tree->ItemCount() > 0 || pane->StatusText().find("error") != std::string::npos;
      },
      5, [] {});
  XSync(GfxDisplay, False);
  round.OpenMs = MsSince(start);
  if (pane->Tree->ItemCount() == 0)
    Fail(pane->StatusText());
  round.PaneBytes = HeapInUse() - before;
  // Each keystroke as the filter edit passes it on: the edit's text, then its change event.
  auto type = [&](const std::string &text) {
    Settle();
    const auto at = Clock::now();
    pane->FilterEdit->SetText8(text);
    pane->FilterEdit->OnChange(pane->FilterEdit);
    XSync(GfxDisplay, False);
    return MsSince(at);
  };
  for (size_t n = 1; n <= Filter.size(); ++n) {
    const double ms = type(Filter.substr(0, n));
    if (n == 1)
      round.FirstKeyMs = ms;
    else
      round.KeyMs.push_back(ms);
  }
  for (size_t n = Filter.size(); n-- > 0;)
    round.KeyMs.push_back(type(Filter.substr(0, n)));
  delete form;
  Settle();
  return round;
}

const TTable Table({{"driver", "", -10},
                    {"tables", "", 6},
                    {"open median", "ms", 11},
                    {"open max", "ms", 9},
                    {"1st key median", "ms", 14},
                    {"key median", "ms", 10},
                    {"key p90", "ms", 8},
                    {"pane heap", "MiB", 9}});

void RunDriver(TBenchDriver driver, int rounds) {
  const std::string sqliteFile = "/tmp/orva-catalogbench-" + std::to_string(getpid()) + ".sqlite";
  auto conn = ConnectBenchDatabase(driver, sqliteFile);
  BuildTables(*conn, driver);
  std::vector<double> open, first, keys, heap;
  for (int r = 0; r < rounds; ++r) {
    TRound round = RunRound(driver, sqliteFile);
    open.push_back(round.OpenMs);
    first.push_back(round.FirstKeyMs);
    keys.insert(keys.end(), round.KeyMs.begin(), round.KeyMs.end());
    heap.push_back(static_cast<double>(round.PaneBytes) / (1 << 20));
  }
  const TSampleStats opened = Summarize(open), typed = Summarize(keys);
  Table.PrintRow({DriverName(driver), std::to_string(Tables), Fixed(opened.Median, 1),
                  Fixed(opened.Max, 1), Fixed(Median(first), 2), Fixed(typed.Median, 2),
                  Fixed(typed.P90, 2), Fixed(Median(heap), 1)});
  DropTables(*conn, driver);
  conn.reset();
  std::remove(sqliteFile.c_str());
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 3)
    Fail("usage: catalogbench ROUNDS DRIVER...");
  const int rounds = std::max(1, std::atoi(argv[1]));
  InitModules();
  if (!OpenDisplay(""))
    Fail("cannot open the display");
  Table.PrintHeader();
  for (int i = 2; i < argc; ++i)
    RunDriver(DriverNamed(argv[i]), rounds);
  RunFinalizations();
  return 0;
}
