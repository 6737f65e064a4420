// Query windows that another client destroys (xdotool windowclose, as desktop tools and scripts
// do) are freed as windows closed through the window manager are: each takes its connection
// with it, so the program holds the demo file no more often than before, window after window.
#include "support/appsession.h"

namespace {

using namespace appsession;

// How many of the process's open descriptors are the file.
int HandlesOf(pid_t pid, const fs::path &file) {
  const fs::path target = fs::canonical(file);
  int n = 0;
  std::error_code ec;
  for (const auto &entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    std::error_code ignored;
    n += fs::read_symlink(entry.path(), ignored) == target;
  }
  return n;
}

TEST_F(App, QueryWindowsDestroyedByAnotherClientAreFreedWithTheirConnections) {
  TSession s;
  ASSERT_NE(s.SelForm, 0u);
  const pid_t pid = s.App.Pid();
  const fs::path demo = World().DemoFile();
  const int before = HandlesOf(pid, demo);
  for (int round = 1; round <= 4; ++round) {
    SCOPED_TRACE(round);
    const Window query = ConnectDemo(s.SelForm);
    ASSERT_NE(query, 0u);
    // The window starts with the text the last one kept.
    Activate(query);
    ReplaceSqlAndRun(query, "SELECT * FROM customers");
    ASSERT_TRUE(Eventually([&] { return Title(query).find(" rows (") != std::string::npos; }))
        << Title(query);
    ASSERT_GT(HandlesOf(pid, demo), before) << "the window's connection holds the file";
    RunCommand("xdotool windowclose " + std::to_string(query));
    EXPECT_TRUE(Eventually([&] { return HandlesOf(pid, demo) == before; }))
        << HandlesOf(pid, demo) << " handles of the demo file, " << before << " before";
    EXPECT_TRUE(Eventually([&] { return WindowsTitled("SQL query").empty(); }));
  }
  EXPECT_TRUE(s.App.Running());
}

} // namespace
