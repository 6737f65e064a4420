/*
 * Keeps one process-wide stack of callbacks and drains it before the program exits.
 */
#include "core/halt.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {
std::vector<void (*)()> &Finalizations() {
  static std::vector<void (*)()> list;
  return list;
}
} // namespace

void AddFinalization(void (*done)()) { Finalizations().push_back(done); }

void RunFinalizations() {
  auto &list = Finalizations();
  while (!list.empty()) {
    auto done = list.back();
    // Popped before the call, so a callback that itself calls HaltProgram is not run twice.
    list.pop_back();
    done();
  }
}

void HaltProgram(int code) {
  RunFinalizations();
  std::fflush(stdout);
  std::exit(code);
}
