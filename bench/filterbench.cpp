// Filter benchmark: a 1000 x 700 database grid showing the 1,000,000 rows of the benchmark table
// (fetchtable.h, on SQLite: the filter works on the rows in memory, whatever the driver), and the
// time from a keystroke in the filter line to the painted grid: the filter set (the rows looked
// at) and the grid painted, followed by an XSync so that the server has done the drawing too.
// Each case goes from one line to the next, as one keystroke does: a text's first character, a
// further character that narrows a text (only the rows kept so far are looked at), a typed
// condition, and a further digit of it. Prints the median and the 90th percentile of SAMPLES
// runs of each, and the rows kept. Then, on every driver, applying 1,000 edited rows (one
// changed column each: the UPDATEs with bound parameters and the check of the read values, in
// one transaction) against the same statements with their values written in, run one after the
// other in one transaction as a script runs them.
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
#include "db/rowedit.h"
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

constexpr int EditedRows = 1000;

const TTable EditTable({{"driver", "", -10},
                        {"edited rows", "", 11},
                        {"apply", "ms", 10},
                        {"script", "ms", 10},
                        {"apply/script", "", 12}});

// The statement with its values written in, as a script would hold it.
std::string ScriptStatement(const TEDITSTATEMENT &statement) {
  std::string sql;
  size_t next = 0;
  for (char c : statement.Sql) {
    if (c != '?') {
      sql += c;
      continue;
    }
    const TSQLPARAM &param = statement.Params[next++];
    sql += param.IsNull ? "NULL" : "'" + param.Value + "'";
  }
  return sql;
}

// Milliseconds of the statements run in one transaction, one by one.
double ScriptMs(TSQLDBCONNECTION &conn, const std::vector<std::string> &script) {
  const auto start = Clock::now();
  conn.SetAutoCommit(false);
  for (const std::string &sql : script)
    if (!conn.ExecSQL(sql))
      Fail(sql + ": " + conn.LastErrorMessage);
  conn.EndTransaction(true);
  conn.SetAutoCommit(true);
  return MsSince(start);
}

void BenchEdits(TBenchDriver driver, const std::string &sqliteFile, int samples) {
  auto conn = ConnectBenchDatabase(driver, sqliteFile);
  Exec(*conn, "DROP TABLE IF EXISTS editbench");
  Exec(*conn, "CREATE TABLE editbench (id INTEGER PRIMARY KEY, v VARCHAR(40), n BIGINT)");
  std::string values;
  for (int i = 1; i <= EditedRows; ++i)
    values += (i > 1 ? ", (" : "(") + std::to_string(i) + ", 'value " + std::to_string(i) + "', " +
              std::to_string(i * 1000003LL) + ")";
  Exec(*conn, "INSERT INTO editbench VALUES " + values);
  std::vector<double> apply, script;
  for (int sample = 0; sample < samples; ++sample) {
    // Each side edits the rows as the other left them: every value changes every time.
    for (int side = 0; side < 2; ++side) {
      auto rows = conn->OpenQuery("SELECT id, v, n FROM editbench ORDER BY id");
      if (!rows)
        Fail("OpenQuery: " + conn->LastErrorMessage);
      rows->FetchAll();
      const TEDITTARGET target = FindEditTarget(*conn, *rows);
      if (!target.Editable())
        Fail("editbench cannot be edited: " + target.Reason);
      TROWEDITS edits;
      for (int32_t record = 1; record <= rows->RowCount; ++record)
        edits.SetValue(record, 2,
                       "edited " + std::to_string(sample) + "." + std::to_string(side) + " " +
                           std::to_string(record));
      const std::vector<TEDITSTATEMENT> statements =
          edits.Statements(*rows, target, conn->Traits());
      if (side == 0) {
        std::string error;
        const auto start = Clock::now();
        if (!ApplyEdits(
                *conn, statements, [](int32_t) { return std::string("row"); }, error))
          Fail("apply: " + error);
        apply.push_back(MsSince(start));
      } else {
        std::vector<std::string> texts;
        for (const TEDITSTATEMENT &statement : statements)
          texts.push_back(ScriptStatement(statement));
        script.push_back(ScriptMs(*conn, texts));
      }
    }
  }
  EditTable.PrintRow({DriverName(driver), std::to_string(EditedRows), Fixed(Median(apply), 1),
                      Fixed(Median(script), 1), Fixed(Median(apply) / Median(script), 3)});
  Exec(*conn, "DROP TABLE editbench");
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

  std::printf("\n%d edited rows applied (bound parameters, each row checked, one transaction) "
              "against the same statements with their values written in, run as a script in "
              "one transaction; medians of %d runs\n",
              EditedRows, samples);
  EditTable.PrintHeader();
  for (TBenchDriver driver : BenchDrivers)
    BenchEdits(driver, sqliteFile, samples);
  std::remove(sqliteFile.c_str());
  RunFinalizations();
  return 0;
}
