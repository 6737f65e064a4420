// Connections to replicated servers (scripts/cluster.sh): host lists tried in order, the role
// asked of the server, where the connection went, the statement timeout on the server, the
// program's name in PostgreSQL's view of its sessions, a write on one Galera node read on another,
// and the advice to run a transaction again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "db/hostlist.h"
#include "db/odbcconn.h"
#include "db/sqlresult.h"
#include "support/clusters.h"
#include "support/dbcases.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Adds no brackets, so the host has to be a name or an IPv4 address: the port of a bare "::1"
// could not be told from the address.
std::string At(const std::string &host, const std::string &port) { return host + ":" + port; }

// The first value of the query's first row on the connection ("<failed: ...>" when it failed).
std::string Value(TSQLDBCONNECTION &conn, const std::string &sql) {
  std::unique_ptr<TSQLRESULT> result = conn.OpenQuery(sql);
  // A query that ran but gave no row ends here as well, so a "<failed: ...>" text can also mean an
  // empty result.
  if (!result || result->Eof)
    return "<failed: " + conn.LastErrorMessage + ">";
  // Columns count from 1.
  return result->AsString(1);
}

// A port written with a host wins. Otherwise the host takes the default port at its own position,
// and the last default serves the hosts beyond the list: "db1,db2,db3" with "1,2" gives 1, 2, 2.
// In "db1:7,db2" the second host still gets 2, as db1 uses up its position without using the port.
// A blank entry between commas is dropped, while a wholly empty text gives one entry with an empty
// host. A bare "::1" is all host; a port after an IPv6 address needs the brackets.
TEST(HostList, EntriesWithAndWithoutPorts) {
  const struct {
    const char *server, *defaultPort;
    std::vector<THOSTPORT> hosts;
  } cases[] = {
      {"db1", "", {{"db1", ""}}},
      {"db1:5433", "5432", {{"db1", "5433"}}},
      {"db1,db2:5433", "5432", {{"db1", "5432"}, {"db2", "5433"}}},
      {" db1 , ,[::1]:3307", "", {{"db1", ""}, {"::1", "3307"}}},
      {"::1", "", {{"::1", ""}}},
      {"", "", {{"", ""}}},
      {"db1,db2,db3", "1,2", {{"db1", "1"}, {"db2", "2"}, {"db3", "2"}}},
      {"db1:7,db2", "1,2", {{"db1", "7"}, {"db2", "2"}}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.server);
    EXPECT_EQ(ParseHostList(c.server, c.defaultPort), c.hosts);
  }
  // The way back to text puts the brackets round an IPv6 address again and leaves out the colon
  // where there is no port.
  EXPECT_EQ(HostListText({{"a", "1"}, {"::1", "2"}, {"b", ""}}), "a:1, [::1]:2, b");
}

TEST(HostList, RolesByWordAndTheirFit) {
  for (TSERVERROLE role : {srAny, srPrimary, srStandby, srPreferStandby}) {
    // Starting from srAny, an unchanged value would go unnoticed for that one role, so there the
    // returned true carries the check.
    TSERVERROLE back = srAny;
    EXPECT_TRUE(RoleFromWord(ServerRoleWord(role), back));
    EXPECT_EQ(back, role);
  }
  TSERVERROLE role = srAny;
  EXPECT_FALSE(RoleFromWord("master", role));

  // The text holds address, port and role, parted by blanks; a Galera node adds an ON or OFF word
  // and its state. A "-" for the address means that none is known, and Text() then writes "port
  // 3306" in place of host and port.
  const TSERVERPLACE primary = ParseServerPlace("10.0.0.1 5432 primary");
  const TSERVERPLACE standby = ParseServerPlace("10.0.0.2 5433 standby");
  const TSERVERPLACE joining = ParseServerPlace("- 3306 primary OFF Joining");
  EXPECT_EQ(primary.Text(), "10.0.0.1:5432, primary");
  EXPECT_EQ(standby.Text(), "10.0.0.2:5433, standby, read-only");
  EXPECT_EQ(ParseServerPlace("- 3306 primary ON Synced").Text(),
            "port 3306, primary, Galera Synced");
  EXPECT_FALSE(ParseServerPlace("").Known);
  // RoleMismatch gives an empty text for a server that fits and a reason for one that does not.
  EXPECT_EQ(RoleMismatch(primary, srAny), "");
  EXPECT_EQ(RoleMismatch(primary, srPrimary), "");
  EXPECT_NE(RoleMismatch(primary, srStandby), "");
  // A primary counts as a mismatch even where a standby is only preferred. Settling for it is left
  // to the connecting code, which the case "prefer standby without one" below covers.
  EXPECT_NE(RoleMismatch(primary, srPreferStandby), "");
  EXPECT_EQ(RoleMismatch(standby, srStandby), "");
  EXPECT_NE(RoleMismatch(standby, srPrimary), "");
  // A Galera node that has not joined serves nothing.
  EXPECT_NE(RoleMismatch(joining, srAny), "");
}

