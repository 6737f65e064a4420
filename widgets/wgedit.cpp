#include "widgets/wgedit.h"

#include <algorithm>
#include <cstdlib>

#include "display/clipboard.h"
#include "display/keycodes.h"
#include "draw/gfxcanvas.h"
#include "draw/gfxstyle.h"
#include "widgets/gfxbevel.h"

TWGEDIT::TWGEDIT(TCOMPONENT *owner) : TWIDGET(owner) {
  FFont = GetFont("#Edit1");
  FFocusable = true;
  FBackgroundColor = CLR_TEXT_BACKGROUND;
  FMouseCursor = CURSOR_IBEAM;
  WIDTH = 120;
  HEIGHT = FontHeight(FFont.get()) + 6;
}

TWGEDIT::~TWGEDIT() { *FAlive = false; }

void TWGEDIT::Repaint() {
  if (HasWindow())
    DoPaint();
}

void TWGEDIT::SetText(const Text16 &text) {
  if (text == TEXT)
    return;
  TEXT = text;
  FCursorPos = Length16(TEXT);
  FSelStart = FCursorPos;
  FSelLength = 0;
  FDrawOffset = 0;
  ScrollToCursor();
  Repaint();
}

std::string TWGEDIT::GetFontName() const { return FontDescOf(FFont.get()); }

void TWGEDIT::SetFontName(const std::string &description) {
  if (ReplaceFont(FFont, description))
    Repaint();
}

Text16 TWGEDIT::DisplayText() const {
  return FPasswordMode ? Str8To16(std::string(Length16(TEXT), '*')) : TEXT;
}

int TWGEDIT::PrefixWidth(const Text16 &display, int p) const {
  return FFont && p > 0 ? FFont->TextWidth(Copy16(display, 1, p)) : 0;
}

// Prefix widths grow with the position, so positions are found by bisection: a click or a paint
// on a long line measures a few prefixes instead of every one.
int TWGEDIT::FirstPositionAt(const Text16 &display, int pixel) const {
  int lo = 0, hi = Length16(display) + 1;
  while (lo < hi) {
    int mid = lo + (hi - lo) / 2;
    if (PrefixWidth(display, mid) >= pixel)
      hi = mid;
    else
      lo = mid + 1;
  }
  return lo;
}

Text16 TWGEDIT::GetSelectedText() const {
  if (FSelLength == 0)
    return Text16();
  int from = FSelLength < 0 ? FSelStart + FSelLength : FSelStart;
  return Copy16(TEXT, from + 1, std::abs(FSelLength));
}

void TWGEDIT::DeleteSelection() {
  if (FSelLength == 0)
    return;
  if (FSelLength < 0) {
    Delete16(TEXT, FSelStart + FSelLength + 1, -FSelLength);
    FCursorPos = FSelStart + FSelLength;
  } else {
    Delete16(TEXT, FSelStart + 1, FSelLength);
    FCursorPos = FSelStart;
  }
  FSelLength = 0;
  FSelStart = FCursorPos;
}

void TWGEDIT::CopyToClipboard() {
  if (FSelLength != 0)
    SetClipboardText16(GetSelectedText());
}

void TWGEDIT::PasteFromClipboard() {
  DeleteSelection();
  std::shared_ptr<bool> alive = FAlive;
  Text16 pasted = GetClipboardText16();
  if (!*alive)
    return;
  int length = Length16(TEXT);
  if (FMaxLength > 0 && length + Length16(pasted) > FMaxLength)
    pasted = Copy16(pasted, 1, FMaxLength - length);
  int n = Length16(pasted);
  if (n < 1)
    return;
  Insert16(pasted, TEXT, FCursorPos + 1);
  FCursorPos += n;
  // The anchor follows, so that a following Shift+arrow starts its selection at the cursor.
  FSelStart = FCursorPos;
  ScrollToCursor();
  Repaint();
}

void TWGEDIT::ScrollToCursor() {
  int c = PrefixWidth(DisplayText(), FCursorPos);
  int v = WIDTH - 2 * FSideMargin;
  if (c - FDrawOffset > v - 2)
    FDrawOffset = c - v + 2;
  else if (c - FDrawOffset < 0)
    FDrawOffset = c == 0 ? 0 : c - 2;
}

int TWGEDIT::NearestPosition(int x) const {
  const Text16 display = DisplayText();
  const int m = FSideMargin - FDrawOffset, length = Length16(display);
  auto px = [&](int p) { return m + PrefixWidth(display, p); };
  int after = FirstPositionAt(display, x - m);
  int best = std::min(after, length);
  int bestDistance = std::abs(px(best) - x);
  if (after > 0) {
    int beforeX = px(after - 1);
    if (x - beforeX <= bestDistance || after > length) {
      // The earliest position drawn at that pixel (characters of no width share it).
      best = FirstPositionAt(display, beforeX - m);
      bestDistance = x - beforeX;
    }
  }
  if (std::abs(px(FCursorPos) - x) <= bestDistance)
    return FCursorPos;
  return best;
}

bool TWGEDIT::MoveCursor(uint16_t key, uint16_t shift) {
  FSelecting = shift & SS_SHIFT;
  if (!MoveInLine16(TEXT, key, shift & SS_CONTROL, FCursorPos))
    return false;
  ScrollToCursor();
  if (FSelecting) {
    FSelLength = FCursorPos - FSelStart;
  } else {
    FSelStart = FCursorPos;
    FSelLength = 0;
  }
  return true;
}

