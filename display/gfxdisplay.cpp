#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>

#include "core/halt.h"
#include "display/bgtask.h"
#include "display/clipboard.h"
#include "display/keycodes.h"
#include "display/msgqueue.h"
#include "display/xclipboard.h"
#include "display/xdisplay.h"
#include "draw/gfxfont.h"
#include "draw/gfximage.h"

Display *GfxDisplay = nullptr;
int GfxScreen = 0;
Window GfxRootWindow = 0;
unsigned long GfxBlackPixel = 0;
unsigned long GfxWhitePixel = 0;
Visual *GfxDefaultVisual = nullptr;
int GfxDefaultDepth = 0;
Colormap GfxDefaultColormap = 0;
int GfxScreenWidth = 0;
int GfxScreenHeight = 0;
XIM GfxInputMethod = nullptr;
XIC GfxInputContext = nullptr;

Atom AtomClipboard = 0;
Atom AtomTargets = 0;
Atom AtomMotifWMHints = 0;
Atom AtomWMProtocols = 0;
Atom AtomWMDeleteWindow = 0;
Atom AtomNetWMState = 0;
Atom AtomNetWMStateModal = 0;

Window LastClickWindow = 0;
Time LastClickTime = 0;

namespace {

// The registry does not own the targets. A target must be unregistered before it is destroyed, or
// a late event would be posted through a dangling pointer.
std::unordered_map<TXWindow, TXWINDOWTARGET *> WindowRegistry;
TFOCUSTARGETLOOKUP FocusTargetLookup = nullptr;

// The resource and error of the last report.
unsigned long LastErrorResource = 0;
unsigned char LastErrorCode = 0;

// A late request on a destroyed window must not end the process: report it and go on. Until the
// DestroyNotify of a window that another client destroyed arrives, every request drawn into it
// fails (one paint of a grid makes hundreds): only the first of a run of failures on the same
// resource is reported, so that the output stays short and a reader that drains it slowly does
// not hold the program up.
int ReportXError(Display *display, XErrorEvent *error) {
  if (error->resourceid == LastErrorResource && error->error_code == LastErrorCode)
    return 0;
  LastErrorResource = error->resourceid;
  LastErrorCode = error->error_code;
  char text[256];
  XGetErrorText(display, error->error_code, text, sizeof text);
  std::printf("X error: %s (request %d, resource 0x%lx)\n", text, error->request_code,
              error->resourceid);
  std::fflush(stdout);
  return 0;
}

// Xlib ends the process if this handler returns, so nothing can be resumed after it.
[[noreturn]] int ReportXIOError(Display *) {
  std::fprintf(stderr, "X connection lost: the X server has gone away\n");
  std::exit(1);
}

// Posts to the window's target; nothing for a window without one.
void Post(Window window, uint32_t msg, int32_t p1 = 0, int32_t p2 = 0, int32_t p3 = 0) {
  if (TXWINDOWTARGET *target = FindWindowTarget(window))
    target->PostWindowEvent(msg, p1, p2, p3);
}

bool DroppedByModalForm(Window window) {
  TXWINDOWTARGET *target = FindWindowTarget(window);
  return target && target->IsInputBlockedByModal();
}

// Removes the further queued events of this type for the window; the last one removed replaces
// the event when keepLast is set.
void CompressEvents(XEvent &event, int type, bool keepLast) {
  XEvent next;
  // This never waits, and it takes matching events from anywhere in the queue, past events of
  // other types. Configure events with widths 100, 120 and 140 leave 140 when keepLast is set.
  while (XCheckTypedWindowEvent(GfxDisplay, event.xany.window, type, &next))
    if (keepLast)
      event = next;
}

void OnKey(XEvent &event) {
  char buffer[16];
  KeySym keysym = NoSymbol;
  Status status;
  int type = event.type;
  event.type = KeyPress; // the input context only looks up presses
  // Only the keysym is used, not the text in the buffer. It stays NoSymbol when the lookup yields
  // none.
  XmbLookupString(GfxInputContext, &event.xkey, buffer, sizeof buffer, &keysym, &status);
  event.type = type;
  // The marker lies above the modifier bits: a character typed with Shift (1) gives 0x8001.
  const uint32_t state = event.xkey.state | (KeySymIsCharacter(keysym) ? SS_CHAR : 0);
  TXWINDOWTARGET *dest = FocusTargetLookup ? FocusTargetLookup() : nullptr;
  if (!dest)
    dest = FindWindowTarget(event.xkey.window);
  if (dest)
    dest->PostWindowEvent(type == KeyPress ? EVT_KEYDOWN : EVT_KEYUP, KeySymToKeyCode(keysym),
                          static_cast<int32_t>(state), 0);
}

void OnButton(XEvent &event) {
  const XButtonEvent &b = event.xbutton;
  // Called before the modal test, so the target learns of a button event even when its messages
  // are dropped.
  if (TXWINDOWTARGET *target = FindWindowTarget(b.window))
    target->DoButtonEvent();
  if (DroppedByModalForm(b.window))
    return;
  // X reports wheel steps as buttons 4 to 7, each with a press and a release. Only the press
  // posts, so one step gives one message; button 5 posts 1 and 3, button 6 posts 2 and 1.
  // Returning here keeps the wheel out of the click messages.
  if (b.button >= 4 && b.button <= 7) {
    if (event.type == ButtonPress)
      Post(b.window, EVT_WHEEL, (b.button - 4) & 3, b.button <= 5 ? 3 : 1, b.state);
    return;
  }
  // Button number in the second byte, modifiers in the low byte: button 1 with Control (4) gives
  // 0x104. The mask cuts the held-button bits of the state, which start at 0x100 and would mix
  // with the number.
  int32_t packed = ((b.button & 0xFF) << 8) | (b.state & 0xFF);
  Post(b.window, event.type == ButtonPress ? EVT_MOUSEDOWN : EVT_MOUSEUP, b.x, b.y, packed);
  if (event.type != ButtonPress || b.button != 1)
    return;
  // Server time is a 32-bit millisecond count that wraps. The cast keeps the difference right:
  // from 0xFFFFFFF0 to 0x50 is 96 ms, a double click. A gap of exactly 200 is not one.
  if (b.window == LastClickWindow && static_cast<uint32_t>(b.time - LastClickTime) < 200)
    Post(b.window, EVT_DBLCLICK, b.x, b.y, packed);
  // Stored after a double click too, so presses at 1000, 1150 and 1300 post double clicks at 1150
  // and at 1300.
  LastClickTime = b.time;
  LastClickWindow = b.window;
}

// Finds the next queued motion event of the window that comes before any other event of that
// window; the state lives in the argument because Xlib calls the predicate once per queued event,
// in queue order, and a new search starts from the head of the queue.
struct TMotionSearch {
  Window Target;
  bool Blocked;
};

Bool IsMotionBeforeOtherInput(Display *, XEvent *event, XPointer arg) {
  auto *search = reinterpret_cast<TMotionSearch *>(arg);
  // Events of other windows are passed over without blocking the search.
  if (search->Blocked || event->xany.window != search->Target)
    return False;
  if (event->type == MotionNotify)
    return True;
  search->Blocked = true;
  return False;
}

// Replaces the event by the last motion of the burst that follows it. Motion after a press or a
// release stays behind it, so that a drag's first movement arrives once the drag has begun.
void CompressMotion(XEvent &event) {
  // With motions M1 and M2, a press and then M3 queued for the window, the event becomes M2, while
  // the press and M3 stay queued.
  for (;;) {
    TMotionSearch search{event.xany.window, false};
    XEvent next;
    if (!XCheckIfEvent(GfxDisplay, &next, IsMotionBeforeOtherInput,
                       reinterpret_cast<XPointer>(&search)))
      return;
    event = next;
  }
}

void OnMotion(XEvent &event) {
  // Runs before the modal test, so a blocked window's burst is cleared from the queue as well.
  CompressMotion(event);
  const XMotionEvent &m = event.xmotion;
  if (DroppedByModalForm(m.window))
    return;
  Post(m.window, EVT_MOUSEMOVE, m.x, m.y, m.state);
}

void OnExpose(XEvent &event) {
  // The message carries no rectangle, so one stands for the whole run of exposes.
  CompressEvents(event, Expose, false);
  Post(event.xexpose.window, EVT_EXPOSE);
}

void OnConfigure(XEvent &event) {
  CompressEvents(event, ConfigureNotify, true);
  const XConfigureEvent &c = event.xconfigure;
  // Called at once, not queued, so the target knows its new geometry before the messages still
  // waiting are delivered.
  if (TXWINDOWTARGET *target = FindWindowTarget(c.window))
    target->DoConfigure(c.x, c.y, c.width, c.height);
}

void OnClientMessage(XEvent &event) {
  if (DroppedByModalForm(event.xclient.window))
    return;
  Post(event.xclient.window, EVT_CLOSEREQUEST);
}

// The keyboard was remapped (another layout, a key given a new symbol): key lookups must use the
// new map from the next key on.
void OnMapping(XEvent &event) { XRefreshKeyboardMapping(&event.xmapping); }

void OnSelectionRequest(XEvent &event) { HandleSelectionRequest(event.xselectionrequest); }
void OnSelectionNotify(XEvent &event) { HandleSelectionNotify(event.xselection); }
void OnSelectionClear(XEvent &event) { HandleSelectionClear(event.xselectionclear); }

// The X event type itself becomes the message code. This works because the EVT_ values match X's
// numbers: EnterNotify 7 is EVT_MOUSEENTER, LeaveNotify 8 EVT_MOUSELEAVE, FocusIn 9 EVT_ACTIVATE
// and FocusOut 10 EVT_DEACTIVATE. Renumbering those would break them.
void OnOther(XEvent &event) { Post(event.xany.window, event.type); }

void OnProperty(XEvent &event) {
  if (!HandleSelectionProperty(event.xproperty))
    OnOther(event);
}

void OnDestroy(XEvent &event) {
  HandleRequestorGone(event.xdestroywindow);
  if (TXWINDOWTARGET *target = FindWindowTarget(event.xdestroywindow.window))
    target->DoWindowDestroyed();
}

using TEventHandler = void (*)(XEvent &);

// The translator's table, indexed by X event type.
struct TEventTable {
  TEventHandler Handlers[LASTEvent];
  TEventTable() {
    std::fill(std::begin(Handlers), std::end(Handlers), OnOther);
    Handlers[KeyPress] = Handlers[KeyRelease] = OnKey;
    Handlers[ButtonPress] = Handlers[ButtonRelease] = OnButton;
    Handlers[MotionNotify] = OnMotion;
    Handlers[Expose] = OnExpose;
    Handlers[ConfigureNotify] = OnConfigure;
    Handlers[ClientMessage] = OnClientMessage;
    Handlers[SelectionRequest] = OnSelectionRequest;
    Handlers[SelectionNotify] = OnSelectionNotify;
    Handlers[SelectionClear] = OnSelectionClear;
    Handlers[PropertyNotify] = OnProperty;
    Handlers[DestroyNotify] = OnDestroy;
    Handlers[MappingNotify] = OnMapping;
  }
};
const TEventTable EventTable;

// Translates one X event that has passed the input-method filter.
void TranslateEvent(XEvent &event) {
  // Extension events are numbered beyond LASTEvent and would index past the table.
  if (event.type >= 0 && event.type < LASTEvent)
    EventTable.Handlers[event.type](event);
}

void InternAtoms() {
  // False makes the server create an atom that does not exist yet, instead of returning None.
  AtomClipboard = XInternAtom(GfxDisplay, "CLIPBOARD", False);
  AtomTargets = XInternAtom(GfxDisplay, "TARGETS", False);
  AtomMotifWMHints = XInternAtom(GfxDisplay, "_MOTIF_WM_HINTS", False);
  AtomWMProtocols = XInternAtom(GfxDisplay, "WM_PROTOCOLS", False);
  AtomWMDeleteWindow = XInternAtom(GfxDisplay, "WM_DELETE_WINDOW", False);
  AtomNetWMState = XInternAtom(GfxDisplay, "_NET_WM_STATE", False);
  AtomNetWMStateModal = XInternAtom(GfxDisplay, "_NET_WM_STATE_MODAL", False);
}

void ReadScreen() {
  GfxScreen = DefaultScreen(GfxDisplay);
  GfxRootWindow = RootWindow(GfxDisplay, GfxScreen);
  GfxBlackPixel = BlackPixel(GfxDisplay, GfxScreen);
  GfxWhitePixel = WhitePixel(GfxDisplay, GfxScreen);
  GfxDefaultVisual = DefaultVisual(GfxDisplay, GfxScreen);
  GfxDefaultDepth = DefaultDepth(GfxDisplay, GfxScreen);
  GfxDefaultColormap = DefaultColormap(GfxDisplay, GfxScreen);
  XWindowAttributes root;
  XGetWindowAttributes(GfxDisplay, GfxRootWindow, &root);
  GfxScreenWidth = root.width;
  GfxScreenHeight = root.height;
}

void DoneDisplayModule() {
  if (GfxDisplay)
    CloseDisplay();
}

} // namespace

