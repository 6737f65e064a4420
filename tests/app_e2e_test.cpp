// The built program end to end, as a user meets it: started as a process under the test X server
// and openbox, driven with real input (XTest clicks and keys, xdotool typing), its windows,
// titles and child windows read back from the server, its standard output and exit code checked.
// The data sources are the demo of scripts/demo-db.sh (SQLite) and the test PostgreSQL server.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/keysym.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/querylayout.h"
#include "support/appsession.h"
#include "support/shell.h"
#include "support/tcprelay.h"
#include "support/xharness.h"

namespace {

using namespace appsession;
// --- the cases --------------------------------------------------------------------------------

TEST_F(App, StartsWithTheTitleLineAndTheSelectionFormInDataSourceMode) {
  TProgram app;
  // The line comes before any window: it is there by the time the first one is mapped.
  ASSERT_TRUE(app.WaitOutput("ORVA SQL utility\n"));
  Window form = WaitWindow("Select ODBC database");
  ASSERT_NE(form, 0u);
  EXPECT_EQ(app.NewOutput(), "ORVA SQL utility\n");
  XWindowAttributes a;
  XGetWindowAttributes(Peer(), form, &a);
  EXPECT_EQ(a.width, 340);
  EXPECT_EQ(a.height, 415);

  // Data source mode: mode list, DSN list, user name and password; no server, database or role.
  struct TRow {
    int Row;
    bool DataSourceMode, DriverMode;
  } rows[] = {{ROW_MODE, true, true},      {ROW_SOURCE, true, true}, {ROW_SERVER, false, true},
              {ROW_DATABASE, false, true}, {ROW_USER, true, true},   {ROW_PASSWORD, true, true},
              {ROW_ROLE, false, true}};
  for (const TRow &r : rows)
    EXPECT_TRUE(Eventually([&] { return HasChildAt(form, 10, RowY(r.Row)) == r.DataSourceMode; }))
        << "row " << r.Row;
  auto caption = [&] { return Pixels(form, 10, 60, 60, 16); };
  // Mapped is not yet painted: the caption is read once its text is drawn.
  auto drawn = [&] {
    auto p = caption();
    return std::adjacent_find(p.begin(), p.end(), std::not_equal_to<>()) != p.end();
  };
  ASSERT_TRUE(Eventually(drawn)) << "the caption was never drawn";
  auto dsnCaption = caption();

  Activate(form);
  SetDriverMode(form, true);
  for (const TRow &r : rows)
    EXPECT_TRUE(Eventually([&] { return HasChildAt(form, 10, RowY(r.Row)) == r.DriverMode; }))
        << "row " << r.Row;
  EXPECT_TRUE(Eventually([&] { return caption() != dsnCaption; }))
      << "the caption did not change to Driver:";

  SetDriverMode(form, false);
  for (const TRow &r : rows)
    EXPECT_TRUE(Eventually([&] { return HasChildAt(form, 10, RowY(r.Row)) == r.DataSourceMode; }))
        << "row " << r.Row;
  EXPECT_TRUE(Eventually([&] { return caption() == dsnCaption; }))
      << "the caption is not DSN: again";
  // The popup's Return is the only other line the selection form writes.
  EXPECT_EQ(app.NewOutput(), "ENTER pressed.\nENTER pressed.\n");

  // Wider: the inputs stretch with the form, the buttons keep their distance to its right edge.
  RunCommand("xdotool windowsize " + std::to_string(form) + " 440 315");
  EXPECT_TRUE(Eventually([&] { return ChildAt(form, 10, RowY(ROW_MODE)).W == 300; }))
      << ChildAt(form, 10, RowY(ROW_MODE));
  // The children are moved one after the other: each is waited for.
  EXPECT_TRUE(Eventually([&] { return ChildAt(form, 10, RowY(ROW_PASSWORD)).W == 300; }))
      << ChildAt(form, 10, RowY(ROW_PASSWORD));
  EXPECT_TRUE(Eventually([&] { return ChildAt(form, 330, 30).X == 330; }))
      << "Connect did not follow the right edge";
  EXPECT_TRUE(Eventually([&] { return ChildAt(form, 330, 60).X == 330; }))
      << "Cancel did not follow the right edge";

  ClickAt(form, CONNECT_X + 100, CANCEL_Y);
  EXPECT_EQ(app.WaitExit(), 0);
}

TEST_F(App, QueryFormRunsAStatementAndShowsFieldsAndHelp) {
  TSession s;
  Window query = ConnectDemo(s.SelForm);
  ASSERT_NE(query, 0u);
  // Two thirds of the screen (1024 x 768), the editor with its share of the height above the
  // splitter, the grid below it.
  XWindowAttributes a;
  XGetWindowAttributes(Peer(), query, &a);
  EXPECT_EQ(a.width, 682);
  EXPECT_EQ(a.height, 512);
  const TRect memo = ChildAt(query, 1, 1);
  EXPECT_EQ(memo.W, 680);
  // The status bar spans the bottom; the grid ends a pixel above it.
  const TRect status = StatusBarOf(query);
  EXPECT_EQ(status.X, 0);
  EXPECT_EQ(status.W, 682);
  EXPECT_EQ(status.Y + status.H, 512);
  EXPECT_GT(status.H, 10);
  // The tab row under the memo, past the splitter, the grid under it.
  const int tabsY = memo.Y + memo.H + SPLITTER_SIZE;
  const TRect tabs = ChildAt(query, 1, tabsY);
  EXPECT_EQ(tabs.W, 680);
  EXPECT_GT(tabs.H, 10);
  const int gridY = tabsY + tabs.H;
  const TRect grid = ChildAt(query, 1, gridY);
  EXPECT_EQ(grid, (TRect{1, gridY, 680, status.Y - 1 - gridY}));
  EXPECT_NEAR(memo.H * 1000.0 / (memo.H + grid.H), DEFAULT_SPLIT_PERMILLE, 5);
  s.App.NewOutput();

  RunSql(query, "SELECT code, title, price, added FROM products ORDER BY code");
  EXPECT_TRUE(WaitTitle(query, "3 rows (ORVA demo)")) << Title(query);
  EXPECT_EQ(s.App.NewOutput(), "F9 pressed.\nfetching...\ndisplaying...\n");
  SavePPM(query, "app_e2e_query_window.ppm");

  // F4 on the first cell (the grid has the focus after the query): the box names the column.
  Key(XK_F4);
  Window box = WaitWindow("Field: ");
  ASSERT_NE(box, 0u);
  EXPECT_EQ(Title(box), "Field: code");
  XWindowAttributes oneLine;
  XGetWindowAttributes(Peer(), box, &oneLine);
  CloseBox(box);

  // F4 on a NULL (price of the third row) still opens the box for its column, and says so.
  Activate(query);
  Key(XK_Down);
  Key(XK_Down);
  Key(XK_Right);
  Key(XK_Right);
  Key(XK_F4);
  box = WaitWindow("Field: ");
  ASSERT_NE(box, 0u);
  EXPECT_EQ(Title(box), "Field: price is NULL");
  CloseBox(box);

  // The value under the focus, read back from the clipboard by another client.
  Activate(query);
  Key(XK_Up);
  Key(XK_Left);
  Key(XK_Left);
  Key(XK_c, ControlMask);
  EXPECT_TRUE(Eventually([] { return Clipboard() == "B-200"; }, 3000)) << Clipboard();

  // F1: two lines of help, so a taller box than the one-line value.
  Key(XK_F1);
  box = WaitWindow("Short help");
  ASSERT_NE(box, 0u);
  XWindowAttributes help;
  XGetWindowAttributes(Peer(), box, &help);
  EXPECT_GT(help.height, oneLine.height);
  CloseBox(box);
  EXPECT_TRUE(WaitTitle(query, "3 rows (ORVA demo)"));
}

TEST_F(App, AHundredThousandRowsFillTheGridAndTheLastRowCanBeReached) {
  TSession s;
  Window query = ConnectDemo(s.SelForm);
  ASSERT_NE(query, 0u);
  RunSql(query, "SELECT id, sensor, taken, value, flag FROM readings ORDER BY id");
  EXPECT_TRUE(WaitTitle(query, "100000 rows (ORVA demo)", 20000)) << Title(query);

  // The slider dragged to the bottom, a click and PgDn: the last row. Ctrl+C hands its id to
  // another client.
  ASSERT_NO_FATAL_FAILURE(GoToLastRow(query));
  Key(XK_c, ControlMask);
  EXPECT_TRUE(Eventually([] { return Clipboard() == "100000"; })) << Clipboard();
  // End goes to the last column: the flag of row 99,999.
  Key(XK_End);
  Key(XK_Up);
  Key(XK_c, ControlMask);
  EXPECT_TRUE(Eventually([] { return Clipboard() == "ok"; })) << Clipboard();
  // Ctrl+Home and Ctrl+End: the first and the last row in one key.
  Key(XK_Home);
  Key(XK_Home, ControlMask);
  Key(XK_c, ControlMask);
  EXPECT_TRUE(Eventually([] { return Clipboard() == "1"; })) << Clipboard();
  Key(XK_End, ControlMask);
  Key(XK_c, ControlMask);
  EXPECT_TRUE(Eventually([] { return Clipboard() == "100000"; })) << Clipboard();
}

TEST_F(App, FailedStatementsShowTheDriversErrorAndTheErrorTitle) {
  TSession s;
  struct TCase {
    const char *Sql;
  } cases[] = {{"SELEC nothing FROM nowhere"}, {"SELECT * FROM no_such_table"}};
  for (const TCase &c : cases) {
    // The query forms before this one have other titles by now.
    Window query = ConnectDemo(s.SelForm);
    ASSERT_NE(query, 0u);
    // Help is there before any query, too.
    Activate(query);
    Key(XK_F1);
    Window help = WaitWindow("Short help");
    ASSERT_NE(help, 0u);
    CloseBox(help);
    s.App.NewOutput();
    RunSql(query, c.Sql);
    Window box = WaitWindow("SQL error: ");
    ASSERT_NE(box, 0u) << "no error box for \"" << c.Sql << "\"";
    CloseBox(box);
    EXPECT_TRUE(WaitTitle(query, "Error has happened")) << Title(query);
    auto lines = Lines(s.App.NewOutput());
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "F9 pressed.");
    EXPECT_EQ(lines[1].rfind("SQL ERROR: ", 0), 0u) << lines[1];
  }
}

