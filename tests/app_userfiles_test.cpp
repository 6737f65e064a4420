// The user's files of the program without a display: the history file's records, its bound and
// its torn last line, the steps through it, the configuration file, the .sql files, and writing
// a file whole or not at all.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "app/history.h"
#include "app/historysteps.h"
#include "app/settings.h"
#include "app/sqlfiles.h"
#include "app/userfiles.h"
#include "core/text16.h"
#include "support/shell.h"

namespace {

namespace fs = std::filesystem;

// A fresh folder for HOME and the XDG folders, removed at the end.
struct TUserHome : TTempDir {
  // Without the XDG variables the program's folders are derived from HOME, which keeps the tests
  // away from the real user's files. The environment is not put back at the end, so a test that
  // touches these files needs a TUserHome of its own.
  TUserHome() {
    setenv("HOME", Path.c_str(), 1);
    unsetenv("XDG_STATE_HOME");
    unsetenv("XDG_CONFIG_HOME");
  }
};

// When stat fails the zeroed struct gives mode 0, which equals none of the modes the tests expect.
// A symbolic link is followed to its target.
unsigned Mode(const fs::path &path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st.st_mode & 0777;
}

// The time, source and duration are fixed, so that a record read back can be compared whole with a
// second Entry of the same arguments.
THISTORYENTRY Entry(const std::string &sql, int64_t rows = 3) {
  return {"2026-12-25T03:10:00Z", "ORVA demo", rows, false, 12, false, sql};
}

// Appends to the history of the home folder; the reason when it fails.
::testing::AssertionResult Append(const THISTORYENTRY &entry) {
  std::string error;
  if (AppendHistory(HistoryPath(), entry, error))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << error;
}

// A missing file is no error here: the defaults come back and the error text stays empty.
TSETTINGS Load() {
  std::string error;
  TSETTINGS settings = LoadSettings(SettingsPath(), error);
  EXPECT_EQ(error, "");
  return settings;
}

bool Save(const TSETTINGS &settings) {
  std::string error;
  return SaveSettings(SettingsPath(), settings, error);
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
  // Names that differ must not share a file, so replacing "/" by "_" alone would not do.
  EXPECT_NE(EditorTextPath("a/b"), EditorTextPath("a_b"));
}

TEST(History, RecordsKeepEveryStatementWholeInAPrivateFile) {
  TUserHome home;
  // The second statement holds a tab, real line breaks and a backslash followed by n. All must
  // come back as they were, so an escaped line break and a typed backslash-n may not be confused.
  const std::vector<THISTORYENTRY> written = {
      Entry("SELECT 1"),
      Entry("SELECT 'a\tb',\n  'c\\nd' -- two lines\r\nFROM t", -1),
      {"2026-12-25T03:11:00Z", "my\tsource", 7, true, 0, true, "UPDATE t SET x = 'ő^337'"},
      Entry(""),
  };
  for (const THISTORYENTRY &e : written)
    ASSERT_TRUE(Append(e));
  EXPECT_EQ(ReadHistory(HistoryPath()), written);
  EXPECT_EQ(Mode(HistoryPath()), 0600u);
  EXPECT_EQ(Mode(StateFolder()), 0700u);
  // One line per record.
  const std::string text = ReadFile(HistoryPath());
  // Four records give four line ends although one statement has two line breaks of its own: those
  // are stored escaped.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4);
}

TEST(History, ATornLastRecordIsSkippedAndTheNextStaysWhole) {
  TUserHome home;
  ASSERT_TRUE(Append(Entry("SELECT 1")));
  const std::string whole = HistoryLine(Entry("SELECT 2"));
  // Half a record without a line end is what an interrupted write leaves. The next append must not
  // continue that line, or its own record would be lost together with the torn one.
  std::ofstream(HistoryPath(), std::ios::app) << whole.substr(0, whole.size() / 2);
  EXPECT_EQ(ReadHistory(HistoryPath()), std::vector<THISTORYENTRY>{Entry("SELECT 1")});
  ASSERT_TRUE(Append(Entry("SELECT 3")));
  EXPECT_EQ(ReadHistory(HistoryPath()),
            (std::vector<THISTORYENTRY>{Entry("SELECT 1"), Entry("SELECT 3")}));
}

TEST(History, TheOldestRecordsGoPastTheBound) {
  TUserHome home;
  // The file is written directly here, not by AppendHistory, so its folder has to be made first.
  ASSERT_TRUE(MakeFolders(StateFolder()));
  {
    std::ofstream out(HistoryPath());
    // Filled exactly to the bound with numbers from 0. Two more records push out "SELECT 0" and
    // "SELECT 1", so the oldest one read is "SELECT 2".
    for (size_t i = 0; i < MaxHistoryEntries; ++i)
      out << HistoryLine(Entry("SELECT " + std::to_string(i))) << "\n";
  }
  ASSERT_TRUE(Append(Entry("SELECT new")));
  ASSERT_TRUE(Append(Entry("SELECT newer")));
  const std::vector<THISTORYENTRY> kept = ReadHistory(HistoryPath());
  ASSERT_EQ(kept.size(), MaxHistoryEntries);
  EXPECT_EQ(kept.front().Sql, "SELECT 2");
  EXPECT_EQ(kept.back().Sql, "SELECT newer");
}

TEST(History, StepsGoThroughOneSourceNewestFirstAndBackToTheEditedText) {
  TUserHome home;
  // The repeated "SELECT 2" is one step further down, and the record of the other source is none.
  for (const char *sql : {"SELECT 1", "SELECT 2", "SELECT 2", "SELECT 3"})
    ASSERT_TRUE(Append(Entry(sql)));
  THISTORYENTRY elsewhere = Entry("SELECT other");
  elsewhere.DataSource = "other";
  ASSERT_TRUE(Append(elsewhere));
  TSQLHISTORYSTEPS steps;
  std::string shown = "my draft";
  // The text on display is passed in, which lets Step notice that it was edited. When there is
  // nowhere to go Step returns false and the text stays, as at the oldest record and at the draft.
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
  // The text no longer equals the step last shown, so it becomes the new draft. The next older
  // step starts again at the newest record, "SELECT 3", and a newer one leads back to the edited
  // text.
  shown = "SELECT 3 -- edited";
  EXPECT_EQ(step(true), "SELECT 3");
  EXPECT_EQ(step(false), "SELECT 3 -- edited");
  // A statement run meanwhile is the newest at the next step.
  step(true);
  // The new record makes the steps start over: "SELECT 4" comes next instead of "SELECT 2", and
  // the text shown until then, "SELECT 3", is the draft to return to.
  ASSERT_TRUE(Append(Entry("SELECT 4")));
  EXPECT_EQ(step(true), "SELECT 4");
  EXPECT_EQ(step(false), "SELECT 3");
}

TEST(SqlFiles, TextAndLineEndsComeBackByteForByte) {
  TUserHome home;
  // In the editor lines end in CR LF and the file's last line end is taken off, just one of them:
  // "a\r\n\r\n" becomes "a\r\n". Characters up to one byte stay a byte, as \xE9 for é, and others
  // become a caret with the decimal code: the euro sign, U+20AC, is ^8364.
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
    // The same object must serve the read and the write. The first two cases give the same text
    // from different bytes, so the kind of line end and whether there was a last one are known
    // only from the file object.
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
  EXPECT_EQ(Load(), TSETTINGS{}) << "no file: the defaults";
  // Two keys are chosen to be awkward: "db/x=1" contains an equals sign and a slash, and "driver
  // SQLite3 /tmp/x.sqlite" contains spaces. They must come back as keys, not be split.
  const TSETTINGS saved{true,
                        "ORVA demo",
                        "PostgreSQL Unicode",
                        "127.0.0.1",
                        "shop",
                        "ő user",
                        3,
                        "5433",
                        {"ORVA demo", "driver SQLite3 /tmp/x.sqlite"},
                        {{"ORVA demo", {800, 600, 350}}, {"db/x=1", {1, 2, 3}}},
                        "dark",
                        "primary",
                        {{"ORVA demo", 30}}};
  ASSERT_TRUE(Save(saved));
  EXPECT_EQ(Load(), saved);
  EXPECT_EQ(Mode(SettingsPath()), 0600u);
  // A value cannot add a line of its own.
  TSETTINGS sneaky;
  // Only the part before the line break is kept. If it were written as it is, the second line
  // would be read back as a zoom of 9.
  sneaky.User = "me\nzoom=9";
  ASSERT_TRUE(Save(sneaky));
  EXPECT_EQ(Load().User, "me");
  EXPECT_EQ(Load().Zoom, 0);
  // A zoom out of range is brought to the nearest limit, 99 to 10, and an unknown key is passed
  // over without an error.
  std::ofstream(SettingsPath()) << "zoom=99\nunknown=1\n";
  EXPECT_EQ(Load().Zoom, 10);
}

TEST(Settings, ManualCommitIsRememberedPerSource) {
  TUserHome home;
  TSETTINGS settings;
  // The first argument chooses what identifies the source: its name, or the driver with the
  // server, port and database. The last two keys below differ only in the port.
  const std::string demo = ConnectionSourceKey(false, "ORVA demo", "", "", "", "");
  const std::string byDriver =
      ConnectionSourceKey(true, "", "PostgreSQL Unicode", "db", "5433", "shop");
  const std::string otherPort =
      ConnectionSourceKey(true, "", "PostgreSQL Unicode", "db", "5434", "shop");
  SetManualCommitFor(settings, demo, true);
  SetManualCommitFor(settings, byDriver, true);
  // Set a second time on purpose: the source must still be listed once, which the count of 2
  // shows.
  SetManualCommitFor(settings, byDriver, true);
  ASSERT_TRUE(Save(settings));
  const TSETTINGS loaded = Load();
  EXPECT_EQ(loaded.ManualCommitSources.size(), 2u);
  EXPECT_TRUE(ManualCommitFor(loaded, demo));
  EXPECT_TRUE(ManualCommitFor(loaded, byDriver));
  EXPECT_FALSE(ManualCommitFor(loaded, otherPort)) << "another source keeps auto-commit";
  EXPECT_FALSE(ManualCommitFor(loaded, "ORVA demo 2"));
  // Turning it off takes out this source alone; the other one keeps its setting.
  SetManualCommitFor(settings, demo, false);
  ASSERT_TRUE(Save(settings));
  EXPECT_FALSE(ManualCommitFor(Load(), demo));
  EXPECT_TRUE(ManualCommitFor(Load(), byDriver));
}

// The limit makes a write fail as on a full disk, for root too (without SIGXFSZ ending us).
struct TFileSizeLimit {
  // The limit holds for the whole process, so the object should live only around the write under
  // test. Only the soft limit is lowered; the hard one stays, so the destructor can restore the
  // old value without being root. SIGXFSZ remains ignored afterwards.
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
    // 5000 bytes against a limit of 1000 fail part of the way through. The old text can survive
    // this only if the new one is not written over it in place.
    TFileSizeLimit limit(1000);
    EXPECT_FALSE(WriteFileWhole(file, std::string(5000, 'x'), 0644, error));
  }
  EXPECT_NE(error.find("File too large"), std::string::npos) << error;
  // The path goes through a regular file as if it were a folder, so the write fails before there
  // is anything to write to.
  EXPECT_FALSE(WriteFileWhole(home.Path / "query.sql" / "in a file", "x", 0644, error));
  EXPECT_NE(error.find("Not a directory"), std::string::npos) << error;
  EXPECT_EQ(ReadFile(file), "old text\r\n");
  // The folder may hold nothing but the file itself: a failed write has to remove its temporary
  // file too.
  for (const auto &entry : fs::directory_iterator(home.Path))
    EXPECT_EQ(entry.path(), file) << "left behind";
  std::string read;
  EXPECT_TRUE(ReadWholeFile(file, read, error));
  EXPECT_EQ(read, "old text\r\n");
  EXPECT_FALSE(ReadWholeFile(home.Path / "missing", read, error));
  EXPECT_NE(error.find("No such file"), std::string::npos) << error;
}

