// A fetch error in the middle of a result on the real drivers: fetching ends, the rows before it
// stay, the result says that its fetch failed, the error is echoed to standard output and kept by
// the result set, with the driver's message and native error, for its owner to show. A
// PostgreSQL session ended by the server in the middle of a result is one such error. The MariaDB
// driver reads every result whole while it executes the statement, so there the error comes
// from the execution and a session killed mid-fetch leaves a complete result.
#include <gtest/gtest.h>

#include "core/stringlist.h"
#include "db/sqlresult.h"
#include "support/dbcases.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// The native error in the line "SQL ERROR: <native>" that starts the diagnostic.
std::string NativeOf(const std::string &diagnostic) {
  return diagnostic.substr(11, diagnostic.find('\n') - 11);
}

class DbFetchError : public TDbTest {
protected:
  // A result whose third row fails: SQLite fetches a row per call with StepAPI; PostgreSQL through
  // a cursor of two rows per fetch.
  std::unique_ptr<TSQLRESULT> FailingResult(TSQLDBCONNECTION &conn) {
    return conn.OpenQuery(
        Pick("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 6) "
             "SELECT x, CASE WHEN x = 3 THEN abs(-9223372036854775808) ELSE x END FROM c",
             "SELECT x, 10 / (3 - x) FROM generate_series(1, 6) AS x",
             "SELECT seq, (SELECT 1 UNION SELECT 2 FROM DUAL WHERE seq = 3) FROM seq_1_to_6"));
  }
  std::unique_ptr<TSQLDBCONNECTION> RowByRow() {
    return ConnectAgain(Pick("StepAPI=1", "UseDeclareFetch=1;Fetch=2", ""));
  }
};

TEST_P(DbFetchError, ErrorEndsFetchingAndStaysWithTheResult) {
  auto conn = RowByRow();
  ASSERT_TRUE(conn);
  CaptureStdout();
  auto res = FailingResult(*conn);
  if (res)
    res->FetchAll();
  std::string out = GetCapturedStdout();
  if (IsMaria()) {
    EXPECT_FALSE(res);
    EXPECT_NE(conn->LastErrorMessage.find("Subquery returns more than 1 row"), std::string::npos)
        << conn->LastErrorMessage;
    EXPECT_EQ(out, "SQL ERROR: " + std::to_string(conn->LastError) + "\n" + conn->LastErrorMessage +
                       "\n");
    return;
  }
  ASSERT_TRUE(res) << conn->LastErrorMessage;
  // A result the driver streams keeps the rows before the error, also where it is read in
  // blocks.
  EXPECT_EQ(res->FetchesInBlocks(), InBlocks());
  EXPECT_TRUE(res->AllFetched);
  EXPECT_TRUE(res->FetchFailed());
  ASSERT_EQ(res->RowCount, 2);
  EXPECT_EQ(res->AsInteger(1), 1);
  res->Last();
  EXPECT_EQ(res->AsInteger(1), 2);

  // "fetch res=-1", then the diagnostic twice: once as read, once as reported.
  const std::string head = "fetch res=-1\n";
  ASSERT_EQ(out.rfind(head, 0), 0u) << out;
  std::string rest = out.substr(head.size());
  ASSERT_EQ(rest.size() % 2, 0u) << out;
  std::string diagnostic = rest.substr(0, rest.size() / 2);
  EXPECT_EQ(rest.substr(rest.size() / 2), diagnostic) << out;
  ASSERT_EQ(diagnostic.rfind("SQL ERROR: ", 0), 0u) << out;
  EXPECT_NE(diagnostic.find(Pick("integer overflow", "division by zero")), std::string::npos)
      << out;
  std::string message = diagnostic.substr(diagnostic.find('\n') + 1);
  message.pop_back();
  EXPECT_EQ(res->FetchError().Message, message);
  EXPECT_EQ(std::to_string(res->FetchError().NativeError), NativeOf(diagnostic));
}

TEST_P(DbFetchError, CompleteResultsDidNotFail) {
  const char *statements[] = {"SELECT 1", "SELECT 1 WHERE 1 = 0", "CREATE TABLE f (i INTEGER)"};
  for (const char *sql : statements) {
    auto res = Query(sql);
    ASSERT_TRUE(res);
    res->FetchAll();
    EXPECT_FALSE(res->FetchFailed()) << sql;
    EXPECT_EQ(res->FetchError().Message, "") << sql;
  }
}

