// A value of some tens of megabytes in the running program costs about its size: the program's
// resident memory from /proc after F9, after Ctrl+C and another client's read of the copy, with
// the value window open and once Escape has closed it, bounded by small multiples of the value,
// and back after the window, on SQLite and PostgreSQL.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <fstream>
#include <string>

#include "support/appsession.h"
#include "support/xharness.h"

namespace {

using namespace appsession;

constexpr long ValueMiB = 40;
constexpr long ValueKiB = ValueMiB * 1024;

// A line of /proc/PID/status in KiB ("VmRSS", "VmHWM").
long StatusKiB(pid_t pid, const std::string &key) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(key + ":", 0) == 0)
      return std::stol(line.substr(key.size() + 1));
  ADD_FAILURE() << key << " not in the status of " << pid;
  return 0;
}

std::string BigValueSql(const std::string &source) {
  const std::string n = std::to_string(ValueMiB * 1024 * 1024 / 2);
  if (source == DemoDsn)
    return "SELECT replace(hex(zeroblob(" + n + ")), '0', 'x') || 'END' AS v";
  return "SELECT repeat('xx', " + n + ") || 'END' AS v";
}

class BigValueApp : public App, public ::testing::WithParamInterface<const char *> {};

TEST_P(BigValueApp, F9CopyAndTheValueWindowCostAboutTheValuesSize) {
  const std::string source = GetParam();
  TSession s({source});
  Window query = WaitWindow("SQL query");
  ASSERT_NE(query, 0u) << s.App.Output();
  const pid_t pid = s.App.Pid();
  RunSql(query, "SELECT 1 AS v");
  ASSERT_TRUE(WaitTitle(query, "1 rows (" + source + ")")) << Title(query);
  // Each step's peak is its own: the peak is reset before it.
  auto resetPeak = [&] { std::ofstream("/proc/" + std::to_string(pid) + "/clear_refs") << "5"; };
  const long start = StatusKiB(pid, "VmRSS");
  resetPeak();
  struct TStep {
    std::string Name;
    long Rss, Peak;
  };
  std::vector<TStep> steps;
  auto measure = [&](const std::string &name) {
    steps.push_back({name, StatusKiB(pid, "VmRSS") - start, StatusKiB(pid, "VmHWM") - start});
    resetPeak();
  };
  auto report = [&] {
    std::string text = "KiB above the start, for a value of " + std::to_string(ValueKiB) + ":";
    for (const TStep &step : steps)
      text += " " + step.Name + " " + std::to_string(step.Rss) + " (peak " +
              std::to_string(step.Peak) + ")";
    return text;
  };

  // F9: the row holds the value once, and the staging of the fetch lets go of it. SQLite's
  // driver keeps nothing; PostgreSQL's keeps its row and the value's UTF-16 until the result set
  // goes (its cursor stays open for any result after it).
  ReplaceSqlAndRun(query, BigValueSql(source));
  ASSERT_TRUE(Eventually([&] { return StartsWith(Title(query), "1 row"); }, 60000)) << Title(query);
  measure("F9");
  EXPECT_LT(steps.back().Rss, (source == PgDsn ? 4 : 2) * ValueKiB) << report();

  // Ctrl+C, and another client reading the copy whole: one copy more at most.
  s.App.NewOutput();
  Key(XK_c, ControlMask);
  ASSERT_TRUE(s.App.WaitOutput("SetClipBoardText: ")) << s.App.NewOutput().substr(0, 200);
  const std::string copied = Clipboard();
  EXPECT_EQ(copied.size(), static_cast<size_t>(ValueMiB * 1024 * 1024 + 3));
  EXPECT_EQ(copied.substr(std::max<size_t>(copied.size(), 3) - 3), "END");
  measure("Ctrl+C");
  EXPECT_LT(steps.back().Peak - steps[0].Rss, ValueKiB + ValueKiB / 2) << report();

  // Shift+F4: the memo holds the value as 16-bit characters; Escape frees it all again (the
  // peaks of this step belong to drawing a line of millions of characters, not to the value).
  const long beforeWindow = steps.back().Rss;
  Key(XK_F4, ShiftMask);
  Window value = WaitWindow("Value: v, row 1", 1, 60000);
  ASSERT_NE(value, 0u) << Title(query);
  measure("Shift+F4");
  EXPECT_LT(steps.back().Rss - beforeWindow, 4 * ValueKiB) << report();
  CloseBox(value);
  ASSERT_FALSE(Shown(value));
  Eventually([&] { return StatusKiB(pid, "VmRSS") - start - beforeWindow < ValueKiB / 2; }, 10000);
  measure("Escape");
  EXPECT_LT(steps.back().Rss - beforeWindow, ValueKiB / 2) << report();
}

INSTANTIATE_TEST_SUITE_P(Sources, BigValueApp, ::testing::Values(DemoDsn, PgDsn),
                         [](const auto &info) {
                           return info.index == 0 ? "SQLite" : "PostgreSQL";
                         });

} // namespace
