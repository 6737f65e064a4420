// The session on the real drivers: its jobs run one after the other on a worker thread of their
// own, their ends come back through the hand-over in the same order, with what a job threw; and a
// cancel never waits for the driver: with the network to the server stalled, asking for one
// returns at once while the statement stays in the driver, and the statement ends, cancelled,
// once the network forwards again.
#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "db/odbcconn.h"
#include "db/sqlcancel.h"
#include "db/sqlresult.h"
#include "db/sqlsession.h"
#include "support/dbcases.h"
#include "support/tcprelay.h"

namespace {

// The owner's side of the hand-over, as an event loop would have it: what the session's threads
// give is run on the test's thread.
class THANDOVER {
public:
  TSESSIONHANDOVER Function() {
    return [this](std::function<void()> function) {
      std::lock_guard<std::mutex> lock(FMutex);
      FWaiting.push_back(std::move(function));
      FGiven.notify_all();
    };
  }
  // Runs what is given until done holds; meanwhile between two of them.
  void RunUntil(const std::function<bool()> &done, const std::function<void()> &meanwhile = {}) {
    while (!done()) {
      std::function<void()> next;
      {
        std::unique_lock<std::mutex> lock(FMutex);
        FGiven.wait_for(lock, std::chrono::milliseconds(50), [this] { return !FWaiting.empty(); });
        if (!FWaiting.empty()) {
          next = std::move(FWaiting.front());
          FWaiting.pop_front();
        }
      }
      if (next)
        next();
      else if (meanwhile)
        meanwhile();
    }
  }

private:
  std::mutex FMutex;
  std::condition_variable FGiven;
  std::deque<std::function<void()>> FWaiting;
};

class DbSession : public TDbTest {};

TEST_P(DbSession, JobsRunInOrderOnOneWorkerAndTheirEndsComeBackInOrder) {
  THANDOVER handover;
  TSQLSESSION session(std::move(Conn), handover.Function());
  EXPECT_FALSE(session.Busy());
  // Written by the jobs, read once their ends have come back.
  std::vector<long> values;
  std::vector<std::thread::id> threads;
  std::vector<std::string> ends;
  for (int i = 1; i <= 3; ++i)
    session.Run(
        [&, i](TSQLDBCONNECTION &c) {
          auto result = c.OpenQuery("SELECT " + std::to_string(i * 10));
          values.push_back(result ? result->AsInteger(1) : -1);
          threads.push_back(std::this_thread::get_id());
        },
        [&, i](std::exception_ptr error) {
          ends.push_back("end " + std::to_string(i) + (error ? " threw" : ""));
        });
  session.Run([](TSQLDBCONNECTION &) { throw std::runtime_error("the job's own error"); },
              [&](std::exception_ptr error) {
                try {
                  std::rethrow_exception(error);
                } catch (const std::runtime_error &e) {
                  ends.push_back(e.what());
                }
              });
  EXPECT_TRUE(session.Busy());
  handover.RunUntil([&] { return !session.Busy(); });
  EXPECT_EQ(values, (std::vector<long>{10, 20, 30}));
  EXPECT_EQ(ends, (std::vector<std::string>{"end 1", "end 2", "end 3", "the job's own error"}));
  ASSERT_EQ(threads.size(), 3u);
  EXPECT_NE(threads[0], std::this_thread::get_id());
  EXPECT_EQ(threads[1], threads[0]);
  EXPECT_EQ(threads[2], threads[0]);
  EXPECT_TRUE(session.Connection().Connected);
}

INSTANTIATE_DB_TEST(DbSession);

// A cancel request concerns one job: one made before its job begins refuses that job's
// statement when it begins, one for a job that has ended is dropped, and the next job goes on.
// (No statement is in a driver call here, so the driver is never asked.)
TEST(SqlCancel, ARequestConcernsItsJobOnly) {
  int statement = 0;
  TSQLCANCEL cancel;
  cancel.BeginJob(1);
  cancel.Request(2);
  const struct {
    uint64_t Job;
    bool Entered;
  } steps[] = {{1, true}, {2, false}, {3, true}};
  for (const auto &step : steps) {
    cancel.BeginJob(step.Job);
    // Requests for the jobs before this one change nothing.
    cancel.Request(step.Job - 1);
    EXPECT_EQ(cancel.Enter(&statement), step.Entered) << "job " << step.Job;
    cancel.Leave();
  }
  cancel.Request(3);
  EXPECT_FALSE(cancel.Enter(&statement)) << "a request for the job in progress refuses it";
  cancel.Leave();
  EXPECT_TRUE(cancel.Enter(&statement)) << "and ends with its statement";
  cancel.Leave();
}

// The servers' drivers reached through a relay, which stands for the network.
class DbSessionNetwork : public TDbTest {};

TEST_P(DbSessionNetwork,
       ACancelNeverWaitsForAStalledNetworkAndTheStatementEndsWhenItForwardsAgain) {
  const bool pg = IsPg();
  const TPgServer pgServer = pg ? PgServer() : TPgServer{};
  const TMariaServer maria = pg ? TMariaServer{} : MariaServer();
  TRelay relay(pg ? pgServer.Port : maria.Port);
  auto relayed = std::make_unique<TSQLDBCONNECTION>();
  ASSERT_TRUE(pg ? relayed->DriverConnect(PgDriverName, "127.0.0.1", pgServer.Database,
                                          pgServer.User, "", "", relay.Port)
                 : relayed->DriverConnect(MariaDriverName, "127.0.0.1", maria.Database, maria.User,
                                          "", "", relay.Port))
      << relayed->LastErrorMessage;
  THANDOVER handover;
  TSQLSESSION session(std::move(relayed), handover.Function());
  const std::string sql = Pick("", "SELECT pg_sleep(60)", "SELECT SLEEP(60) AS slept");
  bool ended = false, opened = true;
  std::string failure;
  session.Run(
      [&](TSQLDBCONNECTION &c) {
        opened = c.OpenQuery(sql) != nullptr;
        failure = c.LastErrorMessage;
      },
      [&](std::exception_ptr) { ended = true; });
  // The server shows the statement running (this test's own connection, past the relay).
  const std::string running =
      Pick("", "SELECT 1 FROM pg_stat_activity WHERE query = '" + sql + "'",
           "SELECT 1 FROM information_schema.PROCESSLIST WHERE INFO = '" + sql + "'");
  for (;;) {
    auto seen = Query(running);
    ASSERT_TRUE(seen);
    if (!seen->Eof)
      break;
  }
  // The drivers send a cancel over a connection of their own, which the stalled network holds:
  // the request returns all the same, and the statement is still in the driver.
  relay.Hold();
  session.Cancel();
  session.Cancel();
  EXPECT_TRUE(session.Busy());
  EXPECT_FALSE(ended);
  relay.Forward();
  handover.RunUntil([&] { return ended; }, [&] { session.Cancel(); });
  // The statement failed, cancelled; its message is the driver's and may be the cancel's own
  // (the MariaDB driver keeps one error per statement, which its cancel also sets).
  EXPECT_FALSE(opened) << failure;
  long next = 0;
  session.Run(
      [&](TSQLDBCONNECTION &c) {
        auto result = c.OpenQuery("SELECT 7");
        next = result ? result->AsInteger(1) : -1;
      },
      nullptr);
  handover.RunUntil([&] { return !session.Busy(); });
  EXPECT_EQ(next, 7);
}

INSTANTIATE_TEST_SUITE_P(Servers, DbSessionNetwork,
                         ::testing::Values(TDbCase{TDbDriver::PostgreSQL, true},
                                           TDbCase{TDbDriver::MariaDB, true}),
                         DriverLabel);

} // namespace
