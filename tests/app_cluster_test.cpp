// Replicated servers as a user meets them (scripts/cluster.sh): the selection form's host list
// and role lead to the server asked for, the window on a Galera node that is killed reconnects at
// the next run to a live node and says which, the status bar shows the server reached and its
// role, and batch mode takes a host list, a role and a statement timeout.
#include <gtest/gtest.h>

#include <X11/keysym.h>
#include <signal.h>

#include <string>
#include <vector>

#include "app/appsql.h"
#include "db/odbcconn.h"
#include "support/appsession.h"
#include "support/clusters.h"
#include "support/shell.h"
#include "support/xharness.h"
#include "widgets/wgstatusbar.h"

namespace {

using namespace appsession;

std::string List(const std::string &host, const std::vector<std::string> &ports) {
  std::string list;
  for (const std::string &port : ports)
    list += (list.empty() ? "" : ",") + host + ":" + port;
  return list;
}

// Fills the selection form's driver mode and presses Connect; role is the role's place in the
// list (1: any).
Window ConnectByDriver(Window form, const char *driver, const std::string &server,
                       const std::string &database, const std::string &user, int role) {
  Activate(form);
  SetDriverMode(form, true);
  PickChoice(form, ROW_SOURCE, ListPosition("-q -d", driver));
  SetEditText(form, ROW_SERVER, server);
  SetEditText(form, ROW_DATABASE, database);
  SetEditText(form, ROW_USER, user);
  PickChoice(form, ROW_ROLE, role);
  ClickAt(form, CONNECT_X, CONNECT_Y);
  return WaitWindow("SQL query", 1, 20000);
}

// Whether the focused cell of the query window, copied, is the text.
bool FocusedCellIs(Window query, const std::string &text) {
  Activate(query);
  Key(XK_c, ControlMask);
  return Eventually([&] { return Clipboard() == text; });
}

TEST_F(App, TheRoleLeadsToThePrimaryOrTheStandbyWhereverItIsListed) {
  const TPgCluster pg = PgCluster();
  const struct {
    std::vector<std::string> ports;
    int role;
    std::string port, word;
  } cases[] = {{{pg.StandbyPort, pg.PrimaryPort}, 2, pg.PrimaryPort, "primary"},
               {{pg.PrimaryPort, pg.StandbyPort}, 3, pg.StandbyPort, "standby"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.word);
    TXdgFolders xdg;
    TSession s({}, xdg.Env());
    Window query = ConnectByDriver(s.SelForm, "PostgreSQL Unicode", List(pg.Host, c.ports),
                                   pg.Database, pg.User, c.role);
    ASSERT_NE(query, 0u) << s.App.Output();
    RunSql(query, "SELECT inet_server_port() AS port");
    ASSERT_TRUE(WaitTitle(query, "1 rows (" + pg.Database + ")")) << Title(query);
    EXPECT_TRUE(FocusedCellIs(query, c.port)) << Clipboard();
    EXPECT_NE(ReadFile(xdg.Config()).find("\nrole=" + c.word + "\n"), std::string::npos)
        << ReadFile(xdg.Config());
  }
}

TEST_F(App, AKilledGaleraNodeIsLeftForALiveOneAtTheNextRun) {
  const TGaleraCluster galera = GaleraCluster();
  TSession s;
  Window query = ConnectByDriver(s.SelForm, "MariaDB Unicode", List(galera.Host, galera.Ports),
                                 galera.Database, galera.User, 1);
  ASSERT_NE(query, 0u) << s.App.Output();
  RunSql(query, "SELECT @@port AS port");
  ASSERT_TRUE(WaitTitle(query, "1 rows (" + galera.Database + ")")) << Title(query);
  ASSERT_TRUE(FocusedCellIs(query, galera.Ports[0])) << Clipboard();

  kill(galera.Pids[0], SIGKILL);
  ReplaceSqlAndRun(query, "SELECT @@port AS port");
  Window box = WaitWindow("SQL error: ", 1, 20000);
  ASSERT_NE(box, 0u) << Title(query);
  EXPECT_NE(Title(box).find("(connection lost)"), std::string::npos) << Title(box);
  CloseBox(box);
  ReplaceSqlAndRun(query, "SELECT @@port AS port");
  EXPECT_TRUE(WaitTitle(query,
                        "Reconnected to " + galera.Host + ":" + galera.Ports[1] +
                            ", primary; 1 rows (" + galera.Database + ")",
                        30000))
      << Title(query);
  EXPECT_TRUE(FocusedCellIs(query, galera.Ports[1])) << Clipboard();
}

// Batch mode: the first host down, the standby asked for, and a statement past its timeout.
TEST(Batch, AHostListARoleAndATimeout) {
  const TPgCluster pg = PgCluster();
  const std::string server = List(pg.Host, {DownPort(), pg.PrimaryPort, pg.StandbyPort});
  const std::string batch = std::string(ORVASQL_PATH) + " --driver 'PostgreSQL Unicode' --server " +
                            server + " --database " + pg.Database + " --user " + pg.User;
  EXPECT_EQ(RunCommand(batch + " --role standby -e 'SELECT inet_server_port() AS p' 2>&1"),
            "p\r\n" + pg.StandbyPort + "\r\n");
  EXPECT_EQ(RunCommand(batch + " --role primary -e 'SELECT pg_is_in_recovery() AS r' 2>&1"),
            "r\r\nf\r\n");
  const std::string timedOut =
      RunCommand(batch + " --timeout 1 -e 'SELECT pg_sleep(300)' 2>&1; echo \"status $?\"");
  EXPECT_NE(timedOut.find("(Statement timed out after 1 s)"), std::string::npos) << timedOut;
  EXPECT_NE(timedOut.find("status 1"), std::string::npos) << timedOut;
  const std::string refused =
      RunCommand(batch + " --role leader -e 'SELECT 1' 2>&1; echo \"status $?\"");
  EXPECT_NE(refused.find("--role is any, primary, standby or prefer-standby"), std::string::npos)
      << refused;
  EXPECT_NE(refused.find("status 2"), std::string::npos) << refused;
}

// The query window's server section, on a window of this process given its connection as the
// selection form gives it.
class StatusBarOnCluster : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    OpenToolkitDisplay();
    InitDatabase();
    // The main form: closing a query form must not look like closing the program.
    NewWidget<TGFXFORM>(nullptr);
  }
};

