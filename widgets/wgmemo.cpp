#include "widgets/wgmemo.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "display/clipboard.h"
#include "display/keycodes.h"
#include "draw/gfxcanvas.h"
#include "draw/gfxstyle.h"
#include "widgets/gfxbevel.h"
#include "widgets/wgscrollbar.h"

namespace {

// Lines are measured in pieces of this many characters, so that finding a position by pixel
// measures whole pieces once and then at most one piece per bisection step.
constexpr int PieceChars = 256;

// Width of count characters from the 0-based character from.
int Measure(const TGFXFONT *font, const Text16 &s, int from, int count) {
  if (!font || count <= 0)
    return 0;
  return font->TextWidth(s.substr(2 * static_cast<size_t>(from), 2 * static_cast<size_t>(count)));
}

// Width of the first n characters.
int PrefixWidth(const TGFXFONT *font, const Text16 &s, int n) {
  return Measure(font, s, 0, std::clamp(n, 0, Length16(s)));
}

// The prefix widths of one line. The widths of whole pieces are measured once, so a position
// is found by pixel with a binary search that measures at most one piece per step, instead of
// measuring every prefix of the line.
class TLineMetrics {
public:
  TLineMetrics(const TGFXFONT *font, const Text16 &line)
      : FFont(font), FLine(line), FLength(Length16(line)) {
    FPieces.push_back(0);
    for (int i = 0; i < FLength; i += PieceChars)
      FPieces.push_back(FPieces.back() + Measure(font, line, i, std::min(PieceChars, FLength - i)));
  }

  int Length() const { return FLength; }

  // Width of the first n characters, n within 0..Length.
  int Width(int n) const {
    n = std::clamp(n, 0, FLength);
    const int k = n / PieceChars;
    return FPieces[k] + Measure(FFont, FLine, k * PieceChars, n - k * PieceChars);
  }

  // The first position whose prefix is at least px wide; Length + 1 when none is.
  int LowerBound(int px) const {
    int lo = 0, hi = FLength + 1;
    while (lo < hi) {
      const int mid = lo + (hi - lo) / 2;
      if (Width(mid) < px)
        lo = mid + 1;
      else
        hi = mid;
    }
    return lo;
  }

  // The position whose prefix width is nearest to px. Ties keep start, then the lower position:
  // the result of trying every position from 0 up and taking only strictly nearer ones.
  int Nearest(int px, int start) const {
    start = std::clamp(start, 0, FLength);
    int best = start, bestDist = std::abs(Width(start) - px);
    const int above = LowerBound(px);
    int candidates[2], count = 0;
    if (above > 0)
      candidates[count++] = LowerBound(Width(above - 1)); // lowest position of that width
    if (above <= FLength)
      candidates[count++] = above;
    for (int i = 0; i < count; ++i) {
      const int dist = std::abs(Width(candidates[i]) - px);
      if (dist < bestDist) {
        best = candidates[i];
        bestDist = dist;
      }
    }
    return best;
  }

private:
  const TGFXFONT *FFont;
  const Text16 &FLine;
  int FLength;
  // FPieces[k]: width of the first k * PieceChars characters.
  std::vector<int> FPieces;
};

// The text cut into lines at CR, LF and CR LF; unit is the bytes per character (1 for 8-bit
// text, 2 for Text16). A break at the very end leaves an empty last part.
std::vector<std::string> SplitLines(const std::string &text, size_t unit) {
  std::vector<std::string> parts(1);
  bool afterCR = false;
  for (size_t i = 0; i + unit <= text.size(); i += unit) {
    unsigned c = static_cast<unsigned char>(text[i]);
    if (unit == 2)
      c |= static_cast<unsigned>(static_cast<unsigned char>(text[i + 1])) << 8;
    if (c == 10 && afterCR) {
      afterCR = false;
      continue;
    }
    afterCR = c == 13;
    if (c == 13 || c == 10)
      parts.emplace_back();
    else
      parts.back().append(text, i, unit);
  }
  return parts;
}

} // namespace

