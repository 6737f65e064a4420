/*
 * Moves a run from state to state by a table and measures its time. Apply asks RunTransition for
 * the next state and throws when the table has none, so a new move needs a new row and no other
 * code.
 */
#include "app/sqlrun.h"

#include <stdexcept>
#include <utility>

namespace {

struct TTRANSITION {
  TRUNSTATE From;
  TRUNEVENT Event;
  TRUNSTATE To;
};

using S = TRUNSTATE;
using E = TRUNEVENT;

// Every move a run makes; no other.
constexpr TTRANSITION Transitions[] = {
    {S::Idle, E::Start, S::Executing},
    {S::Executing, E::Opened, S::Fetching},
    {S::Executing, E::Completed, S::Showing},
    {S::Executing, E::Failed, S::Failed},
    {S::Executing, E::Escape, S::Stopped},
    {S::Fetching, E::Completed, S::Showing},
    {S::Fetching, E::Failed, S::Failed},
    {S::Fetching, E::Escape, S::Stopped},
    // The statement's next result set, or moving on to it failed.
    {S::Showing, E::Opened, S::Fetching},
    {S::Showing, E::Failed, S::Failed},
    // Once stopped, what the job brings back changes nothing; Escape again is no news.
    {S::Stopped, E::Escape, S::Stopped},
    {S::Stopped, E::Opened, S::Stopped},
    {S::Stopped, E::Completed, S::Stopped},
    {S::Stopped, E::Failed, S::Stopped},
    {S::Stopped, E::GaveUp, S::StoppedBusy},
    {S::StoppedBusy, E::Escape, S::StoppedBusy},
    {S::StoppedBusy, E::Returned, S::Stopped},
};

} // namespace

// No state and event pair occurs twice, so the order of the rows does not matter. An empty result
// means a refused event, unlike a row that stays in its state.
std::optional<TRUNSTATE> RunTransition(TRUNSTATE from, TRUNEVENT event) {
  for (const TTRANSITION &t : Transitions)
    if (t.From == from && t.Event == event)
      return t.To;
  return std::nullopt;
}

void TSQLRUN::Apply(TRUNEVENT event) {
  // The lookup comes first, so a refused event throws with nothing changed.
  const std::optional<TRUNSTATE> next = RunTransition(FState, event);
  if (!next)
    throw std::logic_error("Invalid run transition");
  if (event == E::Start)
    FStarted = std::chrono::steady_clock::now();
  // This tests the state before the move. Escape during Fetching leaves the flag false, since rows
  // had already begun to arrive.
  if (event == E::Escape && FState == S::Executing)
    FCancelledExecution = true;
  FState = *next;
}

std::chrono::milliseconds TSQLRUN::Elapsed() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               FStarted);
}

std::chrono::milliseconds TSQLRUN::Took() const {
  // Before Finish, FFinished is still the clock's zero point and lies before the start, so the
  // time so far is given.
  if (FFinished < FStarted)
    return Elapsed();
  return std::chrono::duration_cast<std::chrono::milliseconds>(FFinished - FStarted);
}

// exchange returns the old value: false at the first call, which gives true, and true from then
// on.
bool TSQLRUN::TakeRecord() { return !std::exchange(FRecorded, true); }
