// The query window's export (Ctrl+E) as a user drives it, on the program as a process: the same
// bytes as batch mode for the same result in every format and on every driver, a name of an
// unknown type refused with a box, failures (a full device, a file size limit, a folder that
// takes no files, one that does not exist) shown with the system's message and leaving no file,
// and Escape stopping an export that cannot end on its own (a pipe nobody reads).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include "support/appsession.h"

namespace {

using namespace appsession;

std::string Quoted(const std::string &text) {
  std::string quoted = "'";
  for (char c : text)
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Batch mode of the program on the data source, logged in as the user; its standard output.
std::string Batch(const std::string &source, const std::string &user,
                  const std::vector<std::string> &args) {
  std::string command = World().ShellEnv() + Quoted(ORVASQL_PATH) + " --user " + user;
  for (const std::string &arg : args)
    command.append(" ").append(Quoted(arg));
  return RunCommand(command + " -- " + Quoted(source) + " 2>/dev/null");
}

// Runs the statements through batch mode as the database's owner; a failure fails the test.
void Setup(const std::string &source, const std::vector<std::string> &statements) {
  const std::string owner = source == PgDsn ? Pg().User : source == MariaDsn ? Maria().User : "";
  for (const std::string &sql : statements) {
    std::string command = World().ShellEnv() + Quoted(ORVASQL_PATH) + " -e " + Quoted(sql);
    if (!owner.empty())
      command += " --user " + owner;
    const std::string out = RunCommand(command + " -- " + Quoted(source) + " 2>&1; echo $?");
    EXPECT_TRUE(out.ends_with("\n0\n") || out == "0\n") << sql << ": " << out;
  }
}

// The table of awkward values on the data source, readable by the user the window logs in as.
void CreateAwkwardTable(const std::string &source) {
  const bool pg = source == PgDsn, maria = source == MariaDsn;
  auto pick = [&](const char *sqlite, const char *postgres, const char *mariadb) {
    return std::string(pg ? postgres : maria ? mariadb : sqlite);
  };
  const std::string bytes = pg ? "decode('00ff0a0d22', 'hex')" : "x'00ff0a0d22'",
                    noBytes = pg ? "''::bytea" : "x''";
  const std::string backslash = maria ? "'back\\\\slash \\\\N'" : "'back\\slash \\N'";
  std::vector<std::string> statements = {
      "DROP TABLE IF EXISTS export_awkward",
      "CREATE TABLE export_awkward (id INTEGER, txt TEXT, num " +
          pick("DECIMAL(38,10)", "NUMERIC(38,10)", "DECIMAL(38,10)") + ", big BIGINT, ts " +
          pick("TIMESTAMP", "TIMESTAMP(6)", "DATETIME(6)") + ", f " +
          pick("REAL", "DOUBLE PRECISION", "DOUBLE") + ", bin " +
          pick("BLOB", "BYTEA", "LONGBLOB") + ")",
      "INSERT INTO export_awkward VALUES "
      "(1, NULL, 12345678901234567890123456.0123456789, 9223372036854775807, "
      "'2024-02-29 13:45:01.123456', 0.30000000000000004, " +
          bytes +
          "), (2, '', -0.0000000001, -9223372036854775808, NULL, 1e300, NULL), "
          "(3, ' x ', NULL, NULL, '1999-12-31 23:59:59.5', -2.5, " +
          noBytes +
          "), (4, 'a,b', 0, 0, NULL, NULL, NULL), "
          "(5, 'say \"hi\"', NULL, NULL, NULL, NULL, NULL), "
          "(6, 'line one\r\nline two', NULL, NULL, NULL, NULL, NULL), "
          "(7, 'a\tb', NULL, NULL, NULL, NULL, NULL), "
          "(8, " +
          backslash +
          ", NULL, NULL, NULL, NULL, NULL), "
          "(9, 'emoji \xF0\x9F\x98\x80 caf\xC3\xA9', NULL, NULL, NULL, NULL, NULL)"};
  if (pg)
    statements.push_back("GRANT SELECT ON export_awkward TO root");
  Setup(source, statements);
}

// The window whose title is exactly this one.
Window WaitExactTitle(const std::string &title) {
  Window found = 0;
  Eventually([&] {
    for (Window w : WindowsTitled(title))
      if (Title(w) == title)
        found = w;
    return found != 0;
  });
  return found;
}

// Ctrl+E in the query window, and the path typed into the path dialog and accepted; twice when
// the dialog asks before replacing a file.
void ExportTo(Window query, const std::string &path, bool replaces = false) {
  Activate(query);
  Key(XK_e, ControlMask);
  Window dialog = AnswerPathDialog("Export the result", path);
  ASSERT_NE(dialog, 0u);
  if (replaces)
    Key(XK_Return);
  EXPECT_TRUE(Eventually([&] { return !Shown(dialog); })) << "the path dialog stayed";
}

// The names in the folder.
std::vector<std::string> Names(const fs::path &folder) {
  std::vector<std::string> names;
  for (const auto &entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class AppExport : public App {};

TEST_F(AppExport, CtrlEWritesTheSameBytesAsBatchModeForTheSameResult) {
  const std::string select = "SELECT * FROM export_awkward ORDER BY id";
  for (const char *source : {DemoDsn, PgDsn, MariaDsn}) {
    SCOPED_TRACE(source);
    CreateAwkwardTable(source);
    TSession s({source});
    Window query = WaitWindow("SQL query");
    ASSERT_NE(query, 0u);
    RunSql(query, select);
    const std::string title = std::string("9 rows (") + source + ")";
    ASSERT_TRUE(WaitTitle(query, title)) << Title(query);
    TTempDir dir;
    for (const char *format : {"csv", "tsv", "jsonl"}) {
      SCOPED_TRACE(format);
      const fs::path file = dir.Path / (std::string("result.") + format);
      ExportTo(query, file.string());
      ASSERT_TRUE(Eventually([&] { return fs::exists(file); })) << "no file";
      const std::string batch = Batch(source, "root", {"-e", select, "--format", format});
      ASSERT_NE(batch, "");
      EXPECT_EQ(ReadFile(file), batch);
      EXPECT_TRUE(WaitTitle(query, title)) << Title(query);
    }
    EXPECT_EQ(Names(dir.Path),
              (std::vector<std::string>{"result.csv", "result.jsonl", "result.tsv"}))
        << "no temporary file is left";
  }
}

TEST_F(AppExport, UnknownTypesAndFailuresShowABoxAndLeaveNoFile) {
  TTempDir dir, devices;
  // A device that is always full, under a name with a known type.
  fs::create_symlink("/dev/full", devices.Path / "full.csv");
  // A file size limit that the program inherits, as a disk that fills up would stop it; the
  // signal it would otherwise die of is ignored in the program as here.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit normal{};
  getrlimit(RLIMIT_FSIZE, &normal);
  rlimit small = normal;
  small.rlim_cur = 64 * 1024;
  setrlimit(RLIMIT_FSIZE, &small);
  TSession s({DemoDsn});
  setrlimit(RLIMIT_FSIZE, &normal);
  Window query = WaitWindow("SQL query");
  ASSERT_NE(query, 0u);
  RunSql(query, ManyRows(100000));
  const std::string title = std::string("100000 rows (") + DemoDsn + ")";
  ASSERT_TRUE(WaitTitle(query, title)) << Title(query);
  const struct {
    std::string Path;
    bool Replaces;
    const char *Box;
  } cases[] = {
      {(dir.Path / "result.txt").string(), false, "Export"},
      {(dir.Path / "big.csv").string(), false, "Export failed: File too large"},
      {(devices.Path / "full.csv").string(), true, "Export failed: No space left on device"},
      {"/sys/orva-export.csv", false, "Export failed: Permission denied"},
      {(dir.Path / "no such folder" / "result.csv").string(), false,
       "Export failed: No such file or directory"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Path);
    ExportTo(query, c.Path, c.Replaces);
    Window box = WaitExactTitle(c.Box);
    ASSERT_NE(box, 0u) << "no box titled " << c.Box;
    CloseBox(box);
    EXPECT_TRUE(WaitTitle(query, title)) << Title(query);
    EXPECT_EQ(Names(dir.Path), std::vector<std::string>{}) << "no file is left";
    EXPECT_FALSE(fs::exists("/sys/orva-export.csv"));
  }
}

// A named pipe that the test opens for reading and never reads: once the pipe is full the
// export cannot go on until the test lets it, whatever the machine's speed.
TEST_F(AppExport, EscapeStopsAnExportAndTheWindowGoesOn) {
  TTempDir dir;
  const fs::path pipe = dir.Path / "result.csv";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  TSession s({DemoDsn});
  Window query = WaitWindow("SQL query");
  ASSERT_NE(query, 0u);
  const std::string select = ManyRows(100000);
  RunSql(query, select);
  const std::string title = std::string("100000 rows (") + DemoDsn + ")";
  ASSERT_TRUE(WaitTitle(query, title)) << Title(query);
  ExportTo(query, pipe.string(), true);
  EXPECT_TRUE(Eventually([&] { return StartsWith(Title(query), "Exporting... "); }))
      << Title(query);
  EXPECT_TRUE(StartsWith(Title(query), "Exporting... ")) << "it cannot have ended";
  EXPECT_TRUE(Title(query).ends_with(" of 100000 rows")) << Title(query);
  // Other keys are refused meanwhile: F9 runs nothing.
  Activate(query);
  s.App.NewOutput();
  Key(XK_F9);
  Key(XK_Escape);
  EXPECT_TRUE(WaitTitle(query, title)) << Title(query);
  // What went through the pipe is the start of the rows batch mode writes.
  std::string received;
  char buffer[65536];
  for (ssize_t n; (n = read(reader, buffer, sizeof buffer)) > 0;)
    received.append(buffer, static_cast<size_t>(n));
  close(reader);
  const std::string batch = Batch(DemoDsn, "root", {"-e", select});
  EXPECT_GT(received.size(), 0u);
  EXPECT_LT(received.size(), batch.size());
  EXPECT_EQ(batch.compare(0, received.size(), received), 0) << "not the start of the rows";
  EXPECT_EQ(Names(dir.Path), std::vector<std::string>{"result.csv"});
  EXPECT_EQ(s.App.NewOutput().find("F9 pressed."), std::string::npos);
  ReplaceSqlAndRun(query, "SELECT 7 AS seven");
  EXPECT_TRUE(WaitTitle(query, std::string("1 rows (") + DemoDsn + ")")) << Title(query);
}

} // namespace
