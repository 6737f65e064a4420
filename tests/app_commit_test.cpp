// Transactions in the query window end to end, on the demo (SQLite), the test PostgreSQL and
// the test MariaDB (InnoDB) servers, each checked from a second connection (batch mode, a process
// of its own): manual mode's changes seen only after Ctrl+Shift+M and gone after Ctrl+Shift+R,
// the question on close and what each answer does, BEGIN in auto-commit mode, a session the
// server ends mid-transaction, manual mode remembered per source, and the warning colour of an
// old transaction on a clock the test moves. The window's transaction status is read from the
// lines it writes to standard output as the status bar changes.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/appsession.h"
#include "support/shell.h"
#include "support/xharness.h"

namespace {

using namespace appsession;

constexpr const char *Table = "app_commit_rows";
const char *const Sources[] = {DemoDsn, PgDsn, MariaDsn};

// What a second connection reads: batch mode's rows of the statement, one per line.
std::string Peek(const std::string &dsn, const std::string &sql) {
  TProgram batch({"-e", sql, "--format", "tsv", "--no-header", dsn});
  EXPECT_EQ(batch.WaitExit(20000), 0) << dsn << ": " << sql;
  return batch.Output();
}

std::string Value(const std::string &dsn) {
  return Peek(dsn, std::string("SELECT n FROM ") + Table);
}

// The test's table, committed, with the one row n = 1.
void MakeTable(const std::string &dsn) {
  TTempDir dir;
  const std::string script = (dir.Path / "table.sql").string();
  std::ofstream(script) << "DROP TABLE IF EXISTS " << Table << ";\nCREATE TABLE " << Table
                        << " (n INTEGER)" << (dsn == MariaDsn ? " ENGINE=InnoDB" : "")
                        << ";\nINSERT INTO " << Table << " VALUES (1)";
  TProgram batch({"--file", script, dsn});
  ASSERT_EQ(batch.WaitExit(20000), 0) << dsn;
  ASSERT_EQ(Value(dsn), "1\n");
}

// The program started on the source with the test's table made afresh, and its query window.
struct TTableSession {
  explicit TTableSession(const std::string &dsn, const std::map<std::string, std::string> &env = {})
      : S((MakeTable(dsn), std::vector<std::string>{dsn}), env), Query(WaitWindow("SQL query")) {
    EXPECT_NE(Query, 0u) << S.App.Output();
  }
  TSession S;
  Window Query;
};

// Waits for the window's status line (the mode, and the open transaction after " | ") and takes
// the output up to it.
bool WaitStatus(TProgram &app, const std::string &status, int timeoutMs = 10000) {
  const bool seen = app.WaitOutput("Transaction status: " + status, timeoutMs);
  app.NewOutput();
  return seen;
}

bool Closed(Window w) {
  return Eventually([&] { return !Shown(w); }, 10000);
}

void Press(Window query, KeySym key) {
  Activate(query);
  Key(key, ControlMask | ShiftMask);
}

// Ctrl+Shift+R, and its title.
void RollBack(Window query) {
  Press(query, XK_r);
  EXPECT_TRUE(WaitTitle(query, "Rolled back", 10000)) << Title(query);
}

// The window in manual mode (Ctrl+Shift+T).
void ToManual(TSession &s, Window query) {
  Press(query, XK_t);
  EXPECT_TRUE(WaitStatus(s.App, "Manual commit\n")) << s.App.Output();
  EXPECT_TRUE(WaitTitle(query, "Manual commit")) << Title(query);
}

std::string Affected(const std::string &dsn) { return "1 rows affected (" + dsn + ")"; }

void RunChange(Window query, const std::string &dsn, const std::string &sql) {
  ReplaceSqlAndRun(query, sql);
  EXPECT_TRUE(WaitTitle(query, Affected(dsn), 10000)) << sql << ": " << Title(query);
}

std::string SetN(int n) { return std::string("UPDATE ") + Table + " SET n = " + std::to_string(n); }

// The window in manual mode with one change pending: n in the test's row.
void PendingChange(TSession &s, Window query, const std::string &dsn, int n) {
  ToManual(s, query);
  RunChange(query, dsn, SetN(n));
  EXPECT_TRUE(WaitStatus(s.App, "Manual commit | In transaction: 1 changes, since "));
}

// The close question, answered by its button: the first has the focus, Tab moves on.
enum TANSWER { anCommit, anRollBack, anCancel };
void Answer(TANSWER answer) {
  Window box = WaitWindow("Open transaction");
  ASSERT_NE(box, 0u) << "no question on close";
  Activate(box);
  for (int i = 0; i < answer; ++i)
    Key(XK_Tab);
  Key(XK_space);
  EXPECT_TRUE(Eventually([&] { return !Shown(box); }));
}

// The cases that run on every source.
class CommitOnEverySource : public App, public ::testing::WithParamInterface<const char *> {};

INSTANTIATE_TEST_SUITE_P(Sources, CommitOnEverySource, ::testing::ValuesIn(Sources),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                           return std::string(info.param == DemoDsn ? "SQLite"
                                              : info.param == PgDsn ? "PostgreSQL"
                                                                    : "MariaDB");
                         });

