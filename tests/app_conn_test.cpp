// Connections and runs end to end, as a user meets them: the data source's own user, a data
// source named on the command line, the port of driver mode, statements that fail or lose their
// connection (also while rows arrive), F9 on a text of several statements and a result without
// columns, on the demo (SQLite), the test PostgreSQL and the test MariaDB servers.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/appsession.h"
#include "support/shell.h"
#include "support/xharness.h"

namespace {

using namespace appsession;

// A user of both servers that the process's login name (root) is not.
constexpr const char *OwnUser = "orva_own";
constexpr const char *PgOwnDsn = "e2e pg own user";
constexpr const char *MariaOwnDsn = "e2e mariadb own user";

// The demo's configuration and two sources more, whose sections name their user as each driver
// spells it; the user exists on its server.
struct TOwnUserSources {
  TTempDir Folder;
  std::string Ini = (Folder.Path / "odbc.ini").string();

  TOwnUserSources() {
    TPg pg = Pg(), maria = Maria();
    RunCommand("psql -q -h " + pg.Host + " -p " + pg.Port + " -U " + pg.User + " -d " + pg.Db +
               " -c 'CREATE ROLE " + OwnUser + " LOGIN' >/dev/null 2>&1");
    RunCommand("mariadb --no-defaults -h " + maria.Host + " -P " + maria.Port + " -u " +
               maria.User + " -e \"CREATE USER IF NOT EXISTS " + OwnUser + "; GRANT ALL ON " +
               maria.Db + ".* TO " + OwnUser + "\"");
    std::ofstream(Ini) << ReadFile(World().Env.at("ODBCINI")) << "\n[" << PgOwnDsn
                       << "]\nDriver=PostgreSQL Unicode\nServername=" << pg.Host
                       << "\nPort=" << pg.Port << "\nDatabase=" << pg.Db << "\nUsername=" << OwnUser
                       << "\n\n[" << MariaOwnDsn
                       << "]\nDriver=MariaDB Unicode\nServer=" << maria.Host
                       << "\nPort=" << maria.Port << "\nDatabase=" << maria.Db
                       << "\nUSER=" << OwnUser << "\n";
  }
  std::map<std::string, std::string> Env() const { return {{"ODBCINI", Ini}}; }
  // The place of the source in the selection form's list, as the driver manager lists them.
  int Position(const std::string &dsn) const {
    auto lines = Lines(RunCommand(World().ShellEnv() + "ODBCINI='" + Ini + "' odbcinst -q -s"));
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i] == "[" + dsn + "]")
        return static_cast<int>(i) + 1;
    ADD_FAILURE() << dsn << " is not listed";
    return 1;
  }
};

// The statement that names the session's user, per source.
const std::map<std::string, std::string> CurrentUser = {
    {PgOwnDsn, "SELECT current_user AS u"},
    {MariaOwnDsn, "SELECT SUBSTRING_INDEX(CURRENT_USER(), '@', 1) AS u"},
};

// Waits for the error box, closes it and returns its title.
std::string CloseErrorBox() {
  Window box = WaitWindow("SQL error: ");
  if (!box)
    return "";
  const std::string title = Title(box);
  CloseBox(box);
  return title;
}

TEST_F(App, ADataSourcesOwnUserIsTakenInTheWindowAndInBatchMode) {
  TOwnUserSources sources;
  for (const char *dsn : {PgOwnDsn, MariaOwnDsn}) {
    SCOPED_TRACE(dsn);
    for (bool picked : {true, false}) {
      SCOPED_TRACE(picked ? "picked in the form" : "named on the command line");
      TSession s(picked ? std::vector<std::string>{} : std::vector<std::string>{dsn},
                 sources.Env());
      if (picked) {
        Activate(s.SelForm);
        PickChoice(s.SelForm, ROW_SOURCE, sources.Position(dsn));
        ClickAt(s.SelForm, CONNECT_X, CONNECT_Y);
      }
      Window query = WaitWindow("SQL query");
      ASSERT_NE(query, 0u) << s.App.Output();
      RunSql(query, CurrentUser.at(dsn));
      EXPECT_TRUE(WaitTitle(query, std::string("1 rows (") + dsn + ")")) << Title(query);
      EXPECT_EQ(CopiedCell(query), OwnUser);
    }
    TProgram batch({"-e", CurrentUser.at(dsn), "--format", "tsv", dsn}, sources.Env());
    EXPECT_EQ(batch.WaitExit(20000), 0);
    EXPECT_EQ(batch.Output(), std::string("u\n") + OwnUser + "\n");
  }
}

