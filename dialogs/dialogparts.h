// Building blocks of the standard dialogs, which place every control at fixed coordinates.
#pragma once

#include <string>

#include "widgets/gfxwidget.h"

class TWGBUTTON;
class TWGLABEL;

// A label with its text at (x, y), sized w x h whatever the text's width.
TWGLABEL *PlaceLabel(TWIDGET *owner, int x, int y, int w, int h, const std::string &text);
// Escape, wherever the focus is in the form, does what cancel does.
void CancelOnEscape(TWIDGET *form, TNotifyEvent cancel);
// An OK or Cancel button of a dialog: at least 105 x 24 (more with a larger font) with the named
// image beside the caption.
TWGBUTTON *PlaceDialogButton(TWIDGET *owner, int x, int y, const std::string &text,
                             const std::string &image, TNotifyEvent onClick);
