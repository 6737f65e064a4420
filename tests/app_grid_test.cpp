// The result grid of the running program on every driver, driven through X as a user would and
// read back through the window titles and another client's view of the clipboard: F4 on NULL,
// sorting by title clicks, copying the whole result as a table, the value window, and a sorted
// grid's rows as every reader reads them.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <algorithm>
#include <string>

#include "support/appsession.h"
#include "support/xharness.h"

namespace {

using namespace appsession;

// A million characters and then "END", per data source.
std::string LongValueSql(const std::string &source) {
  if (source == DemoDsn)
    return "SELECT replace(hex(zeroblob(500000)), '0', 'x') || 'END' AS v";
  if (source == PgDsn)
    return "SELECT repeat('x', 1000000) || 'END' AS v";
  return "SELECT CONCAT(REPEAT('x', 1000000), 'END') AS v";
}

// Three rows, the database's in the order 3, 1, 2; v is NULL in the second.
const std::string ThreeRows =
    "SELECT 3 AS n, 'c' AS v UNION ALL SELECT 1, NULL UNION ALL SELECT 2, 'b'";

class GridApp : public App, public ::testing::WithParamInterface<const char *> {};

TEST_P(GridApp, NullSortsCopiesAndTheWholeValue) {
  const std::string source = GetParam();
  TSession s({source});
  Window query = WaitWindow("SQL query");
  ASSERT_NE(query, 0u) << s.App.Output();
  RunSql(query, ThreeRows);
  ASSERT_TRUE(WaitTitle(query, "3 rows (" + source + ")")) << Title(query) << s.App.Output();

  // F4 on the NULL says so in its title.
  Key(XK_Down);
  Key(XK_Right);
  Key(XK_F4);
  Window box = WaitWindow("Field: v is NULL");
  ASSERT_NE(box, 0u) << Title(query);
  CloseBox(box);

  // Title clicks: up, down, back; the whole result copied with its titles each time.
  Window grid = ChildWindowAt(query, 1, GridOf(query).Y);
  ASSERT_NE(grid, 0u);
  Activate(query);
  Key(XK_a, ControlMask);
  const char *orders[] = {"n\tv\n1\t\n2\tb\n3\tc", "n\tv\n3\tc\n2\tb\n1\t",
                          "n\tv\n3\tc\n1\t\n2\tb"};
  for (const char *expected : orders) {
    ClickAt(grid, 8, 7);
    Sleep(200);
    Key(XK_c, ControlMask | ShiftMask);
    EXPECT_TRUE(Eventually([&] { return Clipboard() == expected; })) << Clipboard();
  }

  // Shift+F4: the whole value from memory; its end is reached and copied from the window.
  ReplaceSqlAndRun(query, LongValueSql(source));
  ASSERT_TRUE(Eventually([&] { return StartsWith(Title(query), "1 row"); }, 20000)) << Title(query);
  Key(XK_F4, ShiftMask);
  Window value = WaitWindow("Value: v, row 1");
  ASSERT_NE(value, 0u) << Title(query);
  Activate(value);
  Key(XK_End, ControlMask);
  for (int i = 0; i < 3; ++i)
    Key(XK_Left, ShiftMask);
  Key(XK_c, ControlMask);
  EXPECT_TRUE(Eventually([] { return Clipboard() == "END"; })) << Clipboard().substr(0, 20);
  // It is read-only: what is typed does not replace the selection or go at the end.
  Type("typed");
  Key(XK_End, ControlMask);
  for (int i = 0; i < 5; ++i)
    Key(XK_Left, ShiftMask);
  Key(XK_c, ControlMask);
  EXPECT_TRUE(Eventually([] { return Clipboard() == "xxEND"; })) << Clipboard().substr(0, 20);
  CloseBox(value);
  EXPECT_FALSE(Shown(value)) << "Escape closes it";
}

// The rows of a file, one per line; the first is the titles.
std::vector<std::string> FileLines(const fs::path &file) {
  std::vector<std::string> lines = Lines(ReadFile(file));
  for (std::string &line : lines)
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
  return lines;
}

// Ctrl+E into the file, and the file once it is there.
std::vector<std::string> ExportedLines(Window query, const fs::path &file) {
  Activate(query);
  Key(XK_e, ControlMask);
  Window dialog = AnswerPathDialog("Export the result", file.string());
  EXPECT_NE(dialog, 0u);
  EXPECT_TRUE(Eventually([&] { return fs::exists(file); })) << "no file " << file;
  return FileLines(file);
}

// Sorted by a title click, every reader of the rows reads them in the shown order: a copy, F4,
// Shift+F4 and the export; the title still counts them.
TEST_P(GridApp, ASortedGridCopiesShowsAndExportsTheShownRows) {
  const std::string source = GetParam();
  TSession s({source});
  Window query = WaitWindow("SQL query");
  ASSERT_NE(query, 0u) << s.App.Output();
  RunSql(query, ThreeRows);
  const std::string title = "3 rows (" + source + ")";
  ASSERT_TRUE(WaitTitle(query, title)) << Title(query) << s.App.Output();
  TTempDir dir;
  const std::vector<std::string> plain = ExportedLines(query, dir.Path / "plain.csv");
  ASSERT_EQ(plain.size(), 4u);

  // Down by n, in two clicks on its title: 3, 2, 1 where the database gave 3, 1, 2.
  Window grid = ChildWindowAt(query, 1, GridOf(query).Y);
  ASSERT_NE(grid, 0u);
  Activate(query);
  Key(XK_a, ControlMask);
  const char *orders[] = {"n\tv\n1\t\n2\tb\n3\tc", "n\tv\n3\tc\n2\tb\n1\t"};
  for (const char *expected : orders) {
    ClickAt(grid, 8, 7);
    Sleep(200);
    Key(XK_c, ControlMask | ShiftMask);
    EXPECT_TRUE(Eventually([&] { return Clipboard() == expected; })) << Clipboard();
  }
  EXPECT_EQ(Title(query), title);

  // Row by row: F4 on v says which one is NULL, Shift+F4 on n holds the shown row's value.
  const struct {
    const char *F4Title;
    const char *Value;
  } rows[] = {{"Field: v", "3"}, {"Field: v", "2"}, {"Field: v is NULL", "1"}};
  Key(XK_Home, ControlMask);
  for (size_t i = 0; i < std::size(rows); ++i) {
    const std::string row = std::to_string(i + 1);
    SCOPED_TRACE(row);
    Key(XK_End);
    EXPECT_EQ(FieldBox(query).first, rows[i].F4Title);
    Key(XK_Home);
    Key(XK_F4, ShiftMask);
    Window value = WaitWindow("Value: n, row " + row);
    ASSERT_NE(value, 0u) << Title(query);
    Activate(value);
    Key(XK_a, ControlMask);
    Key(XK_c, ControlMask);
    EXPECT_TRUE(Eventually([&] { return Clipboard() == rows[i].Value; })) << Clipboard();
    CloseBox(value);
    Activate(query);
    Key(XK_Down);
  }

  // The export writes the same rows in the shown order: the database's first, third, second.
  const std::vector<std::string> sorted = ExportedLines(query, dir.Path / "sorted.csv");
  EXPECT_EQ(sorted, (std::vector<std::string>{plain[0], plain[1], plain[3], plain[2]}));
  EXPECT_TRUE(WaitTitle(query, title)) << Title(query);
}

// The whole 100,000-row demo table copied with Ctrl+A and Ctrl+C: far more than one X request,
// so another client gets it through INCR; every row arrives as the database holds it.
TEST_F(App, TheWholeDemoTableIsCopiedToAnotherClient) {
  const std::string columns = "id, sensor, taken, flag";
  // The database's own rows, tab-separated, NULL as an empty field; the grid shows a time-stamp
  // at midnight as its date.
  std::string expected = RunCommand(
      "sqlite3 -separator '\t' '" + World().DemoFile() +
      "' \"SELECT id, sensor, CASE WHEN time(taken) = '00:00:00' THEN date(taken) ELSE taken END, "
      "flag FROM readings ORDER BY id\"");
  ASSERT_EQ(std::count(expected.begin(), expected.end(), '\n'), 100000);
  expected.pop_back(); // the copy has no line break after its last row
  TSession s({DemoDsn});
  Window query = WaitWindow("SQL query");
  ASSERT_NE(query, 0u);
  RunSql(query, "SELECT " + columns + " FROM readings ORDER BY id");
  ASSERT_TRUE(WaitTitle(query, "100000 rows (ORVA demo)", 20000)) << Title(query);
  Window grid = ChildWindowAt(query, 1, GridOf(query).Y);
  ASSERT_NE(grid, 0u);
  ClickAt(grid, 20, 30);
  Sleep(200);
  Key(XK_a, ControlMask);
  Key(XK_c, ControlMask);
  std::string copied;
  EXPECT_TRUE(Eventually([&] { return (copied = Clipboard()).size() == expected.size(); }, 20000))
      << copied.size() << " bytes of " << expected.size();
  EXPECT_TRUE(copied == expected) << "the copy differs from the database's rows";
}

INSTANTIATE_TEST_SUITE_P(Sources, GridApp, ::testing::Values(DemoDsn, PgDsn, MariaDsn),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                           const std::string name = info.param;
                           return name == DemoDsn ? std::string("SQLite")
                                  : name == PgDsn ? std::string("PostgreSQL")
                                                  : std::string("MariaDB");
                         });

} // namespace
