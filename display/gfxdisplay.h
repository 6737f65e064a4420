// The display connection and the event loop, as seen by code that does not talk to Xlib: opening
// and closing the display, the loop, the window registry, the open-popup list and the three form
// pointers that steer input. The Xlib globals are in display/xdisplay.h.
#pragma once

#include <functional>
#include <string>

class TWIDGET;
class TGFXFORM;
class TPOPUPWINDOW;

// An X window id (the Xlib Window type, without the Xlib header).
using TXWindow = unsigned long;

// The first TGFXFORM ever constructed; closing it halts the program.
extern TGFXFORM *GfxMainForm;
// The form shown modally; while set, pointer and close-request input of other forms is dropped.
extern TGFXFORM *GfxModalForm;
// The form or popup that receives keyboard input.
extern TWIDGET *GfxActiveForm;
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
// Defines the X cursor-font shape on the window; nothing for window 0.
void SetWindowCursor(TXWindow window, unsigned shape);

void RegisterWidget(TWIDGET *widget);
void UnregisterWidget(TWIDGET *widget);
TWIDGET *FindWidget(TXWindow window);

void RegisterPopup(TPOPUPWINDOW *popup);
void UnregisterPopup(TPOPUPWINDOW *popup);
TPOPUPWINDOW *FirstOpenPopup();
TPOPUPWINDOW *NextOpenPopup(TPOPUPWINDOW *popup);
TPOPUPWINDOW *FindPopupByWindow(TXWindow window);
bool IsPopupOpener(TWIDGET *widget);
void CloseAllPopups();

// Follows the active children from GfxActiveForm down; nil without an active form.
TWIDGET *FindFocusedWidget();
// The ancestor of the window whose parent is the root (the frame of a reparented window), or 0.
TXWindow FindTopLevelWindow(TXWindow window);

// The display module's initialisation (nil state) and finalisation (closes the display).
void InitDisplayModule();