TEST_F(App, QueuedKeysDuringAFetchErrorDoNotStartASecondQuery) {
  TSession s;
  Window query = ConnectDemo(s.SelForm);
  ASSERT_NE(query, 0u);
  Activate(query);
  ClickAt(query, 100, MEMO_Y + 30);
  // The fifth row overflows, after four rows have been fetched.
  Type("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<9) "
       "SELECT i, abs(CASE WHEN i=5 THEN -9223372036854775807-1 ELSE i END) AS v FROM n");
  s.App.NewOutput();
  RunCommand("printf before | xclip -selection clipboard -i >/dev/null 2>&1");
  // Sent together: the second F9, the F4 and the grid's Ctrl+C wait in the queue while the error
  // box is open.
  TypeKey(XK_F9);
  TypeKey(XK_F9);
  TypeKey(XK_F4);
  TypeKey(XK_c, ControlMask);
  Window box = WaitWindow("SQL error: ");
  ASSERT_NE(box, 0u);
  CloseBox(box);
  EXPECT_TRUE(WaitTitle(query, "4 rows (ORVA demo), incomplete")) << Title(query);
  Sleep(200);
  EXPECT_TRUE(s.App.Running());
  EXPECT_TRUE(WindowsTitled("Field: ").empty());
  std::string out = s.App.NewOutput();
  EXPECT_EQ(out.find("F9 pressed."), out.rfind("F9 pressed.")) << out;
  EXPECT_EQ(out.find("SetClipBoardText: "), std::string::npos) << out;
  EXPECT_EQ(Clipboard(), "before");
}

TEST_F(App, AFetchErrorOnTheFirstRowIsShownFromTheMainThread) {
  TSession s;
  Window query = ConnectDemo(s.SelForm);
  ASSERT_NE(query, 0u);
  // The statement is prepared fine; its first row overflows while it is read.
  RunSql(query, "SELECT abs(-9223372036854775807 - 1) AS v");
  Window box = WaitWindow("SQL error: ");
  ASSERT_NE(box, 0u) << Title(query);
  CloseBox(box);
  EXPECT_TRUE(WaitTitle(query, "0 rows (ORVA demo), incomplete")) << Title(query);
  EXPECT_TRUE(s.App.Running());
}

TEST_F(App, F4AndCopyDoNothingWithoutARecordOrAField) {
  TSession s;
  struct TCase {
    const char *Sql, *Title;
  } cases[] = {
      {"SELECT * FROM customers WHERE id < 0", "0 rows (ORVA demo)"},
      {"CREATE TEMP TABLE scratch (x INTEGER)", "0 rows affected (ORVA demo)"},
  };
  for (const TCase &c : cases) {
    Window query = ConnectDemo(s.SelForm);
    ASSERT_NE(query, 0u);
    RunSql(query, c.Sql);
    EXPECT_TRUE(WaitTitle(query, c.Title)) << c.Sql << ": " << Title(query);
    s.App.NewOutput();
    for (KeySym key : {XK_Home, XK_End, XK_Next, XK_Prior, XK_Down})
      Key(key);
    Key(XK_F4);
    Key(XK_c, ControlMask);
    Sleep(200);
    EXPECT_TRUE(s.App.Running()) << c.Sql;
    EXPECT_TRUE(WindowsTitled("Field: ").empty()) << c.Sql;
    EXPECT_EQ(s.App.NewOutput(), "") << c.Sql;
  }
}