// --- trust: the program's files only where no one else can change them ----------------------

// Each of the program's files, reached the way the program reaches it.
struct TOwnFile {
  const char *What;
  // A function and not a string, because the path depends on HOME. OwnFiles is called before the
  // loop body makes its TUserHome, so the path has to be worked out later.
  std::function<std::string()> Path;
  // Uses the file as the program does (a read, then a write); the reason when refused.
  std::function<std::string()> Use;
};

std::vector<TOwnFile> OwnFiles() {
  return {
      {"history", [] { return HistoryPath(); },
       [] {
         std::string error;
         ReadHistory(HistoryPath(), error);
         // The write is tried only when the read was accepted, so the reason returned is the first
         // refusal and is not overwritten by a later call.
         if (error.empty())
           AppendHistory(HistoryPath(), Entry("SELECT 1"), error);
         return error;
       }},
      {"configuration", [] { return SettingsPath(); },
       [] {
         std::string error;
         LoadSettings(SettingsPath(), error);
         if (error.empty())
           SaveSettings(SettingsPath(), TSETTINGS{}, error);
         return error;
       }},
      {"editor text", [] { return EditorTextPath("ORVA demo"); },
       [] {
         TEDITORTEXTFILE file;
         std::string text, error;
         // A file passed over is said so; the window then keeps its text in a file of its own.
         file.Take("ORVA demo", text, error);
         std::string saveError;
         // Save is tried only if Take settled on the usual path. Otherwise the text would go to
         // another file, and the reason from Take is the one to report.
         if (file.Path() == EditorTextPath("ORVA demo") && !file.Save("SELECT 1", saveError))
           return saveError;
         return error;
       }},
  };
}

