// A cancel request for the statement a connection is in the driver with. It is the one part of a
// connection that another thread may touch while a job has the connection: the request and the
// statement are guarded by one lock, so that a request made before the statement reaches the
// driver is not lost but refuses it. The driver is asked to cancel only while one of its calls
// that may wait (an execution, a fetch) is in progress: a cancel of a statement between calls
// would run beside the job's next call in the driver (MariaDB's driver then closes the
// statement on the requesting thread).
#pragma once

#include <mutex>

class TSQLCANCEL {
public:
  // Records the request and asks the driver (SQLCancel) to stop the call in progress, if any.
  // Any thread.
  void Request();
  // Forgets a request made after the last statement ended; the thread that starts the next one
  // calls it before it hands the connection on.
  void Clear();

  // The statement of the driver calls that follow, for Request; false (and nothing is entered)
  // when a request came first. The thread of those calls.
  bool Enter(void *stmt);
  // No statement in progress, and no request pending.
  void Leave();
  // A call that may wait begins on the entered statement: false when a request came first
  // (the call is then not to be made). Without an entered statement it is allowed and cannot be
  // cancelled.
  bool BeginCall();
  void EndCall();

private:
  std::mutex FMutex;
  void *FStmt = nullptr;
  bool FRequested = false;
  bool FInCall = false;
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

// One call that may wait, for the scope (see TSQLCANCEL::BeginCall); a null request allows it.
class TSQLCANCELCALL {
public:
  explicit TSQLCANCELCALL(TSQLCANCEL *cancel)
      : FCancel(cancel), FAllowed(!cancel || cancel->BeginCall()) {}
  ~TSQLCANCELCALL() {
    if (FCancel && FAllowed)
      FCancel->EndCall();
  }
  TSQLCANCELCALL(const TSQLCANCELCALL &) = delete;
  TSQLCANCELCALL &operator=(const TSQLCANCELCALL &) = delete;

  // False when a request came first: the call is not to be made.
  bool Allowed() const { return FAllowed; }

private:
  TSQLCANCEL *FCancel;
  bool FAllowed;
};