TEST_F(StatusBarOnCluster, TheServerSectionShowsTheHostThePortAndTheRole) {
  const TPgCluster pg = PgCluster();
  const TGaleraCluster galera = GaleraCluster();
  const std::string down = DownPort();
  const struct {
    const char *driver;
    std::string server, database, user;
    TSERVERROLE role;
    std::string section;
  } cases[] = {
      {"PostgreSQL Unicode", List(pg.Host, {down, pg.PrimaryPort}), pg.Database, pg.User, srAny,
       pg.Host + ":" + pg.PrimaryPort + ", primary"},
      {"PostgreSQL Unicode", List(pg.Host, {pg.PrimaryPort, pg.StandbyPort}), pg.Database, pg.User,
       srStandby, pg.Host + ":" + pg.StandbyPort + ", standby, read-only"},
      {"MariaDB Unicode", List(galera.Host, {down, galera.Ports[2]}), galera.Database, galera.User,
       srPrimary, galera.Host + ":" + galera.Ports[2] + ", primary, Galera Synced"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.server);
    auto connection = std::make_unique<TSQLDBCONNECTION>();
    connection->Role = c.role;
    testing::internal::CaptureStdout();
    const bool connected =
        connection->DriverConnect(c.driver, c.server, c.database, c.user, "", "");
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(connected) << connection->LastErrorMessage;
    std::unique_ptr<TSQLFORM> form(NewWidget<TSQLFORM>(nullptr));
    form->Connection = std::move(connection);
    form->DatabaseName = "status";
    form->ShowServerPlace();
    EXPECT_EQ(form->StatusBar->Section(STATUS_SERVER), c.section);
  }
}

} // namespace
