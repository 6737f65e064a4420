// Shift+F9 runs scripts as the servers' own clients split them, on the demo (SQLite), the test
// PostgreSQL and the test MariaDB sources: a trigger whose body holds a CASE expression, names
// with "$" inside them, and a procedure between DELIMITER lines whose body holds END IF.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/appsession.h"
#include "support/shell.h"
#include "support/xharness.h"

namespace {

using namespace appsession;

TEST_F(App, ShiftF9SplitsScriptsAsTheServersClientsDo) {
  const struct {
    const char *Source;
    std::string Script;
    std::string Title;
  } cases[] = {
      {DemoDsn,
       "CREATE TEMP TABLE script_a (n INTEGER);\n"
       "CREATE TEMP TABLE script_b (what TEXT);\n"
       "CREATE TEMP TRIGGER script_t AFTER INSERT ON script_a BEGIN\n"
       "  INSERT INTO script_b VALUES (CASE WHEN new.n > 1 THEN 'many; ' ELSE 'one' END);\n"
       "END;\n"
       "INSERT INTO script_a VALUES (1), (2), (3);\n"
       "SELECT what FROM script_b;\n",
       "5 statements run, 3 rows (" + std::string(DemoDsn) + ")"},
      {PgDsn,
       "SELECT 1 AS a$b$c;\n"
       "SELECT 2 AS d$e, 3 AS f$g$h;\n",
       "2 statements run, 1 rows (" + std::string(PgDsn) + ")"},
      {MariaDsn,
       "DROP PROCEDURE IF EXISTS script_p;\n"
       "DELIMITER //\n"
       "CREATE PROCEDURE script_p(n INT)\n"
       "BEGIN\n"
       "  IF n > 0 THEN SELECT n AS got; END IF;\n"
       "END //\n"
       "DELIMITER ;\n"
       "CALL script_p(4);\n",
       "3 statements run, 1 rows (" + std::string(MariaDsn) + ")"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Source);
    TTempDir folder;
    const std::filesystem::path file = folder.Path / "script.sql";
    std::ofstream(file, std::ios::binary) << c.Script;
    TSession s({"--open", file.string(), c.Source});
    Window query = WaitWindow("SQL query - script.sql");
    ASSERT_NE(query, 0u);
    Activate(query);
    ClickAt(query, 100, MEMO_Y + 30);
    Key(XK_F9, ShiftMask);
    EXPECT_TRUE(WaitTitle(query, c.Title)) << Title(query) << s.App.Output();
  }
}

} // namespace