TEST(UserFiles, ALinkInPlaceOfAFileIsRefusedAndItsTargetStaysAsItWas) {
  for (const TOwnFile &own : OwnFiles()) {
    SCOPED_TRACE(own.What);
    TUserHome home;
    const fs::path target = home.Path / "elsewhere.txt";
    std::ofstream(target) << "not the program's\n";
    fs::create_directories(fs::path(own.Path()).parent_path());
    fs::create_symlink(target, own.Path());
    const std::string error = own.Use();
    EXPECT_NE(error.find(own.Path() + ": not used: it is a symbolic link"), std::string::npos)
        << error;
    EXPECT_EQ(ReadFile(target), "not the program's\n");
    // The link itself must stay as well: writing a new file and renaming it over the link would
    // spare the target but replace the link.
    EXPECT_TRUE(fs::is_symlink(own.Path()));
  }
}

TEST(UserFiles, AFolderOrFileOthersMayChangeIsRefused) {
  const struct {
    const char *What;
    // Makes the folder or the file of path untrustworthy; false when it cannot here.
    std::function<bool(const fs::path &)> Spoil;
    const char *Reason;
  } cases[] = {
      {"a folder anyone may write",
       [](const fs::path &file) { return chmod(file.parent_path().c_str(), 0777) == 0; },
       "other users may write to it"},
      {"a file the group may write",
       [](const fs::path &file) {
         std::ofstream(file) << "";
         // chmod sets the mode exactly, whatever the umask left of the bits when the file was
         // created.
         return chmod(file.c_str(), 0620) == 0;
       },
       "other users may write to it"},
      {"a folder of another user (as root)",
       [](const fs::path &file) {
         // Giving a folder away takes root, so without it the case reports false. Root could still
         // write there, which means a refusal comes from the program's own check and not from the
         // file permissions.
         return geteuid() == 0 && chown(file.parent_path().c_str(), 12345, 12345) == 0;
       },
       "it belongs to another user"},
      {"a file of another user (as root)",
       [](const fs::path &file) {
         std::ofstream(file) << "";
         return geteuid() == 0 && chown(file.c_str(), 12345, 12345) == 0;
       },
       "it belongs to another user"},
  };
  for (const auto &c : cases)
    for (const TOwnFile &own : OwnFiles()) {
      SCOPED_TRACE(std::string(c.What) + ", " + own.What);
      TUserHome home;
      const fs::path path = own.Path();
      fs::create_directories(path.parent_path());
      if (!c.Spoil(path)) {
        // A case that cannot be set up counts as a failure, so that it is not silently left out.
        ADD_FAILURE() << "the case cannot be made here (the tests run as root)";
        continue;
      }
      const std::string error = own.Use();
      EXPECT_NE(error.find(std::string(": not used: ") + c.Reason), std::string::npos) << error;
      // Where the case made the file it made it empty, so a missing or empty file shows that
      // nothing was written.
      EXPECT_TRUE(!fs::exists(path) || fs::file_size(path) == 0) << "written all the same";
    }
}

