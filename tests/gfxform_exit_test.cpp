// Closing the main form ends the program: checked as a process, in a child that opens its own
// display connection, shows two forms and has the window manager close the main one.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "app/startup.h"
#include "core/halt.h"
#include "display/xdisplay.h"
#include "support/xharness.h"
#include "widgets/gfxform.h"

namespace {

int ReportPipe = -1;

// Registered before the modules start, so it runs after all their finalisations.
void ReportAfterFinalizations() {
  const char *state = DisplayIsOpen() ? "display open" : "display closed";
  ssize_t written = write(ReportPipe, state, std::string(state).size());
  (void)written;
}

[[noreturn]] void RunChild() {
  alarm(30);
  AddFinalization(ReportAfterFinalizations);
  InitModules();
  if (!OpenDisplay(""))
    _exit(3);
  auto *main = NewWidget<TGFXFORM>(nullptr);
  auto *other = NewWidget<TGFXFORM>(nullptr);
  main->SetDimensions(0, 0, 200, 100);
  other->SetDimensions(0, 0, 100, 50);
  main->Show();
  other->Show();
  if (!PumpUntil([&] { return Viewable(main->FWindow) && Viewable(other->FWindow); }))
    _exit(4);
  CloseThroughWindowManager(main->FWindow);
  RunMessageLoop();
}

TEST(MainFormClose, EndsTheProcessWithExitCodeZeroAfterTheFinalisations) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::fflush(nullptr);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(fds[0]);
    ReportPipe = fds[1];
    RunChild();
  }
  close(fds[1]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  char buffer[64] = {};
  ssize_t n = read(fds[0], buffer, sizeof buffer - 1);
  close(fds[0]);
  ASSERT_TRUE(WIFEXITED(status)) << "the child was ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  ASSERT_GT(n, 0) << "the finalisations did not run";
  EXPECT_EQ(std::string(buffer, n), "display closed");
}

} // namespace
