// What the run command and the install step leave on disk: the demo data source next to the
// user's own ones (and the user's files untouched), the demo database, and the installed program
// with its desktop entry and icon.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/shell.h"

namespace {

namespace fs = std::filesystem;

const fs::path SourceDir = fs::path(__FILE__).parent_path().parent_path();

std::string Sqlite(const fs::path &db, const std::string &sql) {
  return RunCommand("sqlite3 -separator '|' '" + db.string() + "' \"" + sql + "\"");
}

TEST(DemoSource, CarriesTheUsersSourcesAndLeavesTheirFilesAlone) {
  TTempDir home;
  // The user's own file, with a source of the demo's name that the demo entry replaces.
  const std::string userIni = "[mine]\nDriver=SQLite3\nDatabase=/srv/mine.db\n\n"
                              "[ORVA demo]\nDriver=SQLite3\nDatabase=/old/place.db\n\n"
                              "[after]\nDriver=SQLite3\nDatabase=/srv/after.db\n";
  std::ofstream(home.Path / ".odbc.ini") << userIni;
  fs::path demo = home.Path / "demo";
  std::string out =
      RunCommand("env -u ODBCINI HOME='" + home.Path.string() + "' '" +
                 (SourceDir / "scripts/demo-db.sh").string() + "' '" + demo.string() + "'");
  EXPECT_NE(out.find("ODBCINI=" + (demo / "odbc.ini").string() + "\n"), std::string::npos) << out;
  EXPECT_EQ(ReadFile(home.Path / ".odbc.ini"), userIni);

  std::string ini = ReadFile(demo / "odbc.ini");
  EXPECT_NE(ini.find("[mine]\nDriver=SQLite3\nDatabase=/srv/mine.db\n"), std::string::npos) << ini;
  EXPECT_NE(ini.find("[after]\nDriver=SQLite3\nDatabase=/srv/after.db\n"), std::string::npos)
      << ini;
  EXPECT_EQ(ini.find("/old/place.db"), std::string::npos) << ini;
  size_t entry = ini.find("[ORVA demo]\n");
  ASSERT_NE(entry, std::string::npos) << ini;
  EXPECT_EQ(ini.find("[ORVA demo]", entry + 1), std::string::npos) << ini;
  EXPECT_NE(ini.find("Database=" + (demo / "demo.sqlite").string() + "\n", entry),
            std::string::npos)
      << ini;
  EXPECT_NE(ini.find("StepAPI=1\n", entry), std::string::npos) << ini;

  // A second run from a shell that still points at the private file reads the user's file again.
  out =
      RunCommand("ODBCINI='" + (demo / "odbc.ini").string() + "' HOME='" + home.Path.string() +
                 "' '" + (SourceDir / "scripts/demo-db.sh").string() + "' '" + demo.string() + "'");
  EXPECT_EQ(ReadFile(demo / "odbc.ini"), ini);

  // The driver manager reads the same list from it.
  std::string sources = RunCommand("ODBCINI='" + (demo / "odbc.ini").string() + "' odbcinst -q -s");
  for (const char *name : {"[mine]", "[ORVA demo]", "[after]"})
    EXPECT_NE(sources.find(name), std::string::npos) << name << " in " << sources;
}

// The copy of the user's file holds their passwords: only they may read it, whatever the umask,
// and also where an earlier run left the folder and the copy open to all.
TEST(DemoSource, TheCopyOfTheUsersPasswordsIsPrivate) {
  TTempDir home;
  const std::string userIni = "[mine]\nDriver=SQLite3\nUID=me\nPassword=s3cret\n";
  std::ofstream(home.Path / ".odbc.ini") << userIni;
  fs::permissions(home.Path / ".odbc.ini", fs::perms::owner_read | fs::perms::owner_write);
  const fs::path fresh = home.Path / "fresh", old = home.Path / "old";
  fs::create_directory(old);
  std::ofstream(old / "odbc.ini") << "Password=old\n";
  fs::permissions(old, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                           fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(old / "odbc.ini", fs::perms::owner_read | fs::perms::owner_write |
                                        fs::perms::group_read | fs::perms::others_read);
  for (const fs::path &demo : {fresh, old}) {
    SCOPED_TRACE(demo.string());
    RunCommand("umask 000; env -u ODBCINI HOME='" + home.Path.string() + "' '" +
               (SourceDir / "scripts/demo-db.sh").string() + "' '" + demo.string() + "'");
    EXPECT_NE(ReadFile(demo / "odbc.ini").find("Password=s3cret\n"), std::string::npos);
    struct stat folder {};
    struct stat copy {};
    ASSERT_EQ(stat(demo.c_str(), &folder), 0);
    ASSERT_EQ(stat((demo / "odbc.ini").c_str(), &copy), 0);
    EXPECT_EQ(folder.st_mode & 07777, 0700u);
    EXPECT_EQ(copy.st_mode & 07777, 0600u);
    for (const auto &entry : fs::directory_iterator(demo))
      EXPECT_EQ(entry.path().filename().string().find(".odbc.ini"), std::string::npos)
          << "left behind: " << entry.path();
  }
  EXPECT_EQ(ReadFile(home.Path / ".odbc.ini"), userIni);
}

TEST(DemoSource, DatabaseHasMixedTypesAndIsWrittenOnlyOnTheFirstRun) {
  TTempDir dir;
  std::string script = "HOME='" + dir.Path.string() + "' '" +
                       (SourceDir / "scripts/demo-db.sh").string() + "' '" +
                       (dir.Path / "demo").string() + "' >/dev/null";
  ASSERT_EQ(std::system(script.c_str()), 0);
  fs::path db = dir.Path / "demo" / "demo.sqlite";
  struct TCase {
    const char *Sql, *Expected;
  } cases[] = {
      {"SELECT count(*) FROM readings", "100000\n"},
      {"SELECT count(*) FROM customers", "7\n"},
      {"SELECT count(*) FROM products", "3\n"},
      {"SELECT count(*) FROM orders", "1000\n"},
      // non-ASCII text, NUMERIC, DATE and NULLs side by side
      {"SELECT name, city, since, credit FROM customers WHERE id = 4",
       "Tomáš Novák|Praha|2018-01-09|9999.99\n"},
      {"SELECT count(*) FROM customers WHERE since IS NULL OR credit IS NULL OR vip IS NULL",
       "4\n"},
      {"SELECT added FROM products WHERE code = 'B-200'", "2024-03-15 14:05:59\n"},
      {"SELECT count(*) FROM readings WHERE flag IS NULL", "10000\n"},
  };
  for (const TCase &c : cases)
    EXPECT_EQ(Sqlite(db, c.Sql), c.Expected) << c.Sql;

  // A second run keeps the database (and whatever the user did to it).
  Sqlite(db, "INSERT INTO products VALUES ('D-400', 'mine', 1, NULL)");
  ASSERT_EQ(std::system(script.c_str()), 0);
  EXPECT_EQ(Sqlite(db, "SELECT count(*) FROM products"), "4\n");
}

TEST(DemoSource, AddsTheSQLiteDriverWhenTheSystemHasNoneRegistered) {
  TTempDir dir;
  // A driver manager configuration without drivers, with one system data source.
  fs::create_directory(dir.Path / "etc");
  std::ofstream(dir.Path / "etc" / "odbcinst.ini") << "";
  std::ofstream(dir.Path / "etc" / "odbc.ini") << "[shared]\nDriver=SQLite3\nDatabase=/x.db\n";
  fs::path demo = dir.Path / "demo";
  std::string env =
      "HOME='" + dir.Path.string() + "' ODBCSYSINI='" + (dir.Path / "etc").string() + "' ";
  std::string out = RunCommand(env + "'" + (SourceDir / "scripts/demo-db.sh").string() + "' '" +
                               demo.string() + "'");
  std::string sys = (demo / "sys").string();
  ASSERT_NE(out.find("ODBCSYSINI=" + sys + "\n"), std::string::npos) << out;
  // The driver manager, pointed at what the script printed, offers the driver, keeps the
  // system's source and reaches the demo database through the driver.
  std::string use = "ODBCSYSINI='" + sys + "' ODBCINI='" + (demo / "odbc.ini").string() + "' ";
  EXPECT_NE(RunCommand(use + "odbcinst -q -d").find("[SQLite3]"), std::string::npos);
  std::string sources = RunCommand(use + "odbcinst -q -s");
  EXPECT_NE(sources.find("[shared]"), std::string::npos) << sources;
  EXPECT_NE(sources.find("[ORVA demo]"), std::string::npos) << sources;
  EXPECT_NE(RunCommand("echo 'SELECT count(*) FROM customers' | " + use + "isql -b -d, 'ORVA demo'")
                .find("7"),
            std::string::npos);
  EXPECT_EQ(ReadFile(dir.Path / "etc" / "odbcinst.ini"), "");
}

// The run command starts the program through the setup (scripts/run.sh), which sets the variables
// for it; a failed setup stops there with a message and a failure status, leaving no temporary
// file, and never starts the program.
std::string RunSetup(const fs::path &home, const std::string &limits, const fs::path &demo,
                     const std::string &command) {
  return RunCommand("HOME='" + home.string() + "' bash -c \"" + limits + "exec '" +
                    (SourceDir / "scripts/demo-db.sh").string() + "' '" + demo.string() + "' " +
                    command + "\" 2>&1; echo \"status=$?\"");
}

TEST(DemoSource, StartsTheCommandWithTheVariablesSet) {
  TTempDir home;
  fs::path demo = home.Path / "demo";
  std::string out = RunSetup(home.Path, "", demo, "odbcinst -q -s");
  EXPECT_NE(out.find("[ORVA demo]\n"), std::string::npos) << out;
  EXPECT_EQ(out.substr(out.size() - 9), "status=0\n") << out;
}

TEST(DemoSource, FailedSetupStopsWithoutStartingOrLeavingTemporaryFiles) {
  TTempDir home;
  std::ofstream(home.Path / "file") << "";
  const struct {
    const char *What;
    fs::path Demo;
    std::string Limits;
  } cases[] = {
      {"the folder cannot be made", home.Path / "file" / "demo", ""},
      // Without SIGXFSZ a write beyond the limit fails as on a full disk, for root too.
      {"the disk fills up while the database is written", home.Path / "full",
       "trap '' XFSZ; ulimit -f 200; "},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.What);
    std::string out = RunSetup(home.Path, c.Limits, c.Demo, "echo started");
    EXPECT_NE(out.find("demo-db: the demo data source could not be prepared in " + c.Demo.string() +
                       "\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("started"), std::string::npos) << out;
    EXPECT_EQ(out.find("status=0\n"), std::string::npos) << out;
    std::error_code missing;
    for (const auto &entry : fs::directory_iterator(c.Demo, missing))
      ADD_FAILURE() << "left behind: " << entry.path();
  }
}

TEST(Install, PutsTheProgramItsManualPageItsDesktopEntryAndItsIconUnderThePrefix) {
  TTempDir prefix;
  fs::path build = fs::path(ORVASQL_PATH).parent_path();
  std::string out = RunCommand("cmake --install '" + build.string() + "' --prefix '" +
                               prefix.Path.string() + "' 2>&1");
  fs::path program = prefix.Path / "bin" / "orvasql";
  ASSERT_TRUE(fs::exists(program)) << out;
  EXPECT_EQ(access(program.c_str(), X_OK), 0);
  EXPECT_EQ(RunCommand("'" + program.string() + "' --version"), "orvasql (ORVA SQL) 0.1.0\n");
  // The manual page lies where man looks under the prefix, and renders.
  const fs::path page = prefix.Path / "share/man/man1/orvasql.1";
  ASSERT_TRUE(fs::exists(page)) << out;
  const std::string shown = RunCommand("MANWIDTH=80 man -l '" + page.string() + "' 2>&1");
  EXPECT_NE(shown.find("ORVASQL(1)"), std::string::npos) << shown;

  std::string entry = ReadFile(prefix.Path / "share/applications/orvasql.desktop");
  for (const char *line :
       {"[Desktop Entry]\n", "Type=Application\n", "Name=ORVA SQL\n", "Exec=orvasql\n",
        "Icon=orvasql\n", "Categories=Development;Database;\n"})
    EXPECT_NE(entry.find(line), std::string::npos) << line << " in " << entry;
  EXPECT_NE(entry.find("\nComment="), std::string::npos) << entry;
  std::string icon = ReadFile(prefix.Path / "share/icons/hicolor/scalable/apps/orvasql.svg");
  EXPECT_NE(icon.find("<svg"), std::string::npos);
}

} // namespace
