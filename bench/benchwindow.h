// Helpers of the benchmarks that paint the toolkit's windows in their own process.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <unistd.h>

#include <string>

#include "bench/benchutil.h"
#include "display/gfxdisplay.h"
#include "display/xdisplay.h"

// Handles what the server has sent so far.
inline void Settle() {
  XSync(GfxDisplay, False);
  ProcessPendingEvents();
}

// Opens the toolkit's display and a second connection with XTest, which fakes the user's input.
inline Display *OpenDisplayAndPeer() {
  if (!OpenDisplay(""))
    Fail("cannot open the display");
  Display *peer = XOpenDisplay(nullptr);
  int event, error, major, minor;
  if (!peer || !XTestQueryExtension(peer, &event, &error, &major, &minor))
    Fail("no XTEST on the display");
  return peer;
}

// Waits until the window manager has mapped the window (named by what in the message when it
// never is), so that every paint really draws.
inline void WaitViewable(TXWindow window, const std::string &what) {
  for (int i = 0; i < 500; ++i) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(GfxDisplay, window, &attributes) && attributes.map_state == IsViewable)
      return;
    Settle();
    usleep(10000);
  }
  Fail(what + " was never mapped");
}