// --- the history's bounds and its lock --------------------------------------------------------

TEST(History, TwoProcessesAppendingPastTheBoundLoseNothing) {
  TUserHome home;
  ASSERT_TRUE(MakeFolders(StateFolder()));
  {
    // Starting at the bound makes the appends go past it from the first one, so old records have
    // to give way while both processes write.
    std::ofstream out(HistoryPath());
    for (size_t i = 0; i < MaxHistoryEntries; ++i)
      out << HistoryLine(Entry("SELECT old " + std::to_string(i))) << "\n";
  }
  // Enough for several trims each while the other appends.
  constexpr int perProcess = 3000;
  pid_t children[2];
  for (int p = 0; p < 2; ++p) {
    children[p] = fork();
    if (children[p] == 0) {
      std::string error;
      for (int i = 0; i < perProcess; ++i)
        if (!AppendHistory(HistoryPath(),
                           Entry("SELECT " + std::to_string(p) + "." + std::to_string(i) + " -- " +
                                 std::string(40, 'x')),
                           error))
          _exit(1);
      // _exit ends the child without the exit handlers and buffered output it inherited from the
      // test program, and keeps it from running on into the remaining tests. Status 1 tells the
      // parent that an append failed.
      _exit(0);
    }
  }
  for (pid_t child : children) {
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // A set, because the order in which the records of the two processes mix differs from run to
  // run.
  std::set<std::string> kept;
  for (const THISTORYENTRY &e : ReadHistory(HistoryPath()))
    kept.insert(e.Sql);
  for (int p = 0; p < 2; ++p)
    for (int i = 0; i < perProcess; ++i)
      EXPECT_TRUE(kept.count("SELECT " + std::to_string(p) + "." + std::to_string(i) + " -- " +
                             std::string(40, 'x')))
          << p << "." << i << " lost";
}

size_t LineCount(const fs::path &path) {
  const std::string text = ReadFile(path);
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST(History, TheFileStaysBoundedInRecordsAndBytes) {
  TUserHome home;
  // Records: past the bound by more than a trim step of them, the oldest go.
  const size_t shortest = HistoryLine(Entry("SELECT 0")).size() + 1;
  for (size_t i = 0; i < MaxHistoryEntries + 2 * HistoryTrimStep / shortest; ++i)
    ASSERT_TRUE(Append(Entry("SELECT " + std::to_string(i % 10))));
  // The file may run past the bound by about one trim step before it is cut down, so it can hold
  // more lines than ReadHistory returns; the reading is exact.
  EXPECT_LE(LineCount(HistoryPath()), MaxHistoryEntries + HistoryTrimStep / shortest + 1);
  EXPECT_EQ(ReadHistory(HistoryPath()).size(), MaxHistoryEntries);

  // Bytes: a statement of 5 MB keeps its first megabyte, marked as cut, and many of them keep
  // the file within its bound.
  const std::string huge = "SELECT '" + std::string(5 << 20, 'y') + "'";
  // Uncut, these would be 20 times 5 MiB, about 100 MiB. The number at the end of each statement
  // lies beyond the cut, so the kept text is the same for all of them.
  for (int i = 0; i < 20; ++i)
    ASSERT_TRUE(Append(Entry(huge + " -- " + std::to_string(i))));
  EXPECT_LE(fs::file_size(HistoryPath()), MaxHistoryBytes);
  const std::vector<THISTORYENTRY> entries = ReadHistory(HistoryPath());
  ASSERT_FALSE(entries.empty());
  EXPECT_TRUE(entries.back().Cut);
  EXPECT_EQ(entries.back().Sql, huge.substr(0, MaxHistorySqlBytes));
  // Trimming has to drop whole records: a first record marked as cut but shorter than the full
  // kept length would be the remainder of one split in the middle.
  EXPECT_FALSE(entries.front().Cut && entries.front().Sql.size() < MaxHistorySqlBytes);
}

TEST(History, ACutStatementKeepsWholeCharacters) {
  // A caret starts an escape: digits with an optional ";" at the end, or a second caret. With at
  // most 4 bytes "ab^337cd" would end in "^3", another character, so the cut goes back to "ab". In
  // "ab^337;5d" the ";" keeps the 5 from being read as part of the code, and it just fits into 7
  // bytes.
  const struct {
    std::string Sql;
    size_t Max;
    std::string Kept;
    bool Cut;
  } cases[] = {
      {"SELECT 1", 8, "SELECT 1", false}, {"SELECT 12", 8, "SELECT 1", true},
      {"ab^337cd", 4, "ab", true},       // not half of an escape
      {"ab^337;5d", 7, "ab^337;", true}, // the escape with its end
      {"ab^^cd", 3, "ab", true},          {"ab^^cd", 4, "ab^^", true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Sql);
    bool cut = false;
    EXPECT_EQ(HistorySql(c.Sql, c.Max, cut), c.Kept);
    EXPECT_EQ(cut, c.Cut);
  }
}

// --- editor texts: one file per open window -----------------------------------------------------

TEST(EditorTexts, EachOpenWindowHoldsAFileOfItsOwnAndTheNextTakesTheNewestFree) {
  TUserHome home;
  auto take = [](TEDITORTEXTFILE &file) {
    std::string text, error;
    EXPECT_TRUE(file.Take("ORVA demo", text, error)) << error;
    EXPECT_EQ(error, "");
    return text;
  };
  auto save = [](TEDITORTEXTFILE &file, const std::string &text) {
    std::string error;
    EXPECT_TRUE(file.Save(text, error)) << error;
  };
  {
    // The inner block stands for two windows open at once; its end destroys both objects, which
    // frees their files for the next ones.
    TEDITORTEXTFILE first, second;
    EXPECT_EQ(take(first), "");
    EXPECT_EQ(take(second), "");
    EXPECT_NE(first.Path(), second.Path());
    save(first, "SELECT 'first'");
    save(second, "SELECT 'second'");
    // Saved again after the second, so the first is now the newest and has to come back first
    // below.
    save(first, "SELECT 'first, later'");
    EXPECT_EQ(Mode(second.Path()), 0600u);
  }
  // Both are kept; the newest comes back first, the other in the next window.
  TEDITORTEXTFILE a, b, c;
  EXPECT_EQ(take(a), "SELECT 'first, later'");
  EXPECT_EQ(take(b), "SELECT 'second'");
  EXPECT_EQ(take(c), "");
  // The third window found no free text and got a file of its own; discarding it must leave just
  // the two with a text.
  c.Discard();
  EXPECT_EQ(EditorTextPaths("ORVA demo").size(), 2u) << "an empty text leaves no file";

  // Another process holds one: this one takes the other.
  a.Release();
  b.Release();
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  if (child == 0) {
    TEDITORTEXTFILE held;
    std::string text, error;
    held.Take("ORVA demo", text, error);
    (void)!write(ready[1], "x", 1);
    pause();
    _exit(0);
  }
  char byte;
  // Blocks until the child has written its byte, which it does only after Take. Without this the
  // parent might take the newest file first.
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  TEDITORTEXTFILE mine;
  EXPECT_EQ(take(mine), "SELECT 'second'");
  // The child waits in pause and holds its file until it is killed, so the kill must come after
  // the parent's own Take.
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  close(ready[0]);
  close(ready[1]);
}

// --- a NUL byte never cuts a text ---------------------------------------------------------------

TEST(UserFiles, ATextWithANulComesBackWholeAndIsWrittenBackWhole) {
  TUserHome home;
  // The length, 16, is given because a string made from the literal alone would end at the NUL.
  // The text after it is made 10 MiB long, and it ends in a two-byte character that becomes ^337,
  // without a last line end.
  const std::string bytes =
      std::string("SELECT 1; -- a\0b", 16) + std::string(10 << 20, 'z') + "\n\xC5\x91";
  EXPECT_EQ(Utf8ToStr8(bytes),
            std::string("SELECT 1; -- a\0b", 16) + std::string(10 << 20, 'z') + "\n^337");
  // An editor text, restored and kept again.
  ASSERT_TRUE(MakeFolders(StateFolder()));
  std::ofstream(EditorTextPath("ORVA demo"), std::ios::binary) << bytes;
  // The file is written directly, with a mode that depends on the umask. One that others may write
  // to would be refused, so it is made private first.
  chmod(EditorTextPath("ORVA demo").c_str(), 0600);
  {
    TEDITORTEXTFILE file;
    std::string text, error;
    ASSERT_TRUE(file.Take("ORVA demo", text, error)) << error;
    // Take returns the file's UTF-8 bytes unconverted, so the sizes agree. The save below goes
    // through the editor's encoding and back to UTF-8, which must give the same bytes again.
    EXPECT_EQ(text.size(), bytes.size());
    ASSERT_TRUE(file.Save(Text16ToUtf8(Str8To16(Utf8ToStr8(text))), error)) << error;
  }
  EXPECT_EQ(ReadFile(EditorTextPath("ORVA demo")), bytes);
  // A .sql file opened and saved again.
  TSQLFILE file;
  file.Path = (home.Path / "nul.sql").string();
  std::ofstream(file.Path, std::ios::binary) << bytes;
  std::string text, error;
  ASSERT_TRUE(ReadSqlFile(file, text, error)) << error;
  ASSERT_TRUE(WriteSqlFile(file, text, error)) << error;
  EXPECT_EQ(ReadFile(file.Path), bytes);
}

} // namespace
