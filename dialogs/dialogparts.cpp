/*
 * Creates labels and buttons with the widget helpers and then overrides their sizes, and gives a
 * form the key handler through which Escape runs a dialog's cancel action.
 */
#include "dialogs/dialogparts.h"

#include <algorithm>
#include <utility>

#include "display/keycodes.h"
#include "widgets/wgbutton.h"
#include "widgets/wglabel.h"

TWGLABEL *PlaceLabel(TWIDGET *owner, int x, int y, int w, int h, const std::string &text) {
  TWGLABEL *label = CreateLabel(owner, x, y, text);
  label->WIDTH = w;
  label->HEIGHT = h;
  return label;
}

TWGBUTTON *PlaceDialogButton(TWIDGET *owner, int x, int y, const std::string &text,
                             const std::string &image, TNotifyEvent onClick) {
  TWGBUTTON *button = CreateButton(owner, x, y, 105, text, std::move(onClick));
  button->SetImageName(image);
  // Larger fonts (a high dpi) make the button larger: the caption and the image keep their room.
  button->HEIGHT = std::max(24, button->HEIGHT);
  // Twice the height is added for the image, so HEIGHT must be settled first: at height 30, a
  // caption 70 pixels wide gives max(105, 70 + 60) = 130.
  button->WIDTH = std::max(105, TextWidth(button->FFont.get(), button->TEXT) + 2 * button->HEIGHT);
  return button;
}

// Replaces the handler in OnKeyPress, so a form with key handling of its own tests Escape there
// instead.
void CancelOnEscape(TWIDGET *form, TNotifyEvent cancel) {
  form->OnKeyPress = [form, cancel = std::move(cancel)](TWIDGET *, uint16_t &key, uint16_t &shift,
                                                        bool &consumed) {
    if (key == KEY_ESCAPE && !(shift & SS_CHAR)) {
      consumed = true;
      cancel(form);
    }
  };
}
