// The query window as a tool for every day, end to end: scripts run statement by statement, the
// history stepped through and searched, .sql files opened and saved, a lost connection made
// again, and the zoom. The program runs as a process under the test X server, driven by real
// input; what it shows is read back from the server, what it keeps from its files.
#include <gtest/gtest.h>

#include <X11/keysym.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app/querylayout.h"
#include "support/appsession.h"
#include "support/shell.h"
#include "support/tcprelay.h"
#include "support/xharness.h"

namespace {

using namespace appsession;

// --- helpers ----------------------------------------------------------------------------------

// Types the lines into the focused memo, each ended with Return but the last.
void TypeLines(const std::vector<std::string> &lines) {
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0)
      Key(XK_Return);
    Type(lines[i]);
  }
}

// Empties the query form's memo, which keeps the focus.
void ClearMemo(Window query) {
  Activate(query);
  ClickAt(query, 100, MEMO_Y + 30);
  Sleep(200);
  Key(XK_Home, ControlMask);
  Key(XK_End, ControlMask | ShiftMask);
  Key(XK_Delete);
}

// The memo's whole text, through the clipboard (the memo keeps the focus).
std::string MemoText() {
  Key(XK_a, ControlMask);
  Key(XK_c, ControlMask);
  Sleep(50);
  return Clipboard();
}

// Waits for a message box whose title starts so, closes it and returns its whole title.
std::string CloseBoxTitled(const std::string &prefix) {
  Window box = WaitWindow(prefix);
  if (!box)
    return "";
  const std::string title = Title(box);
  CloseBox(box);
  return title;
}

// The file that keeps the editor's text of the source (see the state folder).
fs::path EditorFile(const TXdgFolders &xdg, const std::string &source) {
  std::string name;
  for (char c : source)
    name += c == ' ' ? std::string("%20") : std::string(1, c);
  return xdg.Dir / ("state/orvasql/editor-" + name + ".sql");
}

std::string Rows(int n, const std::string &source) {
  return std::to_string(n) + " rows (" + source + ")";
}

// The statements of the history file, oldest first.
std::vector<std::string> HistoryStatements(const TXdgFolders &xdg) {
  std::vector<std::string> statements;
  for (const std::string &line : Lines(ReadFile(xdg.Dir / "state/orvasql/history")))
    statements.push_back(line.substr(line.rfind('\t') + 1));
  return statements;
}

// --- scripts ----------------------------------------------------------------------------------

TEST_F(App, ShiftF9RunsTheTextAsAScriptAndStopsAtTheFirstError) {
  for (const char *source : {DemoDsn, PgDsn, MariaDsn}) {
    SCOPED_TRACE(source);
    TXdgFolders xdg;
    TSession s({source}, xdg.Env());
    Window query = WaitWindow("SQL query");
    ASSERT_NE(query, 0u);
    ClearMemo(query);
    TypeLines({"SELECT 1 AS a;", "SELECT 2 AS b UNION ALL SELECT 3;", "-- only a comment"});
    Key(XK_F9, ShiftMask);
    EXPECT_TRUE(WaitTitle(query, "2 statements run, " + Rows(2, source))) << Title(query);
    EXPECT_EQ(HistoryStatements(xdg),
              (std::vector<std::string>{"SELECT 1 AS a", "SELECT 2 AS b UNION ALL SELECT 3"}));

    ClearMemo(query);
    TypeLines({"CREATE TEMPORARY TABLE daily_t (a INTEGER);", "INSERT INTO daily_t VALUES (7);",
               "SELECT a FROM daily_t;", "", "  SELECT * FROM no_such_table;",
               "SELECT 99 AS never"});
    Key(XK_F9, ShiftMask);
    Window box = WaitWindow("SQL error: ");
    ASSERT_NE(box, 0u);
    EXPECT_EQ(Title(query), "Error has happened");
    CloseBox(box);
    EXPECT_TRUE(WaitTitle(query, "3 of 5 statements run, " + Rows(1, source))) << Title(query);
    // The cursor is at the start of the failed statement; the grid shows the last rows.
    Activate(query);
    Type("/*here*/");
    Key(XK_Tab, ControlMask);
    Key(XK_c, ControlMask);
    EXPECT_TRUE(Eventually([] { return Clipboard() == "7"; })) << Clipboard();
    const std::vector<std::string> history = HistoryStatements(xdg);
    ASSERT_EQ(history.size(), 6u);
    EXPECT_EQ(history[5], "SELECT * FROM no_such_table");
    CloseThroughWindowManager(query);
    EXPECT_TRUE(Eventually([&] { return !Shown(query); }));
    EXPECT_TRUE(Eventually([&] {
      return ReadFile(EditorFile(xdg, source)).find("\r\n  /*here*/SELECT * FROM no_such_table;") !=
             std::string::npos;
    })) << ReadFile(EditorFile(xdg, source));
  }
}

