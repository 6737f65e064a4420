// The program as a process: its title line, and a clear failure without an X server.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace {

struct TRun {
  std::string Output;
  int ExitCode;
};

TRun RunProgram(const std::string &command) {
  TRun run{"", -1};
  FILE *pipe = popen((command + " 2>&1").c_str(), "r");
  char buffer[256];
  while (fgets(buffer, sizeof buffer, pipe))
    run.Output += buffer;
  int status = pclose(pipe);
  run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST(Program, WithoutADisplayItSaysWhichOneAndExitsWithOne) {
  TRun run = RunProgram("DISPLAY=:4711 " ORVASQL_PATH);
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(run.Output, "ORVA SQL utility\ncannot open display \":4711\"\n");
}

} // namespace