void InitDisplayModule() {
  GfxDisplay = nullptr;
  LastClickWindow = 0;
  LastClickTime = 0;
  AddFinalization(DoneDisplayModule);
}

bool OpenDisplay(const std::string &name) {
  // Images, canvases and fonts hold resources of the connection they were made on; a second
  // connection would leave them pointing into the first, so there is only ever one.
  static bool opened = false;
  if (opened) {
    std::printf("OpenDisplay: the display can be opened only once.\n");
    std::fflush(stdout);
    return false;
  }
  GfxDisplay = XOpenDisplay(name.empty() ? nullptr : name.c_str());
  if (!GfxDisplay)
    return false;
  // Set as soon as a connection exists. If a later step fails, the function returns false with
  // GfxDisplay still set, and CloseDisplay can close it.
  opened = true;
  XSetErrorHandler(ReportXError);
  XSetIOErrorHandler(ReportXIOError);
  ReadScreen();
  InternAtoms();
  // Picks the input method for the locale in force now, so the locale has to be set before this
  // call.
  GfxInputMethod = XOpenIM(GfxDisplay, nullptr, nullptr, nullptr);
  if (!GfxInputMethod)
    return false;
  GfxInputContext =
      XCreateIC(GfxInputMethod, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, nullptr);
  if (!GfxInputContext)
    return false;
  InitImageRegistry();
  CreateClipboardWindow();
  RegisterStandardImages();
  return true;
}