TEST_F(App, DriverModeConnectsToSQLiteAndPostgreSQL) {
  TSession s;
  Activate(s.SelForm);
  SetDriverMode(s.SelForm, true);

  PickChoice(s.SelForm, ROW_SOURCE, ListPosition("-q -d", "SQLite3"));
  SetEditText(s.SelForm, ROW_DATABASE, World().DemoFile());
  ClickAt(s.SelForm, CONNECT_X, CONNECT_Y);
  Window sqlite = WaitWindow("SQL query");
  ASSERT_NE(sqlite, 0u);
  // Told apart from the first paint: server and database in driver mode.
  EXPECT_EQ(Title(sqlite), "SQL query - 127.0.0.1/" + World().DemoFile());
  RunSql(sqlite, "SELECT * FROM customers");
  EXPECT_TRUE(WaitTitle(sqlite, "7 rows (" + World().DemoFile() + ")")) << Title(sqlite);

  TPg pg = Pg();
  Activate(s.SelForm);
  PickChoice(s.SelForm, ROW_SOURCE, ListPosition("-q -d", "PostgreSQL Unicode"));
  SetEditText(s.SelForm, ROW_SERVER, pg.Host);
  SetEditText(s.SelForm, ROW_DATABASE, pg.Db);
  SetEditText(s.SelForm, ROW_USER, pg.User);
  ClickAt(s.SelForm, CONNECT_X, CONNECT_Y);
  Window postgres = WaitWindow("SQL query");
  ASSERT_NE(postgres, 0u);
  EXPECT_EQ(Title(postgres), "SQL query - " + pg.Host + "/" + pg.Db);
  RunSql(postgres, "SELECT n, 'row ' || n AS label, DATE '2024-02-29' + n AS d FROM "
                   "generate_series(1, 25) AS n");
  EXPECT_TRUE(WaitTitle(postgres, "25 rows (" + pg.Db + ")")) << Title(postgres) << s.App.Output();

  // A database the server does not have: the error box, and no third query form.
  Activate(s.SelForm);
  SetEditText(s.SelForm, ROW_DATABASE, "no_such_database");
  s.App.NewOutput();
  ClickAt(s.SelForm, CONNECT_X, CONNECT_Y);
  Window box = WaitWindow("Connect error: ");
  ASSERT_NE(box, 0u);
  EXPECT_NE(s.App.NewOutput().find("DB ERROR: "), std::string::npos);
  CloseBox(box);
  Sleep(100);
  EXPECT_EQ(WindowsTitled("SQL query").size(), 0u);
  EXPECT_EQ(WindowsTitled("25 rows").size() + WindowsTitled("7 rows").size(), 2u);

  // The form kept the other inputs: correcting the database is enough for the next try.
  Activate(s.SelForm);
  SetEditText(s.SelForm, ROW_DATABASE, pg.Db);
  ClickAt(s.SelForm, CONNECT_X, CONNECT_Y);
  EXPECT_NE(WaitWindow("SQL query"), 0u);
}

// MariaDB in driver mode (the port from the client library's variable) and through the user's
// own data source: values beyond ASCII, emoji included, reach the grid and come back through F4
// and Ctrl+C.
TEST_F(App, MariaDBByDriverAndByDataSourceReadsValuesBeyondAscii) {
  TPg maria = Maria();
  auto readBack = [](Window query) {
    for (size_t i = 0; i < std::size(MariaNames); ++i) {
      SCOPED_TRACE(i);
      Activate(query);
      if (i)
        Key(XK_Down);
      Key(XK_c, ControlMask);
      EXPECT_TRUE(Eventually([&] { return Clipboard() == MariaNames[i]; }, 3000)) << Clipboard();
      Key(XK_F4);
      Window box = WaitWindow("Field: ");
      ASSERT_NE(box, 0u);
      EXPECT_EQ(Title(box), "Field: label");
      CloseBox(box);
    }
  };
  const std::string sql = "SELECT label FROM e2e_names ORDER BY n";
  {
    TSession s;
    Activate(s.SelForm);
    SetDriverMode(s.SelForm, true);
    PickChoice(s.SelForm, ROW_SOURCE, ListPosition("-q -d", "MariaDB Unicode"));
    SetEditText(s.SelForm, ROW_SERVER, maria.Host);
    SetEditText(s.SelForm, ROW_DATABASE, maria.Db);
    SetEditText(s.SelForm, ROW_USER, maria.User);
    ClickAt(s.SelForm, CONNECT_X, CONNECT_Y);
    Window query = WaitWindow("SQL query");
    ASSERT_NE(query, 0u) << s.App.Output();
    RunSql(query, sql);
    EXPECT_TRUE(WaitTitle(query, "2 rows (" + maria.Db + ")")) << Title(query) << s.App.Output();
    readBack(query);
  }
  {
    TSession s({MariaDsn});
    Window query = WaitWindow("SQL query");
    ASSERT_NE(query, 0u) << s.App.Output();
    RunSql(query, sql);
    EXPECT_TRUE(WaitTitle(query, std::string("2 rows (") + MariaDsn + ")"))
        << Title(query) << s.App.Output();
    readBack(query);
  }
}

TEST_F(App, QueryFormsLiveAndCloseIndependentlyAndTheSplitterMovesBothPanes) {
  TSession s;
  Window first = ConnectDemo(s.SelForm, 1);
  Window second = ConnectDemo(s.SelForm, 2);
  ASSERT_NE(first, 0u);
  ASSERT_NE(second, 0u);
  ASSERT_NE(first, second);
  // Each has a connection of its own: both run a query.
  RunSql(first, "SELECT * FROM products");
  RunSql(second, "SELECT * FROM customers WHERE id < 3");
  EXPECT_TRUE(WaitTitle(first, "3 rows (ORVA demo)"));
  EXPECT_TRUE(WaitTitle(second, "2 rows (ORVA demo)"));

  s.App.NewOutput();
  CloseThroughWindowManager(first);
  EXPECT_TRUE(s.App.WaitOutput("Killing...\n"));
  EXPECT_TRUE(Eventually([&] { return !Shown(first); }));
  EXPECT_TRUE(Shown(second));
  EXPECT_TRUE(Shown(s.SelForm));

  // Splitter: the gap of SPLITTER_SIZE pixels between memo and the result tabs, read from the
  // layout, the grid under them.
  Activate(second);
  const int tabs = GridOf(second).Y - TabsY(second);
  ASSERT_GT(tabs, 0);
  int rx, ry;
  WindowRootPosition(second, rx, ry);
  const TRect memo0 = ChildAt(second, 1, 1);
  const int m0 = memo0.H, y0 = memo0.Y + memo0.H + 1;
  const int grid0 = ChildAt(second, 1, y0 - 1 + SPLITTER_SIZE + tabs).H;
  ASSERT_GT(grid0, 0);
  struct TStep {
    int ToY;            // pointer y (form coordinates) to move to with the button held
    int MemoH, GridTop; // the panes afterwards
  } steps[] = {
      // up by 20: the memo shrinks, the grid grows by as much
      {y0 - 20, m0 - 20, y0 - 21 + SPLITTER_SIZE + tabs},
      // down by 30
      {y0 + 10, m0 + 10, y0 + 9 + SPLITTER_SIZE + tabs},
      // a step that would leave the memo 10 pixels high is dropped...
      {y0 + 10 - m0, m0 + 10, y0 + 9 + SPLITTER_SIZE + tabs},
      // ...but the reference followed the pointer: this is a step of -10
      {y0 - m0, m0, y0 - 1 + SPLITTER_SIZE + tabs},
      // a step that would leave the grid 10 pixels high is dropped
      {y0 - m0 + grid0 - 10, m0, y0 - 1 + SPLITTER_SIZE + tabs},
  };
  FakeMotion(rx + 100, ry + y0);
  FakeButton(1, true);
  int y = y0;
  for (const TStep &step : steps) {
    FakeMotion(rx + 100, ry + step.ToY);
    y = step.ToY;
    // Each step is handled before the next motion, so that the steps are not merged: the
    // repaint after an expose comes after the motion that was sent before it.
    ASSERT_TRUE(CoveredTopIsRepainted(second)) << "after moving to " << y;
    TRect memo, grid;
    EXPECT_TRUE(Eventually([&] {
      memo = ChildAt(second, 1, 1);
      grid = ChildAt(second, 1, step.GridTop);
      return memo.H == step.MemoH && grid.Y == step.GridTop &&
             grid.Y + grid.H == StatusBarOf(second).Y - 1;
    })) << "after moving to "
        << y << ": memo " << memo << ", grid " << grid;
  }
  FakeButton(1, false);

  // Closing the selection form ends the program while a query form is open.
  CloseThroughWindowManager(s.SelForm);
  EXPECT_EQ(s.App.WaitExit(), 0);
}