TWGMEMO::TWGMEMO(TCOMPONENT *owner) : TWIDGET(owner) {
  FFocusable = true;
  FFont = GetFont("#Edit1");
  const int fh = FontHeight(FFont.get());
  HEIGHT = 3 * fh + 4;
  WIDTH = 120;
  FLineHeight = fh + 2;
  FBackgroundColor = 0xFFFFFF;
  FMouseCursor = CURSOR_IBEAM;
  FVScrollBar = NewWidget<TWGSCROLLBAR>(this);
  FVScrollBar->FOrientation = ORIENT_VERTICAL;
  FVScrollBar->OnScroll = [this](TWIDGET *, int32_t position) { VScrollMoved(position); };
  FHScrollBar = NewWidget<TWGSCROLLBAR>(this);
  FHScrollBar->FOrientation = ORIENT_HORIZONTAL;
  FHScrollBar->OnScroll = [this](TWIDGET *, int32_t position) { HScrollMoved(position); };
}

TWGMEMO::~TWGMEMO() = default;

void TWGMEMO::Repaint() {
  if (HasWindow())
    DoPaint();
}

// ---- Text and lines

std::string TWGMEMO::Text() const {
  std::string text;
  for (int i = 0; i < LineCount(); ++i) {
    if (i > 0)
      text += "\r\n";
    text += Str16To8(FLines[i]);
  }
  return text;
}

void TWGMEMO::SetText16(const Text16 &text) {
  std::vector<Text16> lines = SplitLines(text, 2);
  if (lines.back().empty())
    lines.pop_back();
  FLines.Clear();
  FLongestLineWidth = 0;
  FLongestStale = false;
  InsertLines(1, std::move(lines));
  FHOffset = 0;
  FCursorLine = 1;
  FCursorPos = 0;
  ResetSelection();
  KeepCursorVisible();
  Repaint();
}

std::string TWGMEMO::GetFontName() const { return FontDescOf(FFont.get()); }

void TWGMEMO::SetFontName(const std::string &description) {
  if (!ReplaceFont(FFont, description))
    return;
  FLongestLineWidth = 0;
  for (int i = 0; i < LineCount(); ++i) {
    TStringList::Item &item = FLines.At(i);
    item.Value = MeasureLine(item.Text);
    NoteWidth(static_cast<int32_t>(item.Value));
  }
  FLongestStale = false;
  Repaint();
}

const Text16 &TWGMEMO::GetLine(int n) {
  static const Text16 empty;
  if (FLines.Empty())
    FLines.AddValue(Text16(), 0);
  return n >= 1 && n <= LineCount() ? FLines[n - 1] : empty;
}

void TWGMEMO::SetLine(int n, const Text16 &s) { StoreLine(n, s); }

int TWGMEMO::MeasureLine(const Text16 &s) const { return PrefixWidth(FFont.get(), s, Length16(s)); }

// FLongestLineWidth is never below the width of any line; FLongestStale says that it may be
// above the widest one.
void TWGMEMO::NoteWidth(int32_t width) {
  if (width >= FLongestLineWidth) {
    FLongestLineWidth = width;
    FLongestStale = false;
  }
}

void TWGMEMO::DropWidth(int32_t width) {
  if (width == FLongestLineWidth && width > 0)
    FLongestStale = true;
}

void TWGMEMO::StoreLine(int n, Text16 s) {
  TStringList::Item &item = FLines.At(n - 1);
  if (item.Text == s)
    return;
  const int32_t width = MeasureLine(s);
  DropWidth(static_cast<int32_t>(item.Value));
  item.Text = std::move(s);
  item.Value = width;
  NoteWidth(width);
  FModified = true;
}

void TWGMEMO::InsertLines(int n, std::vector<Text16> lines) {
  if (lines.empty())
    return;
  std::vector<TStringList::Item> items(lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    items[i].Value = MeasureLine(lines[i]);
    NoteWidth(static_cast<int32_t>(items[i].Value));
    items[i].Text = std::move(lines[i]);
  }
  FLines.InsertItems(n - 1, std::move(items));
  FModified = true;
}

