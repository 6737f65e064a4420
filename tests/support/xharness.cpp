// GoogleTest before the X11 headers, whose macros (None, Bool) clash with its names.
#include <gtest/gtest.h>

#include "support/xharness.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>

#include "app/startup.h"
#include "display/msgqueue.h"
#include "display/xclipboard.h"
#include "display/xdisplay.h"
#include "widgets/gfxform.h"

namespace {

using Clock = std::chrono::steady_clock;

// Ends the whole test binary, not just the running test, so code after a call may rely on the
// condition that was checked.
void Fail(const char *what) {
  std::fprintf(stderr, "xharness: %s (DISPLAY=%s)\n", what,
               std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "");
  std::abort();
}

// Handles every queued toolkit event, then waits briefly for more.
void PumpOnce(int waitMs) {
  XFlush(GfxDisplay);
  // Events that Xlib has already read from the socket no longer make the descriptor readable, so
  // poll would sleep for the full wait although there is work. It is therefore asked only when
  // Xlib's queue is empty.
  if (!XPending(GfxDisplay)) {
    pollfd fd{ConnectionNumber(GfxDisplay), POLLIN, 0};
    poll(&fd, 1, waitMs);
  }
  // Messages are delivered after each event, so what one event posts is handled before the next
  // event is translated.
  while (XPending(GfxDisplay)) {
    HandleNextEvent();
    DeliverMessages();
  }
  // Also reached when no X event came, so messages posted by other means still go out in this
  // round.
  DeliverMessages();
}

// Scales each channel by the visual's own mask so that tests can compare colours at any depth.
// With a red mask of 0xF800 the shift is 11 and the maximum 31, so a red value of 31 becomes 255
// and 16 becomes 131. With eight-bit channels the values stay as they are.
unsigned long ToRGB(unsigned long pixel, Visual *visual) {
  auto channel = [pixel](unsigned long mask) {
    // An empty mask has no lowest set bit, and the search below would never end.
    if (!mask)
      return 0ul;
    int shift = 0;
    while (!((mask >> shift) & 1))
      ++shift;
    unsigned long max = mask >> shift;
    return ((pixel & mask) >> shift) * 255 / max;
  };
  return (channel(visual->red_mask) << 16) | (channel(visual->green_mask) << 8) |
         channel(visual->blue_mask);
}

// Each modifier in the mask is a key event of its own, so a form that counts key releases counts
// these too. Bits other than the three in the table are ignored.
void FakeModifiers(unsigned modifiers, bool press) {
  static const struct {
    unsigned mask;
    KeySym key;
  } keys[] = {{ShiftMask, XK_Shift_L}, {ControlMask, XK_Control_L}, {Mod1Mask, XK_Alt_L}};
  for (const auto &k : keys)
    if (modifiers & k.mask)
      FakeKey(k.key, press);
}

} // namespace

void OpenToolkitDisplay() {
  // Lets every test suite call this in its set-up: the calls after the first do nothing.
  static bool opened = false;
  if (opened)
    return;
  InitModules();
  if (!OpenDisplay(""))
    Fail("cannot open the toolkit's display");
  opened = true;
}

Display *Peer() {
  static Display *peer = nullptr;
  if (!peer) {
    peer = XOpenDisplay(nullptr);
    if (!peer)
      Fail("cannot open the peer display");
    // XTEST is checked once here, so the Fake functions can use it without asking again. The four
    // results are needed only for the call.
    int event, error, major, minor;
    if (!XTestQueryExtension(peer, &event, &error, &major, &minor))
      Fail("the X server has no XTEST extension");
  }
  return peer;
}

void PumpEvents(int ms) {
  // The wait is cut into slices of at most 5 ms, so an idle connection overruns the end by little.
  // It does not return early when nothing happens.
  auto end = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < end)
    PumpOnce(5);
}

bool PumpUntil(const std::function<bool()> &cond, int timeoutMs) {
  auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  // The condition is tested before the clock, so one that already holds returns without pumping,
  // and one that the last round made true still counts when the time is up.
  while (!cond()) {
    if (Clock::now() >= end)
      return false;
    PumpOnce(5);
  }
  return true;
}

void SyncDisplays() {
  // The peer goes first: once the server has carried out its requests, the round trip on the
  // toolkit's connection brings in the events they caused there, and the pump can handle them
  // without waiting.
  XSync(Peer(), False);
  XSync(GfxDisplay, False);
  PumpOnce(0);
}

void FakeMotion(int x, int y) {
  XTestFakeMotionEvent(Peer(), DefaultScreen(Peer()), x, y, CurrentTime);
  XSync(Peer(), False);
}