TEST_F(App, ADataSourceNameOnTheCommandLineConnectsAtStart) {
  {
    TSession s({DemoDsn});
    Window query = WaitWindow("SQL query");
    ASSERT_NE(query, 0u);
    EXPECT_EQ(s.App.NewOutput(), "ORVA SQL utility\n");
    RunSql(query, "SELECT id FROM orders WHERE id <= 12");
    EXPECT_TRUE(WaitTitle(query, "12 rows (ORVA demo)")) << Title(query);
    // The selection form is still the main form.
    CloseThroughWindowManager(s.SelForm);
    EXPECT_EQ(s.App.WaitExit(), 0);
  }
  {
    // The user's own source, carried into the private configuration beside the demo.
    TSession s({PgDsn});
    Window query = WaitWindow("SQL query");
    ASSERT_NE(query, 0u);
    RunSql(query, "SELECT 1 AS one UNION ALL SELECT 2");
    EXPECT_TRUE(WaitTitle(query, std::string("2 rows (") + PgDsn + ")")) << Title(query);
  }
  {
    TSession s({"no such source"});
    Window box = WaitWindow("Connect error: ");
    ASSERT_NE(box, 0u);
    CloseBox(box);
    Sleep(100);
    EXPECT_TRUE(WindowsTitled("SQL query").empty());
    EXPECT_TRUE(Shown(s.SelForm));
  }
}

TEST_F(App, ALongFetchShowsProgressRepaintsAndStopsOnEscape) {
  for (const char *source : {DemoDsn, PgDsn}) {
    const TBigResult c{source, EndlessRows};
    TSession s({c.Source});
    Window query = WaitWindow("SQL query");
    ASSERT_NE(query, 0u) << c.Source;
    const std::string name = std::string("\\(") + c.Source + "\\)";
    s.App.NewOutput();
    RunSql(query, c.Sql);
    std::vector<std::string> progress;
    auto sawProgress = [&](size_t count) {
      return Eventually(
          [&] {
            std::string t = Title(query);
            if (StartsWith(t, "Fetching records... ") && (progress.empty() || progress.back() != t))
              progress.push_back(t);
            return progress.size() >= count;
          },
          10000);
    };
    ASSERT_TRUE(sawProgress(2)) << c.Source << ": " << Title(query);
    EXPECT_NE(progress[0], progress[1]);
    EXPECT_TRUE(std::regex_match(progress[0], std::regex("Fetching records\\.\\.\\. [0-9]+ rows")))
        << progress[0];

    // Other input waits for nobody: a second F9 and a click on Connect are dropped.
    Key(XK_F9);
    ClickAt(s.SelForm, CONNECT_X, CONNECT_Y);

    // An expose while the fetch runs is repainted.
    EXPECT_TRUE(CoveredTopIsRepainted(query)) << c.Source;
    EXPECT_TRUE(StartsWith(Title(query), "Fetching records... "))
        << c.Source << ": " << Title(query);

    // Escape stops the fetch: the rows so far are shown and the title says so.
    Activate(query);
    Key(XK_Escape);
    EXPECT_TRUE(Eventually([&] {
      return std::regex_match(Title(query), std::regex("[0-9]+ rows " + name + ", stopped"));
    })) << Title(query);
    long rows = LeadingNumber(Title(query));
    EXPECT_GT(rows, 0);
    EXPECT_EQ(s.App.NewOutput(), "F9 pressed.\nfetching...\ndisplaying...\n");
    EXPECT_EQ(WindowsTitled("SQL query").size(), 0u);
    GoToLastRow(query);
    Key(XK_Home);
    Key(XK_c, ControlMask);
    EXPECT_TRUE(Eventually([&] { return Clipboard() == std::to_string(rows); }))
        << c.Source << ": " << Clipboard();

    // The connection goes on: the next statement on the same form runs.
    ReplaceSqlAndRun(query, "SELECT 7 AS seven UNION ALL SELECT 8 UNION ALL SELECT 9");
    EXPECT_TRUE(WaitTitle(query, std::string("3 rows (") + c.Source + ")")) << Title(query);
  }
}

TEST_F(App, AMemoryLimitStopsTheFetchWithABoxAndKeepsTheRows) {
  for (const TBigResult &c : BigResults(100000)) {
    TSession s({"--memory-limit=1", c.Source});
    Window query = WaitWindow("SQL query");
    ASSERT_NE(query, 0u) << c.Source;
    RunSql(query, c.Sql);
    Window box = WaitWindow("Fetch stopped", 1, 10000);
    ASSERT_NE(box, 0u) << c.Source << ": " << Title(query);
    CloseBox(box);
    std::string title = Title(query);
    EXPECT_TRUE(std::regex_match(
        title, std::regex(std::string("[0-9]+ rows \\(") + c.Source + "\\), stopped: memory")))
        << title;
    long rows = LeadingNumber(title);
    EXPECT_GT(rows, 1000) << c.Source;
    EXPECT_LT(rows, 100000) << c.Source;
    Activate(query);
    GoToLastRow(query);
    Key(XK_Home);
    Key(XK_c, ControlMask);
    EXPECT_TRUE(Eventually([&] { return Clipboard() == std::to_string(rows); }))
        << c.Source << ": " << Clipboard();
  }
}

TEST_F(App, ALongStatementKeepsTheWindowAliveAndCountsItsSeconds) {
  struct TCase {
    const char *Source;
    std::string Sql;
    bool EndsByItself; // else it is cancelled once the seconds have been seen
  } cases[] = {
      {DemoDsn, EndlessStatement.at(DemoDsn), false},
      // The server's clock bounds this one: the title reads "1 s" for a whole second of it.
      {PgDsn, "SELECT pg_sleep(4) AS slept", true},
      {MariaDsn, "SELECT SLEEP(4) AS slept", true},
  };
  for (const TCase &c : cases) {
    TSession s({c.Source});
    Window query = WaitWindow("SQL query");
    ASSERT_NE(query, 0u) << c.Source;
    s.App.NewOutput();
    RunSql(query, c.Sql);
    EXPECT_TRUE(WaitTitle(query, "Running query... 1 s")) << c.Source << ": " << Title(query);
    EXPECT_TRUE(CoveredTopIsRepainted(query)) << c.Source;
    // Input meanwhile is not acted on.
    Key(XK_F9);
    if (c.EndsByItself) {
      EXPECT_TRUE(WaitTitle(query, std::string("1 rows (") + c.Source + ")", 15000))
          << c.Source << ": " << Title(query);
      EXPECT_EQ(s.App.NewOutput(), "F9 pressed.\nfetching...\ndisplaying...\n") << c.Source;
      continue;
    }
    EXPECT_TRUE(WaitTitle(query, "Running query... 2 s")) << c.Source << ": " << Title(query);
    Key(XK_Escape);
    EXPECT_TRUE(WaitTitle(query, "Query cancelled")) << c.Source << ": " << Title(query);
    // A dropped F9 would have run the endless statement again before this one.
    ReplaceSqlAndRun(query, "SELECT 1 AS one");
    EXPECT_TRUE(WaitTitle(query, std::string("1 rows (") + c.Source + ")"))
        << c.Source << ": " << Title(query);
    // The cancelled statement's driver lines come between the two.
    std::string out = s.App.NewOutput();
    EXPECT_EQ(out.rfind("F9 pressed.\n", out.rfind("F9 pressed.\n") - 1), 0u) << out;
    EXPECT_TRUE(out.ends_with("\nF9 pressed.\nfetching...\ndisplaying...\n")) << out;
  }
}

