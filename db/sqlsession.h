// A session: one database connection and the worker thread that makes every driver call on it.
// Connecting, statements, fetches, catalog reads and exports run there as jobs, one after the
// other in the order they were given; each job's end is reported on the thread that owns the
// session (the user interface's), through the hand-over that the session was made with. A
// cancel is made by a small thread of the session's own, so that asking for one never waits for
// the driver or the network.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>

class TSQLDBCONNECTION;
class TSQLRESULT;

// Hands a function to the owner's thread, which runs it later (the toolkit's wake-up for a
// program with windows). Called on the session's threads.
using TSESSIONHANDOVER = std::function<void(std::function<void()>)>;

class TSQLSESSION {
public:
  // What a job does with the connection, on the worker; and its end, on the owner's thread,
  // with what the job threw (null when nothing).
  using TWORK = std::function<void(TSQLDBCONNECTION &)>;
  using TDONE = std::function<void(std::exception_ptr)>;

  TSQLSESSION(std::unique_ptr<TSQLDBCONNECTION> connection, TSESSIONHANDOVER handover);
  // Never waits: the jobs not yet begun are dropped (their ends are not reported), the one in
  // the driver returns when the driver does; then the worker frees what was released to it and
  // disconnects and frees the connection, and the session's threads end.
  ~TSQLSESSION();
  TSQLSESSION(const TSQLSESSION &) = delete;
  TSQLSESSION &operator=(const TSQLSESSION &) = delete;

  // Queues the job after those given before; done, when set, runs once it has returned.
  void Run(TWORK work, TDONE done);
  // Whether a job is queued or running, or its end has not been reported yet.
  bool Busy() const { return FPending > 0; }
  // Asks the driver to stop the call of the newest job given (see TSQLCANCEL): made on the
  // session's cancel thread, so this returns at once. A request that came too early to reach
  // the driver call is lost there; asking again is harmless.
  void Cancel();
  // Frees the result on the worker, after the jobs given before: its statement is the driver's.
  void Release(std::unique_ptr<TSQLRESULT> result);
  // The connection, for what it tells (its last error, whether it is lost) while no job runs.
  TSQLDBCONNECTION &Connection() const { return *FConnection; }

private:
  struct TSHARED;
  // Shared with the threads, which may outlive the session object.
  std::shared_ptr<TSHARED> FShared;
  TSQLDBCONNECTION *FConnection;
  int FPending = 0;
};
