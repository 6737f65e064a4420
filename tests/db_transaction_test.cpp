// The connection's commit mode on every driver, seen from a second connection: in manual commit a
// change stays the connection's own until EndTransaction commits it, and goes when it rolls back;
// a reconnect starts in auto-commit again; a disconnect with a transaction open rolls it back and
// leaves nothing held on the server.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "db/odbcconn.h"
#include "db/sqlresult.h"
#include "support/dbcases.h"

namespace {

class DbTransaction : public TDbTest {
protected:
  void SetUp() override {
    TDbTest::SetUp();
    Exec(Pick("CREATE TABLE tx_rows (n INTEGER)", "CREATE TABLE tx_rows (n INTEGER)",
              "CREATE TABLE tx_rows (n INTEGER) ENGINE=InnoDB"));
    Exec("INSERT INTO tx_rows VALUES (1)");
    Other = ConnectAgain("");
    ASSERT_TRUE(Other && Other->Connected);
  }

  // The value as the second connection reads it.
  std::string Seen() {
    auto res = Other->OpenQuery("SELECT n FROM tx_rows");
    EXPECT_TRUE(res) << Other->LastErrorMessage;
    if (!res)
      return "";
    res->FetchAll();
    return res->RowCount == 1 ? res->AsString(1) : "rows: " + std::to_string(res->RowCount);
  }

  std::unique_ptr<TSQLDBCONNECTION> Other;
};

TEST_P(DbTransaction, ManualCommitKeepsAChangeUntilTheEndOfTheTransaction) {
  EXPECT_TRUE(Conn->AutoCommit()) << "a connect starts in auto-commit";
  ASSERT_TRUE(Conn->SetAutoCommit(false)) << Conn->LastErrorMessage;
  EXPECT_FALSE(Conn->AutoCommit());
  const struct {
    int N;
    bool Commit;
    const char *After;
  } steps[] = {{2, true, "2"}, {3, false, "2"}, {4, true, "4"}};
  for (const auto &step : steps) {
    SCOPED_TRACE(step.N);
    Exec("UPDATE tx_rows SET n = " + std::to_string(step.N));
    EXPECT_NE(Seen(), std::to_string(step.N)) << "seen before its end";
    ASSERT_TRUE(Conn->EndTransaction(step.Commit)) << Conn->LastErrorMessage;
    EXPECT_EQ(Seen(), step.After);
  }
  ASSERT_TRUE(Conn->SetAutoCommit(true)) << Conn->LastErrorMessage;
  Exec("UPDATE tx_rows SET n = 5");
  EXPECT_EQ(Seen(), "5") << "auto-commit again";
}

TEST_P(DbTransaction, AReconnectStartsInAutoCommit) {
  ASSERT_TRUE(Conn->SetAutoCommit(false)) << Conn->LastErrorMessage;
  Exec("UPDATE tx_rows SET n = 6");
  ASSERT_TRUE(Conn->Reconnect()) << Conn->LastErrorMessage;
  EXPECT_TRUE(Conn->AutoCommit());
  // The servers' test schema is the session's setting, which the new session has not.
  if (IsServer()) {
    ASSERT_TRUE(UseSchema(*Conn));
  }
  EXPECT_EQ(Seen(), "1") << "the open transaction went with the old link";
  Exec("UPDATE tx_rows SET n = 7");
  EXPECT_EQ(Seen(), "7");
}

TEST_P(DbTransaction, ADisconnectWithATransactionOpenRollsItBack) {
  ASSERT_TRUE(Conn->SetAutoCommit(false)) << Conn->LastErrorMessage;
  Exec("UPDATE tx_rows SET n = 8");
  Conn->Disconnect();
  EXPECT_FALSE(Conn->Connected);
  EXPECT_EQ(Seen(), "1");
  // Nothing of it is held any longer: another session writes the row at once.
  ASSERT_TRUE(Other->ExecSQL("UPDATE tx_rows SET n = 9")) << Other->LastErrorMessage;
  EXPECT_EQ(Seen(), "9");
}

INSTANTIATE_DB_TEST(DbTransaction);

} // namespace