void FakeButton(unsigned button, bool press) {
  XTestFakeButtonEvent(Peer(), button, press, CurrentTime);
  XSync(Peer(), False);
  // The window manager holds a press on a client window with a synchronous grab until it has
  // seen it, and the server queues what comes meanwhile: wait until the server has taken the
  // button's new state, so that a later press is not merged into this one's grab.
  if (button < 1 || button > 5)
    return;
  // The pointer state has bits for buttons 1 to 5 only, which is why others have returned above.
  // Button 3 shifts Button1Mask by two and gives Button3Mask.
  const unsigned mask = Button1Mask << (button - 1);
  // When the state does not change within two seconds the function just returns; the test's own
  // checks then have to notice it.
  auto end = Clock::now() + std::chrono::seconds(2);
  while (Clock::now() < end) {
    Window root, child;
    int rx, ry, wx, wy;
    unsigned state = 0;
    XQueryPointer(Peer(), DefaultRootWindow(Peer()), &root, &child, &rx, &ry, &wx, &wy, &state);
    if (static_cast<bool>(state & mask) == press)
      return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void FakeClick(int x, int y, unsigned button) {
  // The pointer has to be in place before the press, since the server sends a button event to the
  // window under the pointer.
  FakeMotion(x, y);
  FakeButton(button, true);
  FakeButton(button, false);
}

void FakeKey(KeySym keysym, bool press) {
  // Only the key is looked up, not the Shift level its symbol sits on: XK_A and XK_a give the same
  // key, so a capital letter needs ShiftMask through TypeKey.
  KeyCode code = XKeysymToKeycode(Peer(), keysym);
  if (!code)
    Fail("keysym without a key code on this server");
  XTestFakeKeyEvent(Peer(), code, press, CurrentTime);
  XSync(Peer(), False);
}

void TypeKey(KeySym keysym, unsigned modifiers) {
  // The modifiers go down first and come up last, so both the press and the release of the key
  // carry them in their state.
  FakeModifiers(modifiers, true);
  FakeKey(keysym, true);
  FakeKey(keysym, false);
  FakeModifiers(modifiers, false);
}

std::vector<unsigned long> ReadPixels(Window window, int x, int y, int w, int h) {
  // Requests on two connections have no order between them. This makes the server finish the
  // toolkit's drawing before the peer reads it.
  XSync(GfxDisplay, False);
  XImage *image = XGetImage(Peer(), window, x, y, w, h, AllPlanes, ZPixmap);
  if (!image)
    Fail("XGetImage failed");
  Visual *visual = DefaultVisual(Peer(), DefaultScreen(Peer()));
  std::vector<unsigned long> pixels;
  // The block is stored row by row, so pixel (i, j) is at index j * w + i. The cast comes first so
  // that the product is computed as size_t.
  pixels.reserve(static_cast<size_t>(w) * h);
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i)
      pixels.push_back(ToRGB(XGetPixel(image, i, j), visual));
  XDestroyImage(image);
  return pixels;
}

unsigned long ReadPixel(Window window, int x, int y) { return ReadPixels(window, x, y, 1, 1)[0]; }

// Asks for the position relative to the root, because a window manager may have put the window
// inside a frame, and its own x and y would then be relative to that frame.
void WindowRootPosition(Window window, int &x, int &y) {
  Window child;
  XTranslateCoordinates(Peer(), window, DefaultRootWindow(Peer()), 0, 0, &x, &y, &child);
}

std::string ReadProperty(Window window, const char *name, Atom *type, int *format) {
  Atom actualType = None;
  int actualFormat = 0;
  unsigned long count = 0, after = 0;
  unsigned char *data = nullptr;
  std::string bytes;
  Atom atom = XInternAtom(Peer(), name, False);
  // The length is counted in 32-bit units, so at most 4 MiB are read. For an absent property the
  // call still succeeds, with type None, format 0 and no data.
  if (XGetWindowProperty(Peer(), window, atom, 0, 1 << 20, False, AnyPropertyType, &actualType,
                         &actualFormat, &count, &after, &data) == Success &&
      data) {
    if (actualFormat == 32) {
      // Xlib returns 32-bit items as longs; hand them over as 4 bytes each, low byte first.
      const long *items = reinterpret_cast<const long *>(data);
      // Where a long has eight bytes, copying count * 4 bytes straight from the data would take
      // only half of the items, padding included.
      for (unsigned long i = 0; i < count; ++i)
        for (int b = 0; b < 4; ++b)
          bytes.push_back(static_cast<char>((items[i] >> (8 * b)) & 0xFF));
    } else {
      bytes.assign(reinterpret_cast<char *>(data), count * (actualFormat / 8));
    }
    XFree(data);
  }
  if (type)
    *type = actualType;
  if (format)
    *format = actualFormat;
  return bytes;
}

void SaveWindowPPM(Window window, const std::string &path) {
  XWindowAttributes attributes;
  XGetWindowAttributes(Peer(), window, &attributes);
  auto pixels = ReadPixels(window, 0, 0, attributes.width, attributes.height);
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << attributes.width << " " << attributes.height << "\n255\n";
  for (unsigned long p : pixels) {
    // Each cast keeps the low eight bits, so 0x123456 is written as the bytes 12, 34, 56.
    char rgb[3] = {static_cast<char>(p >> 16), static_cast<char>(p >> 8), static_cast<char>(p)};
    out.write(rgb, 3);
  }
}

bool Viewable(Window window) {
  XSync(GfxDisplay, False);
  XWindowAttributes a;
  // A window id of 0 is answered without a request. IsViewable also requires every ancestor to be
  // mapped, so a window in an unmapped frame does not count.
  return window && XGetWindowAttributes(Peer(), window, &a) && a.map_state == IsViewable;
}

void CloseThroughWindowManager(Window window, Display *from) {
  if (!from)
    from = Peer();
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = XInternAtom(from, "_NET_CLOSE_WINDOW", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = CurrentTime;
  e.xclient.data.l[1] = 2; // sent on behalf of a pager or task bar
  // The event goes to the root window with the substructure masks, which is where a window manager
  // listens. It is only a request: the window may still be open on return, so the caller has to
  // pump until it closes.
  XSendEvent(from, DefaultRootWindow(from), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &e);
  XSync(from, False);
}

Window CreateBareWindow(int x, int y, int w, int h, unsigned long background) {
  XSetWindowAttributes attributes{};
  // The window manager leaves such a window alone, so x and y stay root coordinates.
  attributes.override_redirect = True;
  attributes.background_pixel = background;
  Window window =
      XCreateWindow(GfxDisplay, GfxRootWindow, x, y, w, h, 0, CopyFromParent, InputOutput,
                    CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
  // Must come before the mapping, or the first Expose could be missed and the wait below would not
  // end.
  XSelectInput(GfxDisplay, window, ExposureMask);
  XMapRaised(GfxDisplay, window);
  XEvent event;
  // Blocks until the window is exposed, since anything drawn before that could be lost. Other
  // events stay in the queue for the toolkit.
  XWindowEvent(GfxDisplay, window, ExposureMask, &event);
  return window;
}

bool ShowAndFocus(TGFXFORM *form) {
  form->Show();
  // The server answers a focus request for a window that is not viewable with an error, so this
  // wait has to come first.
  if (!PumpUntil([&] { return Viewable(form->FWindow); }))
    return false;
  XSetInputFocus(Peer(), form->FWindow, RevertToParent, CurrentTime);
  XSync(Peer(), False);
  if (!PumpUntil([&] { return GfxActiveForm == form; }))
    return false;
  // Gives the events that follow the activation time to be handled before the test begins.
  PumpEvents(50);
  return true;
}

namespace {

std::string WindowName(Display *display, Window window) {
  std::string name;
  XTextProperty property;
  if (XGetWMName(display, window, &property) && property.value) {
    name.assign(reinterpret_cast<char *>(property.value), property.nitems);
    XFree(property.value);
  }
  // Empty when the window has no title.
  return name;
}

// The first viewable window below parent whose title starts with the prefix.
Window FindTitledWindow(Display *display, Window parent, const std::string &prefix,
                        std::string &title) {
  Window root, up, *children = nullptr;
  unsigned count = 0;
  Window found = 0;
  if (!XQueryTree(display, parent, &root, &up, &children, &count))
    return 0;
  // Searches depth first, because a window manager may have put the titled window inside a frame.
  // The title is set only together with a match.
  for (unsigned i = 0; i < count && !found; ++i) {
    XWindowAttributes attributes;
    std::string name = WindowName(display, children[i]);
    if (name.rfind(prefix, 0) == 0 && XGetWindowAttributes(display, children[i], &attributes) &&
        attributes.map_state == IsViewable) {
      found = children[i];
      title = name;
    } else {
      found = FindTitledWindow(display, children[i], prefix, title);
    }
  }
  if (children)
    XFree(children);
  return found;
}

} // namespace

// The thread starts at once and uses the other members, which works because FThread is declared
// last and so is constructed last.
TBoxCloser::TBoxCloser(std::string titlePrefix)
    : FPrefix(std::move(titlePrefix)), FThread([this] { Run(); }) {}

// The thread uses this object, so it has to end first. That can take the rest of its sleep between
// two rounds.
TBoxCloser::~TBoxCloser() {
  FStop = true;
  FThread.join();
}

std::vector<std::string> TBoxCloser::Titles() {
  std::lock_guard<std::mutex> lock(FMutex);
  return FTitles;
}

void TBoxCloser::Run() {
  Display *display = XOpenDisplay(nullptr);
  // Without a connection the thread ends quietly and Titles() stays empty.
  if (!display)
    return;
  Window last = 0;
  while (!FStop) {
    std::string title;
    // Held still from the search to the key press, so that no window disappears between.
    XGrabServer(display);
    Window box = FindTitledWindow(display, DefaultRootWindow(display), FPrefix, title);
    if (box) {
      // A box gets Escape in every round until it is gone, but its title is noted only once. A new
      // window with the same title has another id and is noted again.
      if (box != last) {
        std::lock_guard<std::mutex> lock(FMutex);
        FTitles.push_back(title);
        last = box;
      }
      XSetInputFocus(display, box, RevertToParent, CurrentTime);
      KeyCode escape = XKeysymToKeycode(display, XK_Escape);
      XTestFakeKeyEvent(display, escape, True, CurrentTime);
      XTestFakeKeyEvent(display, escape, False, CurrentTime);
    }
    XUngrabServer(display);
    // Sends the ungrab now; left in the buffer during the sleep, it would keep every other client,
    // the toolkit included, waiting.
    XSync(display, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  XCloseDisplay(display);
}

// Drawing from another client causes no Expose event, so the white stays until the widget itself
// paints again.
void ScribbleWhite(Window window, int w, int h) {
  GC gc = XCreateGC(Peer(), window, 0, nullptr);
  XSetForeground(Peer(), gc, WhitePixel(Peer(), DefaultScreen(Peer())));
  XFillRectangle(Peer(), window, gc, 0, 0, w, h);
  XFreeGC(Peer(), gc);
  XSync(Peer(), False);
}

std::string Hex(unsigned long rgb) {
  char text[16];
  std::snprintf(text, sizeof text, "%06lX", rgb);
  return text;
}

std::string ReadToEnd(int fd) {
  std::string out;
  char buffer[512];
  ssize_t n;
  // A pipe ends only when every copy of its write end is closed, so the caller must have closed
  // its own copy first.
  while ((n = read(fd, buffer, sizeof buffer)) > 0)
    out.append(buffer, static_cast<size_t>(n));
  close(fd);
  return out;
}

std::string RunPeer(const std::string &command, int timeoutMs) {
  auto peer = std::async(std::launch::async, RunCommand, command);
  EXPECT_TRUE(PumpUntil(
      [&] { return peer.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; },
      timeoutMs))
      << command << " did not finish";
  // Reached after a timeout as well: the failure is then recorded, and this still waits for the
  // command to end.
  return peer.get();
}

std::string PeerClipboard() { return RunPeer("xclip -selection clipboard -o"); }

void PeerTakesSelection(const std::string &command, const char *selection) {
  const Atom atom = XInternAtom(Peer(), selection, False);
  // Read before the command runs, or the new owner could be taken for the old one and the wait
  // would not end.
  const Window before = XGetSelectionOwner(Peer(), atom);
  RunPeer(command);
  // Generous: on a loaded machine the forked xclip may be scheduled late.
  ASSERT_TRUE(PumpUntil(
      [&] {
        const Window owner = XGetSelectionOwner(Peer(), atom);
        return owner != None && owner != ClipboardWindow && owner != before;
      },
      15000))
      << command << " did not take " << selection;
}

void PeerOffers(const std::string &text) {
  // The text stands in single quotes and so must not contain one; percent signs and backslashes
  // pass unchanged. The output is redirected because the xclip left in the background would
  // otherwise hold it open.
  PeerTakesSelection("printf '%s' '" + text + "' | xclip -selection clipboard -i >/dev/null 2>&1",
                     "CLIPBOARD");
}

// The requestor recognises the answer by the fields copied from its request. The event is only
// buffered here and leaves with the connection's next flush.
void SendSelectionNotify(Display *display, const XSelectionRequestEvent &request) {
  XSelectionEvent reply{};
  reply.type = SelectionNotify;
  reply.requestor = request.requestor;
  reply.selection = request.selection;
  reply.target = request.target;
  reply.property = request.property;
  reply.time = request.time;
  XSendEvent(display, request.requestor, False, 0, reinterpret_cast<XEvent *>(&reply));
}
