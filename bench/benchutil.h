// Helpers shared by the benchmark programs: ending with a message, timing samples and the order
// statistics they print.
#pragma once

#include <errno.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using Clock = std::chrono::steady_clock;

// Prints "<program>: <what>" on standard error and ends the program with status 1.
[[noreturn]] inline void Fail(const std::string &what) {
  std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, what.c_str());
  std::exit(1);
}

// Milliseconds since the start.
inline double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Median, 90th percentile and maximum of samples: the sample a fraction q of the way through the
// sorted samples (index q * (n - 1)). At least one sample.
struct TSampleStats {
  double Median, P90, Max;
};

inline TSampleStats Summarize(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  auto at = [&](double q) { return samples[static_cast<size_t>(q * (samples.size() - 1))]; };
  return {at(0.5), at(0.9), samples.back()};
}
