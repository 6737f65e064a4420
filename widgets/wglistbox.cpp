/*
 * Keeps two numbers, the focus item and the item at the top, and draws rows from the top item down
 * until the items or the window run out. Keys and the mouse set the focus item, and FollowFocus
 * then moves the top item no further than needed; the wheel and the scroll bar move only the top
 * item. Code here that moves the top item itself calls UpdateScrollBar so that the bar agrees. The
 * text list supplies only the count and the drawing.
 */
#include "widgets/wglistbox.h"

#include <algorithm>

#include "display/keycodes.h"
#include "draw/gfxstyle.h"
#include "widgets/gfxbevel.h"
#include "widgets/wgscrollbar.h"

namespace {

constexpr int32_t ScrollBarThickness = 18;

} // namespace

TWGLISTBOX::TWGLISTBOX(TCOMPONENT *owner) : TWIDGET(owner) {
  FFont = GetFont("#List");
  FScrollBar = NewWidget<TWGSCROLLBAR>(this);
  FScrollBar->OnScroll = [this](TWIDGET *, int32_t position) {
    FFirstItem = position;
    Repaint();
  };
  FFocusable = true;
  FBackgroundColor = CLR_LIST_BACKGROUND;
  WIDTH = 80;
  HEIGHT = 80;
}

TWGLISTBOX::~TWGLISTBOX() = default;

void TWGLISTBOX::Repaint() {
  if (HasWindow())
    DoPaint();
}

// The two extra pixels leave one above the text, which DrawItem places at Top + 1, and one below.
int32_t TWGLISTBOX::ItemHeight() const { return FontHeight(FFont.get()) + 2; }

void TWGLISTBOX::DrawItem(int32_t item, const TGfxRect &rect, int32_t) {
  if (TGFXCANVAS *canvas = GetCanvas())
    canvas->DrawString(rect.Left + 4, rect.Top + 1, Str8To16("Item" + std::to_string(item)));
}

// A list squeezed lower than one item still counts that item as its page, so that paging and
// the scroll range keep moving.
int32_t TWGLISTBOX::PageSize() const {
  int32_t h = ItemHeight();
  return std::max(1, h > 0 ? ClientHeight() / h : 1);
}

int32_t TWGLISTBOX::ScrollBarWidth() const { return FScrollBar->FVisible ? FScrollBar->WIDTH : 0; }

std::string TWGLISTBOX::GetFontName() const { return FontDescOf(FFont.get()); }

void TWGLISTBOX::SetFontName(const std::string &description) {
  if (ReplaceFont(FFont, description))
    Repaint();
}

void TWGLISTBOX::SetFocusItem(int32_t item) {
  item = std::max(1, item);
  if (item == FFocusItem)
    return;
  FFocusItem = item;
  FollowFocus();
  // FollowFocus updates the bar only when the top item moves; this call also picks up a changed
  // item count.
  UpdateScrollBar();
  Repaint();
}

void TWGLISTBOX::SetPopupFrame(bool popupFrame) {
  if (popupFrame == FPopupFrame)
    return;
  FPopupFrame = popupFrame;
  Repaint();
}

// Adds up row heights from the focus item upwards. Reaching the top item before the space runs out
// means that nothing has to move; otherwise the row after the one that did not fit becomes the
// top. With 76 client pixels, rows of 16, top item 1 and focus item 6, the sum passes 76 at item
// 2, so item 3 becomes the top and 3 to 6 show.
void TWGLISTBOX::FollowFocus() {
  if (FFocusItem < FFirstItem) {
    FFirstItem = std::max(1, FFocusItem);
    UpdateScrollBar();
    return;
  }
  int32_t sum = 0;
  for (int32_t n = FFocusItem;; --n) {
    sum += ItemHeight();
    if (sum > ClientHeight()) {
      // An item higher than the list is still shown at the top rather than scrolled past.
      FFirstItem = std::min(n + 1, FFocusItem);
      UpdateScrollBar();
      return;
    }
    if (n <= FFirstItem)
      return;
  }
}