void TWGMEMO::DeleteLines(int n, int count) {
  if (count <= 0)
    return;
  for (int i = n - 1; i < n - 1 + count; ++i)
    DropWidth(static_cast<int32_t>(FLines.At(i).Value));
  FLines.DeleteRange(n - 1, count);
  FModified = true;
}

void TWGMEMO::UpdateLongestLine() {
  if (!FLongestStale)
    return;
  intptr_t widest = 0;
  for (const TStringList::Item &item : FLines.Items())
    widest = std::max(widest, item.Value);
  FLongestLineWidth = static_cast<int32_t>(widest);
  FLongestStale = false;
}

int64_t TWGMEMO::TextLength() const {
  int64_t length = 0;
  for (const TStringList::Item &item : FLines.Items())
    length += Length16(item.Text);
  return length;
}

// ---- Geometry and scrolling

// Measuring reads the line without giving an empty memo its first line, so that an empty text
// stays without lines.
int TWGMEMO::CursorX() {
  static const Text16 empty;
  const Text16 &line =
      FCursorLine >= 1 && FCursorLine <= LineCount() ? FLines[FCursorLine - 1] : empty;
  return PrefixWidth(FFont.get(), line, FCursorPos);
}

int TWGMEMO::VisibleLines() const {
  const int bar = FHScrollBar->FVisible ? SCROLLBAR_SIZE : 0;
  return std::max(1, (HEIGHT - 2 * FSideMargin - bar) / FLineHeight);
}

int TWGMEMO::VisibleWidth() const {
  return WIDTH - 2 * FSideMargin - (FVScrollBar->FVisible ? FVScrollBar->WIDTH : 0);
}

void TWGMEMO::UpdateScrollBars() {
  UpdateLongestLine();
  const bool wasV = FVScrollBar->FVisible, wasH = FHScrollBar->FVisible;
  int rows = (HEIGHT - 2 * FSideMargin) / FLineHeight;
  bool needV = LineCount() > rows;
  FHScrollBar->SetVisible(WIDTH - (needV ? FVScrollBar->WIDTH : 0) - 2 * FSideMargin - 1 <
                          FLongestLineWidth);
  if (FHScrollBar->FVisible && !needV) {
    rows = (HEIGHT - 2 * FSideMargin - FHScrollBar->HEIGHT) / FLineHeight;
    needV = LineCount() > rows;
  }
  FVScrollBar->SetVisible(needV);
  if (FHScrollBar->FVisible) {
    const int width = WIDTH - (FVScrollBar->FVisible ? FVScrollBar->WIDTH : 0);
    if (width != FHScrollBar->WIDTH) {
      FHScrollBar->WIDTH = width;
      FHScrollBar->UpdateWindowPosition();
    }
    const int visible = VisibleWidth();
    FHScrollBar->FMin = 0;
    // The offset that KeepCursorVisible gives the cursor at the end of the longest line, so
    // that its last character and the cursor can be scrolled into view and no further.
    FHScrollBar->FMax = FLongestLineWidth - visible + 2;
    FHScrollBar->FSliderSize = FLongestLineWidth <= 0 || visible >= FLongestLineWidth
                                   ? 1.0
                                   : static_cast<double>(visible) / FLongestLineWidth;
    FHScrollBar->FPosition = FHOffset;
    FHScrollBar->DoPaint();
  }
  if (FVScrollBar->FVisible) {
    const int visible = VisibleLines();
    FVScrollBar->FMin = 1;
    FVScrollBar->FSliderSize = static_cast<double>(visible) / LineCount();
    FVScrollBar->FMax = LineCount() - visible + 1;
    FVScrollBar->FPosition = FFirstLine;
    FVScrollBar->DoPaint();
  }
  // Each bar takes room from the other's direction; this settles once neither changes.
  if (wasV != FVScrollBar->FVisible || wasH != FHScrollBar->FVisible)
    KeepCursorVisible();
}