// After a session by driver the remembered connection is the driver's; a data source named on
// the command line is still the one connected, with its own user.
TEST_F(App, ADataSourceOnTheCommandLineIsConnectedWhateverWasRemembered) {
  TXdgFolders xdg;
  fs::create_directories(xdg.Config().parent_path());
  std::ofstream(xdg.Config()) << "mode=driver\ndriver=PostgreSQL Unicode\nserver=127.0.0.1\n"
                                 "port=1\ndatabase=orva\nuser=someone\n";
  TSession s({DemoDsn}, xdg.Env());
  Window query = WaitWindow("SQL query");
  ASSERT_NE(query, 0u) << s.App.Output();
  RunSql(query, "SELECT 1 AS one");
  EXPECT_TRUE(WaitTitle(query, "1 rows (ORVA demo)")) << Title(query);
  EXPECT_TRUE(WindowsTitled("Connect error: ").empty());
}

// The port of driver mode: in its own field beside the server, or after the host; the client
// libraries' variables point elsewhere, so only the given port can reach the server. The field
// is remembered with the rest.
TEST_F(App, DriverModeTakesAPortInItsFieldOrAfterTheHost) {
  TXdgFolders xdg;
  auto env = xdg.Env();
  env["PGPORT"] = "1";
  env["MYSQL_TCP_PORT"] = "1";
  TPg pg = Pg(), maria = Maria();
  // The port field: the right end of the server's row. An empty one leaves the port to the
  // server's field.
  const int portX = 180;
  const struct {
    const char *Driver;
    std::string Server, Port, Db, User;
  } cases[] = {{"PostgreSQL Unicode", pg.Host, pg.Port, pg.Db, pg.User},
               {"MariaDB Unicode", maria.Host + ":" + maria.Port, "", maria.Db, maria.User}};
  {
    TSession s({}, env);
    Activate(s.SelForm);
    SetDriverMode(s.SelForm, true);
    for (const auto &c : cases) {
      SCOPED_TRACE(c.Driver);
      Activate(s.SelForm);
      PickChoice(s.SelForm, ROW_SOURCE, ListPosition("-q -d", c.Driver));
      SetEditText(s.SelForm, ROW_SERVER, c.Server);
      ClickAt(s.SelForm, portX, RowY(ROW_SERVER) + 8);
      Key(XK_End);
      Key(XK_Home, ShiftMask);
      Key(XK_Delete);
      Type(c.Port);
      SetEditText(s.SelForm, ROW_DATABASE, c.Db);
      SetEditText(s.SelForm, ROW_USER, c.User);
      ClickAt(s.SelForm, CONNECT_X, CONNECT_Y);
      // The window before has a title of its own by now.
      Window query = WaitWindow("SQL query");
      ASSERT_NE(query, 0u) << s.App.Output();
      RunSql(query, "SELECT 1 AS one");
      EXPECT_TRUE(WaitTitle(query, "1 rows (" + c.Db + ")")) << Title(query);
    }
  }
  const std::string conf = ReadFile(xdg.Config());
  EXPECT_NE(conf.find("server=" + maria.Host + ":" + maria.Port + "\n"), std::string::npos) << conf;
  EXPECT_NE(conf.find("port=\n"), std::string::npos) << conf;
  // The remembered PostgreSQL connection with its port comes back and connects as it was.
  std::ofstream(xdg.Config()) << "mode=driver\ndriver=PostgreSQL Unicode\nserver=" << pg.Host
                              << "\nport=" << pg.Port << "\ndatabase=" << pg.Db
                              << "\nuser=" << pg.User << "\n";
  TSession s({}, env);
  Activate(s.SelForm);
  ClickAt(s.SelForm, CONNECT_X, CONNECT_Y);
  Window query = WaitWindow("SQL query");
  ASSERT_NE(query, 0u) << s.App.Output();
}