void TWGLISTBOX::UpdateScrollBar() {
  const int32_t count = ItemCount(), page = PageSize();
  const bool visible = count > page;
  FScrollBar->SetVisible(visible);
  if (!visible)
    return;
  FScrollBar->FMin = 1;
  FScrollBar->FSliderSize = count > 0 ? double(page) / count : 1.0;
  // The last top item is the one that still fills a page: 17 items at 4 to a page give 14, which
  // shows 14 to 17.
  FScrollBar->FMax = count - page + 1;
  FScrollBar->FPosition = FFirstItem;
  if (FScrollBar->HasWindow())
    FScrollBar->DoPaint();
}

void TWGLISTBOX::DoShow() {
  FScrollBar->SetDimensions(WIDTH - ScrollBarThickness, 0, ScrollBarThickness, HEIGHT);
  TWIDGET::DoShow();
  UpdateScrollBar();
}

void TWGLISTBOX::DoResize(int dw, int dh) {
  TWIDGET::DoResize(dw, dh);
  FScrollBar->HEIGHT = HEIGHT;
  FScrollBar->LEFT = WIDTH - FScrollBar->WIDTH;
  FScrollBar->UpdateWindowPosition();
  UpdateScrollBar();
}

void TWGLISTBOX::DoPaint() {
  TGFXCANVAS *canvas = GetCanvas();
  if (!canvas)
    return;
  const int w = WIDTH, h = HEIGHT;
  canvas->SetBuffered(true);
  // Painting ends with the clip still set to the rows, so it is lifted before the frame is drawn.
  canvas->ClearClipRect();
  TGfxRect inner;
  if (FPopupFrame) {
    canvas->SetColor(CLR_POPUP_FRAME);
    canvas->DrawRectangle(0, 0, w, h);
    inner.SetRect(1, 1, w - 2, h - 2);
  } else {
    DrawControlFrame(canvas, 0, 0, w, h);
    inner.SetRect(2, 2, w - 4, h - 4);
  }
  canvas->SetClipRect(inner);
  canvas->SetColor(FBackgroundColor);
  canvas->FillRect(inner);
  canvas->SetFont(FFont.get());
  TGfxRect r;
  r.SetRect(FMargin, FMargin, w - ScrollBarWidth() - FMargin - 2, h - 2 * FMargin);
  // The clip must be set before r is cut down to one row; it trims a last row that fits only in
  // part.
  canvas->SetClipRect(r);
  r.Height = ItemHeight();
  const int32_t count = ItemCount();
  for (int32_t i = std::max(1, FFirstItem); i <= count && r.Top < h; ++i) {
    TCOLORVALUE back = FBackgroundColor, text = CLR_TEXT;
    if (i == FFocusItem) {
      back = FFocused ? CLR_SELECTION : CLR_INACTIVE_SELECTION;
      text = FFocused ? CLR_SELECTION_TEXT : CLR_INACTIVE_SELECTION_TEXT;
    }
    canvas->SetColor(back);
    canvas->FillRect(r);
    canvas->SetTextColor(text);
    DrawItem(i, r, 0);
    r.Top += ItemHeight();
  }
  if (r.Top <= h) {
    r.SetBottom(h - FMargin);
    canvas->SetColor(FBackgroundColor);
    canvas->FillRect(r);
  }
  canvas->SwapBuffer();
}

// OnChange comes last, so its handler sees the new focus item and scroll position. It also fires
// when the item stays the same, as with Home on item 1.
void TWGLISTBOX::FocusByKey(int32_t item) {
  FFocusItem = std::max(1, item);
  FollowFocus();
  Repaint();
  if (OnChange)
    OnChange(this);
}

void TWGLISTBOX::DoKeyDown(uint16_t &key, uint16_t &shift, bool &consumed) {
  TWIDGET::DoKeyDown(key, shift, consumed);
  consumed = true;
  const int32_t count = ItemCount();
  switch (key) {
  case KEY_RETURN:
    if (OnSelect)
      OnSelect(this);
    consumed = false;
    break;
  case KEY_HOME:
    FocusByKey(1);
    break;
  // End and PgDn have nowhere to go in an empty list.
  case KEY_END:
    if (count > 0)
      FocusByKey(count);
    break;
  case KEY_UP:
    if (FFocusItem > 1)
      FocusByKey(FFocusItem - 1);
    break;
  case KEY_DOWN:
    if (FFocusItem < count)
      FocusByKey(FFocusItem + 1);
    break;
  case KEY_PGUP:
    FocusByKey(std::max(1, FFocusItem - PageSize()));
    break;
  case KEY_PGDN:
    if (count > 0)
      FocusByKey(std::min(FFocusItem + PageSize(), count));
    break;
  default:
    consumed = false;
  }
}

