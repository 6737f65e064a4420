/*
 * Shows one chosen string and lets the user pick another from a popup that is created with the
 * widget and reused for each opening. DropDown sizes and shows the popup and passes the current
 * choice to its list box; a pick comes back through OnSelect to ListSelected, which stores the
 * item number, closes the popup and notifies. Both sides count items from 1. After a pick with
 * Return, the popup posts a Tab to the choice list.
 */
#include "widgets/wgchoicelist.h"

#include <algorithm>
#include <cstdio>

#include "display/keycodes.h"
#include "display/msgqueue.h"
#include "draw/gfxcanvas.h"
#include "draw/gfxstyle.h"
#include "widgets/gfxbevel.h"
#include "widgets/wglistbox.h"

TCHOICELISTPOPUP::TCHOICELISTPOPUP(TCOMPONENT *owner) : TPOPUPWINDOW(owner) {
  FListBox = NewWidget<TWGTEXTLISTBOX>(this);
}

TCHOICELISTPOPUP::~TCHOICELISTPOPUP() = default;

// DropDown sets WIDTH and HEIGHT before showing, so the list box can take its size from them here.
void TCHOICELISTPOPUP::DoShow() {
  FListBox->SetDimensions(0, 0, WIDTH, HEIGHT);
  TPOPUPWINDOW::DoShow();
  SetActiveWidget(FListBox);
}

void TCHOICELISTPOPUP::DoKeyDown(uint16_t &key, uint16_t &shift, bool &consumed) {
  TPOPUPWINDOW::DoKeyDown(key, shift, consumed);
  if (key == KEY_ESCAPE) {
    DoClose();
    consumed = true;
  } else if (key == KEY_RETURN) {
    std::printf("ENTER pressed.\n");
    // The choice list leaves Tab to its form, which moves the focus on.
    if (FCaller)
      PostMessage(this, FCaller, EVT_KEYDOWN, KEY_TAB, 0, 0);
  }
}

TWGCHOICELIST::TWGCHOICELIST(TCOMPONENT *owner) : TWIDGET(owner) {
  FFont = GetFont("#List");
  FItems = std::make_unique<TStringList>();
  SetBackgroundColor(CLR_CHOICE_BACKGROUND);
  FFocusable = true;
  // Created without an owner; FPopup alone holds and frees it.
  FPopup.reset(NewWidget<TCHOICELISTPOPUP>(nullptr));
  TWGTEXTLISTBOX *list = FPopup->FListBox;
  list->SetItems(FItems.get());
  list->OnSelect = [this](TWIDGET *sender) { ListSelected(sender); };
  list->FHotTrack = true;
  list->SetBackgroundColor(CLR_CHOICE_BACKGROUND);
  list->SetPopupFrame(true);
  FPopup->FCaller = this;
  HEIGHT = FontHeight(FFont.get()) + 2 * FMargin;
  WIDTH = 120;
}

// The popup's list box shows the items, so the popup goes first.
TWGCHOICELIST::~TWGCHOICELIST() {
  FPopup.reset();
  FItems.reset();
}

void TWGCHOICELIST::Repaint() {
  if (HasWindow())
    DoPaint();
}

void TWGCHOICELIST::SetFocusItem(int32_t item) {
  // The min is applied last so that an empty list gives 0; with 5 items, 9 becomes 5 and -2
  // becomes 1.
  FFocusItem = std::min(std::max(1, item), FItems->Count());
  Repaint();
}

Text16 TWGCHOICELIST::FocusedItem() const {
  // FFocusItem can be out of range here: it starts at 1 before there are items, and callers may
  // clear the list directly.
  if (FFocusItem < 1 || FFocusItem > FItems->Count())
    return Text16();
  return (*FItems)[FFocusItem - 1];
}

std::string TWGCHOICELIST::GetFontName() const { return FontDescOf(FFont.get()); }

void TWGCHOICELIST::SetFontName(const std::string &description) {
  if (ReplaceFont(FFont, description))
    Repaint();
}

void TWGCHOICELIST::DoPaint() {
  TGFXCANVAS *canvas = GetCanvas();
  if (!canvas)
    return;
  const int w = WIDTH, h = HEIGHT;
  DrawFieldFace(canvas, w, h, FBackgroundColor);
  // The button is a square inside the border: in a widget of 120 by 20 it starts at x 101 and is
  // 18 wide, ending one pixel before the right edge.
  DrawButtonFace(canvas, w - h + 1, 1, h - 2, h - 2);
  DrawArrow(canvas, w - h + 1, 1, h - 2, h - 2, ARROW_DOWN);
  canvas->SetFont(FFont.get());
  canvas->SetColor(FFocused ? CLR_SELECTION : FBackgroundColor);
  canvas->SetTextColor(FFocused ? CLR_SELECTION_TEXT : CLR_TEXT);
  TGfxRect field;
  field.SetRect(2, 2, w - h - 2, h - 4);
  canvas->FillRect(field);
  canvas->SetClipRect(field);
  if (FFocusItem > 0)
    canvas->DrawString(FMargin + 1, FMargin, FocusedItem());
}

void TWGCHOICELIST::DoKeyDown(uint16_t &key, uint16_t &shift, bool &consumed) {
  TWIDGET::DoKeyDown(key, shift, consumed);
  if (key == KEY_RETURN) {
    DropDown();
    consumed = true;
  }
}

void TWGCHOICELIST::DoMouseDown(int x, int y, int button, int shift) {
  TWIDGET::DoMouseDown(x, y, button, shift);
  if (!FPopup->HasWindow())
    DropDown();
  else
    FPopup->DoClose();
}

// The popup is placed relative to the widget's window, so there is nothing to open without one.
void TWGCHOICELIST::DropDown() {
  if (!HasWindow())
    return;
  FPopup->WIDTH = WIDTH;
  // An empty list still gets one row: 0 items give 1, 3 give 3, and 20 give the default 8.
  int32_t n = std::max(1, std::min(FItems->Count(), FDropDownCount));
  FPopup->HEIGHT = FPopup->FListBox->ItemHeight() * n + 4;
  FPopup->ShowAt(FWindow, 0, HEIGHT);
  FPopup->SetOpener(this);
  TWGTEXTLISTBOX *list = FPopup->FListBox;
  list->SetFocusItem(FFocusItem);
  // The wheel may have scrolled the list since it last showed this choice, and the list box
  // leaves its view alone when the focus item stays the same.
  list->FollowFocus();
  list->DoPaint();
}

// OnChange comes last, so its handler finds the new choice stored and the popup closed.
void TWGCHOICELIST::ListSelected(TWIDGET *) {
  SetFocusItem(FPopup->FListBox->FFocusItem);
  FPopup->DoClose();
  Repaint();
  if (OnChange)
    OnChange(this);
}

TWGCHOICELIST *CreateChoiceList(TCOMPONENT *owner, int left, int top, int width,
                                const TStringList *items) {
  // The strings are converted into the widget's own list, so items need not outlive the call. The
  // first becomes the choice, as FFocusItem starts at 1.
  auto *choice = NewWidget<TWGCHOICELIST>(owner);
  choice->LEFT = left;
  choice->TOP = top;
  choice->WIDTH = width;
  if (items)
    for (const TStringList::Item &item : items->Items())
      choice->ITEMS()->Add(Str8To16(item.Text));
  return choice;
}
