// Fetching under the caller's control on the real drivers: the progress callback during
// FetchAll, a stop request from inside it, before it or from another thread, and the memory
// limit, each keeping the rows fetched so far, saying why fetching ended and leaving the
// connection usable; and the rows read on another thread while they are being fetched.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "db/sqlresult.h"
#include "support/dbcases.h"

namespace {

constexpr int TotalRows = 20000;

class DbFetchControl : public TDbTest {
protected:
  std::unique_ptr<TSQLRESULT> ManyRows() {
    const std::string n = std::to_string(TotalRows);
    return Query(
        Pick("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < " + n +
                 ") SELECT x, 'row ' || x FROM c",
             "SELECT x, CAST('row ' || x AS VARCHAR(20)) FROM generate_series(1, " + n + ") AS x",
             "SELECT seq, CAST(CONCAT('row ', seq) AS CHAR(20)) FROM seq_1_to_" + n));
  }
  // Every kept row holds its own number, and the connection runs the next statement.
  void ExpectRowsKeptAndConnectionFree(TSQLRESULT &res) {
    for (int n = 1; n <= res.RowCount; ++n) {
      res.GotoRecord(n);
      ASSERT_EQ(res.AsInteger(1), n);
      ASSERT_EQ(res.AsString(2), "row " + std::to_string(n));
    }
    auto next = Query("SELECT 7");
    ASSERT_TRUE(next);
    EXPECT_EQ(next->AsInteger(1), 7);
  }
};

TEST_P(DbFetchControl, ProgressWhileFetchingAll) {
  auto res = ManyRows();
  ASSERT_TRUE(res);
  EXPECT_EQ(res->FetchesInBlocks(), InBlocks());
  std::vector<int32_t> reported;
  res->SetFetchProgress([&](int32_t rows) { reported.push_back(rows); });
  res->FetchAll();
  EXPECT_EQ(res->FetchEnd(), feComplete);
  EXPECT_EQ(res->RowCount, TotalRows);
  ASSERT_FALSE(reported.empty());
  for (size_t i = 0; i < reported.size(); ++i) {
    EXPECT_EQ(reported[i], static_cast<int32_t>(i + 1) * FetchProgressInterval);
    EXPECT_LT(reported[i], TotalRows);
  }
}

TEST_P(DbFetchControl, StopFromTheProgressCallbackKeepsTheRows) {
  auto res = ManyRows();
  ASSERT_TRUE(res);
  int32_t stoppedAt = 0;
  res->SetFetchProgress([&](int32_t rows) {
    if (rows >= 3 * FetchProgressInterval && !stoppedAt) {
      stoppedAt = rows;
      res->RequestStop();
    }
  });
  res->FetchAll();
  EXPECT_EQ(res->FetchEnd(), feStopped);
  EXPECT_FALSE(res->FetchFailed());
  EXPECT_TRUE(res->AllFetched);
  EXPECT_EQ(res->RowCount, stoppedAt);
  EXPECT_EQ(res->RecNo, 1);
  ExpectRowsKeptAndConnectionFree(*res);
}

TEST_P(DbFetchControl, StopBeforeFetchAllKeepsTheFirstRow) {
  auto res = ManyRows();
  ASSERT_TRUE(res);
  res->RequestStop();
  res->FetchAll();
  EXPECT_EQ(res->FetchEnd(), feStopped);
  EXPECT_EQ(res->RowCount, 1);
  res->FetchNext();
  EXPECT_EQ(res->RowCount, 1);
  ExpectRowsKeptAndConnectionFree(*res);
}

TEST_P(DbFetchControl, MemoryLimitStopsBeforeItIsPassed) {
  auto res = ManyRows();
  ASSERT_TRUE(res);
  EXPECT_GT(res->MemoryLimit(), 0u);
  const size_t limit = 64 * 1024;
  res->LowerMemoryLimit(limit);
  res->LowerMemoryLimit(limit * 4); // a limit is only ever lowered
  EXPECT_EQ(res->MemoryLimit(), limit);
  res->FetchAll();
  EXPECT_EQ(res->FetchEnd(), feMemoryLimit);
  EXPECT_LE(res->RowBytes(), limit);
  EXPECT_GT(res->RowCount, 0);
  EXPECT_LT(res->RowCount, TotalRows);
  ExpectRowsKeptAndConnectionFree(*res);
}

TEST_P(DbFetchControl, AStatementWithoutColumnsCountsTheRowsItChanged) {
  Exec("CREATE TABLE t (i INTEGER)");
  Exec("INSERT INTO t VALUES (1), (2), (3), (4), (5), (6), (7), (8)");
  const struct {
    const char *Sql;
    int64_t Affected;
  } cases[] = {{"UPDATE t SET i = i + 10 WHERE i <= 7", 7},
               {"DELETE FROM t WHERE i > 100", 0},
               {"INSERT INTO t VALUES (9), (10)", 2},
               {"SELECT i FROM t", -1}};
  for (const auto &c : cases) {
    auto res = Query(c.Sql);
    ASSERT_TRUE(res) << c.Sql;
    EXPECT_EQ(res->AffectedRows, c.Affected) << c.Sql;
  }
}

TEST_P(DbFetchControl, HowFetchingEnded) {
  auto rows = Query("SELECT 1");
  ASSERT_TRUE(rows);
  EXPECT_EQ(rows->FetchEnd(), feFetching);
  rows->FetchAll();
  EXPECT_EQ(rows->FetchEnd(), feComplete);
  auto none = Query("CREATE TABLE n (i INTEGER)");
  ASSERT_TRUE(none);
  EXPECT_EQ(none->FetchEnd(), feComplete);
}

// A cancel that comes before the statement reaches the driver (the user pressed Escape in the
// same moment as F9) is not lost: it refuses that statement, and only that one.
TEST_P(DbFetchControl, ACancelBeforeTheStatementRefusesItAndEndsWithIt) {
  Conn->CancelExecution();
  EXPECT_FALSE(Conn->OpenQuery("SELECT 1"));
  EXPECT_EQ(Conn->LastError, -1);
  EXPECT_EQ(Conn->LastErrorMessage, "The statement was cancelled before it was sent.");
  auto next = Query("SELECT 7");
  ASSERT_TRUE(next);
  EXPECT_EQ(next->AsInteger(1), 7);
}

// A statement that cannot end on its own within the test (a server's sleep of a minute, a
// recursion without end on SQLite) is cancelled from another thread once the server shows it
// running: it fails with the driver's cancel error, and the connection runs the next statement.
TEST_P(DbFetchControl, CancelEndsALongStatement) {
  auto admin = ConnectAgain("");
  ASSERT_TRUE(admin);
  const std::string sql = Pick("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) "
                               "SELECT count(*) FROM c",
                               "SELECT pg_sleep(60)", "SELECT SLEEP(60) AS slept");
  std::unique_ptr<TSQLRESULT> res;
  std::string failure;
  std::thread worker([&] {
    testing::internal::CaptureStdout();
    res = Conn->OpenQuery(sql);
    testing::internal::GetCapturedStdout();
    failure = Conn->LastErrorMessage;
  });
  // SQLite has no second session to look from: its statement runs once the thread has started.
  const std::string running =
      Pick("SELECT 1", "SELECT 1 FROM pg_stat_activity WHERE query = '" + sql + "'",
           "SELECT 1 FROM information_schema.PROCESSLIST WHERE INFO = '" + sql + "'");
  for (;;) {
    auto seen = admin->OpenQuery(running);
    ASSERT_TRUE(seen) << admin->LastErrorMessage;
    if (!seen->Eof)
      break;
  }
  // A request made before the statement is sent refuses it (only possible on SQLite here, where
  // nothing shows the statement running); one that reaches the driver in the moment before its
  // call has begun is lost there, so it is repeated until the statement has ended.
  std::atomic<bool> done = false;
  std::thread canceller([&] {
    while (!done) {
      Conn->CancelExecution();
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  worker.join();
  done = true;
  canceller.join();
  // A streaming driver (SQLite with StepAPI, which the connection asks for) runs the statement in
  // its first row, whose fetch the cancel fails (the driver says "no rows"): the result then
  // holds that failure.
  EXPECT_TRUE(!res || res->FetchFailed());
  const bool refused = failure == "The statement was cancelled before it was sent.";
  EXPECT_TRUE(failure.find(Pick("interrupted", "canceling statement", "interrupted")) !=
                  std::string::npos ||
              (refused && !IsServer()) ||
              (failure == "The statement was cancelled." && !IsServer()))
      << failure;
  auto next = Query("SELECT 7");
  ASSERT_TRUE(next);
  EXPECT_EQ(next->AsInteger(1), 7);
}

// Rows that never end: a fetch of them ends only when it is stopped. The connection streams them
// (SQLite steps its statement, PostgreSQL reads through a cursor).
class DbFetchLive : public DbFetchControl {
protected:
  std::unique_ptr<TSQLDBCONNECTION> Streaming() {
    return ConnectAgain(Pick("StepAPI=1", "UseDeclareFetch=1"));
  }
  static std::string EndlessRows() {
    return "WITH RECURSIVE n(i) AS (SELECT CAST(1 AS BIGINT) UNION ALL SELECT i + 1 FROM n) "
           "SELECT i, 'row ' || i AS label FROM n";
  }
};

TEST_P(DbFetchLive, PublishedRowsAreReadOnAnotherThreadWhileMoreArrive) {
  auto res = ManyRows();
  ASSERT_TRUE(res);
  EXPECT_EQ(res->ReadableRows(), 1);
  std::thread fetching([&] { res->FetchAll(); });
  // Every row is read as soon as it is published, and read again after more have come.
  int32_t read = 0;
  while (!res->FetchIsOver() || read < res->ReadableRows()) {
    const int32_t readable = res->ReadableRows();
    for (; read < readable; ++read)
      ASSERT_EQ(res->AsStringAt(read + 1, 2), "row " + std::to_string(read + 1));
    ASSERT_EQ(res->AsStringAt(1, 2), "row 1");
    ASSERT_EQ(res->AsStringAt(readable, 1), std::to_string(readable));
  }
  fetching.join();
  EXPECT_EQ(read, TotalRows);
  EXPECT_EQ(res->RowCount, TotalRows);
  EXPECT_EQ(res->FetchEnd(), feComplete);
  ExpectRowsKeptAndConnectionFree(*res);
}

TEST_P(DbFetchLive, AStopFromAnotherThreadFreezesTheReadableRows) {
  auto conn = Streaming();
  ASSERT_TRUE(conn);
  auto res = conn->OpenQuery(EndlessRows());
  ASSERT_TRUE(res) << conn->LastErrorMessage;
  std::thread fetching([&] { conn->FetchAll(*res); });
  while (res->ReadableRows() < 3 * FetchProgressInterval && !res->FetchIsOver()) {
  }
  EXPECT_FALSE(res->FetchIsOver()) << "endless rows ended";
  res->RequestStop();
  const int32_t frozen = res->ReadableRows();
  // Reading goes on while the fetching thread ends; no row is added any more.
  for (int32_t n = 1; n <= frozen; n += 97)
    ASSERT_EQ(res->AsStringAt(n, 2), "row " + std::to_string(n));
  EXPECT_THROW(res->AsStringAt(frozen + 1, 1), EDatabaseError);
  fetching.join();
  EXPECT_TRUE(res->FetchIsOver());
  EXPECT_EQ(res->FetchEnd(), feStopped);
  EXPECT_EQ(res->RowCount, frozen);
  EXPECT_EQ(res->ReadableRows(), frozen);
  res->Last();
  EXPECT_EQ(res->AsString(2), "row " + std::to_string(frozen));
  auto next = conn->OpenQuery("SELECT 7");
  ASSERT_TRUE(next);
  EXPECT_EQ(next->AsInteger(1), 7);
}

INSTANTIATE_DB_PATHS_TEST(DbFetchControl);
// Only the drivers that stream: MariaDB's reads every result whole before its first row, so rows
// without end never arrive there.
INSTANTIATE_TEST_SUITE_P(Drivers, DbFetchLive,
                         ::testing::Values(TDbCase{TDbDriver::SQLite, true},
                                           TDbCase{TDbDriver::PostgreSQL, true},
                                           TDbCase{TDbDriver::SQLite, false},
                                           TDbCase{TDbDriver::PostgreSQL, false}),
                         DriverLabel);

} // namespace
