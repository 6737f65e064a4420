// The run of a statement as a table of transitions, without X or a database: every state with
// every event, the moves a run makes and the ones it refuses, and what a run keeps on the way
// (whether Escape came while the statement executed, one history record).
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "app/sqlrun.h"

namespace {

using S = TRUNSTATE;
using E = TRUNEVENT;

const S AllStates[] = {S::Idle,    S::Executing, S::Fetching,   S::Showing,
                       S::Stopped, S::Failed,    S::StoppedBusy};
const E AllEvents[] = {E::Start,  E::Opened, E::Completed, E::Failed,
                       E::Escape, E::GaveUp, E::Returned};

// Every move there is; any other pair of a state and an event is refused.
const std::map<std::pair<S, E>, S> Moves = {
    {{S::Idle, E::Start}, S::Executing},         {{S::Executing, E::Opened}, S::Fetching},
    {{S::Executing, E::Completed}, S::Showing},  {{S::Executing, E::Failed}, S::Failed},
    {{S::Executing, E::Escape}, S::Stopped},     {{S::Fetching, E::Completed}, S::Showing},
    {{S::Fetching, E::Failed}, S::Failed},       {{S::Fetching, E::Escape}, S::Stopped},
    {{S::Showing, E::Opened}, S::Fetching},      {{S::Showing, E::Failed}, S::Failed},
    {{S::Stopped, E::Escape}, S::Stopped},       {{S::Stopped, E::Opened}, S::Stopped},
    {{S::Stopped, E::Completed}, S::Stopped},    {{S::Stopped, E::Failed}, S::Stopped},
    {{S::Stopped, E::GaveUp}, S::StoppedBusy},   {{S::StoppedBusy, E::Escape}, S::StoppedBusy},
    {{S::StoppedBusy, E::Returned}, S::Stopped},
};

TEST(SqlRun, EveryStateWithEveryEventMovesAsTheTableSays) {
  for (S from : AllStates)
    for (E event : AllEvents) {
      const auto move = Moves.find({from, event});
      const std::optional<S> expected =
          move == Moves.end() ? std::nullopt : std::optional<S>(move->second);
      EXPECT_EQ(RunTransition(from, event), expected)
          << "state " << static_cast<int>(from) << ", event " << static_cast<int>(event);
    }
}

// Runs as a user meets them, event by event, and where each ends.
TEST(SqlRun, RunsFromStartToTheirEnd) {
  const struct {
    const char *Name;
    std::vector<E> Events;
    S End;
    bool CancelledExecution;
  } runs[] = {
      {"rows shown", {E::Start, E::Opened, E::Completed}, S::Showing, false},
      {"rows changed", {E::Start, E::Completed}, S::Showing, false},
      {"two result sets",
       {E::Start, E::Opened, E::Completed, E::Opened, E::Completed},
       S::Showing,
       false},
      {"a bad statement", {E::Start, E::Failed}, S::Failed, false},
      {"a fetch error", {E::Start, E::Opened, E::Failed}, S::Failed, false},
      {"cancelled while executing", {E::Start, E::Escape, E::Failed}, S::Stopped, true},
      {"rows stopped", {E::Start, E::Opened, E::Escape, E::Completed}, S::Stopped, false},
      {"a stalled driver", {E::Start, E::Opened, E::Escape, E::GaveUp}, S::StoppedBusy, false},
      {"a stalled driver that returns",
       {E::Start, E::Escape, E::GaveUp, E::Escape, E::Returned},
       S::Stopped,
       true},
  };
  for (const auto &r : runs) {
    TSQLRUN run("SELECT 1");
    for (E event : r.Events)
      run.Apply(event);
    EXPECT_EQ(run.State(), r.End) << r.Name;
    EXPECT_EQ(run.CancelledExecution(), r.CancelledExecution) << r.Name;
  }
}

TEST(SqlRun, AnEventTheStateDoesNotTakeRaisesAndLeavesTheRunAsItWas) {
  TSQLRUN run("SELECT 1");
  EXPECT_THROW(run.Apply(E::Opened), std::logic_error);
  EXPECT_EQ(run.State(), S::Idle);
  run.Apply(E::Start);
  run.Apply(E::Completed);
  try {
    run.Apply(E::Start);
    ADD_FAILURE() << "a run ended takes no second start";
  } catch (const std::logic_error &error) {
    EXPECT_STREQ(error.what(), "Invalid run transition");
  }
  EXPECT_EQ(run.State(), S::Showing);
}

TEST(SqlRun, KeepsItsTextErrorAndOneHistoryRecord) {
  TSQLRUN run("SELECT 2");
  run.Apply(E::Start);
  run.Apply(E::Failed);
  run.SetError({42, "no such table", "42S02"});
  EXPECT_EQ(run.Sql(), "SELECT 2");
  EXPECT_EQ(run.Error().NativeError, 42);
  EXPECT_EQ(run.Error().Message, "no such table");
  EXPECT_GE(run.Elapsed().count(), 0);
  EXPECT_TRUE(run.TakeRecord());
  EXPECT_FALSE(run.TakeRecord());
}

} // namespace
