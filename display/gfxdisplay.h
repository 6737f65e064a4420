// The display connection and the event loop, as seen by code that does not talk to Xlib: opening
// and closing the display, the loop, and the registry of the windows that X input is delivered to.
// The Xlib globals are in display/xdisplay.h.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// An X window id (the Xlib Window type, without the Xlib header).
using TXWindow = unsigned long;

// A window that the event translator delivers X input to, found by its X window id in the
// registry below. The translator decides what an X event means; the target receives the messages
// and answers for what steers pointer input (modal forms, open popups).
class TXWINDOWTARGET {
public:
  // Queues a translated event for the window; the message ids and parameters are those of the
  // message queue, with no sender.
  virtual void PostWindowEvent(uint32_t msgCode, int32_t param1, int32_t param2,
                               int32_t param3) = 0;
  // Whether pointer and close-request input to the window is dropped because another form is
  // shown modally.
  virtual bool IsInputBlockedByModal() const = 0;
  // A button was pressed or released on the window, before the translator posts anything for it.
  virtual void DoButtonEvent() = 0;
  // The window was configured: its position relative to its parent and its size.
  virtual void DoConfigure(int x, int y, int width, int height) = 0;
  // Another client destroyed the window, and with it every window inside it (the program
  // unregisters its own windows before it destroys them, so it never hears of those).
  virtual void DoWindowDestroyed() = 0;

protected:
  // Targets are owned and destroyed as what they are, never through this interface.
  ~TXWINDOWTARGET() = default;
};

extern int GfxScreenWidth;
extern int GfxScreenHeight;

// Opens the display ("" = $DISPLAY), interns the atoms, opens the input method and context and
// creates the drawing globals; true only when all of that succeeded. Once a connection has been
// made, every later call refuses with a line on standard output and returns false, also after
// CloseDisplay: what was made on the first connection cannot move to another.
bool OpenDisplay(const std::string &name);
void CloseDisplay();
bool DisplayIsOpen();
// Blocks for the next X event and translates it into messages.
void HandleNextEvent();
// Flushes, then waits up to timeoutMs (-1: as long as it takes) for an X event; true when one is
// queued. The completions of background jobs that finish meanwhile run here, and the messages
// they post are delivered; the wait then ends early, so that its caller can look at what they
// did.
bool WaitForEvent(int timeoutMs);
// The loop of a form that waits for a background job: handles X events and completions until
// finished() holds, and calls tick every tickMs while it waits.
void ProcessEventsUntil(const std::function<bool()> &finished, int tickMs,
                        const std::function<void()> &tick);
[[noreturn]] void RunMessageLoop();
// Flushes, then translates and delivers while X events are queued.
void ProcessPendingEvents();
void FlushDisplay();
// Runs the requests with X errors ignored: for resources that may already be gone with a window
// that another client destroyed, whose errors are no fault of this process.
void IgnoringXErrors(const std::function<void()> &requests);
// Defines the X cursor-font shape on the window; nothing for window 0.
void SetWindowCursor(TXWindow window, unsigned shape);

// The window registry: from registration until unregistration, X input of the window reaches the
// target; events of a window that is not registered (or no longer) are dropped.
void RegisterWindow(TXWindow window, TXWINDOWTARGET *target);
void UnregisterWindow(TXWindow window);
// The target registered for the window, or nil.
TXWINDOWTARGET *FindWindowTarget(TXWindow window);

// Keys go to the target that has the keyboard focus, asked for each key; without one (no function
// set, or it gives nil) to the target of the window the key arrived on. The focus follows the
// widgets, not the window under the pointer, so a key still reaches it when that window has
// just been destroyed.
using TFOCUSTARGETLOOKUP = TXWINDOWTARGET *(*)();
void SetFocusTargetLookup(TFOCUSTARGETLOOKUP lookup);

// The ancestor of the window whose parent is the root (the frame of a reparented window), or 0.
TXWindow FindTopLevelWindow(TXWindow window);

// The display module's initialisation (nil state) and finalisation (closes the display).
void InitDisplayModule();