TEST_F(App, EscapeCancelsAnExecutingStatementAndTheConnectionGoesOn) {
  for (const char *source : {DemoDsn, PgDsn, MariaDsn}) {
    TSession s({source});
    Window query = WaitWindow("SQL query");
    ASSERT_NE(query, 0u) << source;
    RunSql(query, EndlessStatement.at(source));
    ASSERT_TRUE(WaitTitle(query, "Running query... 1 s")) << source << ": " << Title(query);
    Key(XK_Escape);
    EXPECT_TRUE(WaitTitle(query, "Query cancelled")) << source << ": " << Title(query);
    EXPECT_TRUE(WindowsTitled("SQL error: ").empty()) << source;

    ReplaceSqlAndRun(query, "SELECT 7 AS seven UNION ALL SELECT 8");
    EXPECT_TRUE(WaitTitle(query, std::string("2 rows (") + source + ")"))
        << source << ": " << Title(query);
  }
}

TEST_F(App, EscapeInAnotherQueryFormLeavesTheFetchRunning) {
  TSession s;
  Window fetching = ConnectDemo(s.SelForm, 1);
  Window other = ConnectDemo(s.SelForm, 2);
  ASSERT_NE(fetching, 0u);
  ASSERT_NE(other, 0u);
  RunSql(fetching, EndlessRows);
  ASSERT_TRUE(
      Eventually([&] { return StartsWith(Title(fetching), "Fetching records... "); }, 10000))
      << Title(fetching);
  Activate(other);
  Key(XK_Escape);
  // Two more progress titles after the key was sent: the fetch has seen the key and goes on.
  for (int i = 0; i < 2; ++i) {
    const std::string before = Title(fetching);
    EXPECT_TRUE(Eventually([&] {
      std::string t = Title(fetching);
      return StartsWith(t, "Fetching records... ") && t != before;
    })) << Title(fetching);
  }
  Activate(fetching);
  Key(XK_Escape);
  EXPECT_TRUE(Eventually([&] {
    return std::regex_match(Title(fetching), std::regex("[0-9]+ rows \\(ORVA demo\\), stopped"));
  })) << Title(fetching);
}

TEST_F(App, SlowRowsAreCountedAsTheyComeWhileTheWindowRepaintsAndEscapeStopsThem) {
  TSession s({DemoDsn});
  Window query = WaitWindow("SQL query");
  ASSERT_NE(query, 0u);
  RunSql(query, SlowEndlessRows);
  EXPECT_TRUE(Eventually([&] { return ProgressRows(Title(query)) >= 2; }, 60000)) << Title(query);
  EXPECT_TRUE(CoveredTopIsRepainted(query));
  Activate(query);
  Key(XK_Escape);
  EXPECT_TRUE(Eventually([&] {
    return std::regex_match(Title(query), std::regex("[0-9]+ rows \\(ORVA demo\\), stopped"));
  })) << Title(query);
  EXPECT_GE(LeadingNumber(Title(query)), 2);
}

TEST_F(App, EscapeStopsWaitingForAStoppedServerAndTheFormComesBackWhenItResumes) {
  const std::string name = std::string("(") + PgDsn + ")";
  TSession s({PgDsn});
  Window query = WaitWindow("SQL query");
  ASSERT_NE(query, 0u);
  RunSql(query, "SELECT pg_backend_pid() AS pid");
  ASSERT_TRUE(WaitTitle(query, "1 rows " + name)) << Title(query);
  Key(XK_c, ControlMask);
  std::string pid;
  ASSERT_TRUE(Eventually([&] { return LeadingNumber(pid = Clipboard()) > 0; })) << pid;

  ReplaceSqlAndRun(query, EndlessRows);
  ASSERT_TRUE(Eventually([&] { return ProgressRows(Title(query)) > 0; }, 10000)) << Title(query);
  TStoppedProcess backend(static_cast<pid_t>(LeadingNumber(pid)));
  Activate(query);
  Key(XK_Escape);
  // The driver cannot return while its server is stopped: the form stops waiting for it.
  const std::regex busy("[0-9]+ rows \\(e2e postgres\\), stopped, connection busy");
  ASSERT_TRUE(Eventually([&] { return std::regex_match(Title(query), busy); })) << Title(query);
  const long rows = LeadingNumber(Title(query));
  EXPECT_GT(rows, 0);
  // The rows so far are there to browse; a statement waits for the connection.
  GoToLastRow(query);
  Key(XK_Home);
  Key(XK_c, ControlMask);
  EXPECT_TRUE(Eventually([&] { return Clipboard() == std::to_string(rows); })) << Clipboard();
  Key(XK_F9);
  Window box = WaitWindow("Connection busy");
  ASSERT_NE(box, 0u);
  CloseBox(box);

  backend.Resume();
  EXPECT_TRUE(WaitTitle(query, std::to_string(rows) + " rows " + name + ", stopped", 10000))
      << Title(query);
  ReplaceSqlAndRun(query, "SELECT 7 AS seven UNION ALL SELECT 8 UNION ALL SELECT 9");
  EXPECT_TRUE(WaitTitle(query, "3 rows " + name)) << Title(query);
}

// The network to the server stalls mid-statement (a relay between driver and server stops
// forwarding). The drivers send a cancel over a connection of their own, which the stalled
// network holds as well: Escape all the same leaves the windows repainting, the form stops
// waiting a second later and says so, and once the network forwards again the statement ends and
// the form runs the next one.
TEST_F(App, EscapeWhileTheNetworkStallsKeepsTheWindowsAliveAndTheFormComesBack) {
  const TPg pg = Pg(), maria = Maria();
  const struct {
    const char *Source;
    bool Pg;
    std::string Sql;
    // The title once the statement is under way, then after Escape, then once it has ended.
    std::string Going, Busy, Back;
    // A statement that executes is under way once the server shows it; rows, once they come.
    bool Executes;
  } cases[] = {
      {"e2e relayed fetch", true, EndlessRows, "Fetching records\\.\\.\\. [0-9]+ rows",
       "[0-9]+ rows \\(e2e relayed fetch\\), stopped, connection busy",
       "[0-9]+ rows \\(e2e relayed fetch\\), stopped", false},
      {"e2e relayed statement", true, "SELECT pg_sleep(3600) AS slept",
       "Running query\\.\\.\\. [0-9]+ s", "Query cancelled, connection busy", "Query cancelled",
       true},
      {"e2e relayed mariadb", false, "SELECT SLEEP(3600) AS slept",
       "Running query\\.\\.\\. [0-9]+ s", "Query cancelled, connection busy", "Query cancelled",
       true},
  };
  for (const auto &c : cases) {
    const TPg &server = c.Pg ? pg : maria;
    TRelay relay(server.Port);
    TTempDir folder;
    const fs::path ini = folder.Path / "odbc.ini";
    std::ofstream(ini) << ReadFile(World().Env.at("ODBCINI")) << "\n[" << c.Source << "]\n"
                       << (c.Pg ? "Driver=PostgreSQL Unicode\nServername="
                                : "Driver=MariaDB Unicode\nServer=")
                       << "127.0.0.1\nPort=" << relay.Port << "\nDatabase=" << server.Db
                       << (c.Pg ? "\nUsername=" + server.User + "\nUseDeclareFetch=1\n" : "\n");
    // What the server is running, seen past the relay.
    const std::string seen =
        c.Pg ? "SELECT count(*) FROM pg_stat_activity WHERE pid <> pg_backend_pid() AND query "
               "LIKE '%" +
                   c.Sql + "%'"
             : "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE INFO = '" + c.Sql + "'";
    const std::string client = c.Pg ? "psql -tA -h " + pg.Host + " -p " + pg.Port + " -U " +
                                          pg.User + " -d " + pg.Db + " -c"
                                    : "mariadb --no-defaults -N -h " + maria.Host + " -P " +
                                          maria.Port + " -u " + maria.User + " -e";
    const std::string running = client + " \"" + seen + "\"";
    TSession s({c.Source}, {{"ODBCINI", ini.string()}});
    Window query = WaitWindow("SQL query");
    ASSERT_NE(query, 0u) << c.Source;
    RunSql(query, c.Sql);
    ASSERT_TRUE(
        Eventually([&] { return std::regex_match(Title(query), std::regex(c.Going)); }, 10000))
        << c.Source << ": " << Title(query);
    ASSERT_TRUE(!c.Executes ||
                Eventually([&] { return LeadingNumber(RunCommand(running)) > 0; }, 10000))
        << c.Source;
    relay.Hold();
    Activate(query);
    Key(XK_Escape);
    ASSERT_TRUE(Eventually([&] { return std::regex_match(Title(query), std::regex(c.Busy)); }))
        << c.Source << ": " << Title(query);
    EXPECT_TRUE(CoveredTopIsRepainted(query)) << c.Source;
    Activate(query);
    Key(XK_F9);
    Window box = WaitWindow("Connection busy");
    ASSERT_NE(box, 0u) << c.Source;
    CloseBox(box);

    relay.Forward();
    EXPECT_TRUE(
        Eventually([&] { return std::regex_match(Title(query), std::regex(c.Back)); }, 10000))
        << c.Source << ": " << Title(query);
    ReplaceSqlAndRun(query, "SELECT 7 AS seven UNION ALL SELECT 8");
    EXPECT_TRUE(WaitTitle(query, std::string("2 rows (") + c.Source + ")"))
        << c.Source << ": " << Title(query);
  }
}

