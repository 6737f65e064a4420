// The clipboard's handlers for the selection events, called by the event translator.
#pragma once

#include <X11/Xlib.h>

extern Window ClipboardWindow;
void HandleSelectionRequest(const XSelectionRequestEvent &request);
void HandleSelectionNotify(const XSelectionEvent &notify);
// Property changes of the incremental (INCR) transfers of long texts: on ClipboardWindow the
// pieces of a paste, on other clients' windows the deletions that ask for the next piece of a
// text served to them. False for a change that belongs to no transfer.
bool HandleSelectionProperty(const XPropertyEvent &event);
// Another client took a selection: the text offered on it is freed.
void HandleSelectionClear(const XSelectionClearEvent &event);
// A window was destroyed: a requestor that goes away in the middle of a transfer is served no
// more.
void HandleRequestorGone(const XDestroyWindowEvent &event);
