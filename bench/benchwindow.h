// Helpers of the benchmarks that paint the toolkit's windows in their own process.
#pragma once

#include <X11/Xlib.h>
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