void TWGMEMO::KeepCursorVisible() {
  UpdateLongestLine();
  const int cx = CursorX();
  const int width = VisibleWidth();
  if (cx - FHOffset > width - 2)
    FHOffset = cx - width + 2;
  else if (cx < FHOffset)
    FHOffset = cx == 0 ? 0 : std::max(0, cx - 2);
  if (FCursorLine < FFirstLine)
    FFirstLine = FCursorLine;
  const int rows = VisibleLines();
  if (FCursorLine - FFirstLine + 1 > rows)
    FFirstLine = FCursorLine - rows + 1;
  if (FFirstLine + rows > LineCount())
    FFirstLine = std::max(1, LineCount() - rows + 1);
  UpdateScrollBars();
}

void TWGMEMO::VScrollMoved(int32_t position) {
  if (position == FFirstLine)
    return;
  FFirstLine = position;
  Repaint();
}

void TWGMEMO::HScrollMoved(int32_t position) {
  if (position == FHOffset)
    return;
  FHOffset = position;
  Repaint();
}

void TWGMEMO::DoShow() {
  FVScrollBar->SetDimensions(WIDTH - SCROLLBAR_SIZE, 0, SCROLLBAR_SIZE, HEIGHT);
  FHScrollBar->SetDimensions(0, HEIGHT - SCROLLBAR_SIZE, WIDTH - SCROLLBAR_SIZE, SCROLLBAR_SIZE);
  TWIDGET::DoShow();
  UpdateLongestLine();
  UpdateScrollBars();
}

void TWGMEMO::DoResize(int dw, int dh) {
  TWIDGET::DoResize(dw, dh);
  FVScrollBar->HEIGHT = HEIGHT;
  FVScrollBar->LEFT = WIDTH - FVScrollBar->WIDTH;
  FHScrollBar->TOP = HEIGHT - FHScrollBar->HEIGHT;
  FHScrollBar->WIDTH = WIDTH - FVScrollBar->WIDTH;
  FVScrollBar->UpdateWindowPosition();
  FHScrollBar->UpdateWindowPosition();
  const int32_t first = FFirstLine, offset = FHOffset;
  UpdateScrollBars();
  // A bar that came or went may have scrolled the view after the inherited repaint.
  if (first != FFirstLine || offset != FHOffset)
    Repaint();
}

// ---- Selection

void TWGMEMO::ResetSelection() {
  FSelStartLine = FCursorLine;
  FSelStartPos = FCursorPos;
  FSelEndLine = 0;
  FSelEndPos = 0;
}

TWGMEMO::TSelRange TWGMEMO::OrderedSelection() const {
  const TTextPos anchor{FSelStartLine, FSelStartPos}, end{FSelEndLine, FSelEndPos};
  return anchor <= end ? TSelRange{anchor, end} : TSelRange{end, anchor};
}

void TWGMEMO::SelectedSpan(const TSelRange &sel, int n, int &a, int &b) {
  a = n > sel.Start.Line ? 0 : sel.Start.Pos;
  b = n < sel.End.Line ? Length16(GetLine(n)) : sel.End.Pos;
}

void TWGMEMO::DeleteSelection() {
  if (!HasSelection())
    return;
  const TSelRange sel = OrderedSelection();
  Text16 joined = Copy16(GetLine(sel.Start.Line), 1, sel.Start.Pos);
  const Text16 &last = GetLine(sel.End.Line);
  joined += Copy16(last, sel.End.Pos + 1, Length16(last));
  StoreLine(sel.Start.Line, std::move(joined));
  DeleteLines(sel.Start.Line + 1, sel.End.Line - sel.Start.Line);
  FCursorLine = sel.Start.Line;
  FCursorPos = sel.Start.Pos;
  ResetSelection();
}

