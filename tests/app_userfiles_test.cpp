// The user's files of the program without a display: the history file's records, its bound and
// its torn last line, the steps through it, the configuration file, the .sql files, and writing
// a file whole or not at all.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/history.h"
#include "app/historysteps.h"
#include "app/settings.h"
#include "app/sqlfiles.h"
#include "app/userfiles.h"
#include "support/shell.h"

namespace {

namespace fs = std::filesystem;

// A fresh folder for HOME and the XDG folders, removed at the end.
struct TUserHome : TTempDir {
  TUserHome() {
    setenv("HOME", Path.c_str(), 1);
    unsetenv("XDG_STATE_HOME");
    unsetenv("XDG_CONFIG_HOME");
  }
};

unsigned Mode(const fs::path &path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st.st_mode & 0777;
}

THISTORYENTRY Entry(const std::string &sql, int64_t rows = 3) {
  return {"2026-12-25T03:10:00Z", "ORVA demo", rows, false, 12, false, sql};
}

TEST(UserFiles, FoldersFollowTheXdgVariablesOrTheHomeFolder) {
  TUserHome home;
  EXPECT_EQ(StateFolder(), (home.Path / ".local/state/orvasql").string());
  EXPECT_EQ(ConfigFolder(), (home.Path / ".config/orvasql").string());
  setenv("XDG_STATE_HOME", "/elsewhere/state", 1);
  setenv("XDG_CONFIG_HOME", "relative", 1); // not absolute: ignored, as the XDG rules say
  EXPECT_EQ(HistoryPath(), "/elsewhere/state/orvasql/history");
  EXPECT_EQ(SettingsPath(), (home.Path / ".config/orvasql/orvasql.conf").string());
  unsetenv("XDG_STATE_HOME");
  unsetenv("XDG_CONFIG_HOME");
  // Any data source name gives one file in the state folder.
  EXPECT_EQ(fs::path(EditorTextPath("../a b/ő")).parent_path(), fs::path(StateFolder()));
  EXPECT_NE(EditorTextPath("a/b"), EditorTextPath("a_b"));
}

TEST(History, RecordsKeepEveryStatementWholeInAPrivateFile) {
  TUserHome home;
  const std::vector<THISTORYENTRY> written = {
      Entry("SELECT 1"),
      Entry("SELECT 'a\tb',\n  'c\\nd' -- two lines\r\nFROM t", -1),
      {"2026-12-25T03:11:00Z", "my\tsource", 7, true, 0, true, "UPDATE t SET x = 'ő^337'"},
      Entry(""),
  };
  for (const THISTORYENTRY &e : written)
    ASSERT_TRUE(AppendHistory(HistoryPath(), e));
  EXPECT_EQ(ReadHistory(HistoryPath()), written);
  EXPECT_EQ(Mode(HistoryPath()), 0600u);
  EXPECT_EQ(Mode(StateFolder()), 0700u);
  // One line per record.
  const std::string text = ReadFile(HistoryPath());
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4);
}

TEST(History, ATornLastRecordIsSkippedAndTheNextStaysWhole) {
  TUserHome home;
  ASSERT_TRUE(AppendHistory(HistoryPath(), Entry("SELECT 1")));
  const std::string whole = HistoryLine(Entry("SELECT 2"));
  std::ofstream(HistoryPath(), std::ios::app) << whole.substr(0, whole.size() / 2);
  EXPECT_EQ(ReadHistory(HistoryPath()), std::vector<THISTORYENTRY>{Entry("SELECT 1")});
  ASSERT_TRUE(AppendHistory(HistoryPath(), Entry("SELECT 3")));
  EXPECT_EQ(ReadHistory(HistoryPath()),
            (std::vector<THISTORYENTRY>{Entry("SELECT 1"), Entry("SELECT 3")}));
}

TEST(History, TheOldestRecordsGoPastTheBound) {
  TUserHome home;
  ASSERT_TRUE(MakeFolders(StateFolder()));
  {
    std::ofstream out(HistoryPath());
    for (size_t i = 0; i < MaxHistoryEntries; ++i)
      out << HistoryLine(Entry("SELECT " + std::to_string(i))) << "\n";
  }
  ASSERT_TRUE(AppendHistory(HistoryPath(), Entry("SELECT new")));
  ASSERT_TRUE(AppendHistory(HistoryPath(), Entry("SELECT newer")));
  const std::vector<THISTORYENTRY> kept = ReadHistory(HistoryPath());
  ASSERT_EQ(kept.size(), MaxHistoryEntries);
  EXPECT_EQ(kept.front().Sql, "SELECT 2");
  EXPECT_EQ(kept.back().Sql, "SELECT newer");
}