INSTANTIATE_DB_PATHS_TEST(DbFetchError);

// The server ends the session while the result is read, in blocks: the rows read so far stay.
// Through a cursor (the driver streams the result) fetching fails and the result says that it is
// incomplete; a result the driver holds whole is read on to its end.
struct TSessionEndCase {
  const char *what;
  TDbDriver driver;
  const char *options;
  bool inBlocks;
  bool fails;
};

class DbFetchErrorServer : public testing::TestWithParam<TSessionEndCase> {};

TEST_P(DbFetchErrorServer, SessionEndedInTheMiddleOfAResult) {
  const TSessionEndCase &c = GetParam();
  const bool maria = c.driver == TDbDriver::MariaDB;
  auto conn = ConnectDriver(c.driver, "", c.options);
  auto admin = ConnectDriver(c.driver, "");
  ASSERT_TRUE(conn && admin);
  TStringList pid;
  conn->FillStringList(maria ? "SELECT CONNECTION_ID()" : "SELECT pg_backend_pid()", pid, false,
                       false);
  ASSERT_EQ(pid.Count(), 1);
  const int total = 200000;
  auto res = conn->OpenQuery(maria ? "SELECT seq FROM seq_1_to_" + std::to_string(total)
                                   : "SELECT x FROM generate_series(1, " + std::to_string(total) +
                                         ") AS x");
  ASSERT_TRUE(res) << conn->LastErrorMessage;
  EXPECT_EQ(res->FetchesInBlocks(), c.inBlocks);
  for (int i = 1; i < 250; ++i)
    res->FetchNext();
  ASSERT_EQ(res->RowCount, 250);
  ASSERT_TRUE(
      admin->ExecSQL(maria ? "KILL " + pid[0] : "SELECT pg_terminate_backend(" + pid[0] + ")"))
      << admin->LastErrorMessage;
  CaptureStdout();
  conn->FetchAll(*res);
  GetCapturedStdout();
  EXPECT_EQ(res->FetchFailed(), c.fails);
  // A fetch that failed with the session tells the connection lost, as a statement would.
  EXPECT_EQ(conn->ConnectionLost(), c.fails)
      << conn->LastSqlState << " " << conn->LastError << " " << conn->LastErrorMessage;
  EXPECT_GE(res->RowCount, 250);
  if (c.fails) {
    EXPECT_LT(res->RowCount, total);
    EXPECT_NE(res->FetchError().Message, "");
  } else {
    EXPECT_EQ(res->RowCount, total);
    EXPECT_EQ(res->FetchError().Message, "");
  }
  for (int n = 1; n <= res->RowCount; ++n) {
    res->GotoRecord(n);
    ASSERT_EQ(res->AsInteger(1), n);
  }
  // The session is gone: the next statement says so, and a reconnect brings it back.
  CaptureStdout();
  EXPECT_FALSE(conn->ExecSQL("SELECT 1"));
  GetCapturedStdout();
  EXPECT_NE(conn->LastErrorMessage, "");
  EXPECT_TRUE(conn->ConnectionLost()) << conn->LastSqlState << " " << conn->LastErrorMessage;
  ASSERT_TRUE(conn->Reconnect()) << conn->LastErrorMessage;
  EXPECT_TRUE(conn->ExecSQL("SELECT 1")) << conn->LastErrorMessage;
}

const TSessionEndCase SessionEndCases[] = {
    {"Streamed", TDbDriver::PostgreSQL, "UseDeclareFetch=1;Fetch=100", true, true},
    {"HeldWhole", TDbDriver::PostgreSQL, "", true, false},
    {"MariaDBHeldWhole", TDbDriver::MariaDB, "", true, false},
};

INSTANTIATE_TEST_SUITE_P(Results, DbFetchErrorServer, testing::ValuesIn(SessionEndCases),
                         [](const testing::TestParamInfo<TSessionEndCase> &info) {
                           return std::string(info.param.what);
                         });

} // namespace