std::string TWGMEMO::SelectedText() {
  std::string text;
  if (!HasSelection())
    return text;
  const TSelRange sel = OrderedSelection();
  for (int n = sel.Start.Line; n <= sel.End.Line; ++n) {
    int a, b;
    SelectedSpan(sel, n, a, b);
    if (n > sel.Start.Line)
      text += "\r\n";
    text += Str16To8(Copy16(GetLine(n), a + 1, b - a));
  }
  return text;
}

TWGMEMO::TReplacedLines TWGMEMO::LinesOfSelection() {
  TReplacedLines replaced;
  replaced.Count = LineCount();
  if (!HasSelection())
    return replaced;
  const TSelRange sel = OrderedSelection();
  replaced.First = sel.Start.Line;
  for (int n = sel.Start.Line; n <= sel.End.Line; ++n)
    replaced.Lines.push_back(GetLine(n));
  return replaced;
}

// Typing or pasting over a selection rewrites its lines and nothing else: when there are as
// many lines as before and those hold what they held, the text is what it was.
void TWGMEMO::ForgetUnchangedReplacement(const TReplacedLines &replaced) {
  if (!FModified || replaced.Lines.empty() || LineCount() != replaced.Count)
    return;
  for (size_t i = 0; i < replaced.Lines.size(); ++i)
    if (GetLine(replaced.First + static_cast<int>(i)) != replaced.Lines[i])
      return;
  FModified = false;
}

void TWGMEMO::CopyToClipboard() {
  if (HasSelection())
    SetClipboardText(SelectedText());
}

bool TWGMEMO::PasteFromClipboard() {
  DeleteSelection();
  const std::weak_ptr<int> alive = FLifeToken;
  const std::string clip = GetClipboardText();
  // The wait delivers messages, and one of them may have freed the memo with its form.
  if (alive.expired())
    return false;
  std::vector<std::string> chunks = SplitLines(clip, 1);
  const Text16 &line = CurrentLine();
  Text16 head = Copy16(line, 1, FCursorPos);
  const Text16 tail = Copy16(line, FCursorPos + 1, Length16(line));
  head += Str8To16(chunks.front());
  if (chunks.size() == 1) {
    FCursorPos = Length16(head);
    StoreLine(FCursorLine, head + tail);
  } else {
    StoreLine(FCursorLine, std::move(head));
    std::vector<Text16> lines;
    lines.reserve(chunks.size() - 1);
    for (size_t i = 1; i < chunks.size(); ++i)
      lines.push_back(Str8To16(chunks[i]));
    FCursorPos = Length16(lines.back());
    lines.back() += tail;
    InsertLines(FCursorLine + 1, std::move(lines));
    FCursorLine += static_cast<int32_t>(chunks.size()) - 1;
  }
  ResetSelection();
  KeepCursorVisible();
  Repaint();
  return true;
}

// ---- Keyboard

bool TWGMEMO::NavigationKey(uint16_t key, bool ctrl) {
  if (MoveInLine16(CurrentLine(), key, ctrl, FCursorPos))
    return true;
  auto toLine = [this](int n) {
    const int x = CursorX();
    FCursorLine = n;
    MoveCursorToX(x);
  };
  switch (key) {
  case KEY_UP:
    if (FCursorLine > 1)
      toLine(FCursorLine - 1);
    break;
  case KEY_DOWN:
    if (FCursorLine < LineCount())
      toLine(FCursorLine + 1);
    break;
  case KEY_PGUP:
    if (FCursorLine > 1)
      toLine(std::max(1, FCursorLine - VisibleLines()));
    break;
  case KEY_PGDN:
    if (FCursorLine < LineCount())
      toLine(std::min(LineCount(), FCursorLine + VisibleLines()));
    break;
  default:
    return false;
  }
  return true;
}