// F9 on a text of several statements runs them one after the other; one statement followed only
// by a comment is one statement, sent without what follows it.
TEST_F(App, F9RunsSeveralStatementsOneAfterTheOther) {
  const struct {
    const char *Source;
    const char *Sql;
    std::string Title;
  } cases[] = {
      {DemoDsn, "SELECT 1 AS a; SELECT 2 AS b UNION ALL SELECT 3", "2 statements run, 2 rows"},
      {DemoDsn, "SELECT 1 AS a; -- note", "1 rows"},
      {PgDsn, "SELECT 1 AS a;\nSELECT 2 AS b UNION ALL SELECT 3;", "2 statements run, 2 rows"},
      {MariaDsn, "select 1 ;\nselect 2", "2 statements run, 1 rows"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Sql);
    TSession s({c.Source});
    Window query = WaitWindow("SQL query");
    ASSERT_NE(query, 0u) << s.App.Output();
    RunSql(query, c.Sql);
    EXPECT_TRUE(WaitTitle(query, c.Title + " (" + c.Source + ")")) << Title(query);
    EXPECT_TRUE(WindowsTitled("SQL error: ").empty());
  }
}

// A failed statement, alone or in a text of several, never leaves the window dead: the next F9
// runs, on every driver.
TEST_F(App, AFailedStatementLeavesTheConnectionUsable) {
  for (const char *source : {DemoDsn, PgDsn, MariaDsn}) {
    SCOPED_TRACE(source);
    TSession s({source});
    Window query = WaitWindow("SQL query");
    ASSERT_NE(query, 0u) << s.App.Output();
    for (const char *failing : {"selec 1", "select 1 ;\nselec 2"}) {
      SCOPED_TRACE(failing);
      ReplaceSqlAndRun(query, failing);
      EXPECT_NE(CloseErrorBox(), "");
      ReplaceSqlAndRun(query, "select 3 AS three");
      EXPECT_TRUE(WaitTitle(query, std::string("1 rows (") + source + ")")) << Title(query);
      EXPECT_EQ(CopiedCell(query), "3");
    }
  }
}

// The server ends the session while rows arrive through a cursor: the box says that the
// connection was lost, and the next run connects again.
TEST_F(App, AConnectionLostDuringAFetchReconnectsAtTheNextRun) {
  TPg pg = Pg();
  TSession s({PgDsn});
  Window query = WaitWindow("SQL query");
  ASSERT_NE(query, 0u) << s.App.Output();
  RunSql(query, "SELECT pg_backend_pid() AS pid");
  ASSERT_TRUE(WaitTitle(query, std::string("1 rows (") + PgDsn + ")")) << Title(query);
  const std::string pid = CopiedCell(query);
  ASSERT_FALSE(pid.empty());
  ReplaceSqlAndRun(query, EndlessRows);
  ASSERT_TRUE(Eventually([&] { return ProgressRows(Title(query)) > 0; }, 20000)) << Title(query);
  RunCommand("psql -q -h " + pg.Host + " -p " + pg.Port + " -U " + pg.User + " -d " + pg.Db +
             " -c 'SELECT pg_terminate_backend(" + pid + ")' >/dev/null");
  const std::string title = CloseErrorBox();
  EXPECT_NE(title.find("(connection lost)"), std::string::npos) << title;
  ReplaceSqlAndRun(query, "SELECT 1 AS one");
  EXPECT_TRUE(WaitTitle(
      query, "Reconnected to " + pg.Host + ":" + pg.Port + ", primary; 1 rows (" + PgDsn + ")",
      20000))
      << Title(query);
}

// A query without columns still has rows, and the title counts them. (Through a cursor,
// UseDeclareFetch=1, PostgreSQL's driver delivers no rows without columns: the source reads the
// result whole.)
TEST_F(App, AResultWithoutColumnsCountsItsRows) {
  TOwnUserSources sources;
  TSession s({PgOwnDsn}, sources.Env());
  Window query = WaitWindow("SQL query");
  ASSERT_NE(query, 0u) << s.App.Output();
  RunSql(query, "SELECT FROM generate_series(1, 3)");
  EXPECT_TRUE(WaitTitle(query, std::string("3 rows (") + PgOwnDsn + ")")) << Title(query);
}

} // namespace
