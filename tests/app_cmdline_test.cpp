// The program as a process before any window: its command line and a clear failure without an
// X server.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace {

struct TRun {
  std::string Out, Err;
  int ExitCode = -1;
};

std::string ReadFile(const std::string &path) {
  std::string text;
  if (FILE *file = std::fopen(path.c_str(), "r")) {
    char buffer[512];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
      text.append(buffer, n);
    std::fclose(file);
  }
  return text;
}

// Runs the program with the arguments (already quoted for the shell), standard output and
// standard error kept apart.
TRun RunProgram(const std::string &env, const std::string &args) {
  char dir[] = "/tmp/orva-cmdline.XXXXXX";
  EXPECT_NE(mkdtemp(dir), nullptr);
  std::string out = std::string(dir) + "/out", err = std::string(dir) + "/err";
  std::string command = env + " " ORVASQL_PATH " " + args + " >" + out + " 2>" + err;
  TRun run;
  int status = std::system(command.c_str());
  run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.Out = ReadFile(out);
  run.Err = ReadFile(err);
  std::system(("rm -rf " + std::string(dir)).c_str());
  return run;
}

// None of these needs an X server: an unreachable display proves it.
constexpr const char *NoDisplay = "DISPLAY=:4711";

TEST(CommandLine, HelpAndVersionPrintToStandardOutputAndExitWithZero) {
  for (const char *option : {"--help", "-h"}) {
    TRun run = RunProgram(NoDisplay, option);
    EXPECT_EQ(run.ExitCode, 0) << option;
    EXPECT_EQ(run.Out.rfind("Usage: orvasql [OPTION] [DSN]\n", 0), 0u) << run.Out;
    for (const char *mention :
         {"--version", "--memory-limit=MIB", "Escape", "Ctrl+Shift+T", "Ctrl+Return", "orvasql(1)"})
      EXPECT_NE(run.Out.find(mention), std::string::npos) << mention;
    EXPECT_EQ(run.Err, "");
  }
  for (const char *option : {"--version", "-V"}) {
    TRun run = RunProgram(NoDisplay, option);
    EXPECT_EQ(run.ExitCode, 0) << option;
    EXPECT_EQ(run.Out, "orvasql (ORVA SQL) 0.1.0\n");
    EXPECT_EQ(run.Err, "");
  }
  // The first of several options decides, as long as it is known.
  EXPECT_EQ(RunProgram(NoDisplay, "--version --help").Out, "orvasql (ORVA SQL) 0.1.0\n");
}

TEST(CommandLine, BadArgumentsGiveOneLineOnStandardErrorAndExitWithTwo) {
  struct TCase {
    const char *Args;
    const char *Err;
  } cases[] = {
      {"--bogus", "orvasql: unknown option '--bogus' (see --help)\n"},
      {"-x", "orvasql: unknown option '-x' (see --help)\n"},
      {"demo --help-me", "orvasql: unknown option '--help-me' (see --help)\n"},
      {"one two", "orvasql: only one data source name can be given, not also 'two'\n"},
      {"--memory-limit=0",
       "orvasql: --memory-limit needs a whole number of mebibytes, not '--memory-limit=0'\n"},
      {"--memory-limit=12MB",
       "orvasql: --memory-limit needs a whole number of mebibytes, not '--memory-limit=12MB'\n"},
      {"--memory-limit=", "orvasql: --memory-limit needs a whole number of mebibytes, not "
                          "'--memory-limit='\n"},
      {"--memory-limit 5", "orvasql: unknown option '--memory-limit' (see --help)\n"},
      {"--open", "orvasql: option '--open' needs a value\n"},
      {"--open q.sql --file s.sql demo", "orvasql: --open opens a file into the query window; "
                                         "batch mode runs a script with --file\n"},
  };
  for (const TCase &c : cases) {
    TRun run = RunProgram(NoDisplay, c.Args);
    EXPECT_EQ(run.ExitCode, 2) << c.Args;
    EXPECT_EQ(run.Err, c.Err) << c.Args;
    EXPECT_EQ(run.Out, "") << c.Args;
  }
}

TEST(CommandLine, NormalStartWritesTheTitleLineFirstAndFailsWithoutADisplay) {
  // A data source name, also one after "--" that looks like an option, is a normal start.
  for (const char *args : {"", "'ORVA demo'", "-- -odd-name", "--memory-limit=64 demo",
                           "--open q.sql demo", "--open=q.sql"}) {
    TRun run = RunProgram(NoDisplay, args);
    EXPECT_EQ(run.ExitCode, 1) << args;
    EXPECT_EQ(run.Out, "ORVA SQL utility\n") << args;
    EXPECT_EQ(run.Err, "cannot open display \":4711\"\n") << args;
  }
}

// With a file-size limit of nothing every write to the redirected output fails: the title line
// is lost (EFBIG) and the start goes on to the display, where the limit's signal would have ended
// the program at the first line.
TEST(CommandLine, AFileSizeLimitFailsTheWritesInsteadOfEndingTheProgram) {
  TRun run = RunProgram(std::string("ulimit -f 0; ") + NoDisplay, "");
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(run.Out, "");
}

} // namespace