TEST(RetryAdvice, TheServersRetryableErrors) {
  EXPECT_TRUE(ServerAsksToRetry("40001", 7, "could not serialize access"));
  EXPECT_TRUE(ServerAsksToRetry("40P01", 7, "deadlock detected"));
  EXPECT_TRUE(ServerAsksToRetry("40001", 1213, "Deadlock found when trying to get lock"));
  // SQLSTATE 08S01 stands for any broken link, so it cannot mark this error as retryable by
  // itself: the native number or the message has to tell it apart.
  EXPECT_TRUE(
      ServerAsksToRetry("08S01", 1047, "WSREP has not yet prepared node for application use"));
  EXPECT_FALSE(ServerAsksToRetry("42601", 7, "syntax error"));
  // A duplicate key would fail the same way on a second run, so it must not bring the advice.
  EXPECT_FALSE(ServerAsksToRetry("23505", 1062, "duplicate key"));
}

// gtest builds a new fixture for each test, and the two cluster members are initialised before
// SetUp runs. PgCluster() and GaleraCluster() therefore cannot count on what PrepareOdbcConfig()
// sets up.
class ClusterTest : public ::testing::Test {
protected:
  void SetUp() override { PrepareOdbcConfig(); }
  TPgCluster Pg = PgCluster();
  TGaleraCluster Galera = GaleraCluster();
};

// Which server a list and a role lead to; "" where none fits.
struct TPickCase {
  const char *what;
  bool pg;
  // In the order they are to be tried; the host is the one of the cluster that pg selects.
  std::vector<std::string> ports;
  TSERVERROLE role;
  std::string expectedPort;
  bool readOnly;
};

// The cases mix hosts that refuse the connection with hosts that accept it but have the wrong
// role. For {primary, standby} with srStandby the first server answers, is turned down for its
// role, and the second is taken. With srPreferStandby on two Galera nodes neither is a standby, so
// the choice falls back to the first, nodes[0].
TEST_F(ClusterTest, AListAndARolePickTheServer) {
  const std::string down = DownPort(), primary = Pg.PrimaryPort, standby = Pg.StandbyPort;
  const std::vector<std::string> &nodes = Galera.Ports;
  const TPickCase cases[] = {
      {"first PostgreSQL host down", true, {down, primary}, srAny, primary, false},
      {"primary behind the standby", true, {standby, primary}, srPrimary, primary, false},
      {"standby behind the primary", true, {primary, standby}, srStandby, standby, true},
      {"prefer standby finds it", true, {primary, standby}, srPreferStandby, standby, true},
      {"prefer standby without one", true, {down, primary}, srPreferStandby, primary, false},
      {"first Galera node down", false, {down, nodes[1], nodes[2]}, srAny, nodes[1], false},
      {"a Galera node is a primary", false, {down, nodes[2]}, srPrimary, nodes[2], false},
      {"prefer standby on Galera", false, {nodes[0], nodes[1]}, srPreferStandby, nodes[0], false},
  };
  for (const TPickCase &c : cases) {
    SCOPED_TRACE(c.what);
    std::string server;
    for (const std::string &port : c.ports)
      server += (server.empty() ? "" : ",") + At(c.pg ? Pg.Host : Galera.Host, port);
    TSQLDBCONNECTION conn;
    // The role steers the choice among the hosts, so it has to be set before DriverConnect.
    conn.Role = c.role;
    CaptureStdout();
    const bool connected = conn.DriverConnect(c.pg ? PgDriverName : MariaDriverName, server,
                                              c.pg ? Pg.Database : Galera.Database,
                                              c.pg ? Pg.User : Galera.User, "", "");
    // The capture ends before the ASSERT, which leaves the test on failure: gtest allows one
    // stdout capture at a time, and one left open would abort the next test that starts its own.
    GetCapturedStdout();
    ASSERT_TRUE(connected) << conn.LastErrorMessage;
    ASSERT_TRUE(conn.Place.Known);
    EXPECT_EQ(conn.Place.Port, c.expectedPort);
    EXPECT_EQ(conn.Place.Host, "127.0.0.1");
    EXPECT_EQ(conn.Place.ReadOnly, c.readOnly);
    // The server agrees.
    EXPECT_EQ(Value(conn, c.pg ? "SELECT inet_server_port()" : "SELECT @@port"), c.expectedPort);
  }
}

