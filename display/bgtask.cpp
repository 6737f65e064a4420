#include "display/bgtask.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

struct TFinished {
  std::function<void(std::exception_ptr)> Done;
  std::exception_ptr Error;
};

// The pipe and the completions waiting for the main thread. The pipe carries one byte per
// finished job; the loop drains it before it runs the queue, so no byte is left for a job whose
// completion has already run.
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

  void Push(TFinished finished) {
    {
      std::lock_guard<std::mutex> lock(FMutex);
      FFinished.push_back(std::move(finished));
    }
    const char byte = 1;
    // A full pipe already holds a wake-up, which is all the loop needs.
    [[maybe_unused]] ssize_t written = write(FPipe[1], &byte, 1);
  }

  std::vector<TFinished> TakeAll() {
    char bytes[256];
    while (read(FPipe[0], bytes, sizeof bytes) > 0) {
    }
    std::lock_guard<std::mutex> lock(FMutex);
    return std::exchange(FFinished, {});
  }

private:
  int FPipe[2] = {-1, -1};
  std::mutex FMutex;
  std::vector<TFinished> FFinished;
};

TTaskQueue &Queue() {
  static TTaskQueue queue;
  return queue;
}

} // namespace

void RunInBackground(std::function<void()> job, std::function<void(std::exception_ptr)> done) {
  TTaskQueue &queue = Queue();
  // Detached: a job stuck in a driver call must not hold up the program's end.
  std::thread([&queue, job = std::move(job), done = std::move(done)]() mutable {
    std::exception_ptr error;
    try {
      job();
    } catch (...) {
      error = std::current_exception();
    }
    // What the job captured goes with it, on this thread; only the completion moves on.
    job = nullptr;
    queue.Push({std::move(done), error});
  }).detach();
}

int TaskWakeupFd() { return Queue().ReadFd(); }

void RunFinishedTasks() {
  for (TFinished &finished : Queue().TakeAll())
    finished.Done(finished.Error);
}
