// A cancel request for the statement a connection is in the driver with. It is the one part of a
// connection that another thread may touch while a job has the connection: the request and the
// statement are guarded by one lock, so that a request made before the statement reaches the
// driver is not lost but refuses it, and the statement is not left (nor freed) while a cancel
// of it is in the driver. The driver is asked to cancel only while one of its calls that may
// wait (an execution, a fetch) is in progress: a cancel of a statement between calls would run
// beside the job's next call in the driver (MariaDB's driver then closes the statement on the
// requesting thread). A cancel may wait for the network (PostgreSQL's driver sends it over a
// connection of its own), so the thread of a user interface never makes one.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>

class TSQLCANCEL {
public:
  // Records the request and asks the driver (SQLCancel) to stop the call in progress, if any.
  // A request for a job (see BeginJob) concerns that job only: one for a job that has ended is
  // dropped, one for a job that has not begun refuses its statements when it does. Any thread.
  void Request(uint64_t job);
  // The same for the job in progress.
  void Request();
  // The driver calls that follow belong to job number job (numbers grow); a request left from
  // the job before is forgotten. The thread of those calls, between its jobs.
  void BeginJob(uint64_t job);
  // Stops the statement in progress some other way than the driver's SQLCancel (MariaDB's
  // SQLCancel touches the statement while the cancelled call is ending on its own thread, which
  // can corrupt the driver's locks): called instead, at most once per call. Empty: SQLCancel.
  void SetKill(std::function<void()> kill);
  // Whether a fetch in progress may be cancelled through the driver; where it may not, a request
  // stops the fetch before its next call instead.
  void SetFetchesCancellable(bool cancellable);

  // The statement of the driver calls that follow, for Request; false (and nothing is entered)
  // when a request came first. The thread of those calls.
  bool Enter(void *stmt);
  // No statement in progress, and no request pending; waits for a cancel of the statement that
  // is in the driver.
  void Leave();
  // A call that may wait (an execution, or a fetch when fetch) begins on the entered statement:
  // false when a request came first (the call is then not to be made). Without an entered
  // statement it is allowed and cannot be cancelled.
  bool BeginCall(bool fetch = false);
  void EndCall();
  // Whether a request has come for the entered statement (during the call in progress, when
  // asked inside it).
  bool Requested();

private:
  std::mutex FMutex;
  void *FStmt = nullptr;
  bool FRequested = false;
  bool FInCall = false;
  bool FInFetch = false;
  bool FFetchesCancellable = true;
  std::function<void()> FKill;
  // The kill of the call in progress has been made.
  bool FKilled = false;
  uint64_t FJob = 0;
  // A request for a job that had not begun when it was made.
  uint64_t FEarlyRequest = 0;

  void RequestLocked(uint64_t job);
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
  explicit TSQLCANCELCALL(TSQLCANCEL *cancel, bool fetch = false)
      : FCancel(cancel), FAllowed(!cancel || cancel->BeginCall(fetch)) {}
  ~TSQLCANCELCALL() {
    if (FCancel && FAllowed)
      FCancel->EndCall();
  }
  TSQLCANCELCALL(const TSQLCANCELCALL &) = delete;
  TSQLCANCELCALL &operator=(const TSQLCANCELCALL &) = delete;

  // False when a request came first: the call is not to be made.
  bool Allowed() const { return FAllowed; }
  // Whether a request came while the call was made.
  bool Cancelled() const { return FCancel && FAllowed && FCancel->Requested(); }

private:
  TSQLCANCEL *FCancel;
  bool FAllowed;
};