TEST_P(CommitOnEverySource, ManualModeShowsAChangeOnlyAfterCommitAndDropsItAtRollback) {
  const char *dsn = GetParam();
  TTableSession t(dsn);
  auto &[s, query] = t;
  ASSERT_NE(query, 0u);
  EXPECT_EQ(s.App.Output().find("Transaction status: "), std::string::npos)
      << "a new window starts in auto-commit, which it does not write";
  PendingChange(s, query, dsn, 2);
  EXPECT_EQ(Value(dsn), "1\n") << "not committed yet";
  Press(query, XK_m);
  EXPECT_TRUE(WaitTitle(query, "Committed 1 statements", 10000)) << Title(query);
  EXPECT_TRUE(WaitStatus(s.App, "Manual commit\n"));
  EXPECT_EQ(Value(dsn), "2\n");
  RunChange(query, dsn, SetN(3));
  RollBack(query);
  EXPECT_TRUE(WaitStatus(s.App, "Manual commit\n"));
  EXPECT_EQ(Value(dsn), "2\n");
  // Reads open a transaction too, which the close rolls back without asking.
  ReplaceSqlAndRun(query, std::string("SELECT n FROM ") + Table);
  EXPECT_TRUE(WaitTitle(query, "1 rows (" + std::string(dsn) + ")", 10000)) << Title(query);
  EXPECT_TRUE(WaitStatus(s.App, "Manual commit | In transaction: 0 changes, since "));
  CloseThroughWindowManager(query);
  EXPECT_TRUE(Closed(query)) << "the window stayed";
  EXPECT_TRUE(WindowsTitled("Open transaction").empty()) << "reads asked on close";
}