bool TWGEDIT::EditKey(uint16_t key) {
  switch (key) {
  case KEY_BACKSPACE:
    if (FCursorPos > 0) {
      Delete16(TEXT, FCursorPos, 1);
      --FCursorPos;
    }
    break;
  case KEY_DELETE:
    if (FSelLength != 0)
      DeleteSelection();
    else if (FCursorPos < Length16(TEXT))
      Delete16(TEXT, FCursorPos + 1, 1);
    break;
  default:
    return false;
  }
  FSelStart = FCursorPos;
  FSelLength = 0;
  ScrollToCursor();
  return true;
}

// Code 0 comes from keys without a character of their own; as a character it would end the
// text for everything that reads it as a C string, so it is left to the other handlers.
bool TWGEDIT::InsertCharacter(uint16_t key) {
  if (key == 0)
    return false;
  if (FMaxLength <= 0 || Length16(TEXT) < FMaxLength) {
    DeleteSelection();
    Insert16(Char16(key), TEXT, FCursorPos + 1);
    ++FCursorPos;
    FSelStart = FCursorPos;
    ScrollToCursor();
  }
  return true;
}

// The password never reaches the clipboard: copy and cut do nothing in password mode.
void TWGEDIT::ClipboardKey(int action) {
  if (action == 2) {
    PasteFromClipboard();
  } else if (!FPasswordMode) {
    CopyToClipboard();
    if (action == 3)
      DeleteSelection();
  }
}

void TWGEDIT::DoKeyDown(uint16_t &key, uint16_t &shift, bool &consumed) {
  const Text16 before = TEXT;
  consumed = true;
  // The translator marks characters with SS_CHAR; the codes of characters from 0x8000 up
  // overlap the function keys, so Insert and Delete are only those without the mark.
  const bool character = shift & SS_CHAR;
  const int action = character && key >= 0x8000 ? 0 : ClipboardKeyAction(key, shift);
  if (action != 0) {
    std::shared_ptr<bool> alive = FAlive;
    ClipboardKey(action);
    if (!*alive)
      return;
  } else if (character) {
    consumed = InsertCharacter(key);
  } else if (!MoveCursor(key, shift)) {
    consumed = EditKey(key);
  }
  if (TEXT != before && OnChange)
    OnChange(this);
  if (consumed)
    Repaint();
  else
    TWIDGET::DoKeyDown(key, shift, consumed);
}

void TWGEDIT::DoMouseDown(int x, int y, int button, int shift) {
  TWIDGET::DoMouseDown(x, y, button, shift);
  FCursorPos = NearestPosition(x);
  if (shift & SS_SHIFT) {
    FSelLength = FCursorPos - FSelStart;
  } else {
    FSelStart = FCursorPos;
    FSelLength = 0;
  }
  Repaint();
}

void TWGEDIT::DoMouseMove(int x, int y, int buttons, int shift) {
  TWIDGET::DoMouseMove(x, y, buttons, shift);
  if (!(buttons & 1))
    return;
  int best = NearestPosition(x);
  FSelLength = best - FSelStart;
  if (best != FCursorPos) {
    FCursorPos = best;
    Repaint();
  }
}

void TWGEDIT::DoPaint() {
  TGFXCANVAS *canvas = GetCanvas();
  if (!canvas)
    return;
  const int w = WIDTH, h = HEIGHT, m = FSideMargin - FDrawOffset, fh = FontHeight(FFont.get());
  const Text16 display = DisplayText();
  canvas->SetBuffered(true);
  DrawFieldFace(canvas, w, h, FBackgroundColor);
  canvas->SetFont(FFont.get());
  canvas->SetTextColor(CLR_TEXT);
  // Only the characters that can show are drawn, from the last one starting left of the box:
  // X coordinates are 16-bit, and a long line would be drawn whole on every key.
  int first = std::max(0, FirstPositionAt(display, FDrawOffset) - 1);
  int last = FirstPositionAt(display, FDrawOffset + w);
  canvas->DrawString(m + PrefixWidth(display, first), 3, Copy16(display, first + 1, last - first));
  if (FFocused) {
    // Rectangles are clipped to the window here: X coordinates and sizes are 16 bits wide.
    auto visibleX = [&](int p) { return std::clamp(m + PrefixWidth(display, p), -2, w + 2); };
    if (FSelLength != 0) {
      int x1 = visibleX(std::min(FSelStart, FSelStart + FSelLength));
      int x2 = visibleX(std::max(FSelStart, FSelStart + FSelLength));
      canvas->XorFillRectangle(x1, 3, x2 - x1, fh);
    }
    canvas->SetColor(CLR_TEXT_CURSOR);
    canvas->FillRectangle(visibleX(FCursorPos), 3, 2, fh);
  }
  canvas->SwapBuffer();
}

TWGEDIT *CreateEdit(TCOMPONENT *owner, int x, int y, int width, int height) {
  auto *edit = NewWidget<TWGEDIT>(owner);
  edit->LEFT = x;
  edit->TOP = y;
  edit->WIDTH = width;
  if (height > 0)
    edit->HEIGHT = height;
  return edit;
}
