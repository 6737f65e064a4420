// The query window's transaction state without a display: which statements begin and end a
// transaction (read with the statement splitter's lexer, so that comments, strings and quoted
// names do not fool it), what counts as a change, the status texts, the warning once the
// transaction has been open ten minutes on a clock the test moves, and PostgreSQL's aborted
// transaction.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>

#include "app/transaction.h"
#include "support/shell.h"

namespace {

using TKind = TTRANSACTIONSTATEMENT;
using namespace std::chrono;

TEST(TransactionStatement, BeginCommitAndRollbackAreReadFromTheFirstWords) {
  const struct {
    const char *Sql;
    TKind Kind;
  } cases[] = {
      {"BEGIN", TKind::Begin},
      {"begin;", TKind::Begin},
      {"BEGIN TRANSACTION", TKind::Begin},
      {"BEGIN WORK", TKind::Begin},
      {"BEGIN IMMEDIATE TRANSACTION", TKind::Begin},
      {"BEGIN ISOLATION LEVEL SERIALIZABLE", TKind::Begin},
      {"  -- why\n  /* a /* nested */ comment */ START TRANSACTION READ ONLY", TKind::Begin},
      {"START TRANSACTION", TKind::Begin},
      {"COMMIT", TKind::Commit},
      {"commit work", TKind::Commit},
      {"COMMIT AND NO CHAIN", TKind::Commit},
      {"END", TKind::Commit},
      {"END TRANSACTION;", TKind::Commit},
      {"ROLLBACK", TKind::Rollback},
      {"Rollback Work", TKind::Rollback},
      {"ROLLBACK TRANSACTION", TKind::Rollback},
      {"ROLLBACK TO SAVEPOINT s1", TKind::RollbackToSavepoint},
      {"ROLLBACK TO s1", TKind::RollbackToSavepoint},
      {"ROLLBACK WORK TO SAVEPOINT s1", TKind::RollbackToSavepoint},
      {"ROLLBACK /* to */ TRANSACTION TO SAVEPOINT s1", TKind::RollbackToSavepoint},
      // Not the window's transaction, or no transaction statement at all.
      {"COMMIT PREPARED 'x'", TKind::Other},
      {"ROLLBACK PREPARED 'x'", TKind::Other},
      {"BEGIN NOT ATOMIC SELECT 1; END", TKind::Other},
      {"START SLAVE", TKind::Other},
      {"SAVEPOINT s1", TKind::Other},
      {"SELECT 'BEGIN'", TKind::Other},
      {"-- BEGIN\nSELECT 1", TKind::Other},
      {"/* COMMIT */ UPDATE t SET a = 1", TKind::Other},
      {"\"begin\"", TKind::Other},
      {"INSERT INTO log VALUES ('ROLLBACK')", TKind::Other},
      {"", TKind::Other},
  };
  for (const auto &c : cases)
    EXPECT_EQ(TransactionStatement(c.Sql), c.Kind) << c.Sql;
}

// The leading keyword decides, after any comments: "-- DELETE\nSELECT 1" is a read, and so is a
// quoted 'DROP'. A statement that starts with WITH is not taken for a change by its kind.
TEST(TransactionStatement, ChangesByKindAreTheStatementsOfDataAndStructure) {
  for (const char *sql :
       {"INSERT INTO t VALUES (1)", "update t set a = 2", "DELETE FROM t",
        "MERGE INTO t USING s ON true WHEN MATCHED THEN DELETE", "REPLACE INTO t VALUES (1)",
        "TRUNCATE t", "CREATE TABLE t (a INT)", "/* new */ ALTER TABLE t ADD b INT", "DROP TABLE t",
        "GRANT ALL ON t TO u"})
    EXPECT_TRUE(ChangesByKind(sql)) << sql;
  for (const char *sql :
       {"SELECT * FROM t", "WITH x AS (SELECT 1) SELECT * FROM x", "SHOW ALL", "EXPLAIN SELECT 1",
        "VALUES (1)", "-- DELETE\nSELECT 1", "SET a = 1", "'DROP'"})
    EXPECT_FALSE(ChangesByKind(sql)) << sql;
}

// A clock the test sets.
struct TTestClock {
  // A fixed start, 20000 days after the epoch, keeps the results independent of when the tests
  // run.
  system_clock::time_point Now = system_clock::time_point(hours(24 * 20000));
  TWALLCLOCK Clock() {
    // The lambda reads Now at each call, so a test can move the time after handing the clock over.
    // It holds a pointer to this object, which must therefore outlive the transaction using it;
    // the tests declare the clock first.
    return [this] { return Now; };
  }
};

// Formats in the local time zone, so that the expected status text holds in whatever zone the
// tests run. "HH:MM" and its terminating NUL take 6 of the 8 bytes.
std::string LocalHoursMinutes(system_clock::time_point t) {
  const std::time_t time = system_clock::to_time_t(t);
  std::tm local{};
  localtime_r(&time, &local);
  char text[8];
  std::strftime(text, sizeof text, "%H:%M", &local);
  return text;
}

// The default of -1 keeps a statement without a row count apart from one that reports 0 changed
// rows.
TSTATEMENTEND Ran(const std::string &sql, int64_t changed = -1) {
  TSTATEMENTEND end;
  end.Sql = sql;
  end.ChangedRows = changed;
  return end;
}

// The default state is PostgreSQL's code for a missing table, an ordinary error. Pass 25P02 for
// the one that by itself tells of an aborted transaction.
TSTATEMENTEND Failed(const std::string &sql, const std::string &sqlState = "42P01") {
  TSTATEMENTEND end = Ran(sql);
  end.Failed = true;
  end.SqlState = sqlState;
  return end;
}

TEST(Transaction, AutoCommitTracksOnlyAnExplicitBeginUntilItsEnd) {
  TTestClock clock;
  TTRANSACTION tx(clock.Clock());
  EXPECT_EQ(tx.ModeText(), "Auto-commit");
  tx.StatementEnded(Ran("UPDATE t SET a = 1", 3));
  EXPECT_FALSE(tx.Open()) << "each statement commits itself";
  EXPECT_EQ(tx.StateText(), "");
  // Taken before the clock moves on by three minutes: the status has to show when the transaction
  // began, not the time of the latest statement.
  const auto since = clock.Now;
  tx.StatementEnded(Ran("BEGIN"));
  ASSERT_TRUE(tx.Open());
  EXPECT_TRUE(tx.Explicit());
  clock.Now += minutes(3);
  // Of these four statements two count: the UPDATE with 0 rows by its kind and the CALL by its 2
  // rows. The SELECT without a count and the one with 0 rows add nothing.
  tx.StatementEnded(Ran("SELECT * FROM t"));
  tx.StatementEnded(Ran("UPDATE t SET a = 1", 0));
  tx.StatementEnded(Ran("CALL change_things()", 2));
  tx.StatementEnded(Ran("SELECT * FROM t", 0));
  EXPECT_EQ(tx.Changes(), 2) << "an UPDATE of no rows is a change by its kind, a CALL by its rows";
  EXPECT_EQ(tx.StateText(), "In transaction: 2 changes, since " + LocalHoursMinutes(since));
  tx.StatementEnded(Failed("UPDATE missing SET a = 1"));
  EXPECT_EQ(tx.Changes(), 2) << "a failed statement changes nothing";
  EXPECT_FALSE(tx.Aborted()) << "only a server that aborts on error aborts";
  tx.StatementEnded(Ran("COMMIT"));
  EXPECT_FALSE(tx.Open());
  tx.StatementEnded(Ran("START TRANSACTION"));
  tx.StatementEnded(Ran("ROLLBACK TO SAVEPOINT a"));
  EXPECT_TRUE(tx.Open()) << "a savepoint's rollback goes on in the transaction";
  tx.StatementEnded(Ran("END"));
  EXPECT_FALSE(tx.Open());
}

TEST(Transaction, ManualModeOpensAtTheFirstStatementAndCountsOnlyChanges) {
  TTestClock clock;
  TTRANSACTION tx(clock.Clock());
  tx.SetManual(true);
  EXPECT_EQ(tx.ModeText(), "Manual commit");
  EXPECT_FALSE(tx.Open()) << "nothing ran yet";
  tx.StatementEnded(Ran("SELECT 1"));
  EXPECT_TRUE(tx.Open());
  EXPECT_FALSE(tx.Explicit());
  EXPECT_EQ(tx.Changes(), 0) << "reads are no changes";
  // Changes counts statements, not rows: the DELETE of 4 rows adds one and the CREATE TABLE with 0
  // rows another, which gives 2.
  tx.StatementEnded(Ran("DELETE FROM t", 4));
  tx.StatementEnded(Ran("CREATE TABLE u (a INT)", 0));
  EXPECT_EQ(tx.Changes(), 2);
  // Ended reports the end without a statement passing through StatementEnded. It also resets the
  // count of changes, so the next transaction starts from 0.
  tx.Ended();
  EXPECT_FALSE(tx.Open());
  EXPECT_EQ(tx.Changes(), 0);
  tx.StatementEnded(Ran("INSERT INTO t VALUES (1)", 1));
  tx.StatementEnded(Ran("COMMIT"));
  EXPECT_FALSE(tx.Open()) << "the user's COMMIT ends it too";
  tx.StatementEnded(Ran("INSERT INTO t VALUES (1)", 1));
  tx.SetManual(false);
  EXPECT_FALSE(tx.Open()) << "switching the mode ends what was open";
}

TEST(Transaction, TheStatusTurnsToTheWarningAfterTenMinutes) {
  TTestClock clock;
  TTRANSACTION tx(clock.Clock());
  tx.SetManual(true);
  EXPECT_FALSE(tx.Warning()) << "nothing is open";
  tx.StatementEnded(Ran("UPDATE t SET a = 1", 1));
  // The limit itself belongs to the warning: 599 seconds give none, 600 seconds do.
  const struct {
    seconds After;
    bool Warning;
  } steps[] = {{seconds(0), false},
               {minutes(9) + seconds(59), false},
               {minutes(10), true},
               {hours(5), true}};
  const auto opened = clock.Now;
  for (const auto &step : steps) {
    // Each step is measured from the opening, not from the step before, so the times in the table
    // are the transaction's age.
    clock.Now = opened + step.After;
    EXPECT_EQ(tx.Warning(), step.Warning) << step.After.count() << " s";
  }
  // The clock still stands five hours on, so the warning can only go away because nothing is open
  // any more.
  tx.Ended();
  EXPECT_FALSE(tx.Warning());
}

TEST(Transaction, PostgreSqlAbortsTheTransactionAtAnErrorUntilItIsRolledBack) {
  TTestClock clock;
  TTRANSACTION tx(clock.Clock());
  tx.SetAbortsOnError(true);
  tx.StatementEnded(Failed("SELECT * FROM missing"));
  EXPECT_FALSE(tx.Open()) << "an error outside a transaction aborts none";
  tx.StatementEnded(Ran("BEGIN"));
  tx.StatementEnded(Ran("UPDATE t SET a = 1", 1));
  tx.StatementEnded(Failed("SELECT * FROM missing"));
  EXPECT_TRUE(tx.Aborted());
  EXPECT_TRUE(tx.Warning());
  EXPECT_EQ(tx.StateText(), "Transaction aborted: roll back to go on");
  // 25P02 is what PostgreSQL answers to statements in a transaction that is already aborted; it
  // must not clear the state.
  tx.StatementEnded(Failed("SELECT 1", "25P02"));
  EXPECT_TRUE(tx.Aborted());
  tx.StatementEnded(Ran("ROLLBACK TO SAVEPOINT a"));
  EXPECT_FALSE(tx.Aborted()) << "the savepoint's rollback makes it usable again";
  // Aborted once more, so that the full ROLLBACK is also tried from the aborted state and not just
  // after the savepoint's.
  tx.StatementEnded(Failed("SELECT 1 FROM missing"));
  tx.StatementEnded(Ran("ROLLBACK"));
  EXPECT_FALSE(tx.Open());
  // In manual mode the failed statement is in the transaction the driver opened for it; the
  // server's 25P02 says so wherever the window lost track.
  tx.SetManual(true);
  tx.StatementEnded(Failed("SELECT * FROM missing"));
  EXPECT_TRUE(tx.Aborted());
  tx.Ended();
  tx.SetManual(false);
  // Auto-commit is on and no BEGIN was seen, yet this state alone marks the transaction as
  // aborted. The ordinary error at the top of the test, in the same situation, opened and aborted
  // nothing.
  tx.StatementEnded(Failed("SELECT 1", "25P02"));
  EXPECT_TRUE(tx.Aborted());
}

TEST(Transaction, TheProgramsClockIsTheSystemsOrTheTestsFile) {
  unsetenv("ORVASQL_NOW_FILE");
  const auto before = system_clock::now();
  const auto now = ProgramClock()();
  EXPECT_GE(now, before);
  TTempDir dir;
  const std::string file = (dir.Path / "now").string();
  std::ofstream(file) << "1700000000\n";
  setenv("ORVASQL_NOW_FILE", file.c_str(), 1);
  // The variable is set before ProgramClock is called. The clock it returns then reads the file
  // anew at each call, so rewriting the file moves the time by 601 seconds; the number is read
  // with or without a line end.
  const TWALLCLOCK clock = ProgramClock();
  EXPECT_EQ(clock(), system_clock::time_point(seconds(1700000000)));
  std::ofstream(file) << "1700000601";
  EXPECT_EQ(clock(), system_clock::time_point(seconds(1700000601))) << "read at every look";
  // The environment belongs to the whole process, so a variable left set would reach the tests
  // that run after this one.
  unsetenv("ORVASQL_NOW_FILE");
}

} // namespace