TEST_F(App, EscapeEndsAConnectThatHangsAndTheSelectionFormGoesOn) {
  TSession s({SilentDsn});
  ASSERT_TRUE(WaitTitle(s.SelForm, "Select ODBC database - connecting...")) << Title(s.SelForm);
  EXPECT_TRUE(CoveredTopIsRepainted(s.SelForm));
  Activate(s.SelForm);
  Key(XK_Escape);
  EXPECT_TRUE(WaitTitle(s.SelForm, "Select ODBC database")) << Title(s.SelForm);
  EXPECT_TRUE(WindowsTitled("Connect error").empty());
  Window query = ConnectDemo(s.SelForm);
  ASSERT_NE(query, 0u);
  RunSql(query, "SELECT 1 AS one");
  EXPECT_TRUE(WaitTitle(query, "1 rows (ORVA demo)")) << Title(query);
}

TEST_F(App, EscapeInTheSameBurstAsF9CancelsTheStatement) {
  for (const char *source : {DemoDsn, PgDsn}) {
    TSession s({source});
    Window query = WaitWindow("SQL query");
    ASSERT_NE(query, 0u) << source;
    Activate(query);
    ClickAt(query, 100, MEMO_Y + 30);
    Type(EndlessStatement.at(source));
    TypeKey(XK_F9);
    TypeKey(XK_Escape);
    EXPECT_TRUE(WaitTitle(query, "Query cancelled", 10000)) << source << ": " << Title(query);
    ReplaceSqlAndRun(query, "SELECT 1 AS one");
    EXPECT_TRUE(WaitTitle(query, std::string("1 rows (") + source + ")"))
        << source << ": " << Title(query);
  }
}

TEST_F(App, AResultThatCannotBeBuiltLeavesTheFormUsable) {
  // The first row's value needs more memory than the program's allocator will give.
  TSession s({DemoDsn}, {{"LD_PRELOAD", FAILINGNEW_PATH}, {"ORVA_FAIL_NEW_ABOVE", "33554432"}});
  Window query = WaitWindow("SQL query");
  ASSERT_NE(query, 0u);
  RunSql(query, "SELECT zeroblob(100000000) AS big");
  Window box = WaitWindow("SQL error: -1", 1, 20000);
  ASSERT_NE(box, 0u) << Title(query);
  CloseBox(box);
  EXPECT_EQ(Title(query), "Error has happened");
  ReplaceSqlAndRun(query, "SELECT 1 AS one");
  EXPECT_TRUE(WaitTitle(query, "1 rows (ORVA demo)")) << Title(query);
}

