// The structure pane and the completion of the query window end to end, on the demo (SQLite), the
// test PostgreSQL and the test MariaDB sources: F2 shows the tables, the filter narrows them,
// Return puts a table's quoted name at the editor's cursor and the statement runs, Ctrl+Return
// shows a table's first rows, Ctrl+Space completes table and column names (after an alias of the
// FROM clause too, and inside quotes), a catalog that fails says so in the pane and leaves the
// window usable, Escape stops a catalog whose server does not answer, and 20,000 tables are
// listed and filtered.
#include <gtest/gtest.h>

#include <X11/keysym.h>
#include <signal.h>

#include <cctype>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "app/querylayout.h"
#include "support/appsession.h"
#include "support/shell.h"
#include "support/xharness.h"

namespace {

using namespace appsession;

// The tables every source gets: their names as typed into the filter, and their rows.
struct TTable {
  const char *Filter;
  int Rows;
};
const TTable Tables[] = {
    {"CatMixed", 1}, {"tzchen", 4}, {"cat items", 5}, {"cat_view", 2}, {"left", 3}};

// A statement per source, as its command-line client runs it.
std::string RunOn(const std::string &source, const std::string &sql) {
  if (source == DemoDsn)
    return RunCommand("sqlite3 '" + World().DemoFile() + "' \"" + sql + "\" 2>&1");
  if (source == PgDsn) {
    TPg pg = Pg();
    return RunCommand("psql -qAt -h " + pg.Host + " -p " + pg.Port + " -U " + pg.User + " -d " +
                      pg.Db + " -c \"" + sql + "\" 2>&1");
  }
  TPg maria = Maria();
  return RunCommand("mariadb --no-defaults -N --default-character-set=utf8mb4 -h " + maria.Host +
                    " -P " + maria.Port + " -u " + maria.User + " " + maria.Db + " -e \"" + sql +
                    "\" 2>&1");
}

// The test's tables on the source, in its dialect; the quotes are the standard's except on MariaDB.
void CreateTables(const std::string &source) {
  const bool maria = source == MariaDsn;
  auto q = [&](const std::string &name) {
    return maria ? "\\`" + name + "\\`" : "\\\"" + name + "\\\"";
  };
  std::string sql =
      "CREATE TABLE orders (id INTEGER PRIMARY KEY, customer VARCHAR(40), amount DECIMAL(10,2));"
      "INSERT INTO orders VALUES (1, 'a', 1.5), (2, 'b', 2.5), (3, 'c', 3.5);"
      "CREATE VIEW cat_view AS SELECT id FROM orders WHERE id < 3;"
      "CREATE TABLE " +
      q("CatMixed") + " (" + q("Id") +
      " INTEGER);"
      "INSERT INTO " +
      q("CatMixed") +
      " VALUES (1);"
      "CREATE TABLE " +
      q("K\xC3\xA4tzchen") +
      " (n INTEGER);"
      "INSERT INTO " +
      q("K\xC3\xA4tzchen") +
      " VALUES (1), (2), (3), (4);"
      "CREATE TABLE " +
      q("cat items") +
      " (n INTEGER);"
      "INSERT INTO " +
      q("cat items") +
      " VALUES (1), (2), (3), (4), (5);"
      "CREATE TABLE " +
      q("left") + " (" + q("int") + " INTEGER);" + "INSERT INTO " + q("left") +
      " VALUES (1), (2), (3);";
  if (source == PgDsn)
    sql += "GRANT SELECT ON ALL TABLES IN SCHEMA public TO root;";
  const std::string out = RunOn(source, sql);
  EXPECT_TRUE(out.empty()) << source << ": " << out;
}

void DropTables(const std::string &source) {
  const bool maria = source == MariaDsn;
  auto q = [&](const std::string &name) {
    return maria ? "\\`" + name + "\\`" : "\\\"" + name + "\\\"";
  };
  RunOn(source, "DROP VIEW IF EXISTS cat_view; DROP TABLE IF EXISTS orders; DROP TABLE IF EXISTS " +
                    q("CatMixed") + "; DROP TABLE IF EXISTS " + q("K\xC3\xA4tzchen") +
                    "; DROP TABLE IF EXISTS " + q("cat items") + "; DROP TABLE IF EXISTS " +
                    q("left") + ";");
}

// The pane's place in a query form of the first size: its filter edit at the top.
constexpr int FILTER_X = 30, FILTER_Y = 8;
// The editor's place once the pane shows beside it.
constexpr int MEMO_X = 250, MEMO_TEXT_Y = MEMO_Y + 10;

// The unmanaged windows that are shown: the program's popups, and whatever the window manager
// keeps of its own.
std::vector<Window> Unmanaged() {
  Window root, parent, *children = nullptr;
  unsigned count = 0;
  std::vector<Window> found;
  XQueryTree(Peer(), DefaultRootWindow(Peer()), &root, &parent, &children, &count);
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes a;
    if (XGetWindowAttributes(Peer(), children[i], &a) && a.map_state == IsViewable &&
        a.override_redirect)
      found.push_back(children[i]);
  }
  if (children)
    XFree(children);
  return found;
}