TEST(History, StepsGoThroughOneSourceNewestFirstAndBackToTheEditedText) {
  TUserHome home;
  for (const char *sql : {"SELECT 1", "SELECT 2", "SELECT 2", "SELECT 3"})
    ASSERT_TRUE(AppendHistory(HistoryPath(), Entry(sql)));
  THISTORYENTRY elsewhere = Entry("SELECT other");
  elsewhere.DataSource = "other";
  ASSERT_TRUE(AppendHistory(HistoryPath(), elsewhere));
  TSQLHISTORYSTEPS steps;
  std::string shown = "my draft";
  auto step = [&](bool older) {
    std::string text;
    if (steps.Step(HistoryPath(), "ORVA demo", shown, older, text))
      shown = text;
    return shown;
  };
  EXPECT_EQ(step(false), "my draft") << "nothing newer than the text being edited";
  for (const char *expected : {"SELECT 3", "SELECT 2", "SELECT 1", "SELECT 1"})
    EXPECT_EQ(step(true), expected);
  for (const char *expected : {"SELECT 2", "SELECT 3", "my draft", "my draft"})
    EXPECT_EQ(step(false), expected);
  // An edited step is the new text being edited.
  step(true);
  shown = "SELECT 3 -- edited";
  EXPECT_EQ(step(true), "SELECT 3");
  EXPECT_EQ(step(false), "SELECT 3 -- edited");
  // A statement run meanwhile is the newest at the next step.
  step(true);
  ASSERT_TRUE(AppendHistory(HistoryPath(), Entry("SELECT 4")));
  EXPECT_EQ(step(true), "SELECT 4");
  EXPECT_EQ(step(false), "SELECT 3");
}

TEST(SqlFiles, TextAndLineEndsComeBackByteForByte) {
  TUserHome home;
  const struct {
    const char *What;
    std::string Bytes;
    std::string Text;
  } cases[] = {
      {"CR LF with a last line end", "SELECT 1;\r\nSELECT 2\r\n", "SELECT 1;\r\nSELECT 2"},
      {"LF without one", "SELECT 1;\nSELECT 2", "SELECT 1;\r\nSELECT 2"},
      {"an empty last line", "a\r\n\r\n", "a\r\n"},
      {"beyond ASCII", "caf\xC3\xA9 \xE2\x82\xAC\n", "caf\xE9 ^8364"},
      {"empty", "", ""},
  };
  const std::string path = (home.Path / "query.sql").string();
  for (const auto &c : cases) {
    SCOPED_TRACE(c.What);
    std::ofstream(path, std::ios::binary) << c.Bytes;
    TSQLFILE file;
    file.Path = path;
    std::string text, error;
    ASSERT_TRUE(ReadSqlFile(file, text, error)) << error;
    EXPECT_EQ(text, c.Text);
    ASSERT_TRUE(WriteSqlFile(file, text, error)) << error;
    EXPECT_EQ(ReadFile(path), c.Bytes);
  }
  // A new file: LF line ends and a last one.
  TSQLFILE file;
  EXPECT_EQ(SqlFileBytes(file, "SELECT 1;\r\nSELECT 2"), "SELECT 1;\nSELECT 2\n");
  file.Path = (home.Path / "missing.sql").string();
  std::string text, error;
  EXPECT_FALSE(ReadSqlFile(file, text, error));
  EXPECT_NE(error.find("No such file"), std::string::npos) << error;
}

TEST(Settings, TheLastConnectionAndTheZoomComeBack) {
  TUserHome home;
  EXPECT_EQ(LoadSettings(SettingsPath()), TSETTINGS{}) << "no file: the defaults";
  const TSETTINGS saved{true, "ORVA demo", "PostgreSQL Unicode", "127.0.0.1", "shop", "ő user",
                        3,    "5433"};
  ASSERT_TRUE(SaveSettings(SettingsPath(), saved));
  EXPECT_EQ(LoadSettings(SettingsPath()), saved);
  EXPECT_EQ(Mode(SettingsPath()), 0600u);
  // A value cannot add a line of its own.
  TSETTINGS sneaky;
  sneaky.User = "me\nzoom=9";
  ASSERT_TRUE(SaveSettings(SettingsPath(), sneaky));
  EXPECT_EQ(LoadSettings(SettingsPath()).User, "me");
  EXPECT_EQ(LoadSettings(SettingsPath()).Zoom, 0);
  std::ofstream(SettingsPath()) << "zoom=99\nunknown=1\n";
  EXPECT_EQ(LoadSettings(SettingsPath()).Zoom, 10);
}

// The limit makes a write fail as on a full disk, for root too (without SIGXFSZ ending us).
struct TFileSizeLimit {
  rlimit Old{};
  explicit TFileSizeLimit(rlim_t bytes) {
    signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &Old);
    rlimit limit = Old;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~TFileSizeLimit() { setrlimit(RLIMIT_FSIZE, &Old); }
};

TEST(UserFiles, AFailedWriteKeepsTheOldFileAndSaysWhy) {
  TUserHome home;
  const fs::path file = home.Path / "query.sql";
  std::string error;
  ASSERT_TRUE(WriteFileWhole(file, "old text\r\n", 0644, error)) << error;
  EXPECT_EQ(Mode(file), 0644u);
  {
    TFileSizeLimit limit(1000);
    EXPECT_FALSE(WriteFileWhole(file, std::string(5000, 'x'), 0644, error));
  }
  EXPECT_NE(error.find("File too large"), std::string::npos) << error;
  EXPECT_FALSE(WriteFileWhole(home.Path / "query.sql" / "in a file", "x", 0644, error));
  EXPECT_NE(error.find("Not a directory"), std::string::npos) << error;
  EXPECT_EQ(ReadFile(file), "old text\r\n");
  for (const auto &entry : fs::directory_iterator(home.Path))
    EXPECT_EQ(entry.path(), file) << "left behind";
  std::string read;
  EXPECT_TRUE(ReadWholeFile(file, read, error));
  EXPECT_EQ(read, "old text\r\n");
  EXPECT_FALSE(ReadWholeFile(home.Path / "missing", read, error));
  EXPECT_NE(error.find("No such file"), std::string::npos) << error;
}

} // namespace
