/*
 * Offers words in a popup list and reports the picked one through OnPick. Open fills, sizes and
 * shows the list; keys the list box leaves arrive in DoKeyDown, which closes, picks, ignores them
 * or forwards them to the opener. One list box serves every opening, so Open resets its items,
 * focus and scroll position.
 */
#include "widgets/wgcompletion.h"

#include <algorithm>

#include "display/keycodes.h"
#include "display/msgqueue.h"
#include "draw/gfxfont.h"
#include "draw/gfxstyle.h"
#include "widgets/wglistbox.h"

namespace {

// The key codes of the modifier keys (Shift_L to Hyper_R).
constexpr uint16_t KEY_SHIFT_L = 0xFFE1, KEY_HYPER_R = 0xFFEE;

} // namespace

TCOMPLETIONPOPUP::TCOMPLETIONPOPUP(TCOMPONENT *owner) : TPOPUPWINDOW(owner) {
  FListBox = NewWidget<TWGTEXTLISTBOX>(this);
  FListBox->SetPopupFrame(true);
  // Return and a click in the list.
  FListBox->OnSelect = [this](TWIDGET *) { Pick(); };
}

TCOMPLETIONPOPUP::~TCOMPLETIONPOPUP() = default;

void TCOMPLETIONPOPUP::DoShow() {
  FListBox->SetDimensions(0, 0, WIDTH, HEIGHT);
  TPOPUPWINDOW::DoShow();
  SetActiveWidget(FListBox);
}

void TCOMPLETIONPOPUP::Open(TWIDGET *opener, int x, int y, const std::vector<Text16> &candidates) {
  if (!opener || !opener->HasWindow() || candidates.empty())
    return;
  TStringList *items = FListBox->ITEMS;
  items->Clear();
  int width = 60;
  const TGFXFONT *font = FListBox->FFont.get();
  for (const Text16 &candidate : candidates) {
    items->Add(candidate);
    width = std::max(width, TextWidth(font, candidate));
  }
  const auto rows = std::min<int32_t>(static_cast<int32_t>(candidates.size()), COMPLETION_ROWS);
  // With 12 candidates, the widest 100 pixels, this gives 100 + 12 + 18 = 130; 3 short ones give
  // 60 + 12 = 72.
  WIDTH = width + 12 + (static_cast<int32_t>(candidates.size()) > rows ? 18 : 0);
  HEIGHT = FListBox->ItemHeight() * rows + 2 * FListBox->FMargin + 2;
  FListBox->FFocusItem = 1;
  FListBox->FFirstItem = 1;
  if (HasWindow())
    DoClose();
  ShowAt(opener->FWindow, x, y);
  SetOpener(opener);
  FListBox->UpdateScrollBar();
  FListBox->DoPaint();
}

Text16 TCOMPLETIONPOPUP::Focused() const { return FListBox->GetFocusText(); }

// The text is copied before the popup closes; an empty one closes it without calling OnPick.
void TCOMPLETIONPOPUP::Pick() {
  const Text16 choice = Focused();
  DoClose();
  if (OnPick && !choice.empty())
    OnPick(choice);
}

void TCOMPLETIONPOPUP::DoKeyDown(uint16_t &key, uint16_t &shift, bool &consumed) {
  consumed = true;
  // SS_CHAR marks a typed character, whose code may equal that of a function key; such a key is
  // forwarded instead.
  if (!(shift & SS_CHAR) && key == KEY_ESCAPE) {
    DoClose();
    return;
  }
  if (!(shift & SS_CHAR) && key == KEY_TAB) {
    Pick();
    return;
  }
  // Return was the list box's pick; a modifier pressed alone types nothing yet.
  if (!(shift & SS_CHAR) && (key == KEY_RETURN || (key >= KEY_SHIFT_L && key <= KEY_HYPER_R)))
    return;
  // Typing goes on in the opener.
  TWIDGET *opener = FOpener;
  // The shift state is posted unchanged, so the opener can still tell characters from function
  // keys by SS_CHAR.
  DoClose();
  if (opener)
    PostMessage(this, opener, EVT_KEYDOWN, key, shift, 0);
}