class Catalog : public App, public ::testing::WithParamInterface<const char *> {
protected:
  void SetUp() override {
    Source = GetParam();
    DropTables(Source);
    CreateTables(Source);
  }
  void TearDown() override { DropTables(Source); }

  // The session's query form with the pane shown and its table list read.
  Window OpenWithPane(TSession &s) {
    Window query = WaitWindow("SQL query");
    EXPECT_NE(query, 0u);
    Activate(query);
    FocusMemoAtTheStart(query);
    Key(XK_F2);
    EXPECT_TRUE(s.App.WaitOutput("tables and views", 10000)) << s.App.Output();
    return query;
  }

  // Types the editor's new text after a click into it.
  void ReplaceEditorText(Window query, const std::string &text) {
    ClickAt(query, MEMO_X, MEMO_TEXT_Y);
    Sleep(200);
    Key(XK_Home, ControlMask);
    Key(XK_End, ControlMask | ShiftMask);
    Key(XK_Delete);
    Type(text);
  }

  // Filters the pane for the text and moves on to the list: its first table is focused.
  void FocusTable(Window query, const std::string &filter) {
    ClickAt(query, FILTER_X, FILTER_Y);
    Sleep(200);
    Key(XK_End);
    Key(XK_Home, ShiftMask);
    Key(XK_Delete);
    Type(filter);
    Key(XK_Down);
  }

  std::string Rows(int n) const { return std::to_string(n) + " rows (" + Source + ")"; }

  // The name in the quotes of the source's driver.
  std::string Quoted(const std::string &name) const {
    const char *quote = Source == MariaDsn ? "`" : "\"";
    return quote + name + quote;
  }

  // A completion in the editor's new text: Ctrl+Space with the cursor `back` characters before
  // its end opens the list, the key picks, and F9 runs the text with the inserted name.
  struct TCompletion {
    const char *What;
    std::string Text;
    size_t Back;
    KeySym Pick;
    int Rows;
  };
  void CompleteAndRun(TSession &s, Window query, const TCompletion &c) {
    SCOPED_TRACE(c.What);
    Activate(query);
    FocusMemoAtTheStart(query);
    Key(XK_End, ControlMask | ShiftMask);
    Key(XK_Delete);
    Type(c.Text);
    for (size_t i = 0; i < c.Back; ++i)
      Key(XK_Left);
    const std::vector<Window> before = Unmanaged();
    Key(XK_space, ControlMask);
    ASSERT_TRUE(Eventually([&] { return Unmanaged().size() > before.size(); }, 10000))
        << s.App.Output();
    Key(c.Pick);
    EXPECT_TRUE(Eventually([&] { return Unmanaged() == before; }));
    Key(XK_F9);
    EXPECT_TRUE(WaitTitle(query, Rows(c.Rows))) << Title(query) << s.App.NewOutput();
  }

  std::string Source;
};

TEST_P(Catalog, ReturnPutsTheQuotedNameAtTheCursorAndTheStatementRuns) {
  TSession s({Source});
  Window query = OpenWithPane(s);
  for (const TTable &table : Tables) {
    SCOPED_TRACE(table.Filter);
    ReplaceEditorText(query, "SELECT * FROM ");
    FocusTable(query, table.Filter);
    Key(XK_Return);
    Key(XK_F9);
    EXPECT_TRUE(WaitTitle(query, Rows(table.Rows))) << Title(query) << s.App.NewOutput();
  }
}