TEST_P(CommitOnEverySource, APendingChangeAsksOnCloseAndEachAnswerDoesWhatItSays) {
  const char *dsn = GetParam();
  TTableSession t(dsn);
  TSession &s = t.S;
  Window &query = t.Query;
  ASSERT_NE(query, 0u);
  auto closeWith = [&](Window w, TANSWER answer) {
    CloseThroughWindowManager(w);
    Answer(answer);
  };
  auto anotherWindow = [&] {
    Activate(s.SelForm);
    ClickAt(s.SelForm, CONNECT_X, CONNECT_Y);
    query = WaitWindow("SQL query");
    return query != 0;
  };
  PendingChange(s, query, dsn, 10);
  // Cancel keeps the window and its transaction; Roll back lets the window go without it.
  closeWith(query, anCancel);
  EXPECT_TRUE(Shown(query)) << "Cancel closed the window";
  EXPECT_EQ(Value(dsn), "1\n");
  closeWith(query, anRollBack);
  EXPECT_TRUE(Closed(query)) << "the window stayed";
  EXPECT_EQ(Value(dsn), "1\n");
  // Commit: the change stays.
  ASSERT_TRUE(anotherWindow()) << s.App.Output();
  PendingChange(s, query, dsn, 20);
  closeWith(query, anCommit);
  EXPECT_TRUE(Closed(query)) << "the window stayed";
  EXPECT_EQ(Value(dsn), "20\n");
  // Ending the program asks as well: Cancel goes on, Commit ends it with the change kept.
  ASSERT_TRUE(anotherWindow()) << s.App.Output();
  PendingChange(s, query, dsn, 30);
  closeWith(s.SelForm, anCancel);
  EXPECT_TRUE(s.App.Running()) << "Cancel ended the program";
  EXPECT_EQ(Value(dsn), "20\n");
  closeWith(s.SelForm, anCommit);
  EXPECT_EQ(s.App.WaitExit(10000), 0);
  EXPECT_EQ(Value(dsn), "30\n");
}

