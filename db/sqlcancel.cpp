/*
 * Lets one thread stop a driver call that another thread is making. The calling thread goes
 * through BeginJob, Enter, BeginCall, EndCall and Leave, while a request under the same mutex sets
 * FRequested, which refuses the next Enter or BeginCall, and interrupts a call already running.
 */
#include "db/sqlcancel.h"

#include <sql.h>
#include <utility>

void TSQLCANCEL::Request(uint64_t job) {
  std::lock_guard<std::mutex> lock(FMutex);
  RequestLocked(job);
}

void TSQLCANCEL::Request() {
  std::lock_guard<std::mutex> lock(FMutex);
  RequestLocked(FJob);
}

void TSQLCANCEL::RequestLocked(uint64_t job) {
  if (job > FJob) {
    // With job 6 current, a request for job 7 waits here until BeginJob(7) turns it into
    // FRequested.
    FEarlyRequest = job;
    return;
  }
  if (job < FJob)
    return;
  // Set even when nothing can be interrupted now, so that the next BeginCall refuses.
  FRequested = true;
  // Held meanwhile: Leave waits, so the statement outlives the cancel.
  if (!FStmt || !FInCall || (FInFetch && !FFetchesCancellable))
    return;
  if (!FKill)
    SQLCancel(FStmt);
  else if (!std::exchange(FKilled, true))
    FKill();
}

void TSQLCANCEL::SetFetchesCancellable(bool cancellable) {
  std::lock_guard<std::mutex> lock(FMutex);
  FFetchesCancellable = cancellable;
}

void TSQLCANCEL::SetKill(std::function<void()> kill) {
  std::lock_guard<std::mutex> lock(FMutex);
  FKill = std::move(kill);
}

void TSQLCANCEL::BeginJob(uint64_t job) {
  std::lock_guard<std::mutex> lock(FMutex);
  FJob = job;
  FRequested = FEarlyRequest == job;
}

bool TSQLCANCEL::Enter(void *stmt) {
  std::lock_guard<std::mutex> lock(FMutex);
  if (FRequested)
    return false;
  FStmt = stmt;
  return true;
}

void TSQLCANCEL::Leave() {
  std::lock_guard<std::mutex> lock(FMutex);
  FStmt = nullptr;
  FRequested = false;
  FInCall = false;
}

bool TSQLCANCEL::BeginCall(bool fetch) {
  std::lock_guard<std::mutex> lock(FMutex);
  if (FStmt && FRequested)
    return false;
  FInCall = FStmt != nullptr;
  FInFetch = fetch;
  // Each call may be killed once, so the mark starts afresh here.
  FKilled = false;
  return true;
}

bool TSQLCANCEL::Requested() {
  std::lock_guard<std::mutex> lock(FMutex);
  return FStmt && FRequested;
}

void TSQLCANCEL::EndCall() {
  std::lock_guard<std::mutex> lock(FMutex);
  FInCall = false;
}