TEST_P(Catalog, CtrlReturnShowsTheFirstRowsOfTheTable) {
  TSession s({Source});
  Window query = OpenWithPane(s);
  FocusTable(query, "cat items");
  Key(XK_Return, ControlMask);
  EXPECT_TRUE(Eventually([&] {
    return StartsWith(Title(query), Rows(5) + ", first 1000 rows of ");
  })) << Title(query);
  EXPECT_NE(Title(query).find("cat items"), std::string::npos) << Title(query);
}

TEST_P(Catalog, CtrlSpaceCompletesTablesColumnsAfterAnAliasAndQuotedNames) {
  TSession s({Source});
  Window query = WaitWindow("SQL query");
  ASSERT_NE(query, 0u);
  const std::string reserved = "SELECT l.in FROM " + Quoted("left") + " l";
  const TCompletion cases[] = {
      {"a prefix", "SELECT * FROM cat_v", 0, XK_Tab, 2},
      {"a prefix of a name that needs quotes", "SELECT * FROM CatM", 0, XK_Return, 1},
      {"inside an opened quote", "SELECT * FROM \"cat i", 0, XK_Return, 5},
      {"a column after an alias", "SELECT t.am FROM orders t WHERE t.id > 0", 29, XK_Return, 3},
      {"a reserved word", "SELECT * FROM lef", 0, XK_Return, 3},
      {"a reserved word as a column", reserved, reserved.size() - reserved.find(" FROM"), XK_Return,
       3},
  };
  for (const TCompletion &c : cases)
    CompleteAndRun(s, query, c);
  // Escape closes the list and leaves the text as it was.
  FocusMemoAtTheStart(query);
  Key(XK_End, ControlMask | ShiftMask);
  Key(XK_Delete);
  Type("SELECT * FROM orders WHERE 1 = 0 AND cat_v");
  const std::vector<Window> before = Unmanaged();
  Key(XK_space, ControlMask);
  ASSERT_TRUE(Eventually([&] { return Unmanaged().size() > before.size(); }));
  Key(XK_Escape);
  EXPECT_TRUE(Eventually([&] { return Unmanaged() == before; }));
  Type(" IS NULL");
  Key(XK_F9);
  EXPECT_TRUE(WaitTitle(query, "Error has happened")) << Title(query);
}

std::string SourceLabel(const ::testing::TestParamInfo<const char *> &info) {
  std::string name = info.param;
  for (char &c : name)
    if (!isalnum(static_cast<unsigned char>(c)))
      c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Sources, Catalog, ::testing::Values(DemoDsn, PgDsn, MariaDsn),
                         SourceLabel);

// The server drops the program's connection: the pane says what the driver said, and the window
// goes on (its help, hiding the pane). Only on the servers: the SQLite driver reports no error
// from its catalog calls, whatever the file is.
using CatalogOnServer = Catalog;

TEST_P(CatalogOnServer, AFailingCatalogShowsItsErrorInThePane) {
  TSession s({Source});
  Window query = WaitWindow("SQL query");
  ASSERT_NE(query, 0u);
  // Only the window's own session ends: other test programs, side by side, use the same user.
  const bool pg = Source == PgDsn;
  RunSql(query, pg ? "SELECT pg_backend_pid() AS id" : "SELECT CONNECTION_ID() AS id");
  ASSERT_TRUE(WaitTitle(query, std::string("1 rows (") + Source + ")")) << Title(query);
  Activate(query);
  Key(XK_c, ControlMask);
  std::string id;
  ASSERT_TRUE(Eventually([&] { return !(id = Clipboard()).empty(); }, 3000));
  RunOn(Source, pg ? "SELECT pg_terminate_backend(" + id + ")" : "KILL CONNECTION " + id);
  Activate(query);
  FocusMemoAtTheStart(query);
  Key(XK_F2);
  EXPECT_TRUE(s.App.WaitOutput("catalog: Catalog error ", 10000)) << s.App.Output();
  Key(XK_F1);
  Window help = WaitWindow("Short help");
  ASSERT_NE(help, 0u);
  CloseBox(help);
  Activate(query);
  Key(XK_F2);
  // The editor is back at the left edge, where the narrow pane was.
  EXPECT_TRUE(Eventually([&] { return ChildAt(query, 1, MEMO_Y).W > 300; }))
      << ChildAt(query, 1, MEMO_Y);
}