void CloseDisplay() {
  if (!GfxDisplay)
    return;
  // Comes before XCloseDisplay, since nothing can be released over a connection that is gone.
  CloseFonts();
  XCloseDisplay(GfxDisplay);
  GfxDisplay = nullptr;
}

bool DisplayIsOpen() { return GfxDisplay != nullptr; }

bool WaitForEvent(int timeoutMs) {
  // Fixed once, so that going round the loop does not lengthen the wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // Requests left in Xlib's buffer would not reach the server while poll sleeps.
    XFlush(GfxDisplay);
    // Events that Xlib has already read are no longer in the socket, so poll alone would miss
    // them.
    if (XPending(GfxDisplay))
      return true;
    // A negative value makes poll wait forever. That is meant for timeoutMs -1 only, so a passed
    // deadline is clamped to 0.
    int left = -1;
    if (timeoutMs >= 0)
      left =
          static_cast<int>(std::max<long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                 deadline - std::chrono::steady_clock::now())
                                                 .count()));
    pollfd fds[2] = {{ConnectionNumber(GfxDisplay), POLLIN, 0}, {TaskWakeupFd(), POLLIN, 0}};
    const int ready = poll(fds, 2, left);
    // False from here does not mean that the time is up. HandleNextEvent therefore waits again,
    // and ProcessEventsUntil looks at the clock itself.
    if (fds[1].revents & POLLIN) {
      RunFinishedTasks();
      DeliverMessages();
      return XPending(GfxDisplay) > 0;
    }
    // An interrupted poll, or X data that may not yet make a whole event, goes round again.
    if (ready == 0)
      return false;
  }
}

