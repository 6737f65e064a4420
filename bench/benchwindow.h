// Helpers of the benchmarks that paint the toolkit's windows in their own process.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "bench/benchutil.h"
#include "display/gfxdisplay.h"
#include "display/xdisplay.h"
#include "grids/wgdbgrid.h"
#include "widgets/gfxform.h"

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

// A form at the screen's top-left corner filled by a database grid of the size, shown and
// mapped; grid is set to the grid.
inline std::unique_ptr<TGFXFORM> ShowGridForm(int width, int height, TWGDBGRID *&grid) {
  auto form = std::unique_ptr<TGFXFORM>(NewWidget<TGFXFORM>(nullptr));
  form->FWindowPosition = WINPOS_AT_LEFT_TOP;
  form->SetDimensions(0, 0, width, height);
  grid = NewWidget<TWGDBGRID>(form.get());
  grid->SetDimensions(0, 0, width, height);
  form->Show();
  WaitViewable(grid->FWindow, "the grid's window");
  return form;
}
