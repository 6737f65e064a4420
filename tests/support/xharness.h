// Test helpers for talking to the real X server: the toolkit's own connection is opened once per
// test binary, and a second "peer" connection injects input (XTest), reads pixels (XGetImage) and
// reads properties, as another client such as xdotool or xprop would.
#pragma once

#include "support/shell.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Initialises the toolkit's modules once and opens its display from $DISPLAY; a test calling it
// fails (and the binary aborts) when no X server is reachable.
void OpenToolkitDisplay();
// The peer connection (opened on first use).
Display *Peer();

// Runs the toolkit's translate-and-deliver loop for the given time.
void PumpEvents(int ms);
// Runs the toolkit loop until cond() is true or the time is up; returns cond().
bool PumpUntil(const std::function<bool()> &cond, int timeoutMs = 3000);
// Round trip on both connections, then handles what arrived.
void SyncDisplays();

// Input through XTest on the peer connection, in root coordinates.
void FakeMotion(int x, int y);
void FakeButton(unsigned button, bool press);
void FakeClick(int x, int y, unsigned button = 1);
void FakeKey(KeySym keysym, bool press);
// Presses and releases the key with the modifier keys (ShiftMask, ControlMask, Mod1Mask) held.
void TypeKey(KeySym keysym, unsigned modifiers = 0);

// Pixel of a window (window coordinates) as 0xRRGGBB, read back with XGetImage on the peer.
unsigned long ReadPixel(Window window, int x, int y);
// A w x h block of pixels as 0xRRGGBB, row by row.
std::vector<unsigned long> ReadPixels(Window window, int x, int y, int w, int h);
// Paints a w x h block of the window white from the peer, so that a repaint shows.
void ScribbleWhite(Window window, int w, int h);
// Root position of a window's top-left corner.
void WindowRootPosition(Window window, int &x, int &y);
// Raw bytes of a window property of any type, as the peer reads it; empty when absent.
std::string ReadProperty(Window window, const char *name, Atom *type = nullptr,
                         int *format = nullptr);
// A 0xRRGGBB colour as six upper-case hex digits.
std::string Hex(unsigned long rgb);
// Writes a PPM screenshot of the window to the file.
void SaveWindowPPM(Window window, const std::string &path);

// Reads the file descriptor (a pipe from a child process) to its end and closes it.
std::string ReadToEnd(int fd);
// Runs a shell command in a thread of its own while the toolkit's loop serves the X requests it
// causes (xclip waits for the selection owner's answer); returns its standard output. A command
// that has not ended in time fails the test.
std::string RunPeer(const std::string &command, int timeoutMs = 5000);
// The CLIPBOARD text as another client (xclip) reads it.
std::string PeerClipboard();
// Another client (xclip) offers the text on CLIPBOARD and stays its owner until the selection is
// taken over; returns once that new xclip owns it, as an earlier one may still hold it.
void PeerOffers(const std::string &text);
// Runs the command (an xclip -i that offers text on the selection, CLIPBOARD or PRIMARY) and
// returns once a new owner holds the selection: xclip takes it only after it has gone to the
// background, so its command ending says nothing yet.
void PeerTakesSelection(const std::string &command, const char *selection);
// Tells the requestor of a selection that its property has been written.
void SendSelectionNotify(Display *display, const XSelectionRequestEvent &request);

// Whether the window is mapped and viewable, asked after a round trip on the toolkit's connection
// so that the server knows every window the toolkit has created.
bool Viewable(Window window);
// What the window manager does when its close button is pressed, asked for through the EWMH
// request that pagers and task bars use, from the given connection (the peer's by default).
void CloseThroughWindowManager(Window window, Display *from = nullptr);

// An unmanaged (override-redirect) window of the toolkit's connection with a plain background,
// mapped, raised and exposed: a surface for drawing tests that needs no widget.
Window CreateBareWindow(int x, int y, int w, int h, unsigned long background);

class TGFXFORM;
// Shows the form and gives it the input focus as a window manager would; true once the form
// has become the active form.
bool ShowAndFocus(TGFXFORM *form);

// Plays the user who closes modal boxes: from a connection and thread of its own it watches the
// screen for viewable windows whose title starts with the prefix, focuses each and presses
// Escape, and remembers the titles it saw. The toolkit's own loop runs meanwhile in the test.
// Needs XInitThreads() before the toolkit's display is opened.
class TBoxCloser {
public:
  explicit TBoxCloser(std::string titlePrefix);
  ~TBoxCloser();
  std::vector<std::string> Titles();

private:
  void Run();

  std::string FPrefix;
  std::atomic<bool> FStop{false};
  std::mutex FMutex;
  std::vector<std::string> FTitles;
  std::thread FThread;
};