TEST_P(CommitOnEverySource, BeginInAutoCommitModeIsTrackedUntilItsEnd) {
  const char *dsn = GetParam();
  TTableSession t(dsn);
  auto &[s, query] = t;
  ASSERT_NE(query, 0u);
  const struct {
    const char *Begin;
    int N;
    // The end: a statement, or Ctrl+Shift+R.
    const char *End;
    const char *After;
  } cases[] = {
      {"BEGIN", 5, "COMMIT", "5\n"},
      // SQLite knows no START TRANSACTION.
      {dsn == DemoDsn ? "BEGIN TRANSACTION" : "START TRANSACTION", 6, nullptr, "5\n"},
      {"BEGIN", 7, "ROLLBACK", "5\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Begin);
    ReplaceSqlAndRun(query, c.Begin);
    EXPECT_TRUE(WaitStatus(s.App, "Auto-commit | In transaction: 0 changes, since "));
    RunChange(query, dsn, SetN(c.N));
    EXPECT_TRUE(WaitStatus(s.App, "Auto-commit | In transaction: 1 changes, since "));
    EXPECT_NE(Value(dsn), std::to_string(c.N) + "\n") << "committed before its end";
    if (c.End) {
      ReplaceSqlAndRun(query, c.End);
    } else {
      RollBack(query);
    }
    EXPECT_TRUE(WaitStatus(s.App, "Auto-commit\n"));
    EXPECT_EQ(Value(dsn), c.After);
  }
}

// Auto-commit would commit what is open: the switch asks first, as the close does.
TEST_F(App, SwitchingToAutoCommitSettlesTheOpenTransactionFirst) {
  TTableSession t(DemoDsn);
  auto &[s, query] = t;
  ASSERT_NE(query, 0u);
  PendingChange(s, query, DemoDsn, 70);
  Press(query, XK_t);
  Answer(anCancel);
  EXPECT_EQ(Value(DemoDsn), "1\n");
  Press(query, XK_t);
  Answer(anCommit);
  // Cancel left the mode and the change as they were: the second switch goes to auto-commit,
  // committing the change.
  EXPECT_TRUE(WaitStatus(s.App, "Auto-commit\n")) << s.App.Output();
  EXPECT_EQ(Value(DemoDsn), "70\n");
}

// The window's own session, found by a query in it, ended by the server.
struct TServerSession {
  const char *Dsn;
  const char *IdQuery;
  std::string (*Terminate)(const std::string &id);
};

std::string TerminatePg(const std::string &pid) {
  TPg pg = Pg();
  return RunCommand("psql -q -h " + pg.Host + " -p " + pg.Port + " -U " + pg.User + " -d " + pg.Db +
                    " -c 'SELECT pg_terminate_backend(" + pid + ")' 2>&1");
}

std::string KillMaria(const std::string &id) {
  TPg maria = Maria();
  return RunCommand("mariadb --no-defaults -h " + maria.Host + " -P " + maria.Port + " -u " +
                    maria.User + " -e 'KILL " + id + "' 2>&1");
}

TEST_F(App, ASessionEndedMidTransactionSaysTheChangesAreLostAndReconnectsWithout) {
  const TServerSession sessions[] = {
      {PgDsn, "SELECT pg_backend_pid() AS id", TerminatePg},
      {MariaDsn, "SELECT CONNECTION_ID() AS id", KillMaria},
  };
  for (const TServerSession &server : sessions) {
    SCOPED_TRACE(server.Dsn);
    TTableSession t(server.Dsn);
    auto &[s, query] = t;
    ASSERT_NE(query, 0u);
    ToManual(s, query);
    ReplaceSqlAndRun(query, server.IdQuery);
    ASSERT_TRUE(WaitTitle(query, "1 rows (" + std::string(server.Dsn) + ")", 10000))
        << Title(query);
    const std::string id = CopiedCell(query);
    ASSERT_FALSE(id.empty());
    RunChange(query, server.Dsn, SetN(40));
    EXPECT_TRUE(WaitStatus(s.App, "Manual commit | In transaction: 1 changes, since "));
    server.Terminate(id);
    ReplaceSqlAndRun(query, std::string("SELECT n FROM ") + Table);
    Window box = WaitWindow("SQL error: ", 1, 20000);
    ASSERT_NE(box, 0u) << Title(query);
    EXPECT_NE(Title(box).find("(connection lost)"), std::string::npos) << Title(box);
    EXPECT_TRUE(s.App.WaitOutput(
        "The open transaction was lost: its 1 changes were rolled back by the server"))
        << s.App.Output();
    CloseBox(box);
    EXPECT_TRUE(WaitStatus(s.App, "Manual commit\n"));
    // Nothing is run again: the server's rollback stands, in the window as for another session.
    ReplaceSqlAndRun(query, std::string("SELECT n FROM ") + Table);
    const TPg where = server.Dsn == PgDsn ? Pg() : Maria();
    EXPECT_TRUE(WaitTitle(query,
                          "Reconnected to " + where.Host + ":" + where.Port +
                              ", primary; 1 rows (" + server.Dsn + ")",
                          20000))
        << Title(query);
    EXPECT_EQ(CopiedCell(query), "1");
    EXPECT_EQ(Value(server.Dsn), "1\n");
    EXPECT_TRUE(WaitStatus(s.App, "Manual commit | In transaction: 0 changes, since "))
        << "the window is still in manual mode";
  }
}

// PostgreSQL takes nothing but a rollback after an error inside a transaction: the status says so,
// and a commit cannot keep the changes before it.
TEST_F(App, AnErrorAbortsAPostgreSqlTransactionUntilItIsRolledBack) {
  TTableSession t(PgDsn);
  auto &[s, query] = t;
  ASSERT_NE(query, 0u);
  PendingChange(s, query, PgDsn, 60);
  ReplaceSqlAndRun(query, "SELECT * FROM app_commit_missing");
  Window box = WaitWindow("SQL error: ", 1, 10000);
  ASSERT_NE(box, 0u) << Title(query);
  CloseBox(box);
  EXPECT_TRUE(
      WaitStatus(s.App, "Manual commit | Transaction aborted: roll back to go on (warning)\n"))
      << s.App.Output();
  Press(query, XK_m);
  EXPECT_TRUE(WaitTitle(query, "Rolled back: the aborted transaction cannot be committed", 10000))
      << Title(query);
  EXPECT_TRUE(WaitStatus(s.App, "Manual commit\n"));
  EXPECT_EQ(Value(PgDsn), "1\n");
}

// The selection form's check box, below its buttons.
constexpr int MANUAL_X = 235, MANUAL_Y = 103;

TEST_F(App, ManualModeIsRememberedForItsSourceOnly) {
  TXdgFolders xdg;
  {
    TSession s({}, xdg.Env());
    Activate(s.SelForm);
    PickChoice(s.SelForm, ROW_SOURCE, ListPosition("-q -s", DemoDsn));
    ClickAt(s.SelForm, MANUAL_X, MANUAL_Y);
    ClickAt(s.SelForm, CONNECT_X, CONNECT_Y);
    ASSERT_NE(WaitWindow("SQL query"), 0u) << s.App.Output();
    EXPECT_TRUE(WaitStatus(s.App, "Manual commit\n")) << s.App.Output();
    // Another source shows its own choice, auto-commit.
    Activate(s.SelForm);
    PickChoice(s.SelForm, ROW_SOURCE, ListPosition("-q -s", PgDsn));
    ClickAt(s.SelForm, CONNECT_X, CONNECT_Y);
    ASSERT_NE(WaitWindow("SQL query", 2), 0u) << s.App.Output();
    // A window that starts in manual mode has said so before it is on screen.
    EXPECT_EQ(s.App.NewOutput().find("Transaction status: Manual commit"), std::string::npos);
  }
  const std::string conf = ReadFile(xdg.Config());
  EXPECT_NE(conf.find("manualcommit=ORVA demo\n"), std::string::npos) << conf;
  EXPECT_EQ(conf.find("manualcommit=" + std::string(PgDsn)), std::string::npos) << conf;
  // The next start: each source as it was chosen, whatever was connected last.
  const struct {
    const char *Dsn;
    bool Manual;
  } cases[] = {{DemoDsn, true}, {PgDsn, false}, {MariaDsn, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Dsn);
    TSession s({c.Dsn}, xdg.Env());
    Window query = WaitWindow("SQL query");
    ASSERT_NE(query, 0u) << s.App.Output();
    const bool manual =
        s.App.NewOutput().find("Transaction status: Manual commit\n") != std::string::npos;
    EXPECT_EQ(manual, c.Manual);
    // Ctrl+Shift+T switches to the other mode.
    Press(query, XK_t);
    EXPECT_TRUE(WaitStatus(s.App, c.Manual ? "Auto-commit\n" : "Manual commit\n"));
  }
}

// The status bar's warning colour (see the style's CLR_WARNING_BACKGROUND).
constexpr unsigned long WarningColour = 0xFFD966;

bool StatusBarWarns(Window query) {
  const TRect bar = StatusBarOf(query);
  const auto pixels = Pixels(query, bar.X, bar.Y, bar.W, bar.H);
  return std::count(pixels.begin(), pixels.end(), WarningColour) > 0;
}

TEST_F(App, ATransactionOpenTenMinutesTurnsTheStatusToTheWarningColour) {
  TTempDir dir;
  const std::string now = (dir.Path / "now").string();
  const long start = 1800000000;
  std::ofstream(now) << start << "\n";
  TTableSession t(DemoDsn, {{"ORVASQL_NOW_FILE", now}});
  auto &[s, query] = t;
  ASSERT_NE(query, 0u);
  PendingChange(s, query, DemoDsn, 50);
  EXPECT_FALSE(StatusBarWarns(query));
  std::ofstream(now) << start + 9 * 60 + 59 << "\n";
  RunChange(query, DemoDsn, SetN(51));
  EXPECT_TRUE(WaitStatus(s.App, "Manual commit | In transaction: 2 changes, since "));
  EXPECT_FALSE(StatusBarWarns(query)) << "not ten minutes yet";
  // The window is idle: its status follows the clock on its own.
  std::ofstream(now) << start + 10 * 60 << "\n";
  EXPECT_TRUE(s.App.WaitOutput(" (warning)\n", 10000)) << s.App.Output();
  EXPECT_TRUE(Eventually([&] { return StatusBarWarns(query); }, 10000));
  RollBack(query);
  EXPECT_TRUE(Eventually([&] { return !StatusBarWarns(query); }, 10000));
  EXPECT_EQ(Value(DemoDsn), "1\n");
}

} // namespace