void ProcessEventsUntil(const std::function<bool()> &finished, int tickMs,
                        const std::function<void()> &tick) {
  auto nextTick = std::chrono::steady_clock::now() + std::chrono::milliseconds(tickMs);
  while (!finished()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        nextTick - std::chrono::steady_clock::now());
    // Clamped because an overdue tick would give a negative timeout, which means no limit. A job
    // that completes early ends the wait, and finished() is tested again without a tick unless one
    // is due.
    if (WaitForEvent(static_cast<int>(std::max<long>(0, left.count()))))
      ProcessPendingEvents();
    if (std::chrono::steady_clock::now() >= nextTick) {
      tick();
      // Counted from the end of tick, so a slow one is not followed by a burst of late ticks.
      nextTick = std::chrono::steady_clock::now() + std::chrono::milliseconds(tickMs);
    }
  }
}

void HandleNextEvent() {
  XEvent event;
  // XFilterEvent is true when the input method has consumed the event, such as a key within a
  // compose sequence; the next one is fetched instead.
  do {
    while (!WaitForEvent(-1)) {
    }
    XNextEvent(GfxDisplay, &event);
  } while (XFilterEvent(&event, None));
  TranslateEvent(event);
}

void RunMessageLoop() {
  for (;;) {
    HandleNextEvent();
    // Delivered before the next X event is translated, so a change of focus or modal state made by
    // a handler already applies to that event.
    DeliverMessages();
  }
}

