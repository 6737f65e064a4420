// A run: one statement run by the query form (F9, Ctrl+Return, each statement of a script), with
// one explicit state that moves only as the table of transitions says, its text, when it started
// and its error. The form keeps the layout and the keys and asks the run where it stands.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

enum class TRUNSTATE {
  Idle,
  // The statement is in the driver.
  Executing,
  // Its rows are arriving: the grid shows them and takes input meanwhile.
  Fetching,
  // It ended: its result (rows, or the rows it changed) is shown. A next result set of the same
  // statement opens from here.
  Showing,
  // Escape stopped it (a cancelled statement, or the rows so far).
  Stopped,
  // It, or the fetch of its rows, failed.
  Failed,
  // Stopped, and the form gave up waiting for a driver call that did not return: the session is
  // busy until it does ("stopped, connection busy").
  StoppedBusy,
};

enum class TRUNEVENT {
  // The statement goes to the session.
  Start,
  // It returned a result with columns, whose rows follow.
  Opened,
  // It returned a result without columns, or its rows ended (every row, or the memory limit).
  Completed,
  Failed,
  // Escape, while it executed or its rows arrived.
  Escape,
  // The form stopped waiting for a job that had not returned a while after Escape.
  GaveUp,
  // The job that the form gave up on returned at last.
  Returned,
};

// The state after event in state from; none when the event cannot come in that state.
std::optional<TRUNSTATE> RunTransition(TRUNSTATE from, TRUNEVENT event);

// What failed, as the driver said it.
struct TRUNERROR {
  int32_t NativeError = 0;
  std::string Message;
  std::string SqlState;
};

class TSQLRUN {
public:
  explicit TSQLRUN(std::string sql) : FSql(std::move(sql)) {}

  const std::string &Sql() const { return FSql; }
  TRUNSTATE State() const { return FState; }
  // Moves on as the table says; an event that the state does not take raises std::logic_error
  // "Invalid run transition". Start sets the start time.
  void Apply(TRUNEVENT event);
  // Escape came while the statement was in the driver, before any row: the driver is asked to
  // cancel it at once, and what it returns is dropped.
  bool CancelledExecution() const { return FCancelledExecution; }
  // The time since Start.
  std::chrono::milliseconds Elapsed() const;
  // It has ended (its last result so far): Took is the time from Start to the last call, so that
  // a box shown afterwards does not count.
  void Finish() { FFinished = std::chrono::steady_clock::now(); }
  std::chrono::milliseconds Took() const;
  // True the first time only: the run goes into the history once, when it ends.
  bool TakeRecord();

  // The failure, once the form has read it from the connection or the result.
  const TRUNERROR &Error() const { return FError; }
  void SetError(TRUNERROR error) { FError = std::move(error); }
  // How each of its result sets ended ("3 rows", "2 rows affected"), in order.
  const std::vector<std::string> &Outcomes() const { return FOutcomes; }
  void AddOutcome(std::string outcome) { FOutcomes.push_back(std::move(outcome)); }

private:
  std::string FSql;
  TRUNSTATE FState = TRUNSTATE::Idle;
  bool FCancelledExecution = false;
  bool FRecorded = false;
  std::chrono::steady_clock::time_point FStarted, FFinished;
  TRUNERROR FError;
  std::vector<std::string> FOutcomes;
};
