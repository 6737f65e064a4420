// The one way the program waits for a job of a session: the job runs on the session's worker
// while the windows keep repainting and take no other input but Escape (and what the waiting
// form lets through); the wait gives up on a job that has not returned a set time after Escape,
// and the job then keeps the session until the driver returns.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "db/sqlsession.h"

class TGFXFORM;
struct TMessageRec;

// How a wait goes on while its job runs.
struct TSESSIONWAIT {
  // The form that waits: Escape typed into it concerns the wait, Escape elsewhere does not.
  const TGFXFORM *Form = nullptr;
  // Tick runs every TickMs meanwhile.
  int TickMs = 100;
  std::function<void()> Tick;
  // Input beside what keeps the windows alive that goes on to its widget (the grid's while rows
  // arrive); a message box opened meanwhile always gets its own.
  std::function<bool(const TMessageRec &)> Passes;
  // Each Escape typed into the form.
  std::function<void()> OnEscape;
  // Every tick after the first Escape, with the time since it.
  std::function<void(std::chrono::steady_clock::duration)> WhileStopping;
  // How long after the first Escape the wait gives up; none: it waits until the job returns.
  std::optional<std::chrono::steady_clock::duration> GiveUpAfter;
  // Runs when a job that the wait gave up on returns at last, unless the session is gone by
  // then.
  std::function<void()> ReturnedLate;
};

// Runs work as the session's next job and waits for it as the wait says. True once the job has
// returned (what it threw is thrown here); false when the wait gave up on it.
bool RunAndWait(TSQLSESSION &session, TSQLSESSION::TWORK work, const TSESSIONWAIT &wait);

// A new session on the connection whose jobs report to the main thread's event loop.
std::unique_ptr<TSQLSESSION> NewSession(std::unique_ptr<TSQLDBCONNECTION> connection);