// A drag or release above or below the list picks the first or last item, never one outside.
int32_t TWGLISTBOX::ItemAt(int y) const {
  int32_t h = std::max(1, ItemHeight());
  // With top item 3, margin 2 and rows of 16, y = 40 gives 3 + 38 / 16 = item 5.
  int32_t hit = FFirstItem + (y - FMargin) / h;
  // The upper bound is kept at 1 or more because std::clamp requires it not to be below the lower
  // one.
  return std::clamp(hit, 1, std::max(1, ItemCount()));
}

void TWGLISTBOX::DoMouseDown(int x, int y, int button, int shift) {
  TWIDGET::DoMouseDown(x, y, button, shift);
  if (ItemCount() < 1)
    return;
  FFocusItem = ItemAt(y);
  FollowFocus();
  FMouseDown = true;
  Repaint();
  if (OnChange)
    OnChange(this);
}

void TWGLISTBOX::DoMouseUp(int x, int y, int button, int shift) {
  TWIDGET::DoMouseUp(x, y, button, shift);
  if (ItemCount() < 1)
    return;
  FMouseDown = false;
  // Dragging moves the focus item without an event, so the release reports the final item through
  // OnChange before OnSelect.
  FFocusItem = ItemAt(y);
  FollowFocus();
  Repaint();
  if (OnChange)
    OnChange(this);
  if (OnSelect)
    OnSelect(this);
}

void TWGLISTBOX::DoMouseMove(int x, int y, int buttons, int shift) {
  TWIDGET::DoMouseMove(x, y, buttons, shift);
  // A held button counts only if the press began on this list; hot tracking needs neither.
  if (ItemCount() < 1 || !((FMouseDown && (buttons & 1)) || FHotTrack))
    return;
  int32_t hit = ItemAt(y);
  if (hit == FFocusItem)
    return;
  FFocusItem = hit;
  FollowFocus();
  Repaint();
}

void TWGLISTBOX::DoMouseWheel(int direction, int step) {
  int32_t first = FFirstItem;
  if (direction == 0)
    first -= step;
  else if (direction == 1)
    first += step;
  // Limits the end first and the start second, so that a short list ends at 1: 3 items at 4 to a
  // page give 0 here, then 1.
  if (first + PageSize() > ItemCount())
    first = ItemCount() - PageSize() + 1;
  first = std::max(1, first);
  if (first == FFirstItem)
    return;
  FFirstItem = first;
  UpdateScrollBar();
  Repaint();
}

TWGTEXTLISTBOX::TWGTEXTLISTBOX(TCOMPONENT *owner) : TWGLISTBOX(owner) { SetItems(nullptr); }

TWGTEXTLISTBOX::~TWGTEXTLISTBOX() = default;

// The constructor passes null, so ITEMS points to a list before ItemCount reads it unchecked.
// Showing a caller's list does not free the own one, which lasts until the next null or the
// destructor.
void TWGTEXTLISTBOX::SetItems(TStringList *items) {
  if (items) {
    ITEMS = items;
    return;
  }
  FOwnItems = std::make_unique<TStringList>();
  ITEMS = FOwnItems.get();
}

void TWGTEXTLISTBOX::DrawItem(int32_t item, const TGfxRect &rect, int32_t) {
  TGFXCANVAS *canvas = GetCanvas();
  if (canvas && item >= 1 && item <= ITEMS->Count())
    canvas->DrawString(rect.Left + 2, rect.Top + 1, (*ITEMS)[item - 1]);
}

Text16 TWGTEXTLISTBOX::GetFocusText() const {
  if (FFocusItem < 1 || FFocusItem > ITEMS->Count())
    return Text16();
  return (*ITEMS)[FFocusItem - 1];
}