void ProcessPendingEvents() {
  XFlush(GfxDisplay);
  while (XPending(GfxDisplay)) {
    HandleNextEvent();
    DeliverMessages();
    XFlush(GfxDisplay);
  }
}

void FlushDisplay() { XFlush(GfxDisplay); }

void IgnoringXErrors(const std::function<void()> &requests) {
  XSync(GfxDisplay, False);
  const auto previous = XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
  requests();
  XSync(GfxDisplay, False);
  XSetErrorHandler(previous);
}

void SetWindowCursor(TXWindow window, unsigned shape) {
  if (!window)
    return;
  Cursor cursor = XCreateFontCursor(GfxDisplay, shape);
  XDefineCursor(GfxDisplay, window, cursor);
  // Drops only the id; the server keeps the cursor as long as the window uses it.
  XFreeCursor(GfxDisplay, cursor);
}

void RegisterWindow(TXWindow window, TXWINDOWTARGET *target) { WindowRegistry[window] = target; }

void UnregisterWindow(TXWindow window) { WindowRegistry.erase(window); }

TXWINDOWTARGET *FindWindowTarget(TXWindow window) {
  // Uses find, since operator[] would add an empty entry for each unknown window.
  auto it = WindowRegistry.find(window);
  return it == WindowRegistry.end() ? nullptr : it->second;
}

void SetFocusTargetLookup(TFOCUSTARGETLOOKUP lookup) { FocusTargetLookup = lookup; }

TXWindow FindTopLevelWindow(TXWindow window) {
  Window w = window, root, parent, *children;
  unsigned count;
  Window remembered;
  // Climbs one parent per query: for a button in a client window in a frame, it stops at the
  // frame, whose parent is the root. A failed query gives 0, and so does starting at the root,
  // which has no parent to query.
  do {
    if (!XQueryTree(GfxDisplay, w, &root, &parent, &children, &count))
      return 0;
    if (children)
      XFree(children);
    remembered = w;
    w = parent;
  } while (parent != root);
  return remembered;
}