// A table of a schema off the search path (PostgreSQL) or of another database (MariaDB): the
// completion writes it with its schema, and after "schema." it offers that schema's tables.
TEST_P(CatalogOnServer, CtrlSpaceQualifiesATableThatTheBareNameWouldNotFind) {
  const bool pg = Source == PgDsn;
  RunOn(Source,
        pg ? "DROP SCHEMA IF EXISTS cat_sales CASCADE" : "DROP DATABASE IF EXISTS cat_sales");
  const std::string out =
      RunOn(Source, std::string(pg ? "CREATE SCHEMA cat_sales;" : "CREATE DATABASE cat_sales;") +
                        "CREATE TABLE cat_sales.cat_far (n INTEGER);"
                        "INSERT INTO cat_sales.cat_far VALUES (1), (2);" +
                        (pg ? "GRANT USAGE ON SCHEMA cat_sales TO root;"
                              "GRANT SELECT ON ALL TABLES IN SCHEMA cat_sales TO root;"
                            : "GRANT SELECT ON cat_sales.* TO root;"));
  EXPECT_TRUE(out.empty()) << out;
  {
    // The session ends before the schema is dropped: its last result holds a lock on the table.
    TSession s({Source});
    Window query = WaitWindow("SQL query");
    ASSERT_NE(query, 0u);
    const TCompletion cases[] = {
        {"a table off the search path", "SELECT * FROM cat_fa", 0, XK_Return, 2},
        {"after its schema", "SELECT * FROM cat_sales.cat_f", 0, XK_Return, 2},
        {"the schema's tables", "SELECT * FROM cat_sales.", 0, XK_Return, 2},
    };
    for (const TCompletion &c : cases)
      CompleteAndRun(s, query, c);
  }
  RunOn(Source, pg ? "DROP SCHEMA cat_sales CASCADE" : "DROP DATABASE cat_sales");
}

INSTANTIATE_TEST_SUITE_P(Sources, CatalogOnServer, ::testing::Values(PgDsn, MariaDsn), SourceLabel);

// The server stops answering while the pane reads: the window stays alive, F9 is refused while
// the pane has the connection, Escape stops the reading once the server answers again.
TEST_F(App, EscapeStopsACatalogWhoseServerDoesNotAnswer) {
  TSession s({PgDsn});
  Window query = WaitWindow("SQL query");
  ASSERT_NE(query, 0u);
  RunSql(query, "SELECT pg_backend_pid() AS pid");
  ASSERT_TRUE(WaitTitle(query, std::string("1 rows (") + PgDsn + ")")) << Title(query);
  Key(XK_c, ControlMask);
  std::string pid;
  ASSERT_TRUE(Eventually([&] { return LeadingNumber(pid = Clipboard()) > 0; })) << pid;
  TStoppedProcess backend(static_cast<pid_t>(LeadingNumber(pid)));
  Activate(query);
  FocusMemoAtTheStart(query);
  Key(XK_F2);
  ASSERT_TRUE(s.App.WaitOutput("catalog: Reading tables...")) << s.App.Output();
  EXPECT_TRUE(CoveredTopIsRepainted(query));
  Activate(query);
  Key(XK_F9);
  Window box = WaitWindow("Connection busy");
  ASSERT_NE(box, 0u);
  CloseBox(box);
  Activate(query);
  ClickAt(query, FILTER_X, FILTER_Y);
  Sleep(200);
  Key(XK_Escape);
  EXPECT_TRUE(s.App.WaitOutput("catalog: Stopping...")) << s.App.Output();
  backend.Resume();
  EXPECT_TRUE(s.App.WaitOutput("catalog: Stopped", 10000)) << s.App.Output();
  ClickAt(query, MEMO_X, MEMO_TEXT_Y);
  Sleep(200);
  Key(XK_Home, ControlMask);
  Key(XK_End, ControlMask | ShiftMask);
  Key(XK_Delete);
  Type("SELECT 1 AS one");
  Key(XK_F9);
  EXPECT_TRUE(WaitTitle(query, std::string("1 rows (") + PgDsn + ")")) << Title(query);
}

