#include "app/valueform.h"

#include <malloc.h>

#include <memory>
#include <utility>

#include "core/text16.h"
#include "display/keycodes.h"
#include "widgets/wgmemo.h"

namespace {

// A memo that reads: moving, selecting, copying and Ctrl+A pass; typing, deleting, pasting,
// cutting and undoing are dropped before they reach it.
class TREADONLYMEMO : public TWGMEMO {
public:
  using TWGMEMO::TWGMEMO;

  void DoKeyDown(uint16_t &key, uint16_t &shift, bool &consumed) override {
    const bool ctrl = shift & SS_CONTROL;
    const uint16_t letter = key >= 'A' && key <= 'Z' ? key - 'A' + 'a' : key;
    const int clipboard = ClipboardKeyAction(key, shift);
    const bool edits = (shift & SS_CHAR && !ctrl) || clipboard == 2 || clipboard == 3 ||
                       (!(shift & SS_CHAR) && (key == KEY_DELETE || key == KEY_BACKSPACE ||
                                               key == KEY_RETURN || key == KEY_TAB)) ||
                       (ctrl && (letter == 'z' || letter == 'y'));
    if (edits) {
      consumed = true;
      return;
    }
    TWGMEMO::DoKeyDown(key, shift, consumed);
  }
  // The middle button would paste.
  void DoMouseDown(int x, int y, int button, int shift) override {
    if (button != 2)
      TWGMEMO::DoMouseDown(x, y, button, shift);
  }
};

} // namespace

TVALUEFORM::TVALUEFORM(TCOMPONENT *owner) : TGFXFORM(owner) {
  // A window shown before any other form must not become the main form, whose closing halts.
  if (GfxMainForm == this)
    GfxMainForm = nullptr;
  SetDimensions(0, 0, 640, 420);
  Memo = NewWidget<TREADONLYMEMO>(this);
  Memo->SetDimensions(0, 0, WIDTH, HEIGHT);
  Memo->SetAnchors(anleft | anright | antop | anbottom);
}

void TVALUEFORM::DoKeyDown(uint16_t &key, uint16_t &shift, bool &consumed) {
  TGFXFORM::DoKeyDown(key, shift, consumed);
  if (key == KEY_ESCAPE && !(shift & SS_CHAR)) {
    consumed = true;
    Close();
  }
}

void TVALUEFORM::SetValue(std::string value) {
  // The memo holds the value as 16-bit characters: the 8-bit form goes before the memo makes
  // its lines, so that a long value is not held three times over.
  const Text16 text = Str8To16(value);
  std::string().swap(value);
  Memo->SetText16(text);
}

void ShowValueWindow(std::string value, const std::string &title) {
  std::unique_ptr<TVALUEFORM> form(NewWidget<TVALUEFORM>(nullptr));
  form->SetWindowTitle8(title);
  form->SetValue(std::move(value));
  form->ShowModal();
  form.reset();
  // What the window held was many blocks of the heap: given back to the system now, not when
  // the heap happens to shrink.
  malloc_trim(0);
}
