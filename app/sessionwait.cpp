/*
 * Runs a session's job while the caller waits in a nested event loop that lets only chosen
 * messages through. The job's completion callback and the wait share one record; the loop ends
 * once the job has returned or an Escape is old enough, and the caller gets true, false or the
 * job's exception.
 */
#include "app/sessionwait.h"

#include <exception>
#include <utility>

#include "db/odbcconn.h"
#include "display/bgtask.h"
#include "display/gfxdisplay.h"
#include "display/keycodes.h"
#include "display/msgqueue.h"
#include "widgets/gfxform.h"

namespace {

// What the job's end leaves for the wait; shared, since a job given up on ends after the wait.
struct TWAITEND {
  bool Returned = false;
  bool GaveUp = false;
  std::exception_ptr Error;
  std::function<void()> ReturnedLate;
};

// An Escape typed into the form; one typed elsewhere does not concern it.
bool IsEscapeInto(const TMessageRec &msg, const TGFXFORM *form) {
  return msg.MsgCode == EVT_KEYDOWN && static_cast<uint16_t>(msg.Param1) == KEY_ESCAPE &&
         !(msg.Param2 & SS_CHAR) && GetParentForm(dynamic_cast<TWIDGET *>(msg.Dest)) == form;
}

} // namespace

std::unique_ptr<TSQLSESSION> NewSession(std::unique_ptr<TSQLDBCONNECTION> connection) {
  return std::make_unique<TSQLSESSION>(std::move(connection), RunOnMainThread);
}

bool RunAndWait(TSQLSESSION &session, TSQLSESSION::TWORK work, const TSESSIONWAIT &wait) {
  auto end = std::make_shared<TWAITEND>();
  // Copied because a job given up on may end after the caller's wait is gone.
  end->ReturnedLate = wait.ReturnedLate;
  session.Run(std::move(work), [end](std::exception_ptr error) {
    end->Returned = true;
    end->Error = error;
    if (end->GaveUp && end->ReturnedLate)
      end->ReturnedLate();
  });
  std::optional<std::chrono::steady_clock::time_point> escaped;
  auto sinceEscape = [&] { return std::chrono::steady_clock::now() - *escaped; };
  TMESSAGEFILTERSCOPE filter([&](const TMessageRec &msg) {
    if (IsEscapeInto(msg, wait.Form)) {
      // Only the first Escape starts the clock, so pressing again cannot postpone giving up.
      if (!escaped)
        escaped = std::chrono::steady_clock::now();
      if (wait.OnEscape)
        wait.OnEscape();
      return false;
    }
    // A modal form's messages pass too, so a dialog shown during the wait can be answered.
    return KeepsWindowsAlive(msg) || (wait.Passes && wait.Passes(msg)) ||
           (GfxModalForm && GetParentForm(dynamic_cast<TWIDGET *>(msg.Dest)) == GfxModalForm);
  });
  // A zero GiveUpAfter ends the wait at the first Escape; an unset one waits for the job however
  // often Escape is pressed.
  auto givesUp = [&] { return escaped && wait.GiveUpAfter && sinceEscape() >= *wait.GiveUpAfter; };
  ProcessEventsUntil([&] { return end->Returned || givesUp(); }, wait.TickMs,
                     [&] {
                       if (wait.Tick)
                         wait.Tick();
                       if (escaped && wait.WhileStopping)
                         wait.WhileStopping(sinceEscape());
                     });
  // A job that has returned counts as finished even if the give-up time has also passed.
  if (!end->Returned) {
    end->GaveUp = true;
    return false;
  }
  if (end->Error)
    std::rethrow_exception(end->Error);
  return true;
}