TEST_F(App, TheSelectionFormRemembersTheLastConnectionButNeverThePassword) {
  TXdgFolders xdg;
  {
    TSession s({}, xdg.Env());
    // Connect is the default button: its outer frame is dark where Cancel's is light.
    EXPECT_TRUE(Eventually([&] {
      return Pixels(s.SelForm, CONNECT_X - 45, CONNECT_Y - 10, 1, 1) !=
             Pixels(s.SelForm, CONNECT_X - 45, CANCEL_Y - 10, 1, 1);
    })) << "the form is painted";
    Activate(s.SelForm);
    PickChoice(s.SelForm, ROW_SOURCE, ListPosition("-q -s", DemoDsn));
    SetEditText(s.SelForm, ROW_PASSWORD, "pw-never-stored");
    Key(XK_Return); // in a field: Connect
    ASSERT_NE(WaitWindow("SQL query"), 0u);
  }
  const std::string conf = ReadFile(xdg.Config());
  EXPECT_NE(conf.find("datasource=ORVA demo\n"), std::string::npos) << conf;
  // The demo names no user: none was given, and none is remembered.
  EXPECT_NE(conf.find("user=\n"), std::string::npos) << conf;
  EXPECT_EQ(conf.find("pw-never-stored"), std::string::npos) << conf;
  EXPECT_EQ(fs::status(xdg.Config()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  const struct {
    const char *What;
    std::string Conf;
    std::string Title;
  } cases[] = {
      {"the stored source is preselected", conf, "1 rows (ORVA demo)"},
      {"a stored source that is gone is passed over", "datasource=gone\n",
       std::string("1 rows (") + PgDsn + ")"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.What);
    std::ofstream(xdg.Config()) << c.Conf;
    TSession s({}, xdg.Env());
    Activate(s.SelForm);
    ClickAt(s.SelForm, 100, RowY(ROW_USER) + 8);
    Key(XK_Return);
    Window query = WaitWindow("SQL query");
    ASSERT_NE(query, 0u);
    RunSql(query, "SELECT 1 AS one");
    EXPECT_TRUE(WaitTitle(query, c.Title)) << Title(query);
  }
  // Escape in the selection form presses Cancel, which ends the program.
  TSession s({}, xdg.Env());
  Activate(s.SelForm);
  Key(XK_Escape);
  EXPECT_EQ(s.App.WaitExit(), 0);
}

TEST_F(App, CtrlReturnRunsTheStatementUnderTheCursorAndF9TheSelection) {
  for (const char *source : {DemoDsn, PgDsn}) {
    SCOPED_TRACE(source);
    const std::string rows = std::string(" rows (") + source + ")";
    TSession s({source});
    Window query = WaitWindow("SQL query");
    ASSERT_NE(query, 0u);
    Activate(query);
    ClickAt(query, 100, MEMO_Y + 30);
    for (const char *line : {"SELECT 1 AS a;", "SELECT ';' AS b UNION ALL SELECT 'x';"}) {
      Type(line);
      Key(XK_Return);
    }
    Type("SELECT 4 AS d");
    // The cursor is in the last statement; each run leaves the focus in the editor with the
    // statement selected (Ctrl+C copies it), and Ctrl+Tab goes on to the grid, which copies.
    const struct {
      const char *What;
      std::function<void()> Place;
      std::string Title, Statement, Copied;
    } cases[] = {
        {"last", [] {}, "1" + rows, "SELECT 4 AS d", "4"},
        {"first", [&] { FocusMemoAtTheStart(query); }, "1" + rows, "SELECT 1 AS a", "1"},
        {"a semicolon in a string",
         [&] {
           FocusMemoAtTheStart(query);
           Key(XK_Down);
         },
         "2" + rows, "SELECT ';' AS b UNION ALL SELECT 'x'", ";"},
    };
    for (const auto &c : cases) {
      SCOPED_TRACE(c.What);
      c.Place();
      s.App.NewOutput();
      Key(XK_Return, ControlMask);
      EXPECT_TRUE(s.App.WaitOutput("displaying...\n"));
      EXPECT_TRUE(WaitTitle(query, c.Title)) << Title(query);
      Key(XK_c, ControlMask);
      EXPECT_TRUE(Eventually([&] { return Clipboard() == c.Statement; })) << Clipboard();
      Key(XK_Tab, ControlMask);
      Key(XK_c, ControlMask);
      EXPECT_TRUE(Eventually([&] { return Clipboard() == c.Copied; })) << Clipboard();
    }
    // F9 with a selection runs the selection only: the whole first line.
    FocusMemoAtTheStart(query);
    Key(XK_End, ShiftMask);
    s.App.NewOutput();
    Key(XK_F9);
    EXPECT_TRUE(s.App.WaitOutput("displaying...\n"));
    EXPECT_TRUE(WaitTitle(query, "1" + rows)) << Title(query);
    Key(XK_c, ControlMask);
    EXPECT_TRUE(Eventually([&] { return Clipboard() == "1"; })) << Clipboard();
    ReplaceSqlAndRun(query, "-- only a comment;\n/* and another */");
    EXPECT_TRUE(WaitTitle(query, "Nothing to run")) << Title(query);
  }
}

TEST_F(App, TheEmptyEditorHintsAtTheKeysAndAnErrorIsInTheTitleWhileItsBoxIsOpen) {
  TSession s({DemoDsn});
  Window query = WaitWindow("SQL query");
  ASSERT_NE(query, 0u);
  // Right of the line numbers and of where the first typed character goes, the hint is the only
  // ink.
  auto hint = [&] { return Ink(Pixels(query, 60, 4, 200, 14)); };
  EXPECT_TRUE(Eventually([&] { return hint() > 0; }));
  RunSql(query, "x");
  EXPECT_TRUE(Eventually([&] { return hint() == 0; })) << "the hint goes with the first character";
  Window box = WaitWindow("SQL error: ");
  ASSERT_NE(box, 0u);
  EXPECT_EQ(Title(query), "Error has happened");
  CloseBox(box);
  EXPECT_EQ(Title(query), "Error has happened");
}

TEST_F(App, AStatementWithoutAResultSetSaysHowManyRowsItChanged) {
  for (const char *source : {DemoDsn, PgDsn}) {
    SCOPED_TRACE(source);
    TSession s({source});
    Window query = WaitWindow("SQL query");
    ASSERT_NE(query, 0u);
    RunSql(query, "CREATE TEMPORARY TABLE changed (i INTEGER)");
    // DDL: a driver may count no rows for it, or say nothing.
    EXPECT_TRUE(Eventually([&] {
      const std::string t = Title(query);
      return t == std::string("0 rows (") + source + ")" ||
             t == std::string("0 rows affected (") + source + ")";
    })) << Title(query);
    ReplaceSqlAndRun(query, "INSERT INTO changed VALUES (1), (2), (3), (4), (5), (6), (7)");
    EXPECT_TRUE(WaitTitle(query, std::string("7 rows affected (") + source + ")")) << Title(query);
    ReplaceSqlAndRun(query, "UPDATE changed SET i = i + 1 WHERE i > 4");
    EXPECT_TRUE(WaitTitle(query, std::string("3 rows affected (") + source + ")")) << Title(query);
    ReplaceSqlAndRun(query, "SELECT i FROM changed");
    EXPECT_TRUE(WaitTitle(query, std::string("7 rows (") + source + ")")) << Title(query);
    // The demo's driver streams: a write that starts as a query does still runs, and counts.
    if (source != std::string(DemoDsn))
      continue;
    ReplaceSqlAndRun(query, "WITH big(n) AS (SELECT 5) DELETE FROM changed WHERE i > "
                            "(SELECT n FROM big)");
    EXPECT_TRUE(WaitTitle(query, "3 rows affected (ORVA demo)")) << Title(query);
    ReplaceSqlAndRun(query, "PRAGMA user_version = 3");
    EXPECT_TRUE(WaitTitle(query, "0 rows affected (ORVA demo)")) << Title(query);
    ReplaceSqlAndRun(query, "SELECT i FROM changed, pragma_user_version WHERE user_version = 3");
    EXPECT_TRUE(WaitTitle(query, "4 rows (ORVA demo)")) << Title(query);
  }
}

// --- the grid while rows arrive ---------------------------------------------------------------

TEST_F(App, RowsArePaintedWhileTheyArriveAndTheGridIsBrowsedMeanwhile) {
  for (const char *source : {DemoDsn, PgDsn}) {
    SCOPED_TRACE(source);
    TSession s({source});
    Window query = WaitWindow("SQL query");
    ASSERT_NE(query, 0u);
    s.App.NewOutput();
    RunSql(query, EndlessAfter(ThreeMillion));
    ASSERT_TRUE(Eventually([&] { return ProgressRows(Title(query)) > 1000; }, 30000))
        << Title(query);
    EXPECT_TRUE(Eventually([&] { return HasText(GridBody(query)); })) << "no rows painted";

    // The grid has the focus: a page down scrolls it and moves the focus a page down.
    Key(XK_c, ControlMask);
    EXPECT_TRUE(Eventually([] { return Clipboard() == "1"; })) << Clipboard();
    const auto firstPage = GridBody(query);
    Key(XK_Next);
    EXPECT_TRUE(Eventually([&] { return GridBody(query) != firstPage; })) << "PgDn did not scroll";
    Key(XK_c, ControlMask);
    EXPECT_TRUE(Eventually([] { return LeadingNumber(Clipboard()) > 1; })) << Clipboard();
    EXPECT_TRUE(Fetching(query)) << Title(query);

    // F4 on row 10 of the label column, as the complete result will show it.
    Key(XK_Home, ControlMask);
    for (int row = 1; row < 10; ++row)
      Key(XK_Down);
    Key(XK_Right);
    Key(XK_c, ControlMask);
    EXPECT_TRUE(Eventually([] { return Clipboard() == "row 10"; })) << Clipboard();
    const auto duringFetch = FieldBox(query);
    EXPECT_EQ(duringFetch.first, "Field: label");
    EXPECT_TRUE(Fetching(query)) << Title(query);

    // F9 and the editor wait: neither a second query nor a changed memo.
    Key(XK_F9);
    ClickAt(query, 100, MEMO_Y + 30);
    Type("x");

    Key(XK_Escape);
    EXPECT_TRUE(Eventually([&] {
      return std::regex_match(Title(query),
                              std::regex("[0-9]+ rows \\(" + std::string(source) + "\\), stopped"));
    })) << Title(query);
    const long rows = LeadingNumber(Title(query));
    EXPECT_GT(rows, 1000);
    // The three lines of a query, with those of the copies made meanwhile between them.
    std::string lines;
    for (const std::string &line : Lines(s.App.NewOutput()))
      if (!StartsWith(line, "SetClipBoardText: "))
        lines += line + "\n";
    EXPECT_EQ(lines, "F9 pressed.\nfetching...\ndisplaying...\n");
    // The view stayed on row 10 and shows the same value now that the rows are final.
    EXPECT_EQ(FieldBox(query), duringFetch);
    Key(XK_End, ControlMask);
    Key(XK_Home);
    Key(XK_c, ControlMask);
    EXPECT_TRUE(Eventually([&] { return Clipboard() == std::to_string(rows); })) << Clipboard();

    // The memo kept the statement as it was: it runs again.
    ClickAt(query, 100, MEMO_Y + 30);
    Key(XK_F9);
    ASSERT_TRUE(Eventually([&] { return ProgressRows(Title(query)) > 0; }, 30000)) << Title(query);
    Key(XK_Escape);
    EXPECT_TRUE(Eventually([&] {
      return std::regex_match(Title(query),
                              std::regex("[0-9]+ rows \\(" + std::string(source) + "\\), stopped"));
    })) << Title(query);
  }
}

TEST_F(App, ACompleteFetchOfMillionsOfRowsEndsAsBefore) {
  for (const TBigResult &c : BigResults(ThreeMillion)) {
    SCOPED_TRACE(c.Source);
    TSession s({c.Source});
    Window query = WaitWindow("SQL query");
    ASSERT_NE(query, 0u);
    s.App.NewOutput();
    RunSql(query, c.Sql);
    EXPECT_TRUE(WaitTitle(query, "3000000 rows (" + std::string(c.Source) + ")", 120000))
        << Title(query);
    EXPECT_EQ(s.App.NewOutput(), "F9 pressed.\nfetching...\ndisplaying...\n");
    // The grid has the focus, on the first cell.
    Key(XK_c, ControlMask);
    EXPECT_TRUE(Eventually([] { return Clipboard() == "1"; })) << Clipboard();
    Key(XK_End, ControlMask);
    Key(XK_c, ControlMask);
    EXPECT_TRUE(Eventually([] { return Clipboard() == "3000000"; })) << Clipboard();
  }
}

TEST_F(App, AFetchEndedByAServerErrorKeepsTheRowsPaintedSoFar) {
  struct TCase {
    const char *Source;
    std::string Sql;
    bool Terminated; // the session is ended by the server once rows have been painted
  } cases[] = {
      // Row 100,000 overflows while it is read.
      {DemoDsn,
       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<200000) SELECT i, "
       "abs(CASE WHEN i=100000 THEN -9223372036854775807-1 ELSE i END) AS v FROM n",
       false},
      {PgDsn, EndlessAfter(ThreeMillion), true},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Source);
    TSession s({c.Source});
    Window query = WaitWindow("SQL query");
    ASSERT_NE(query, 0u);
    std::vector<unsigned long> painted;
    if (c.Terminated) {
      RunSql(query, "SELECT pg_backend_pid() AS pid");
      ASSERT_TRUE(WaitTitle(query, std::string("1 rows (") + c.Source + ")")) << Title(query);
      Key(XK_c, ControlMask);
      std::string pid;
      ASSERT_TRUE(Eventually([&] { return LeadingNumber(pid = Clipboard()) > 0; })) << pid;
      ReplaceSqlAndRun(query, c.Sql);
      ASSERT_TRUE(Eventually([&] { return ProgressRows(Title(query)) > 1000; }, 30000))
          << Title(query);
      ASSERT_TRUE(Eventually([&] { return HasText(painted = GridBody(query)); }));
      TPg pg = Pg();
      RunCommand("psql -q -h " + pg.Host + " -p " + pg.Port + " -U " + pg.User + " -d " + pg.Db +
                 " -c 'SELECT pg_terminate_backend(" + pid + ")' >/dev/null 2>&1");
    } else {
      RunSql(query, c.Sql);
    }
    Window box = WaitWindow("SQL error: ", 1, 60000);
    ASSERT_NE(box, 0u) << Title(query);
    CloseBox(box);
    const std::regex incomplete("[0-9]+ rows \\(" + std::string(c.Source) + "\\), incomplete");
    EXPECT_TRUE(std::regex_match(Title(query), incomplete)) << Title(query);
    const long rows = LeadingNumber(Title(query));
    EXPECT_TRUE(Eventually([&] { return HasText(GridBody(query)); })) << "the rows are gone";
    if (c.Terminated) {
      EXPECT_GT(rows, 1000);
      EXPECT_TRUE(Eventually([&] { return GridBody(query) == painted; })) << "the view changed";
    } else {
      EXPECT_EQ(rows, 99999);
    }
    Activate(query);
    Key(XK_End, ControlMask);
    Key(XK_c, ControlMask);
    EXPECT_TRUE(Eventually([&] { return Clipboard() == std::to_string(rows); })) << Clipboard();
  }
}