// A host that takes the connection and never answers is given up after the login timeout, and
// the next host of the list is taken.
TEST_F(ClusterTest, AHostThatHangsIsGivenUpAfterTheLoginTimeout) {
  const struct {
    bool pg;
    std::string server, port;
  } cases[] = {
      {true, At("127.0.0.1", SilentPort()) + "," + At(Pg.Host, Pg.PrimaryPort), Pg.PrimaryPort},
      {false, At("127.0.0.1", SilentPort()) + "," + At(Galera.Host, Galera.Ports[0]),
       Galera.Ports[0]}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.server);
    TSQLDBCONNECTION conn;
    // Keeps the wait on the silent host short; it must be set before connecting, as it limits the
    // login itself.
    conn.LoginTimeout = 1;
    CaptureStdout();
    const bool connected = conn.DriverConnect(c.pg ? PgDriverName : MariaDriverName, c.server,
                                              c.pg ? Pg.Database : Galera.Database,
                                              c.pg ? Pg.User : Galera.User, "", "");
    GetCapturedStdout();
    ASSERT_TRUE(connected) << conn.LastErrorMessage;
    EXPECT_EQ(conn.Place.Port, c.port);
  }
}

// Two kinds of failure have to end in the same message: hosts that are down, and hosts that answer
// but do not have the role asked for, such as a Galera node when a standby is wanted.
TEST_F(ClusterTest, WhenNoneFitsTheMessageNamesTheHostsTried) {
  const std::string down = DownPort();
  const struct {
    const char *what;
    bool pg;
    std::vector<std::string> ports;
    TSERVERROLE role;
  } cases[] = {
      {"PostgreSQL hosts down", true, {down, down}, srAny},
      {"no PostgreSQL standby", true, {down, Pg.PrimaryPort}, srStandby},
      {"Galera hosts down", false, {down, down}, srAny},
      {"no Galera node is read-only", false, {Galera.Ports[0], down}, srStandby},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    std::string server;
    for (const std::string &port : c.ports)
      server += (server.empty() ? "" : ",") + At("127.0.0.1", port);
    TSQLDBCONNECTION conn;
    conn.Role = c.role;
    CaptureStdout();
    EXPECT_FALSE(conn.DriverConnect(c.pg ? PgDriverName : MariaDriverName, server,
                                    c.pg ? Pg.Database : Galera.Database,
                                    c.pg ? Pg.User : Galera.User, "", ""));
    GetCapturedStdout();
    EXPECT_FALSE(conn.Connected);
    // The expected list is built with the parser and formatter tested above, so it names every
    // entry in the order given, even the same port twice for {down, down}.
    EXPECT_NE(conn.LastErrorMessage.find("No host could be used (tried " +
                                         HostListText(ParseHostList(server, "")) + ")"),
              std::string::npos)
        << conn.LastErrorMessage;
  }
}

