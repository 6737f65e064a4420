// Dumps written by each database's own tool, replayed with batch mode's --file into an empty
// database and dumped again: the second dump is the first (but for the lines that name the time,
// the host or the run), so that every statement of the script ran whole and in its order:
// pg_dump --inserts with an enum, a plpgsql trigger function, a view, arrays and jsonb; sqlite3's
// .dump with a trigger; mariadb-dump --routines --triggers with a trigger and a procedure.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "support/dbcases.h"
#include "support/shell.h"

namespace {

namespace fs = std::filesystem;

// The text as one argument of a shell command.
std::string Sh(const std::string &text) {
  std::string quoted = "'";
  for (char c : text)
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The text without the lines that start with one of the prefixes, or (a prefix starting with
// a blank) end with it.
std::string WithoutLines(const std::string &text, std::initializer_list<std::string> marks) {
  std::istringstream in(text);
  std::string kept;
  for (std::string line; std::getline(in, line);) {
    const bool marked = std::any_of(marks.begin(), marks.end(), [&](const std::string &mark) {
      return mark[0] == ' ' ? line.size() >= mark.size() &&
                                  line.compare(line.size() - mark.size(), mark.size(), mark) == 0
                            : line.rfind(mark, 0) == 0;
    });
    if (!marked)
      kept += line + "\n";
  }
  return kept;
}

// The dump without the lines that differ from run to run whatever the data: pg_dump's
// \restrict keys, mariadb-dump's lines that name the host or the database and its time of
// completion.
std::string WithoutRunLines(const std::string &dump) {
  return WithoutLines(dump, {"\\restrict ", "\\unrestrict ", "-- Host: ", "-- Dump completed",
                             "-- Dumping routines for database "});
}

// "" for equal texts, else the number of the first line that differs and the line in each.
std::string FirstDifference(const std::string &expected, const std::string &actual) {
  std::istringstream a(expected), b(actual);
  std::string x, y;
  for (int line = 1;; ++line) {
    const bool moreA = static_cast<bool>(std::getline(a, x)),
               moreB = static_cast<bool>(std::getline(b, y));
    if (!moreA && !moreB)
      return "";
    if (moreA != moreB || x != y)
      return "line " + std::to_string(line) + ":\n  " + (moreA ? x : "<end>") + "\n  " +
             (moreB ? y : "<end>");
  }
}

class BatchDump : public TDbTest {
protected:
  void TearDown() override {
    if (!Copy.empty())
      Conn->ExecSQL("DROP DATABASE IF EXISTS " + Copy);
    if (!CopyFile.empty())
      fs::remove(CopyFile);
    TDbTest::TearDown();
  }

  // The source's objects and rows, made on the test's database.
  void MakeSource() {
    if (IsPg()) {
      const std::string s = Schema + ".";
      Exec("CREATE TYPE " + s + "mood AS ENUM ('sad', 'ok', 'happy')");
      Exec("CREATE TABLE " + s + "people (id serial PRIMARY KEY, name text NOT NULL, mood " + s +
           "mood, tags text[], scores integer[], info jsonb)");
      Exec("CREATE FUNCTION " + s +
           "tidy() RETURNS trigger LANGUAGE plpgsql AS $body$ BEGIN NEW.name := trim(NEW.name); "
           "IF NEW.tags IS NULL THEN NEW.tags := '{}'; END IF; RETURN NEW; END $body$");
      Exec("CREATE TRIGGER people_tidy BEFORE INSERT OR UPDATE ON " + s +
           "people FOR EACH ROW EXECUTE FUNCTION " + s + "tidy()");
      Exec("CREATE VIEW " + s + "happy AS SELECT id, name FROM " + s +
           "people WHERE mood = 'happy'");
      Exec("INSERT INTO " + s +
           "people (name, mood, tags, scores, info) SELECT 'person ' || i || CASE WHEN i % 7 = 0 "
           "THEN ' O''Brien; C:\\dir $$' ELSE '' END, (ARRAY['sad', 'ok', 'happy'])[i % 3 + 1]::" +
           s +
           "mood, CASE WHEN i % 5 = 0 THEN NULL ELSE ARRAY['t' || i, 'x;y', 'q\"z'] END, "
           "ARRAY[i, i * 2], jsonb_build_object('n', i, 's', 'a \"q\"; $x$') FROM "
           "generate_series(1, 2500) AS i");
    } else if (IsMaria()) {
      Exec("CREATE TABLE items (id INT PRIMARY KEY AUTO_INCREMENT, name VARCHAR(100) NOT NULL, "
           "price DECIMAL(10,2), noted TEXT)");
      Exec("CREATE TABLE item_log (id INT PRIMARY KEY AUTO_INCREMENT, item INT, what "
           "VARCHAR(200))");
      Exec("CREATE TRIGGER items_log AFTER INSERT ON items FOR EACH ROW BEGIN IF NEW.price > 100 "
           "THEN INSERT INTO item_log (item, what) VALUES (NEW.id, 'dear; really'); ELSE INSERT "
           "INTO item_log (item, what) VALUES (NEW.id, CASE WHEN NEW.noted IS NULL THEN 'plain' "
           "ELSE 'noted' END); END IF; END");
      Exec("CREATE PROCEDURE count_dear(IN floor DECIMAL(10,2), OUT n INT) BEGIN DECLARE i INT "
           "DEFAULT 0; WHILE i < 3 DO SET i = i + 1; END WHILE; REPEAT SET i = i - 1; UNTIL i = 0 "
           "END REPEAT; SELECT COUNT(*) INTO n FROM items WHERE price > floor; END");
      Exec("INSERT INTO items (name, price, noted) SELECT CONCAT('item ', seq, IF(seq % 9 = 0, "
           "' O''Brien \\\\ back\\'slash; \"q\"', '')), seq * 0.5, IF(seq % 2 = 0, NULL, 'x;y') "
           "FROM seq_1_to_1000");
    } else {
      Exec("CREATE TABLE customers (id INTEGER PRIMARY KEY, name TEXT NOT NULL, note TEXT)");
      Exec("CREATE TABLE audit (id INTEGER PRIMARY KEY AUTOINCREMENT, customer INTEGER, what "
           "TEXT)");
      Exec("CREATE TRIGGER customers_audit AFTER INSERT ON customers BEGIN INSERT INTO audit "
           "(customer, what) VALUES (new.id, 'insert; ' || CASE WHEN new.note IS NULL THEN 'bare' "
           "ELSE 'noted' END); END");
      Exec("CREATE VIEW noted AS SELECT id, name FROM customers WHERE note IS NOT NULL");
      Exec("WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 1000) "
           "INSERT INTO customers (id, name, note) SELECT i, 'customer ' || i || CASE WHEN i % 7 "
           "= 0 THEN ' O''Brien; \\' ELSE '' END, CASE WHEN i % 2 = 0 THEN NULL ELSE 'a;b' END "
           "FROM c");
    }
  }

  // The dump of the test's database (Copy: of the copy) by the database's own tool.
  std::string Dump(bool copy) {
    const std::string database = copy ? Copy : Schema;
    if (IsPg()) {
      const TPgServer pg = PgServer();
      return RunCommand("pg_dump --inserts -n " + Schema + " -h " + Sh(pg.Host) + " -p " +
                        Sh(pg.Port) + " -U " + Sh(pg.User) + " -d " +
                        Sh(copy ? Copy : pg.Database));
    }
    if (IsMaria()) {
      const TMariaServer maria = MariaServer();
      return RunCommand("mariadb-dump --no-defaults --routines --triggers -h " + Sh(maria.Host) +
                        " -P " + Sh(maria.Port) + " -u " + Sh(maria.User) + " " + Sh(database));
    }
    return RunCommand("sqlite3 " + Sh(copy ? CopyFile : SQLiteFile) + " .dump");
  }

  // An empty database to replay into, and the batch options that reach it.
  std::vector<std::string> MakeEmptyCopy() {
    if (!IsServer()) {
      CopyFile = SQLiteFile + ".copy";
      fs::remove(CopyFile);
      return {"--driver", SQLiteDriverName, "--database", CopyFile};
    }
    Copy = Schema + "_copy";
    Exec("CREATE DATABASE " + Copy);
    const TPgServer pg = IsPg() ? PgServer() : TPgServer{};
    const TMariaServer maria = IsMaria() ? MariaServer() : TMariaServer{};
    return {"--driver",   IsPg() ? PgDriverName : MariaDriverName,
            "--server",   IsPg() ? pg.Host : maria.Host,
            "--database", Copy,
            "--user",     IsPg() ? pg.User : maria.User,
            "--options",  "PORT=" + (IsPg() ? pg.Port : maria.Port)};
  }

  std::string Copy, CopyFile;
};

TEST_P(BatchDump, ADumpReplayedWithFileAndDumpedAgainIsTheSame) {
  MakeSource();
  const std::string first = Dump(false);
  ASSERT_NE(first.find(Pick("CREATE TRIGGER", "CREATE TRIGGER", "DELIMITER ;;")), std::string::npos)
      << first.substr(0, 2000);
  EXPECT_NE(first.find(Pick("'customer 1000'", "'person 2500'", "'item 1000'")), std::string::npos);
  TTempDir dir;
  const fs::path script = dir.Path / "dump.sql", errors = dir.Path / "errors";
  std::ofstream(script, std::ios::binary) << first;
  std::string command =
      std::string(ORVASQL_PATH) + " --file " + Sh(script.string()) + " -o /dev/null";
  for (const std::string &arg : MakeEmptyCopy())
    command += " " + Sh(arg);
  EXPECT_EQ(RunCommand(command + " 2>" + Sh(errors.string()) + "; echo $?"), "0\n");
  EXPECT_EQ(WithoutLines(ReadFile(errors), {" rows affected"}), "");
  EXPECT_EQ(FirstDifference(WithoutRunLines(first), WithoutRunLines(Dump(true))), "");
}

INSTANTIATE_DB_TEST(BatchDump);

} // namespace