TEST_F(App, EscapeStopsAScriptInItsStatementAndTheFormGoesOn) {
  for (const char *source : {DemoDsn, PgDsn}) {
    SCOPED_TRACE(source);
    TSession s({source});
    Window query = WaitWindow("SQL query");
    ASSERT_NE(query, 0u);
    ClearMemo(query);
    TypeLines({"SELECT 1 AS a;", EndlessStatement.at(source) + ";", "SELECT 3 AS c"});
    Key(XK_F9, ShiftMask);
    // The second statement only ends when it is cancelled.
    EXPECT_TRUE(Eventually([&] { return StartsWith(Title(query), "Running "); }));
    EXPECT_TRUE(Eventually([&] {
      return Title(query) != "Running statement 1 of 3..." && StartsWith(Title(query), "Running ");
    }));
    Key(XK_Escape);
    EXPECT_TRUE(WaitTitle(query, "1 of 3 statements run, " + Rows(1, source) + ", stopped"))
        << Title(query);
    ReplaceSqlAndRun(query, "SELECT 5 AS e");
    EXPECT_TRUE(WaitTitle(query, Rows(1, source))) << Title(query);
  }
}

// --- history ----------------------------------------------------------------------------------

TEST_F(App, CtrlUpAndDownStepThroughTheHistoryAndCtrlHSearchesIt) {
  TXdgFolders xdg;
  {
    // Another source's statements are not this source's steps.
    TSession other({PgDsn}, xdg.Env());
    Window query = WaitWindow("SQL query");
    ASSERT_NE(query, 0u);
    RunSql(query, "SELECT 'pg' AS elsewhere");
    ASSERT_TRUE(WaitTitle(query, Rows(1, PgDsn))) << Title(query);
  }
  TSession s({DemoDsn}, xdg.Env());
  Window query = WaitWindow("SQL query");
  ASSERT_NE(query, 0u);
  for (const char *sql :
       {"SELECT 1 AS one", "SELECT 2 AS two", "SELECT 2 AS two", "SELECT 3 AS three"}) {
    ClearMemo(query);
    Type(sql);
    Key(XK_F9);
    ASSERT_TRUE(WaitTitle(query, Rows(1, DemoDsn))) << Title(query);
  }
  ClearMemo(query);
  Type("draft");
  // Newest first, a statement run twice in a row once; past the oldest nothing changes; the
  // text being edited comes back last.
  const struct {
    KeySym Key;
    const char *Text;
  } steps[] = {{XK_Up, "SELECT 3 AS three"}, {XK_Up, "SELECT 2 AS two"},
               {XK_Up, "SELECT 1 AS one"},   {XK_Up, "SELECT 1 AS one"},
               {XK_Down, "SELECT 2 AS two"}, {XK_Down, "SELECT 3 AS three"},
               {XK_Down, "draft"},           {XK_Down, "draft"}};
  for (const auto &step : steps) {
    Key(step.Key, ControlMask);
    EXPECT_EQ(MemoText(), step.Text);
  }

  // The window lists every source's statements; the filter narrows them, Return takes one.
  const struct {
    const char *What;
    std::function<void(Window)> Choose;
    std::string Text;
  } cases[] = {
      {"filter and Return",
       [](Window) {
         Type("TWO");
         Key(XK_Return);
       },
       "SELECT 2 AS two"},
      {"the newest first, a step down",
       [](Window) {
         Key(XK_Down);
         Key(XK_Return);
       },
       "SELECT 2 AS two"},
      {"another source's",
       [](Window) {
         Type("pg");
         Key(XK_Return);
       },
       "SELECT 'pg' AS elsewhere"},
      {"double click",
       [](Window history) {
         Type("one");
         Sleep(100);
         int x, y;
         WindowRootPosition(history, x, y);
         FakeClick(x + 100, y + 70);
         FakeClick(x + 100, y + 70);
       },
       "SELECT 1 AS one"},
      {"Escape keeps the text", [](Window) { Key(XK_Escape); }, "SELECT 1 AS one"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.What);
    Activate(query);
    Key(XK_h, ControlMask);
    Window history = WaitWindow("History");
    ASSERT_NE(history, 0u);
    Activate(history);
    c.Choose(history);
    EXPECT_TRUE(Eventually([&] { return !Shown(history); }));
    Activate(query);
    EXPECT_EQ(MemoText(), c.Text);
  }
}

// --- files ------------------------------------------------------------------------------------