bool TWGMEMO::EditingKey(uint16_t key) {
  Text16 line = CurrentLine();
  switch (key) {
  case KEY_BACKSPACE:
    if (FCursorPos > 0) {
      Delete16(line, FCursorPos, 1);
      StoreLine(FCursorLine, std::move(line));
      --FCursorPos;
    } else if (FCursorLine > 1) {
      Text16 joined = GetLine(FCursorLine - 1);
      const int join = Length16(joined);
      joined += line;
      StoreLine(FCursorLine - 1, std::move(joined));
      DeleteLines(FCursorLine, 1);
      --FCursorLine;
      FCursorPos = join;
    }
    break;
  case KEY_RETURN: {
    Text16 tail = Copy16(line, FCursorPos + 1, Length16(line));
    SetLength16(line, FCursorPos);
    StoreLine(FCursorLine, std::move(line));
    InsertLines(FCursorLine + 1, {std::move(tail)});
    ++FCursorLine;
    FCursorPos = 0;
    break;
  }
  case KEY_DELETE:
    if (HasSelection()) {
      DeleteSelection();
    } else if (FCursorPos < Length16(line)) {
      Delete16(line, FCursorPos + 1, 1);
      StoreLine(FCursorLine, std::move(line));
    } else if (FCursorLine < LineCount()) {
      line += GetLine(FCursorLine + 1);
      StoreLine(FCursorLine, std::move(line));
      DeleteLines(FCursorLine + 1, 1);
    }
    break;
  default:
    return false;
  }
  return true;
}

void TWGMEMO::InsertChar(uint16_t c) {
  if (FMaxLength > 0 && TextLength() >= FMaxLength)
    return;
  DeleteSelection();
  Text16 line = CurrentLine();
  Insert16(Char16(c), line, FCursorPos + 1);
  StoreLine(FCursorLine, std::move(line));
  ++FCursorPos;
  ResetSelection();
  KeepCursorVisible();
}

bool TWGMEMO::ClipboardKey(int action) {
  if (action == 2) {
    const TReplacedLines replaced = LinesOfSelection();
    if (!PasteFromClipboard())
      return false;
    ForgetUnchangedReplacement(replaced);
    return true;
  }
  CopyToClipboard();
  if (action == 3)
    DeleteSelection();
  return true;
}

void TWGMEMO::DoKeyDown(uint16_t &key, uint16_t &shift, bool &consumed) {
  TWIDGET::DoKeyDown(key, shift, consumed);
  FModified = false;
  const bool character = shift & SS_CHAR;
  // The codes of characters from 0x8000 up overlap Insert and Delete: those are clipboard keys
  // only without the character mark.
  const int action = character && key >= 0x8000 ? 0 : ClipboardKeyAction(key, shift);
  if (action != 0) {
    consumed = true;
    if (!ClipboardKey(action))
      return; // the memo is gone
  } else if (character) {
    // Code 0 (keys without a character of their own) is never text: it would end the SQL
    // at that point for the driver.
    if (key != 0) {
      consumed = true;
      const TReplacedLines replaced = LinesOfSelection();
      InsertChar(key);
      ForgetUnchangedReplacement(replaced);
    }
  } else {
    FSelecting = shift & SS_SHIFT;
    if (NavigationKey(key, shift & SS_CONTROL)) {
      consumed = true;
      KeepCursorVisible();
      if (FSelecting) {
        FSelEndLine = FCursorLine;
        FSelEndPos = FCursorPos;
      } else {
        ResetSelection();
      }
    } else if (EditingKey(key)) {
      consumed = true;
      ResetSelection();
      KeepCursorVisible();
    }
  }
  if (FModified && OnChange)
    OnChange(this);
  if (consumed)
    Repaint();
}

void TWGMEMO::MoveCursorToX(int px) {
  TLineMetrics metrics(FFont.get(), CurrentLine());
  FCursorPos = metrics.Nearest(px, FCursorPos);
}

// ---- Mouse

TWGMEMO::TTextPos TWGMEMO::PointToPos(int x, int y) {
  GetLine(1);
  const int line = std::clamp((y - FSideMargin) / FLineHeight + FFirstLine, 1, LineCount());
  TLineMetrics metrics(FFont.get(), GetLine(line));
  return {line, metrics.Nearest(x - (FSideMargin - FHOffset), FCursorPos)};
}