TEST_F(App, EveryStatementRunGoesToAPrivateHistory) {
  TXdgFolders xdg;
  {
    TSession s({DemoDsn}, xdg.Env());
    Window query = WaitWindow("SQL query");
    ASSERT_NE(query, 0u);
    RunSql(query, "SELECT id FROM orders WHERE id <= 3");
    ASSERT_TRUE(WaitTitle(query, "3 rows (ORVA demo)")) << Title(query);
    ReplaceSqlAndRun(query, "SELECT * FROM no_such_table");
    Window box = WaitWindow("SQL error: ");
    ASSERT_NE(box, 0u);
    CloseBox(box);
  }
  const fs::path history = xdg.Dir / "state/orvasql/history";
  EXPECT_EQ(fs::status(history).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  const std::vector<std::string> records = Lines(ReadFile(history));
  ASSERT_EQ(records.size(), 2u) << ReadFile(history);
  // Tab-separated: tag, time, source, rows, kind, milliseconds, outcome, statement.
  const std::regex ok(
      "h1\t[0-9T:-]+Z\tORVA demo\t3\trows\t[0-9]+\tok\tSELECT id FROM orders WHERE id <= 3");
  const std::regex failed(
      "h1\t[0-9T:-]+Z\tORVA demo\t-1\trows\t[0-9]+\tfailed\tSELECT \\* FROM no_such_table");
  EXPECT_TRUE(std::regex_match(records[0], ok)) << records[0];
  EXPECT_TRUE(std::regex_match(records[1], failed)) << records[1];
}

TEST_F(App, TheEditorsTextComesBackInTheNextWindowOnTheSameSource) {
  TXdgFolders xdg;
  {
    TSession s({DemoDsn}, xdg.Env());
    Window query = WaitWindow("SQL query");
    ASSERT_NE(query, 0u);
    RunSql(query, "SELECT 42 AS answer");
    ASSERT_TRUE(WaitTitle(query, "1 rows (ORVA demo)")) << Title(query);
    FocusMemoAtTheStart(query);
    Key(XK_End, ControlMask);
    Type(" -- kept");
    CloseThroughWindowManager(query);
    EXPECT_TRUE(Eventually([&] { return !Shown(query); }));
  }
  TSession s({DemoDsn}, xdg.Env());
  Window query = WaitWindow("SQL query");
  ASSERT_NE(query, 0u);
  Activate(query);
  ClickAt(query, 100, MEMO_Y + 30);
  s.App.NewOutput();
  Key(XK_F9);
  EXPECT_TRUE(WaitTitle(query, "1 rows (ORVA demo)")) << Title(query);
  Key(XK_c, ControlMask);
  EXPECT_TRUE(Eventually([] { return Clipboard() == "42"; })) << Clipboard();
  EXPECT_EQ(ReadFile(xdg.Dir / "state/orvasql/editor-ORVA%20demo.sql"),
            "SELECT 42 AS answer -- kept");
}

} // namespace
