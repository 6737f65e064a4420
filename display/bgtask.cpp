#include "display/bgtask.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

namespace {

// The pipe and the functions waiting for the main thread. The pipe carries one byte per
// function; the loop drains it before it runs them, so no byte is left for a function that has
// already run.
class TTaskQueue {
public:
  TTaskQueue() {
    if (pipe2(FPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
      std::perror("background tasks: pipe");
      std::abort();
    }
  }
  ~TTaskQueue() {
    close(FPipe[0]);
    close(FPipe[1]);
  }
  TTaskQueue(const TTaskQueue &) = delete;
  TTaskQueue &operator=(const TTaskQueue &) = delete;

  int ReadFd() const { return FPipe[0]; }

  void Push(std::function<void()> function) {
    {
      std::lock_guard<std::mutex> lock(FMutex);
      FWaiting.push_back(std::move(function));
    }
    const char byte = 1;
    // A full pipe already holds a wake-up, which is all the loop needs.
    [[maybe_unused]] ssize_t written = write(FPipe[1], &byte, 1);
  }

  std::vector<std::function<void()>> TakeAll() {
    char bytes[256];
    while (read(FPipe[0], bytes, sizeof bytes) > 0) {
    }
    std::lock_guard<std::mutex> lock(FMutex);
    return std::exchange(FWaiting, {});
  }

private:
  int FPipe[2] = {-1, -1};
  std::mutex FMutex;
  std::vector<std::function<void()>> FWaiting;
};

TTaskQueue &Queue() {
  static TTaskQueue queue;
  return queue;
}

} // namespace

void RunOnMainThread(std::function<void()> function) { Queue().Push(std::move(function)); }

int TaskWakeupFd() { return Queue().ReadFd(); }

void RunFinishedTasks() {
  for (auto &function : Queue().TakeAll())
    function();
}
