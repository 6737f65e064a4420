#include "widgets/wgedit.h"

#include <algorithm>
#include <cstdlib>

#include "display/clipboard.h"
#include "display/keycodes.h"
#include "draw/gfxcanvas.h"
#include "draw/gfxstyle.h"
#include "widgets/gfxbevel.h"

namespace {

// Pixels a press may be away from the last one and still make a double or triple click.
constexpr int ClickSlop = 3;

} // namespace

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
  FHistory.Clear();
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
  if (FSelLength != 0)
    Edit(SelectionFrom(), SelectionTo(), Text16(), TEditKind::Other);
}

TTextMarks TWGEDIT::Marks() const { return {{1, FCursorPos}, {1, FSelStart}, FSelLength != 0}; }

void TWGEDIT::Edit(int from, int to, const Text16 &text, TEditKind kind) {
  TTextChange change;
  change.Start = {1, from};
  change.Removed = {Copy16(TEXT, from + 1, to - from)};
  change.Inserted = {text};
  change.Before = Marks();
  Delete16(TEXT, from + 1, to - from);
  Insert16(text, TEXT, from + 1);
  FCursorPos = from + Length16(text);
  FSelStart = FCursorPos;
  FSelLength = 0;
  change.After = Marks();
  // No history of a password: it would keep what was typed after the field is cleared.
  if (!FPasswordMode && change.Removed != change.Inserted)
    FHistory.Record(std::move(change), kind, TUNDOHISTORY::TClock::now());
}

void TWGEDIT::ApplyStep(const TTextChange &step, bool undo) {
  const Text16 &old = (undo ? step.Inserted : step.Removed)[0];
  Delete16(TEXT, step.Start.Pos + 1, Length16(old));
  Insert16((undo ? step.Removed : step.Inserted)[0], TEXT, step.Start.Pos + 1);
  const TTextMarks &marks = undo ? step.Before : step.After;
  FCursorPos = marks.Cursor.Pos;
  FSelStart = marks.Anchor.Pos;
  FSelLength = marks.Selected ? FCursorPos - FSelStart : 0;
  ScrollToCursor();
}

bool TWGEDIT::Undo() {
  const TTextChange *step = FHistory.Undo();
  if (step)
    ApplyStep(*step, true);
  return step != nullptr;
}

bool TWGEDIT::Redo() {
  const TTextChange *step = FHistory.Redo();
  if (step)
    ApplyStep(*step, false);
  return step != nullptr;
}

void TWGEDIT::SelectAll() {
  FSelStart = 0;
  FCursorPos = Length16(TEXT);
  FSelLength = FCursorPos;
  ScrollToCursor();
  OfferSelection();
}

// The password never leaves the edit, not even as a selection.
void TWGEDIT::OfferSelection() {
  if (FSelLength != 0 && !FPasswordMode)
    SetPrimaryText(Str16To8(GetSelectedText()));
}

void TWGEDIT::CopyToClipboard() {
  if (FSelLength != 0)
    SetClipboardText16(GetSelectedText());
}

void TWGEDIT::PasteFromClipboard() {
  std::shared_ptr<bool> alive = FAlive;
  Text16 pasted = GetClipboardText16();
  if (!*alive)
    return;
  // The pasted text replaces the selection, as one step.
  const int length = Length16(TEXT) - std::abs(FSelLength);
  if (FMaxLength > 0 && length + Length16(pasted) > FMaxLength)
    pasted = Copy16(pasted, 1, FMaxLength - length);
  if (pasted.empty() && FSelLength == 0)
    return;
  // The anchor follows, so that a following Shift+arrow starts its selection at the cursor.
  Edit(SelectionFrom(), SelectionTo(), pasted, TEditKind::Other);
  ScrollToCursor();
  Repaint();
}