// Makes a folder that no one can create files in, root included, and undoes it at the end.
struct TReadOnlyFolder {
  fs::path Path;
  explicit TReadOnlyFolder(fs::path path) : Path(std::move(path)) {
    chmod(Path.c_str(), 0555);
    if (geteuid() == 0)
      RunCommand("chattr +i '" + Path.string() + "'");
  }
  ~TReadOnlyFolder() {
    if (geteuid() == 0)
      RunCommand("chattr -i '" + Path.string() + "'");
    chmod(Path.c_str(), 0755);
  }
};

ino_t Inode(const fs::path &path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st.st_ino;
}

TEST_F(App, SqlFilesOpenAndSaveByteForByte) {
  TTempDir folder;
  const fs::path file = folder.Path / "report.sql";
  // Beyond ASCII, CR LF line ends, a last line end.
  const std::string bytes = "SELECT 'Gr\xC3\xB6\xC3\x9F"
                            "e \xE2\x82\xAC' AS w\r\n-- caf\xC3\xA9\r\n";
  std::ofstream(file, std::ios::binary) << bytes;
  TSession s({"--open", file.string(), DemoDsn});
  Window query = WaitWindow("SQL query - report.sql");
  ASSERT_NE(query, 0u);
  Activate(query);
  ClickAt(query, 100, MEMO_Y + 30);
  Key(XK_F9);
  ASSERT_TRUE(WaitTitle(query, Rows(1, DemoDsn))) << Title(query);
  Key(XK_c, ControlMask);
  EXPECT_TRUE(Eventually([] {
    return Clipboard() == "Gr\xC3\xB6\xC3\x9F"
                          "e \xE2\x82\xAC";
  })) << Clipboard();
  // Ctrl+S writes the file it came from anew, as it was.
  const ino_t before = Inode(file);
  ClickAt(query, 100, MEMO_Y + 30);
  Key(XK_s, ControlMask);
  EXPECT_TRUE(WaitTitle(query, "SQL query - report.sql saved")) << Title(query);
  EXPECT_NE(Inode(file), before);
  EXPECT_EQ(ReadFile(file), bytes);

  // Ctrl+O opens another; an edit saved goes into it with its own line ends.
  const fs::path other = folder.Path / "other.sql";
  std::ofstream(other, std::ios::binary) << "SELECT 2 AS two\nSELECT 3";
  Key(XK_o, ControlMask);
  AnswerPathDialog("Open SQL file", other.string());
  EXPECT_TRUE(WaitTitle(query, "SQL query - other.sql")) << Title(query);
  Activate(query);
  EXPECT_EQ(MemoText(), "SELECT 2 AS two\r\nSELECT 3");
  Key(XK_End, ControlMask);
  Type(" AS three");
  Key(XK_s, ControlMask);
  EXPECT_TRUE(WaitTitle(query, "SQL query - other.sql saved")) << Title(query);
  EXPECT_EQ(ReadFile(other), "SELECT 2 AS two\nSELECT 3 AS three");

  // A save that fails keeps the old file and says why.
  {
    TReadOnlyFolder readOnly(folder.Path);
    ASSERT_FALSE(std::ofstream(folder.Path / "probe")) << "the folder could not be made read-only";
    Activate(query);
    Type(";");
    Key(XK_s, ControlMask);
    EXPECT_NE(CloseBoxTitled("Save error"), "");
  }
  EXPECT_EQ(ReadFile(other), "SELECT 2 AS two\nSELECT 3 AS three");
  for (const auto &entry : fs::directory_iterator(folder.Path))
    EXPECT_TRUE(entry.path() == file || entry.path() == other) << entry.path() << " left behind";
}

TEST_F(App, TheFirstSaveAsksForTheNameAndBeforeItReplacesAFile) {
  TTempDir folder;
  const fs::path taken = folder.Path / "taken.sql";
  std::ofstream(taken) << "old";
  {
    TSession s({DemoDsn});
    Window query = WaitWindow("SQL query");
    ASSERT_NE(query, 0u);
    ClearMemo(query);
    TypeLines({"SELECT 1;", "SELECT 2"});
    Key(XK_s, ControlMask);
    AnswerPathDialog("Save SQL file", (folder.Path / "new.sql").string());
    EXPECT_TRUE(WaitTitle(query, "SQL query - new.sql saved")) << Title(query);
    EXPECT_EQ(ReadFile(folder.Path / "new.sql"), "SELECT 1;\nSELECT 2\n");
  }

  // In a new window the first save asks again; an existing file is replaced on the second OK.
  TSession again({DemoDsn});
  Window second = WaitWindow("SQL query");
  ASSERT_NE(second, 0u);
  ClearMemo(second);
  Type("SELECT 3");
  Key(XK_s, ControlMask);
  AnswerPathDialog("Save SQL file", taken.string());
  Window dialog = WaitWindow("Save SQL file");
  ASSERT_NE(dialog, 0u) << "the dialog asks first";
  Sleep(200);
  EXPECT_EQ(ReadFile(taken), "old");
  Activate(dialog);
  Key(XK_Return);
  EXPECT_TRUE(WaitTitle(second, "SQL query - taken.sql saved")) << Title(second);
  EXPECT_EQ(ReadFile(taken), "SELECT 3\n");
}

