// A cancel request for the statement a connection is in the driver with. It is the one part of a
// connection that another thread may touch while a job has the connection: the request and the
// statement are guarded by one lock, so that a request made before the statement reaches the
// driver is not lost but refuses it.
#pragma once

#include <mutex>

class TSQLCANCEL {
public:
  // Records the request and asks the driver (SQLCancel) to stop the statement in progress, if
  // any. Any thread.
  void Request();
  // Forgets a request made after the last statement ended; the thread that starts the next one
  // calls it before it hands the connection on.
  void Clear();

  // The statement of the driver calls that follow, for Request; false (and nothing is entered)
  // when a request came first. The thread of those calls.
  bool Enter(void *stmt);
  // No statement in progress, and no request pending.
  void Leave();

private:
  std::mutex FMutex;
  void *FStmt = nullptr;
  bool FRequested = false;
};

// Enters the statement for the scope and leaves on every way out of it, exceptions included.
class TSQLCANCELSCOPE {
public:
  TSQLCANCELSCOPE(TSQLCANCEL &cancel, void *stmt) : FCancel(cancel), FEntered(cancel.Enter(stmt)) {}
  ~TSQLCANCELSCOPE() { FCancel.Leave(); }
  TSQLCANCELSCOPE(const TSQLCANCELSCOPE &) = delete;
  TSQLCANCELSCOPE &operator=(const TSQLCANCELSCOPE &) = delete;

  // False when a request came before the statement could be entered.
  bool Entered() const { return FEntered; }

private:
  TSQLCANCEL &FCancel;
  bool FEntered;
};
