// A user in front of the X server for tests of modal dialogs: while the test's process sits in the
// dialog's modal loop, a child process with an X connection of its own waits for the dialog's
// window, clicks and types through XTest, reads pixels back and reports what it saw.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include "support/xharness.h"

class TDialogUser {
public:
  using TSteps = std::function<void(TDialogUser &)>;

  // Starts the child: it waits (up to ten seconds) for a viewable window whose title is exactly
  // title, gives it the input focus and runs the steps. The test's own connection must have sent
  // everything before (a window it has just hidden must not be found).
  TDialogUser(std::string title, TSteps steps) : FTitle(std::move(title)) {
    int fds[2];
    if (pipe(fds) != 0)
      return;
    std::fflush(nullptr);
    FChild = fork();
    if (FChild == 0) {
      close(fds[0]);
      FReportFd = fds[1];
      _exit(RunChild(steps) ? 0 : 1);
    }
    close(fds[1]);
    FReportFd = fds[0];
  }
  ~TDialogUser() { Finish(); }
  TDialogUser(const TDialogUser &) = delete;
  TDialogUser &operator=(const TDialogUser &) = delete;

  // Waits for the child; true when it found the window and ran every step.
  bool Finish() {
    if (FChild > 0) {
      FReport += ReadToEnd(FReportFd);
      int status = 0;
      waitpid(FChild, &status, 0);
      FSucceeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
      FChild = 0;
    }
    return FSucceeded;
  }
  // What the steps noted, one line per Note.
  const std::string &Report() {
    Finish();
    return FReport;
  }

  // Steps, run in the child; coordinates are relative to the dialog's window.
  void Click(int x, int y, unsigned button = 1) {
    int rx, ry;
    Window child;
    XTranslateCoordinates(FDisplay, FWindow, DefaultRootWindow(FDisplay), x, y, &rx, &ry, &child);
    XTestFakeMotionEvent(FDisplay, -1, rx, ry, CurrentTime);
    XTestFakeButtonEvent(FDisplay, button, True, CurrentTime);
    XTestFakeButtonEvent(FDisplay, button, False, CurrentTime);
    XSync(FDisplay, False);
    // The window manager holds the pointer events of a click until it has looked at it; keys
    // sent meanwhile would overtake the click, which no real user manages.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  }
  // Presses and releases the key with the modifiers (ShiftMask, ControlMask) held.
  void Key(KeySym keysym, unsigned modifiers = 0) {
    if (modifiers & ShiftMask)
      FakeKey(XK_Shift_L, true);
    if (modifiers & ControlMask)
      FakeKey(XK_Control_L, true);
    FakeKey(keysym, true);
    FakeKey(keysym, false);
    if (modifiers & ControlMask)
      FakeKey(XK_Control_L, false);
    if (modifiers & ShiftMask)
      FakeKey(XK_Shift_L, false);
    XSync(FDisplay, False);
  }
  // Types digits, small letters and "-".
  void Type(const std::string &text) {
    for (char c : text)
      Key(c == '-' ? XK_minus : static_cast<KeySym>(c));
  }
  // Asks the window manager to close the window, as its close button does.
  void CloseWindow() { CloseThroughWindowManager(FWindow, FDisplay); }
  // The pixel of the window as 0xRRGGBB once it has become expected, or what it is after three
  // seconds of waiting for the dialog to handle the input sent before.
  unsigned long PixelOnceIs(int x, int y, unsigned long expected) {
    unsigned long pixel = 0;
    for (int i = 0; i < 300; ++i) {
      pixel = Pixel(x, y);
      if (pixel == expected)
        break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return pixel;
  }
  // Goes on in another window, waiting for it as for the first; the child ends unsuccessfully
  // when it does not appear.
  void SwitchTo(const std::string &title) {
    if (!FindWindow(title))
      _exit(3);
  }
  // Waits (up to ten seconds) until the current window is no longer viewable or is gone.
  void WaitClosed() {
    for (int i = 0; i < 1000; ++i) {
      XWindowAttributes attributes;
      if (!XGetWindowAttributes(FDisplay, FWindow, &attributes) ||
          attributes.map_state != IsViewable)
        return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    _exit(4);
  }
  void Note(const std::string &line) {
    std::string text = line + "\n";
    if (write(FReportFd, text.data(), text.size()) < 0)
      _exit(2);
  }

private:
  bool RunChild(const TSteps &steps) {
    // Windows go away while the user looks at them; asking about one that has gone is no fault.
    XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
    FDisplay = XOpenDisplay(nullptr);
    if (!FDisplay || !FindWindow(FTitle))
      return false;
    steps(*this);
    XCloseDisplay(FDisplay);
    return true;
  }

  bool FindWindow(const std::string &title) {
    FWindow = 0;
    for (int i = 0; i < 1000 && !FWindow; ++i) {
      FWindow = FindTitled(DefaultRootWindow(FDisplay), title);
      if (!FWindow)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!FWindow)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    XSetInputFocus(FDisplay, FWindow, RevertToParent, CurrentTime);
    XSync(FDisplay, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return true;
  }

  Window FindTitled(Window parent, const std::string &title) {
    Window root, up, *children = nullptr, found = 0;
    unsigned count = 0;
    if (!XQueryTree(FDisplay, parent, &root, &up, &children, &count))
      return 0;
    for (unsigned i = 0; i < count && !found; ++i) {
      char *name = nullptr;
      XWindowAttributes attributes;
      bool titled = XFetchName(FDisplay, children[i], &name) && name && title == name;
      if (name)
        XFree(name);
      if (titled && XGetWindowAttributes(FDisplay, children[i], &attributes) &&
          attributes.map_state == IsViewable)
        found = children[i];
      else
        found = FindTitled(children[i], title);
    }
    if (children)
      XFree(children);
    return found;
  }

  void FakeKey(KeySym keysym, bool press) {
    XTestFakeKeyEvent(FDisplay, XKeysymToKeycode(FDisplay, keysym), press, CurrentTime);
  }

  unsigned long Pixel(int x, int y) {
    XImage *image = XGetImage(FDisplay, FWindow, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image)
      return 0xFFFFFFFF;
    unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
    XDestroyImage(image);
    return pixel;
  }

  std::string FTitle;
  pid_t FChild = -1;
  int FReportFd = -1;
  std::string FReport;
  bool FSucceeded = false;
  Display *FDisplay = nullptr;
  Window FWindow = 0;
};