void TWGMEMO::DoMouseDown(int x, int y, int button, int shift) {
  TWIDGET::DoMouseDown(x, y, button, shift);
  const TTextPos pos = PointToPos(x, y);
  FMouseSelecting = true;
  FCursorLine = pos.Line;
  FCursorPos = pos.Pos;
  if (shift & SS_SHIFT) {
    FSelEndLine = pos.Line;
    FSelEndPos = pos.Pos;
  } else {
    ResetSelection();
  }
  Repaint();
}

void TWGMEMO::DoMouseMove(int x, int y, int buttons, int shift) {
  TWIDGET::DoMouseMove(x, y, buttons, shift);
  if (!FMouseSelecting || !(buttons & 1)) {
    FMouseSelecting = false;
    return;
  }
  const TTextPos pos = PointToPos(x, y);
  if (pos == TTextPos{FCursorLine, FCursorPos})
    return;
  FCursorLine = FSelEndLine = pos.Line;
  FCursorPos = FSelEndPos = pos.Pos;
  Repaint();
}

void TWGMEMO::DoMouseWheel(int direction, int amount) {
  const int32_t first = FFirstLine, offset = FHOffset;
  if (direction == 0 || direction == 1) {
    FFirstLine += direction == 0 ? -amount : amount;
    FFirstLine = std::max(1, std::min(FFirstLine, LineCount() - VisibleLines() + 1));
  } else if (FHScrollBar->FVisible && (direction == 2 || direction == 3)) {
    FHOffset += (direction == 2 ? -amount : amount) * WHEEL_COLUMN_STEP;
    FHOffset = std::max(0, std::min(FHOffset, FHScrollBar->FMax));
  }
  if (first == FFirstLine && offset == FHOffset)
    return;
  UpdateScrollBars();
  Repaint();
}

// ---- Painting

void TWGMEMO::DrawLine(TGFXCANVAS *canvas, int n, int y, const TSelRange *sel) {
  const Text16 &line = FLines[n - 1];
  const TLineMetrics metrics(FFont.get(), line);
  const int x0 = FSideMargin - FHOffset;
  // Only the characters that can show are drawn, one more at each side for overhanging glyphs:
  // a long line costs what is visible of it.
  const int first = std::max(0, metrics.LowerBound(FHOffset + 1) - 2);
  const int last = std::min(metrics.Length(), metrics.LowerBound(FHOffset + WIDTH) + 1);
  canvas->DrawString(x0 + metrics.Width(first), y, Copy16(line, first + 1, last - first));
  if (!FFocused)
    return;
  // Rectangles are clipped to the window here: X coordinates are 16 bits wide.
  auto visibleX = [this, x0](int width) { return std::clamp(x0 + width, -2, WIDTH + 2); };
  if (sel && sel->Start.Line <= n && n <= sel->End.Line) {
    int a, b;
    SelectedSpan(*sel, n, a, b);
    const int xa = visibleX(metrics.Width(a)), xb = visibleX(metrics.Width(b));
    canvas->XorFillRectangle(xa, y, xb - xa, FLineHeight);
  }
  if (n == FCursorLine) {
    canvas->SetColor(CLR_TEXT_CURSOR);
    canvas->FillRectangle(visibleX(metrics.Width(FCursorPos)), y, 2,
                          FFont ? FFont->Ascent() + FFont->Descent() : 0);
  }
}

void TWGMEMO::DoPaint() {
  if (!HasWindow())
    return;
  TGFXCANVAS *canvas = GetCanvas();
  canvas->SetBuffered(true);
  DrawFieldFace(canvas, WIDTH, HEIGHT, FBackgroundColor);
  canvas->SetFont(FFont.get());
  const TSelRange sel = OrderedSelection();
  const TSelRange *shown = FFocused && HasSelection() ? &sel : nullptr;
  for (int n = FFirstLine, y = 3; n <= LineCount() && y <= HEIGHT; ++n, y += FLineHeight)
    DrawLine(canvas, n, y, shown);
  canvas->SwapBuffer();
}
