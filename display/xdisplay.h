// The Xlib side of the display connection: the globals that drawing and the widget base need, set
// by OpenDisplay. Only display/, draw/ and the widget-base sources include this header.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "display/gfxdisplay.h"

extern Display *GfxDisplay;
extern int GfxScreen;
extern Window GfxRootWindow;
extern unsigned long GfxBlackPixel;
extern unsigned long GfxWhitePixel;
extern Visual *GfxDefaultVisual;
extern int GfxDefaultDepth;
extern Colormap GfxDefaultColormap;
extern XIM GfxInputMethod;
extern XIC GfxInputContext;

extern Atom AtomClipboard;
extern Atom AtomTargets;
extern Atom AtomMotifWMHints;
extern Atom AtomWMProtocols;
extern Atom AtomWMDeleteWindow;
extern Atom AtomNetWMState;
extern Atom AtomNetWMStateModal;

// Double-click memory: the window and server time of the last button-1 press.
extern Window LastClickWindow;
extern Time LastClickTime;