// A data source's own list of hosts: MariaDB's is tried host by host, PostgreSQL's lists of
// servers and ports go to libpq as they are.
TEST_F(ClusterTest, ADataSourcesListOfHostsIsTriedInOrder) {
  const std::string down = DownPort();
  const char *ini = std::getenv("ODBCINI");
  ASSERT_NE(ini, nullptr);
  // Appending keeps the sections already in the file. The stream is a temporary, so it is flushed
  // and closed at the end of this statement, before Connect needs the new sections. MariaDB's
  // hosts carry their ports in Server, while PostgreSQL's Servername and Port are two lists
  // matched by position.
  std::ofstream(ini, std::ios::app)
      << "\n[cluster galera]\nDriver=" << MariaDriverName << "\nServer=127.0.0.1:" << down << ","
      << Galera.Host << ":" << Galera.Ports[1] << "\nDatabase=" << Galera.Database
      << "\nUser=" << Galera.User << "\n\n[cluster pg]\nDriver=" << PgDriverName
      << "\nServername=127.0.0.1," << Pg.Host << "\nPort=" << down << "," << Pg.PrimaryPort
      << "\nDatabase=" << Pg.Database << "\nUsername=" << Pg.User << "\n";
  const struct {
    const char *source;
    std::string port;
  } cases[] = {{"cluster galera", Galera.Ports[1]}, {"cluster pg", Pg.PrimaryPort}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.source);
    TSQLDBCONNECTION conn;
    CaptureStdout();
    const bool connected = conn.Connect(c.source, "", "");
    GetCapturedStdout();
    ASSERT_TRUE(connected) << conn.LastErrorMessage;
    EXPECT_EQ(conn.Place.Port, c.port);
    EXPECT_EQ(conn.Place.Host, "127.0.0.1");
  }
}

TEST_F(ClusterTest, AWriteThroughOneGaleraNodeIsReadThroughAnother) {
  TSQLDBCONNECTION writer, reader;
  ASSERT_TRUE(writer.DriverConnect(MariaDriverName, At(Galera.Host, Galera.Ports[0]),
                                   Galera.Database, Galera.User, "", ""));
  ASSERT_TRUE(reader.DriverConnect(MariaDriverName, At(Galera.Host, Galera.Ports[1]),
                                   Galera.Database, Galera.User, "", ""));
  EXPECT_EQ(writer.Place.GaleraState, "Synced");
  EXPECT_EQ(writer.Place.Text(), At("127.0.0.1", Galera.Ports[0]) + ", primary, Galera Synced");
  // Both statements run in autocommit, so the row is committed before the reader asks; its wait
  // covers committed writes only.
  ASSERT_TRUE(writer.ExecSQL("CREATE TABLE db_cluster_written (id INT PRIMARY KEY, t TEXT)"));
  ASSERT_TRUE(writer.ExecSQL("INSERT INTO db_cluster_written VALUES (1, 'through node 1')"));
  // The reader waits until its node has applied what the cluster committed before.
  ASSERT_TRUE(reader.ExecSQL("SET SESSION wsrep_sync_wait = 1"));
  EXPECT_EQ(Value(reader, "SELECT t FROM db_cluster_written WHERE id = 1"), "through node 1");
  EXPECT_TRUE(writer.ExecSQL("DROP TABLE db_cluster_written"));
}

// A statement past its timeout ends on the server: the connection's next statement runs on it
// at once, and the server's list of sessions no longer shows it running.
TEST_F(ClusterTest, AStatementTimeoutEndsTheStatementOnTheServer) {
  // The watcher's own query contains the text it searches for, so it has to leave out its own
  // session or it would count itself. PostgreSQL also keeps showing the last query of an idle
  // session, hence the test for state 'active'; MariaDB's INFO is NULL when nothing runs.
  const struct {
    bool pg;
    const char *sleep, *running;
  } cases[] = {
      {true, "SELECT pg_sleep(300)",
       "SELECT count(*) FROM pg_stat_activity WHERE state = 'active' AND query LIKE "
       "'%pg_sleep(300)%' AND pid <> pg_backend_pid()"},
      {false, "SELECT SLEEP(300)",
       "SELECT count(*) FROM information_schema.PROCESSLIST WHERE INFO LIKE '%SLEEP(300)%' AND "
       "ID <> CONNECTION_ID()"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.sleep);
    const char *driver = c.pg ? PgDriverName : MariaDriverName;
    const std::string server =
        c.pg ? At(Pg.Host, Pg.PrimaryPort) : At(Galera.Host, Galera.Ports[0]);
    const std::string database = c.pg ? Pg.Database : Galera.Database;
    const std::string user = c.pg ? Pg.User : Galera.User;
    TSQLDBCONNECTION conn, watcher;
    ASSERT_TRUE(conn.DriverConnect(driver, server, database, user, "", ""));
    ASSERT_TRUE(watcher.DriverConnect(driver, server, database, user, "", ""));
    // Set after connecting, so it applies to the statements that follow. The sleep is far longer,
    // so only the timeout can end it in time.
    conn.QueryTimeout = 1;
    CaptureStdout();
    EXPECT_FALSE(conn.ExecSQL(c.sleep));
    GetCapturedStdout();
    EXPECT_TRUE(conn.TimedOut()) << conn.LastSqlState << " " << conn.LastError << " "
                                 << conn.LastErrorMessage;
    // A timeout must not be taken for a lost link, or a caller would give up a connection that
    // still works.
    EXPECT_FALSE(conn.ConnectionLost());
    // The watcher looks before conn runs anything else, since a new statement on conn would
    // replace the sleep in the session list and hide one that had gone on.
    EXPECT_EQ(Value(watcher, c.running), "0");
    EXPECT_EQ(Value(conn, "SELECT 1"), "1");
  }
}