bool TWGEDIT::PastePrimary() {
  std::shared_ptr<bool> alive = FAlive;
  Text16 pasted = Str8To16(GetPrimaryText());
  if (!*alive)
    return false;
  const int length = Length16(TEXT);
  if (FMaxLength > 0 && length + Length16(pasted) > FMaxLength)
    pasted = Copy16(pasted, 1, FMaxLength - length);
  if (pasted.empty())
    return true;
  const Text16 before = TEXT;
  Edit(FCursorPos, FCursorPos, pasted, TEditKind::Other);
  ScrollToCursor();
  if (TEXT != before && OnChange)
    OnChange(this);
  return true;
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
  FHistory.BreakRun();
  ScrollToCursor();
  if (FSelecting) {
    FSelLength = FCursorPos - FSelStart;
    OfferSelection();
  } else {
    FSelStart = FCursorPos;
    FSelLength = 0;
  }
  return true;
}

bool TWGEDIT::EditKey(uint16_t key) {
  switch (key) {
  case KEY_BACKSPACE:
    if (FCursorPos > 0)
      Edit(FCursorPos - 1, FCursorPos, Text16(), TEditKind::BackSpace);
    break;
  case KEY_DELETE:
    if (FSelLength != 0)
      DeleteSelection();
    else if (FCursorPos < Length16(TEXT))
      Edit(FCursorPos, FCursorPos + 1, Text16(), TEditKind::Delete);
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
    Edit(SelectionFrom(), SelectionTo(), Char16(key), TEditKind::Typing);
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
  } else if (character && (shift & (SS_CONTROL | SS_ALT))) {
    // A character typed with Ctrl or Alt is a command, never text; AltGr (another modifier)
    // types.
    consumed = EditChord(*this, key, shift);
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
  // A double click (EVT_DBLCLICK) follows this press when it came soon after the last one;
  // it counts only where the last press was, so that quick clicks at different places are
  // single clicks.
  const bool samePlace = std::abs(x - FPressX) <= ClickSlop && std::abs(y - FPressY) <= ClickSlop;
  FClicksBefore = samePlace ? FClickCount : 0;
  FClickCount = 1;
  FPressX = x;
  FPressY = y;
  FHistory.BreakRun();
  FCursorPos = NearestPosition(x);
  if (shift & SS_SHIFT) {
    FSelLength = FCursorPos - FSelStart;
  } else {
    FSelStart = FCursorPos;
    FSelLength = 0;
  }
  if (button == 2 && !PastePrimary())
    return; // the edit is gone
  Repaint();
}

void TWGEDIT::DoMouseUp(int x, int y, int button, int shift) {
  TWIDGET::DoMouseUp(x, y, button, shift);
  if (button == 1)
    OfferSelection();
}

void TWGEDIT::DoDoubleClick(int x, int y, int button, int shift) {
  TWIDGET::DoDoubleClick(x, y, button, shift);
  if (FClicksBefore == 0)
    return;
  FClickCount = FClicksBefore + 1;
  const int length = Length16(TEXT);
  int a = 0, b = length;
  // In password mode every character is an asterisk: the whole field is one word.
  if (FClickCount == 2 && !FPasswordMode && length > 0) {
    const int p = NearestPosition(x);
    auto word = [this](int k) { return IsNameChar16(CharAt16(TEXT, k)); };
    const bool cls = word(p < length ? p + 1 : p);
    a = b = p;
    while (a > 0 && word(a) == cls)
      --a;
    while (b < length && word(b + 1) == cls)
      ++b;
  }
  FSelStart = a;
  FCursorPos = b;
  FSelLength = b - a;
  ScrollToCursor();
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
  DrawText(canvas, display, first, std::min(last, Length16(display)), m);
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

// Tab stops count from the start of the text, so each run between tabs is drawn at its own
// prefix width rather than relative to the first visible character.
void TWGEDIT::DrawText(TGFXCANVAS *canvas, const Text16 &display, int first, int last,
                       int x0) const {
  for (int i = first; i < last;) {
    int j = i;
    while (j < last && CharAt16(display, j + 1) != TAB_CHAR)
      ++j;
    if (j > i)
      canvas->DrawString(x0 + PrefixWidth(display, i), 3, Copy16(display, i + 1, j - i));
    i = j + 1;
  }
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
