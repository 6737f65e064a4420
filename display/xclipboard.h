// The clipboard's handlers for the selection events, called by the event translator.
#pragma once

#include <X11/Xlib.h>

extern Window ClipboardWindow;
void HandleSelectionRequest(const XSelectionRequestEvent &request);
void HandleSelectionNotify(const XSelectionEvent &notify);
// Property changes on ClipboardWindow: the pieces of an incremental (INCR) transfer.
void HandleClipboardProperty(const XPropertyEvent &event);