// F5 in the pane reads the catalog again: a table made meanwhile is there to be picked.
TEST_F(App, F5ReloadsThePane) {
  TSession s({DemoDsn});
  Window query = WaitWindow("SQL query");
  ASSERT_NE(query, 0u);
  Activate(query);
  FocusMemoAtTheStart(query);
  Type("SELECT * FROM ");
  Key(XK_F2);
  ASSERT_TRUE(s.App.WaitOutput("tables and views")) << s.App.Output();
  s.App.NewOutput();
  ASSERT_EQ(RunOn(DemoDsn, "CREATE TABLE made_later (n INTEGER); INSERT INTO made_later VALUES "
                           "(1), (2), (3), (4), (5), (6);"),
            "");
  Key(XK_F5);
  EXPECT_TRUE(s.App.WaitOutput("tables and views")) << s.App.Output();
  Type("made_later");
  Key(XK_Down);
  Key(XK_Return);
  Key(XK_F9);
  EXPECT_TRUE(WaitTitle(query, "6 rows (ORVA demo)")) << Title(query);
  RunOn(DemoDsn, "DROP TABLE made_later;");
}

// The line between the pane and the editor moves with a drag, and the pane keeps a width of
// its own.
TEST_F(App, DraggingThePanesSplitterResizesPaneEditorAndGrid) {
  TSession s({DemoDsn});
  Window query = WaitWindow("SQL query");
  ASSERT_NE(query, 0u);
  Activate(query);
  FocusMemoAtTheStart(query);
  Key(XK_F2);
  ASSERT_TRUE(s.App.WaitOutput("tables and views")) << s.App.Output();
  const TRect pane = ChildAt(query, 1, 1);
  ASSERT_GT(pane.W, 0);
  int rx, ry;
  WindowRootPosition(query, rx, ry);
  const int gapX = rx + pane.X + pane.W + 1, y = ry + 150;
  FakeMotion(gapX, y);
  FakeButton(1, true);
  for (int dx = 10; dx <= 40; dx += 10) {
    FakeMotion(gapX + dx, y);
    Sleep(20);
  }
  FakeButton(1, false);
  EXPECT_TRUE(Eventually([&] { return ChildAt(query, 1, 1).W == pane.W + 40; }))
      << ChildAt(query, 1, 1);
  // The editor starts right of the pane's new border.
  EXPECT_TRUE(
      Eventually([&] { return HasChildAt(query, pane.X + pane.W + 40 + SPLITTER_SIZE, MEMO_Y); }));
}

// 20,000 tables (made in one transaction, in the demo's file, whose copy from before comes back
// afterwards: dropping them one by one would take longer than making them): all are listed, and
// the filter finds the one table among them that has a row.
TEST_F(App, TwentyThousandTablesAreListedAndFiltered) {
  std::string sql = "BEGIN;";
  for (int i = 1; i <= 20000; ++i)
    sql += "CREATE TABLE many_" + std::to_string(i) + " (n INTEGER);";
  sql += "INSERT INTO many_12345 VALUES (1); COMMIT;";
  const fs::path file = World().DemoFile();
  TTempDir dir;
  struct TRestore {
    fs::path File, Copy;
    ~TRestore() { fs::copy_file(Copy, File, fs::copy_options::overwrite_existing); }
  } restore{file, dir.Path / "demo.sqlite"};
  fs::copy_file(file, restore.Copy);
  std::ofstream(dir.Path / "many.sql") << sql;
  ASSERT_EQ(RunCommand("sqlite3 '" + file.string() + "' < '" + (dir.Path / "many.sql").string() +
                       "' 2>&1"),
            "");

  TSession s({DemoDsn});
  Window query = WaitWindow("SQL query");
  ASSERT_NE(query, 0u);
  Activate(query);
  FocusMemoAtTheStart(query);
  Type("SELECT * FROM ");
  Key(XK_F2);
  ASSERT_TRUE(s.App.WaitOutput("catalog: 200", 20000)) << s.App.Output();
  Type("many_12345");
  Key(XK_Down);
  Key(XK_Return);
  Key(XK_F9);
  EXPECT_TRUE(WaitTitle(query, "1 rows (ORVA demo)")) << Title(query);
}

} // namespace