TEST_F(ClusterTest, PostgreSQLSessionsCarryTheProgramsName) {
  const std::string self =
      "SELECT application_name FROM pg_stat_activity WHERE pid = pg_backend_pid()";
  // The name has to arrive both with a single host and with a list of hosts.
  for (const std::string &server : {At(Pg.Host, Pg.PrimaryPort), At(Pg.Host, Pg.StandbyPort) + "," +
                                                                     At(Pg.Host, Pg.PrimaryPort)}) {
    SCOPED_TRACE(server);
    TSQLDBCONNECTION conn;
    ASSERT_TRUE(conn.DriverConnect(PgDriverName, server, Pg.Database, Pg.User, "", ""));
    EXPECT_EQ(Value(conn, self), "orvasql");
  }
}

// The conflict is an update of a row that another transaction changed after this one's snapshot.
// The first reads n = 0, the second sets it to 1 and commits, and the first's attempt to write 2
// is refused with SQLSTATE 40001.
TEST_F(ClusterTest, ADeadlockAsksToRunTheTransactionAgain) {
  TSQLDBCONNECTION first, second;
  const std::string server = At(Pg.Host, Pg.PrimaryPort);
  ASSERT_TRUE(first.DriverConnect(PgDriverName, server, Pg.Database, Pg.User, "", ""));
  ASSERT_TRUE(second.DriverConnect(PgDriverName, server, Pg.Database, Pg.User, "", ""));
  ASSERT_TRUE(first.ExecSQL("CREATE TABLE db_cluster_serial (id INT PRIMARY KEY, n INT)"));
  ASSERT_TRUE(first.ExecSQL("INSERT INTO db_cluster_serial VALUES (1, 0)"));
  ASSERT_TRUE(first.SetAutoCommit(false));
  ASSERT_TRUE(second.SetAutoCommit(false));
  // PostgreSQL accepts this only before the first query of a transaction, so it must come right
  // after autocommit is switched off.
  ASSERT_TRUE(first.ExecSQL("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ"));
  // This read fixes the snapshot. Without it the snapshot would be taken at the UPDATE below,
  // after the other commit, and nothing would conflict.
  ASSERT_TRUE(first.ExecSQL("SELECT n FROM db_cluster_serial"));
  ASSERT_TRUE(second.ExecSQL("UPDATE db_cluster_serial SET n = 1"));
  // The commit releases the row lock, so the first connection's UPDATE fails at once instead of
  // waiting for it.
  ASSERT_TRUE(second.EndTransaction(true));
  CaptureStdout();
  EXPECT_FALSE(first.ExecSQL("UPDATE db_cluster_serial SET n = 2"));
  GetCapturedStdout();
  EXPECT_EQ(first.LastSqlState, "40001");
  EXPECT_TRUE(first.RetryAdvised());
  // After an error PostgreSQL refuses further statements until the transaction is rolled back, so
  // this has to come before the clean-up.
  first.EndTransaction(false);
  // With autocommit on again the DROP takes effect at once, without a commit of its own.
  ASSERT_TRUE(first.SetAutoCommit(true));
  EXPECT_TRUE(first.ExecSQL("DROP TABLE db_cluster_serial"));
}

} // namespace