// A window is titled with its data source before it runs anything; a file's changes are marked
// in the title until they are saved, and closing the window with changes asks first: Save writes
// them and closes, Discard closes without them, Cancel (and Escape) keeps the window open.
TEST_F(App, AFileWithUnsavedChangesIsMarkedAndAsksBeforeTheWindowCloses) {
  {
    TSession s({DemoDsn});
    Window query = WaitWindow("SQL query");
    ASSERT_NE(query, 0u);
    EXPECT_EQ(Title(query), std::string("SQL query - ") + DemoDsn);
  }
  const struct {
    const char *Name;
    std::vector<KeySym> Answer;
    bool Closes;
    std::string File;
  } cases[] = {
      {"Save", {XK_Return}, true, "SELECT 1 as one\n"},
      {"Discard", {XK_Tab, XK_Return}, true, "SELECT 1\n"},
      {"Cancel", {XK_Tab, XK_Tab, XK_Return}, false, "SELECT 1\n"},
      {"Escape", {XK_Escape}, false, "SELECT 1\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    TTempDir folder;
    const fs::path file = folder.Path / "report.sql";
    std::ofstream(file) << "SELECT 1\n";
    TSession s({"--open", file.string(), DemoDsn});
    Window query = WaitWindow("SQL query - report.sql");
    ASSERT_NE(query, 0u);
    EXPECT_EQ(Title(query), "SQL query - report.sql");
    Activate(query);
    ClickAt(query, 100, MEMO_Y + 30);
    Key(XK_End, ControlMask);
    Type(" as one");
    EXPECT_TRUE(WaitTitle(query, "SQL query - report.sql *")) << Title(query);
    CloseThroughWindowManager(query, Peer());
    Window box = WaitWindow("Unsaved changes");
    ASSERT_NE(box, 0u);
    Activate(box);
    for (KeySym key : c.Answer)
      Key(key);
    EXPECT_TRUE(Eventually([&] { return !Shown(box); }));
    EXPECT_EQ(Eventually([&] { return !Shown(query); }, c.Closes ? 5000 : 300), c.Closes);
    EXPECT_EQ(ReadFile(file), c.File);
  }
}

// Ctrl+S on a name without an extension writes NAME.sql, and the window says so; the next change
// marks it again.
TEST_F(App, ASavedNameWithoutAnExtensionGetsSql) {
  TTempDir folder;
  TSession s({DemoDsn});
  Window query = WaitWindow("SQL query");
  ASSERT_NE(query, 0u);
  ClearMemo(query);
  Type("SELECT 1");
  Key(XK_s, ControlMask);
  AnswerPathDialog("Save SQL file", (folder.Path / "report").string());
  EXPECT_TRUE(WaitTitle(query, "SQL query - report.sql saved")) << Title(query);
  EXPECT_EQ(ReadFile(folder.Path / "report.sql"), "SELECT 1\n");
  EXPECT_FALSE(fs::exists(folder.Path / "report"));
  Activate(query);
  Type(";");
  EXPECT_TRUE(WaitTitle(query, "SQL query - report.sql *")) << Title(query);
}

// The window's size and the editor's share of the height: kept when it closes, for the next
// window on the same data source; the editor keeps its share as the window grows.
TEST_F(App, TheWindowsSizeAndSplitAreKeptPerDataSource) {
  TSession s({DemoDsn});
  Window query = WaitWindow("SQL query");
  ASSERT_NE(query, 0u);
  auto size = [](Window w) {
    XWindowAttributes a;
    XGetWindowAttributes(Peer(), w, &a);
    return std::make_pair(a.width, a.height);
  };
  auto shares = [&](Window w) {
    const TRect memo = ChildAt(w, 1, MEMO_Y);
    return std::make_pair(memo.H, GridOf(w).H);
  };
  XResizeWindow(Peer(), query, 800, 640);
  XSync(Peer(), False);
  ASSERT_TRUE(Eventually([&] { return size(query) == std::make_pair(800, 640); }));
  ASSERT_TRUE(Eventually([&] {
    const auto [memo, grid] = shares(query);
    return memo > 0 && grid > 0 &&
           std::abs(memo * 1000 / (memo + grid) - DEFAULT_SPLIT_PERMILLE) < 5;
  })) << shares(query).first
      << " " << shares(query).second;

  // The splitter's strip is SPLITTER_SIZE high: a press in its lowest row drags it.
  const TRect memo = ChildAt(query, 1, MEMO_Y);
  int rx, ry;
  WindowRootPosition(query, rx, ry);
  const int y = ry + memo.Y + memo.H + SPLITTER_SIZE - 1;
  FakeMotion(rx + 200, y);
  FakeButton(1, true);
  for (int dy = 20; dy <= 100; dy += 20) {
    FakeMotion(rx + 200, y + dy);
    Sleep(20);
  }
  FakeButton(1, false);
  ASSERT_TRUE(Eventually([&] { return shares(query).first == memo.H + 100; }));
  const auto dragged = shares(query);
  CloseThroughWindowManager(query, Peer());
  ASSERT_TRUE(Eventually([&] { return !Shown(query); }));

  Window next = ConnectDemo(s.SelForm);
  ASSERT_NE(next, 0u);
  EXPECT_EQ(size(next), std::make_pair(800, 640));
  EXPECT_TRUE(Eventually([&] { return std::abs(shares(next).first - dragged.first) <= 1; }))
      << shares(next).first << " " << dragged.first;
}

// Ctrl+Shift+L puts the dark colours in place in every window, the configuration keeps them, and
// the next start opens dark; Ctrl+Shift+L again brings the light ones back.
TEST_F(App, CtrlShiftLSwitchesTheThemeAndTheNextStartKeepsIt) {
  TXdgFolders xdg;
  auto memoGround = [](Window query) {
    Activate(query);
    const TRect memo = ChildAt(query, 1, MEMO_Y);
    const auto pixels = Pixels(query, memo.X + memo.W / 2, memo.Y + memo.H - 6, 1, 1);
    return pixels.empty() ? 0ul : pixels[0];
  };
  // The selection form raised above the query window, which covers its corner.
  auto formGround = [](Window form) {
    Activate(form);
    const auto pixels = Pixels(form, 2, 2, 1, 1);
    return pixels.empty() ? 0ul : pixels[0];
  };
  {
    TSession s({DemoDsn}, xdg.Env());
    Window query = WaitWindow("SQL query");
    ASSERT_NE(query, 0u);
    EXPECT_TRUE(Eventually([&] { return memoGround(query) == 0xFFFFFFul; })) << memoGround(query);
    Activate(query);
    Key(XK_l, ControlMask | ShiftMask);
    EXPECT_TRUE(Eventually([&] { return memoGround(query) == 0x1E1E1Eul; })) << memoGround(query);
    EXPECT_TRUE(Eventually([&] { return formGround(s.SelForm) == 0x2B2B2Bul; }))
        << "the selection form too: " << std::hex << formGround(s.SelForm);
  }
  EXPECT_NE(ReadFile(xdg.Config()).find("theme=dark\n"), std::string::npos)
      << ReadFile(xdg.Config());
  TSession s({DemoDsn}, xdg.Env());
  Window query = WaitWindow("SQL query");
  ASSERT_NE(query, 0u);
  EXPECT_TRUE(Eventually([&] { return formGround(s.SelForm) == 0x2B2B2Bul; }))
      << std::hex << formGround(s.SelForm);
  EXPECT_TRUE(Eventually([&] { return memoGround(query) == 0x1E1E1Eul; }))
      << std::hex << memoGround(query);
  Activate(query);
  Key(XK_l, ControlMask | ShiftMask);
  EXPECT_TRUE(Eventually([&] { return memoGround(query) == 0xFFFFFFul; })) << memoGround(query);
}

// --- reconnect --------------------------------------------------------------------------------

TEST_F(App, ALostConnectionIsMadeAgainAtTheNextRun) {
  TRelay relay(Pg().Port);
  const TPg pg = Pg();
  const char *source = "e2e relayed";
  TTempDir folder;
  const fs::path ini = folder.Path / "odbc.ini";
  std::ofstream(ini) << ReadFile(World().Env.at("ODBCINI")) << "\n[" << source
                     << "]\nDriver=PostgreSQL Unicode\nServername=127.0.0.1\nPort=" << relay.Port
                     << "\nDatabase=" << pg.Db << "\nUsername=" << pg.User << "\n";
  TSession s({source}, {{"ODBCINI", ini.string()}});
  Window query = WaitWindow("SQL query");
  ASSERT_NE(query, 0u);
  // The title names the server itself, behind the relay.
  const std::string reconnected = "Reconnected to 127.0.0.1:" + pg.Port + ", primary; ";
  RunSql(query, "SELECT pg_backend_pid() AS pid");
  ASSERT_TRUE(WaitTitle(query, Rows(1, source))) << Title(query);
  Key(XK_c, ControlMask);
  ASSERT_TRUE(Eventually([] { return !Clipboard().empty(); }));
  const std::string pid = Clipboard();
  RunCommand("psql -q -h " + pg.Host + " -p " + pg.Port + " -U " + pg.User + " -d " + pg.Db +
             " -c 'SELECT pg_terminate_backend(" + pid + ")' >/dev/null");

  // The session is gone: the box says so, and the next run connects again first.
  ReplaceSqlAndRun(query, "SELECT 1 AS one");
  const std::string lost = CloseBoxTitled("SQL error: ");
  EXPECT_NE(lost.find("(connection lost)"), std::string::npos) << lost;
  ReplaceSqlAndRun(query, "SELECT pg_backend_pid() AS pid");
  EXPECT_TRUE(WaitTitle(query, reconnected + Rows(1, source))) << Title(query);
  Key(XK_c, ControlMask);
  EXPECT_TRUE(Eventually([&] { return !Clipboard().empty() && Clipboard() != pid; }))
      << "a new session";

  // Cut off from the server, the reconnect fails with its own error and the form goes on.
  relay.StopListening();
  relay.Cut();
  ReplaceSqlAndRun(query, "SELECT 2 AS two");
  EXPECT_NE(CloseBoxTitled("SQL error: ").find("(connection lost)"), std::string::npos);
  Activate(query);
  Key(XK_F9);
  EXPECT_NE(CloseBoxTitled("Reconnect error: "), "");
  EXPECT_EQ(Title(query), "Error has happened");
  relay.ListenAgain();
  Activate(query);
  Key(XK_F9);
  EXPECT_TRUE(WaitTitle(query, reconnected + Rows(1, source))) << Title(query);
  ReplaceSqlAndRun(query, "SELECT 3 AS three");
  EXPECT_TRUE(WaitTitle(query, Rows(1, source))) << Title(query);
}

// --- zoom -------------------------------------------------------------------------------------

// The distance in pixels between the text of two body rows of the grid below its first: where
// the ink of one row starts and where that of the next does.
int RowPitch(Window query) {
  Window grid = ChildWindowAt(query, 1, GridOf(query).Y);
  if (!grid)
    return -1;
  XWindowAttributes a;
  XGetWindowAttributes(Peer(), grid, &a);
  const int width = 40, height = a.height - 20;
  const std::vector<unsigned long> pixels = Pixels(grid, 4, 0, width, height);
  std::vector<int> starts;
  bool inked = false;
  for (int y = 0; y < height; ++y) {
    bool dark = false;
    for (int x = 0; x < width && !dark; ++x) {
      const unsigned long p = pixels[static_cast<size_t>(y) * width + x];
      dark = ((p >> 16) & 0xFF) < 0x60 && ((p >> 8) & 0xFF) < 0x60 && (p & 0xFF) < 0x60;
    }
    if (dark && !inked)
      starts.push_back(y);
    inked = dark;
  }
  // Header, then rows 2 and 3 (and 4, where the grid is high enough under the tab row) drawn
  // alike; the focused row is drawn light on dark.
  return starts.size() >= 3 ? starts[starts.size() - 1] - starts[starts.size() - 2] : -1;
}

const std::string ZoomRows = "SELECT 'XX' AS c UNION ALL SELECT 'XX' UNION ALL SELECT 'XX' "
                             "UNION ALL SELECT 'XX'";

// The pitch once the rows are shown and painted.
int PitchAfterRun(Window query) {
  EXPECT_TRUE(WaitTitle(query, Rows(4, DemoDsn))) << Title(query);
  int pitch = -1;
  Eventually([&] { return (pitch = RowPitch(query)) > 0; });
  Sleep(100);
  return RowPitch(query);
}

// Sets Xft.dpi on the test server for the programs started meanwhile, and puts the server's
// resources back as they were.
struct TServerDpi {
  std::string Saved;
  explicit TServerDpi(int dpi) {
    Saved = RunCommand("xrdb -query");
    RunCommand("echo 'Xft.dpi: " + std::to_string(dpi) + "' | xrdb -merge");
  }
  ~TServerDpi() {
    if (Saved.empty()) {
      RunCommand("xrdb -remove");
    } else {
      const TTempDir folder;
      std::ofstream(folder.Path / "saved") << Saved;
      RunCommand("xrdb -nocpp -load '" + (folder.Path / "saved").string() + "'");
    }
  }
};

TEST_F(App, TheZoomKeysScaleTheRowsAndTheNextWindowKeepsTheZoom) {
  TXdgFolders xdg;
  int normal = 0, larger = 0;
  {
    TSession s({DemoDsn}, xdg.Env());
    Window query = WaitWindow("SQL query");
    ASSERT_NE(query, 0u);
    RunSql(query, ZoomRows);
    normal = PitchAfterRun(query);
    ASSERT_GT(normal, 0);
    // Each step against the normal pitch (-1 smaller, 0 equal, 1 larger) and the last one.
    const struct {
      const char *What;
      KeySym Key;
      unsigned Modifiers;
      int Normal, Last;
    } steps[] = {
        {"Ctrl+Plus", XK_equal, ControlMask | ShiftMask, 1, 1},
        {"the keypad's plus", XK_KP_Add, ControlMask, 1, 1},
        {"Ctrl+0", XK_0, ControlMask, 0, -1},
        {"Ctrl+Minus", XK_minus, ControlMask, -1, -1},
        {"Ctrl+0 again", XK_0, ControlMask, 0, 1},
        {"Ctrl+=", XK_equal, ControlMask, 1, 1},
    };
    auto compare = [](int a, int b) { return a < b ? -1 : a > b ? 1 : 0; };
    int last = normal;
    for (const auto &step : steps) {
      SCOPED_TRACE(step.What);
      Activate(query);
      Key(step.Key, step.Modifiers);
      EXPECT_TRUE(Eventually([&] {
        const int pitch = RowPitch(query);
        return compare(pitch, normal) == step.Normal && compare(pitch, last) == step.Last;
      })) << RowPitch(query)
          << " against " << normal << " and " << last;
      last = RowPitch(query);
    }
    larger = last;
  }
  EXPECT_NE(ReadFile(xdg.Config()).find("zoom=1\n"), std::string::npos) << ReadFile(xdg.Config());
  {
    TSession s({DemoDsn}, xdg.Env());
    Window query = WaitWindow("SQL query");
    ASSERT_NE(query, 0u);
    Activate(query);
    ReplaceSqlAndRun(query, ZoomRows);
    EXPECT_EQ(PitchAfterRun(query), larger);
  }
  // The default size follows the server's Xft.dpi.
  TServerDpi dpi(192);
  TSession s({DemoDsn});
  Window query = WaitWindow("SQL query");
  ASSERT_NE(query, 0u);
  RunSql(query, ZoomRows);
  EXPECT_GT(PitchAfterRun(query), normal * 3 / 2);
}

// --- the program's own files ------------------------------------------------------------------

TEST_F(App, AStatementIsRecordedWhenItEndsNotWhenItsBoxCloses) {
  TXdgFolders xdg;
  TSession s({DemoDsn}, xdg.Env());
  Window query = WaitWindow("SQL query");
  ASSERT_NE(query, 0u);
  ClearMemo(query);
  Type("SELECT * FROM no_such_table");
  Key(XK_F9);
  Window box = WaitWindow("SQL error: ");
  ASSERT_NE(box, 0u);
  // A program killed now, or a box left open, must not cost or lengthen the record.
  EXPECT_EQ(HistoryStatements(xdg), std::vector<std::string>{"SELECT * FROM no_such_table"})
      << "not recorded while its box is open";
  CloseBox(box);
}

TEST_F(App, AFileThatCannotBeWrittenIsSaidOncePerWindowAndTheTextStays) {
  TXdgFolders xdg;
  // A folder in place of the history.
  fs::create_directories(xdg.Dir / "state/orvasql/history");
  TSession s({DemoDsn}, xdg.Env());
  Window query = WaitWindow("SQL query");
  ASSERT_NE(query, 0u);
  {
    TReadOnlyFolder readOnly(xdg.Dir / "state/orvasql");
    ClearMemo(query);
    Type("SELECT 1 AS one");
    Key(XK_F9);
    const std::string first = CloseBoxTitled("File error");
    EXPECT_EQ(first, "File error") << "the failed write is not said";
    EXPECT_TRUE(WaitTitle(query, Rows(1, DemoDsn))) << Title(query);
    // Once per window: the next run says nothing more.
    Activate(query);
    ClickAt(query, 100, MEMO_Y + 30);
    Key(XK_F9);
    EXPECT_TRUE(WaitTitle(query, Rows(1, DemoDsn))) << Title(query);
    EXPECT_TRUE(WindowsTitled("File error").empty());
    // Closing would lose the text: the window stays with it and says so.
    CloseThroughWindowManager(query);
    EXPECT_EQ(CloseBoxTitled("File error"), "File error");
    EXPECT_TRUE(Shown(query));
    Activate(query);
    ClickAt(query, 100, MEMO_Y + 30);
    EXPECT_EQ(MemoText(), "SELECT 1 AS one");
  }
  // Once it can be written again, the close keeps it.
  CloseThroughWindowManager(query);
  EXPECT_TRUE(Eventually([&] { return !Shown(query); }));
  EXPECT_EQ(ReadFile(EditorFile(xdg, DemoDsn)), "SELECT 1 AS one");
}

TEST_F(App, TwoWindowsOnOneSourceEachKeepTheirText) {
  TXdgFolders xdg;
  {
    TSession s({DemoDsn}, xdg.Env());
    Window first = WaitWindow("SQL query");
    ASSERT_NE(first, 0u);
    ClearMemo(first);
    Type("SELECT 'first' AS w");
    Window second = ConnectDemo(s.SelForm, 2);
    ASSERT_NE(second, 0u);
    ClearMemo(second);
    EXPECT_EQ(MemoText(), "") << "the second window starts with a text of its own";
    Type("SELECT 'second' AS w");
    // The first window is closed last: before, its text replaced the second's.
    CloseThroughWindowManager(second);
    EXPECT_TRUE(Eventually([&] { return !Shown(second); }));
    Activate(first);
    ClickAt(first, 100, MEMO_Y + 30);
    Key(XK_End, ControlMask);
    Type(" -- later");
    CloseThroughWindowManager(first);
    EXPECT_TRUE(Eventually([&] { return !Shown(first); }));
  }
  // The next program's first window takes the newest text, its second window the other.
  TSession s({DemoDsn}, xdg.Env());
  Window first = WaitWindow("SQL query");
  ASSERT_NE(first, 0u);
  Activate(first);
  ClickAt(first, 100, MEMO_Y + 30);
  EXPECT_EQ(MemoText(), "SELECT 'first' AS w -- later");
  Window second = ConnectDemo(s.SelForm, 2);
  ASSERT_NE(second, 0u);
  Activate(second);
  ClickAt(second, 100, MEMO_Y + 30);
  EXPECT_EQ(MemoText(), "SELECT 'second' AS w");
}

// Closing the selection form ends the program; the windows still open keep their texts as if
// each had been closed, whether or not F9 was pressed since the last change.
TEST_F(App, EndingTheProgramKeepsTheTextOfEveryOpenWindow) {
  TXdgFolders xdg;
  for (const bool escape : {false, true}) {
    SCOPED_TRACE(escape ? "Escape in the selection form" : "closed by the window manager");
    const std::string text = escape ? "SELECT 'typed, never run' AS t" : "SELECT 'only typed' AS t";
    {
      TSession s({DemoDsn}, xdg.Env());
      Window query = WaitWindow("SQL query");
      ASSERT_NE(query, 0u);
      ClearMemo(query);
      Type(text);
      if (escape) {
        Activate(s.SelForm);
        Key(XK_Escape);
      } else {
        CloseThroughWindowManager(s.SelForm);
      }
      EXPECT_EQ(s.App.WaitExit(), 0);
    }
    TSession s({DemoDsn}, xdg.Env());
    Window query = WaitWindow("SQL query");
    ASSERT_NE(query, 0u);
    Activate(query);
    ClickAt(query, 100, MEMO_Y + 30);
    EXPECT_EQ(MemoText(), text);
  }
}

TEST_F(App, ANulNeverCutsTheEditorsText) {
  TXdgFolders xdg;
  // A kept text with a NUL and much after it comes back whole, and F9 keeps it whole.
  const std::string kept = std::string("SELECT 1 AS a -- \0", 18) + std::string(1 << 20, 'z');
  fs::create_directories(EditorFile(xdg, DemoDsn).parent_path());
  std::ofstream(EditorFile(xdg, DemoDsn), std::ios::binary) << kept;
  chmod(EditorFile(xdg, DemoDsn).c_str(), 0600);
  TSession s({DemoDsn}, xdg.Env());
  Window query = WaitWindow("SQL query");
  ASSERT_NE(query, 0u);
  Activate(query);
  ClickAt(query, 100, MEMO_Y + 30);
  Key(XK_F9);
  // The driver may take the statement up to the NUL or refuse what follows it: either way the
  // text is kept whole.
  EXPECT_TRUE(Eventually([&] {
    return Title(query) == Rows(1, DemoDsn) || !WindowsTitled("SQL error: ").empty();
  })) << Title(query);
  if (Window box = WaitWindow("SQL error: ", 1, 100))
    CloseBox(box);
  EXPECT_TRUE(ReadFile(EditorFile(xdg, DemoDsn)) == kept) << "the kept text was cut";

  // A pasted text keeps what comes after its NUL.
  ClearMemo(query);
  RunCommand("printf 'SELECT 2 AS b -- x\\000y tail' | xclip -selection clipboard -i "
             ">/dev/null 2>&1 && sleep 0.2");
  Activate(query);
  Key(XK_v, ControlMask);
  CloseThroughWindowManager(query);
  EXPECT_TRUE(Eventually([&] { return !Shown(query); }));
  EXPECT_TRUE(ReadFile(EditorFile(xdg, DemoDsn)) == std::string("SELECT 2 AS b -- x\0y tail", 25))
      << ReadFile(EditorFile(xdg, DemoDsn)).substr(0, 100);
}

} // namespace
