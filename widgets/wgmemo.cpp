#include "widgets/wgmemo.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "display/clipboard.h"
#include "display/keycodes.h"
#include "draw/gfxcanvas.h"
#include "draw/gfxstyle.h"
#include "widgets/gfxbevel.h"
#include "widgets/sqlhighlight.h"
#include "widgets/wgscrollbar.h"

namespace {

// Lines are measured in pieces of this many characters, so that finding a position by pixel
// measures whole pieces once and then at most one piece per bisection step.
constexpr int PieceChars = 256;

// Pixels a press may be away from the last one and still make a double or triple click.
constexpr int ClickSlop = 3;

// Pixels between the gutter's edges and its numbers; the numbers have at least this many digits.
constexpr int GutterPad = 4;
constexpr int GutterMinDigits = 2;

uint16_t CharOf(const Text16 &s, int i) {
  return static_cast<uint16_t>(static_cast<unsigned char>(s[2 * i]) |
                               static_cast<unsigned char>(s[2 * i + 1]) << 8);
}

// Width of count characters from the 0-based character from, which hold no tab: the sum of
// their advances, read in place (a pair cut at either end counts where its first half is).
int Measure(const TGFXFONT *font, const Text16 &s, int from, int count) {
  if (!font || count <= 0)
    return 0;
  int64_t width = 0;
  for (int i = from; i < from + count; ++i)
    width += font->Advance(s, i + 1, 0);
  return static_cast<int>(std::min<int64_t>(width, INT32_MAX));
}

// Width of the first n characters, tabs reaching their stops.
int PrefixWidth(const TGFXFONT *font, const Text16 &s, int n) {
  n = std::clamp(n, 0, Length16(s));
  return font && n > 0 ? font->TextWidth(s.substr(0, 2 * static_cast<size_t>(n))) : 0;
}

bool IsTab(const Text16 &s, int i) { return CharOf(s, i) == TAB_CHAR; }

// The prefix widths of one line. The line is cut into pieces: runs of at most PieceChars
// characters without a tab, and each tab alone. Where each piece starts is measured once, so a
// position is found by pixel with a binary search that measures at most one piece per step,
// instead of measuring every prefix of the line, and tabs reach their tab stops.
class TLineMetrics {
public:
  TLineMetrics(const TGFXFONT *font, const Text16 &line)
      : FFont(font), FLine(line), FLength(Length16(line)) {
    int x = 0;
    for (int i = 0; i < FLength;) {
      FStarts.push_back(i);
      FXs.push_back(x);
      if (IsTab(line, i)) {
        x += font ? font->Advance(TAB_CHAR, x) : 0;
        ++i;
        continue;
      }
      int j = i + 1;
      while (j < FLength && j - i < PieceChars && !IsTab(line, j))
        ++j;
      x += Measure(font, line, i, j - i);
      i = j;
    }
    FStarts.push_back(FLength);
    FXs.push_back(x);
  }

  int Length() const { return FLength; }

  // Width of the first n characters, n within 0..Length.
  int Width(int n) const {
    n = std::clamp(n, 0, FLength);
    const size_t k = std::upper_bound(FStarts.begin(), FStarts.end(), n) - FStarts.begin() - 1;
    return FXs[k] + Measure(FFont, FLine, FStarts[k], n - FStarts[k]);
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
    // Between the halves of a pair the width is that after the pair: the cursor goes there.
    return IsPairTail16(FLine, best + 1) ? best + 1 : best;
  }

private:
  const TGFXFONT *FFont;
  const Text16 &FLine;
  int FLength;
  // Piece k starts at character FStarts[k], FXs[k] pixels from the line's start; the last entry
  // is the end of the line.
  std::vector<int> FStarts, FXs;
};

// The colour of each kind of token.
TCOLORVALUE TokenColor(TSqlToken kind) {
  switch (kind) {
  case TSqlToken::Keyword:
    return CLR_SQL_KEYWORD;
  case TSqlToken::String:
    return CLR_SQL_STRING;
  case TSqlToken::QuotedIdentifier:
    return CLR_SQL_IDENTIFIER;
  case TSqlToken::Number:
    return CLR_SQL_NUMBER;
  case TSqlToken::Comment:
    return CLR_SQL_COMMENT;
  case TSqlToken::Plain:
    break;
  }
  return CLR_TEXT;
}

// The kind of bracket: 1..3 for the opening ones, -1..-3 for their partners, 0 for no bracket.
int BracketKind(uint16_t c) {
  switch (c) {
  case '(':
    return 1;
  case '[':
    return 2;
  case '{':
    return 3;
  case ')':
    return -1;
  case ']':
    return -2;
  case '}':
    return -3;
  default:
    return 0;
  }
}

// Whether character pos lies outside the strings, quoted names and comments among the spans.
bool IsCode(const std::vector<TSqlSpan> &spans, int pos) {
  for (const TSqlSpan &span : spans)
    if (span.Start <= pos && pos < span.Start + span.Length)
      return span.Kind != TSqlToken::String && span.Kind != TSqlToken::QuotedIdentifier &&
             span.Kind != TSqlToken::Comment;
  return true;
}

// The characters of the line before its first one that is not a blank or a tab.
int Indentation(const Text16 &line) {
  int i = 0;
  while (i < Length16(line) && (CharAt16(line, i + 1) == ' ' || CharAt16(line, i + 1) == TAB_CHAR))
    ++i;
  return i;
}

bool IsBlankLine(const Text16 &line) { return Indentation(line) == Length16(line); }

// Character classes for selecting a word by double click: a run of name characters (a whole
// SQL name such as order_date), of blanks or of other characters is selected whole.
int CharClass(uint16_t c) {
  if (c == ' ' || c == TAB_CHAR)
    return 1;
  return IsNameChar16(c) ? 0 : 2;
}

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
  MeasureFont();
}

void TWGMEMO::MeasureFont() {
  FDigitWidth = TextWidth(FFont.get(), Str8To16("0"));
  for (size_t c = 0; c < FAsciiWidths.size(); ++c)
    FAsciiWidths[c] = FFont && c != TAB_CHAR ? FFont->Advance(static_cast<uint16_t>(c), 0) : 0;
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
  ++FRevision;
  FLongestLineWidth = 0;
  FLongestStale = false;
  InsertLines(1, std::move(lines));
  if (FHighlighter)
    FHighlighter->Reset(LineCount());
  FHistory.Clear();
  FHOffset = 0;
  FCursorLine = 1;
  FCursorPos = 0;
  ResetSelection();
  KeepCursorVisible();
  Repaint();
}

void TWGMEMO::SetHighlighting(bool on) {
  if (on == Highlighting())
    return;
  FHighlighter.reset(on ? new TSQLHIGHLIGHTER : nullptr);
  if (FHighlighter)
    FHighlighter->Reset(LineCount());
  Repaint();
}

std::string TWGMEMO::GetFontName() const { return FontDescOf(FFont.get()); }

void TWGMEMO::SetFontName(const std::string &description) {
  if (!ReplaceFont(FFont, description))
    return;
  MeasureFont();
  FLongestLineWidth = 0;
  for (int i = 0; i < LineCount(); ++i) {
    TStringList::Item &item = FLines.At(i);
    item.Value = MeasureLine(item.Text);
    NoteWidth(static_cast<int32_t>(item.Value));
  }
  FLongestStale = false;
  Repaint();
}

// The highlighter counts one line for an empty memo too, so this first line is no news to it.
const Text16 &TWGMEMO::GetLine(int n) {
  static const Text16 empty;
  if (FLines.Empty())
    FLines.AddValue(Text16(), 0);
  return n >= 1 && n <= LineCount() ? FLines[n - 1] : empty;
}

void TWGMEMO::SetLine(int n, const Text16 &s) { StoreLine(n, s); }

// A line of ASCII without tabs, as most SQL is, is measured from the table of their widths; any
// other line by the font, character by character.
int TWGMEMO::MeasureLine(const Text16 &s) const {
  if (!FFont)
    return 0;
  int64_t width = 0;
  for (size_t i = 0; i + 1 < s.size(); i += 2) {
    const auto low = static_cast<unsigned char>(s[i]);
    if (s[i + 1] != 0 || low >= FAsciiWidths.size() || low == TAB_CHAR)
      return FFont->TextWidth(s);
    width += FAsciiWidths[low];
  }
  return static_cast<int>(std::min<int64_t>(width, INT32_MAX));
}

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
  ++FRevision;
  if (FHighlighter)
    FHighlighter->LineChanged(n);
}

void TWGMEMO::InsertLines(int n, std::vector<Text16> lines) {
  if (lines.empty())
    return;
  const bool wasEmpty = FLines.Empty();
  const int count = static_cast<int>(lines.size());
  std::vector<TStringList::Item> items(lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    items[i].Value = MeasureLine(lines[i]);
    NoteWidth(static_cast<int32_t>(items[i].Value));
    items[i].Text = std::move(lines[i]);
  }
  FLines.InsertItems(n - 1, std::move(items));
  FModified = true;
  ++FRevision;
  if (FHighlighter) {
    if (wasEmpty)
      FHighlighter->Reset(LineCount());
    else
      FHighlighter->LinesInserted(n, count);
  }
}

void TWGMEMO::DeleteLines(int n, int count) {
  if (count <= 0)
    return;
  for (int i = n - 1; i < n - 1 + count; ++i)
    DropWidth(static_cast<int32_t>(FLines.At(i).Value));
  FLines.DeleteRange(n - 1, count);
  FModified = true;
  ++FRevision;
  if (FHighlighter)
    FHighlighter->LinesDeleted(n, count);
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

TTextLines TWGMEMO::TextBetween(TTextPos from, TTextPos to) {
  TTextLines text;
  for (int n = from.Line; n <= to.Line; ++n) {
    const Text16 &line = GetLine(n);
    const int a = n == from.Line ? from.Pos : 0;
    const int b = n == to.Line ? to.Pos : Length16(line);
    text.push_back(Copy16(line, a + 1, b - a));
  }
  return text;
}

// Lines that exist before and after keep their place and are rewritten; only the difference is
// inserted or deleted, so that a change inside one line never moves the lines after it.
TWGMEMO::TTextPos TWGMEMO::ReplaceText(TTextPos from, TTextPos to, TTextLines lines) {
  const TTextPos end = EndOfText(from, lines);
  Text16 head = Copy16(GetLine(from.Line), 1, from.Pos);
  const Text16 &last = GetLine(to.Line);
  lines.back() += Copy16(last, to.Pos + 1, Length16(last) - to.Pos);
  lines.front().insert(0, head);
  const int before = to.Line - from.Line + 1, after = static_cast<int>(lines.size());
  const int common = std::min(before, after);
  for (int i = 0; i < common; ++i)
    StoreLine(from.Line + i, std::move(lines[i]));
  if (before > after)
    DeleteLines(from.Line + common, before - common);
  else if (after > before)
    InsertLines(from.Line + common, TTextLines(std::make_move_iterator(lines.begin() + common),
                                               std::make_move_iterator(lines.end())));
  return end;
}

void TWGMEMO::Edit(TTextPos from, TTextPos to, TTextLines lines, TEditKind kind) {
  TTextChange change;
  change.Start = from;
  change.Removed = TextBetween(from, to);
  if (change.Removed != lines) {
    change.Before = Marks();
    change.Inserted = lines;
    const TTextPos end = ReplaceText(from, to, std::move(lines));
    FCursorLine = end.Line;
    FCursorPos = end.Pos;
    ResetSelection();
    change.After = Marks();
    FHistory.Record(std::move(change), kind, TUNDOHISTORY::TClock::now());
  } else {
    const TTextPos end = EndOfText(from, lines);
    FCursorLine = end.Line;
    FCursorPos = end.Pos;
    ResetSelection();
  }
}

TTextMarks TWGMEMO::Marks() const {
  return {{FCursorLine, FCursorPos}, {FSelStartLine, FSelStartPos}, HasSelection()};
}

void TWGMEMO::SetMarks(const TTextMarks &marks) {
  FCursorLine = marks.Cursor.Line;
  FCursorPos = marks.Cursor.Pos;
  FSelStartLine = marks.Anchor.Line;
  FSelStartPos = marks.Anchor.Pos;
  FSelEndLine = marks.Selected ? FCursorLine : 0;
  FSelEndPos = marks.Selected ? FCursorPos : 0;
}

void TWGMEMO::ApplyStep(TTextPos from, const TTextLines &old, const TTextLines &lines,
                        const TTextMarks &marks) {
  ReplaceText(from, EndOfText(from, old), lines);
  SetMarks(marks);
  KeepCursorVisible();
}

bool TWGMEMO::Undo() {
  const TTextChange *step = FHistory.Undo();
  if (step)
    ApplyStep(step->Start, step->Inserted, step->Removed, step->Before);
  return step != nullptr;
}

bool TWGMEMO::Redo() {
  const TTextChange *step = FHistory.Redo();
  if (step)
    ApplyStep(step->Start, step->Removed, step->Inserted, step->After);
  return step != nullptr;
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
  return WIDTH - 2 * FSideMargin - GutterWidth() - (FVScrollBar->FVisible ? FVScrollBar->WIDTH : 0);
}

int TWGMEMO::GutterWidth() const {
  if (!FGutter)
    return 0;
  int digits = 1;
  for (int n = LineCount(); n >= 10; n /= 10)
    ++digits;
  return 2 + 2 * GutterPad + std::max(digits, GutterMinDigits) * FDigitWidth;
}

void TWGMEMO::UpdateScrollBars() {
  UpdateLongestLine();
  const bool wasV = FVScrollBar->FVisible, wasH = FHScrollBar->FVisible;
  int rows = (HEIGHT - 2 * FSideMargin) / FLineHeight;
  bool needV = LineCount() > rows;
  FHScrollBar->SetVisible(WIDTH - (needV ? FVScrollBar->WIDTH : 0) - 2 * FSideMargin -
                              GutterWidth() - 1 <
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

void TWGMEMO::Select(TTextPos anchor, TTextPos end) {
  FSelStartLine = anchor.Line;
  FSelStartPos = anchor.Pos;
  FCursorLine = FSelEndLine = end.Line;
  FCursorPos = FSelEndPos = end.Pos;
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
  Edit(sel.Start, sel.End, {Text16()}, TEditKind::Other);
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

void TWGMEMO::SelectAll() {
  GetLine(1);
  const int last = LineCount();
  Select({1, 0}, {last, Length16(GetLine(last))});
  if (OrderedSelection().Start == OrderedSelection().End)
    ResetSelection();
  KeepCursorVisible();
  OfferSelection();
}

void TWGMEMO::OfferSelection() {
  if (!HasSelection())
    return;
  const std::string text = SelectedText();
  if (!text.empty())
    SetPrimaryText(text);
}

void TWGMEMO::CopyToClipboard() {
  if (HasSelection())
    SetClipboardText(SelectedText());
}

size_t TWGMEMO::CursorOffset() const {
  size_t offset = 0;
  for (int n = 1; n < FCursorLine && n <= LineCount(); ++n)
    offset += Str16To8(FLines[n - 1]).size() + 2;
  if (FCursorLine >= 1 && FCursorLine <= LineCount())
    offset += Str16To8(Copy16(FLines[FCursorLine - 1], 1, FCursorPos)).size();
  return offset;
}

void TWGMEMO::ReplaceAllText(const std::string &text) {
  TTextLines lines;
  for (const std::string &chunk : SplitLines(text, 1))
    lines.push_back(Str8To16(chunk));
  // As SetText16: a final break adds no empty line.
  if (lines.size() > 1 && lines.back().empty())
    lines.pop_back();
  GetLine(1);
  const TTextPos end{LineCount(), Length16(FLines[LineCount() - 1])};
  Edit({1, 0}, end, std::move(lines), TEditKind::Other);
  FCursorLine = 1;
  FCursorPos = 0;
  FFirstLine = 1;
  FHOffset = 0;
  KeepCursorVisible();
  Repaint();
}

bool TWGMEMO::PasteFromClipboard() {
  const std::weak_ptr<int> alive = FLifeToken;
  const std::string clip = GetClipboardText();
  // The wait delivers messages, and one of them may have freed the memo with its form.
  if (alive.expired())
    return false;
  TTextLines lines;
  for (const std::string &chunk : SplitLines(clip, 1))
    lines.push_back(Str8To16(chunk));
  const TTextPos cursor{FCursorLine, FCursorPos};
  const TSelRange sel = HasSelection() ? OrderedSelection() : TSelRange{cursor, cursor};
  GetLine(1);
  Edit(sel.Start, sel.End, std::move(lines), TEditKind::Other);
  KeepCursorVisible();
  Repaint();
  return true;
}

void TWGMEMO::InsertAtCursor(const Text16 &text, int32_t replaceBefore) {
  GetLine(1);
  const TTextPos cursor{FCursorLine, FCursorPos};
  const TTextPos start{FCursorLine, std::clamp(FCursorPos - replaceBefore, 0, FCursorPos)};
  const TSelRange sel = HasSelection() ? OrderedSelection() : TSelRange{start, cursor};
  Edit(sel.Start, sel.End, {text}, TEditKind::Other);
  KeepCursorVisible();
  Repaint();
}

bool TWGMEMO::PastePrimary() {
  const std::weak_ptr<int> alive = FLifeToken;
  const std::string text = GetPrimaryText();
  if (alive.expired())
    return false;
  if (text.empty())
    return true;
  TTextLines lines;
  for (const std::string &chunk : SplitLines(text, 1))
    lines.push_back(Str8To16(chunk));
  const TTextPos cursor{FCursorLine, FCursorPos};
  FModified = false;
  Edit(cursor, cursor, std::move(lines), TEditKind::Other);
  KeepCursorVisible();
  if (FModified && OnChange)
    OnChange(this);
  return true;
}

// ---- Keyboard

bool TWGMEMO::NavigationKey(uint16_t key, bool ctrl) {
  if (ctrl && (key == KEY_HOME || key == KEY_END)) {
    FCursorLine = key == KEY_HOME ? 1 : std::max(1, LineCount());
    FCursorPos = key == KEY_HOME ? 0 : Length16(CurrentLine());
    return true;
  }
  const int before = FCursorPos;
  if (MoveInLine16(CurrentLine(), key, ctrl, FCursorPos)) {
    // A step never stops between the halves of a pair: it goes on over the second one.
    if (IsPairTail16(CurrentLine(), FCursorPos + 1))
      FCursorPos += FCursorPos > before ? 1 : -1;
    return true;
  }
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
  const Text16 &line = CurrentLine();
  const int length = Length16(line);
  const TTextPos cursor{FCursorLine, FCursorPos};
  switch (key) {
  case KEY_BACKSPACE:
    if (FCursorPos > 0)
      // A pair goes as a whole, never half of it.
      Edit({FCursorLine, FCursorPos - (IsPairTail16(line, FCursorPos) ? 2 : 1)}, cursor, {Text16()},
           TEditKind::BackSpace);
    else if (FCursorLine > 1)
      Edit({FCursorLine - 1, Length16(GetLine(FCursorLine - 1))}, cursor, {Text16()},
           TEditKind::BackSpace);
    break;
  case KEY_RETURN: {
    // The new line starts with the blanks that the split line starts with (as far as the
    // cursor), so that an indented block stays indented.
    int indent = 0;
    while (indent < FCursorPos &&
           (CharAt16(line, indent + 1) == ' ' || CharAt16(line, indent + 1) == TAB_CHAR))
      ++indent;
    Edit(cursor, cursor, {Text16(), Copy16(line, 1, indent)}, TEditKind::Other);
    break;
  }
  case KEY_DELETE:
    if (HasSelection())
      DeleteSelection();
    else if (FCursorPos < length)
      Edit(cursor, {FCursorLine, FCursorPos + (IsPairTail16(line, FCursorPos + 2) ? 2 : 1)},
           {Text16()}, TEditKind::Delete);
    else if (FCursorLine < LineCount())
      Edit(cursor, {FCursorLine + 1, 0}, {Text16()}, TEditKind::Delete);
    break;
  default:
    return false;
  }
  return true;
}

void TWGMEMO::InsertChar(uint16_t c) {
  if (FMaxLength > 0 && TextLength() >= FMaxLength)
    return;
  GetLine(1);
  const TTextPos cursor{FCursorLine, FCursorPos};
  const TSelRange sel = HasSelection() ? OrderedSelection() : TSelRange{cursor, cursor};
  Edit(sel.Start, sel.End, {Char16(c)}, TEditKind::Typing);
  KeepCursorVisible();
}

bool TWGMEMO::ClipboardKey(int action) {
  if (action == 2)
    return PasteFromClipboard();
  CopyToClipboard();
  if (action == 3) {
    DeleteSelection();
    KeepCursorVisible();
  }
  return true;
}

void TWGMEMO::DoKeyDown(uint16_t &key, uint16_t &shift, bool &consumed) {
  TWIDGET::DoKeyDown(key, shift, consumed);
  // The owner's OnKeyPress took the key for a command of its own.
  if (consumed)
    return;
  FModified = false;
  const bool character = shift & SS_CHAR;
  // A character typed with Ctrl or Alt is a command, never text; AltGr (another modifier) types.
  const bool chord = shift & (SS_CONTROL | SS_ALT);
  // The codes of characters from 0x8000 up overlap Insert and Delete: those are clipboard keys
  // only without the character mark.
  const int action = character && key >= 0x8000 ? 0 : ClipboardKeyAction(key, shift);
  if (action != 0) {
    consumed = true;
    if (!ClipboardKey(action))
      return; // the memo is gone
  } else if (character && chord && key == '/' && (shift & SS_CONTROL) && !FLineComment.empty()) {
    // Ctrl+/ (also where "/" needs Shift).
    consumed = true;
    ToggleLineComment();
  } else if (character && chord) {
    consumed = EditChord(*this, key, shift) || consumed;
  } else if (character || (key == KEY_TAB && FWantTabs && !chord)) {
    // Code 0 (keys without a character of their own) is never text: it would end the SQL
    // at that point for the driver.
    if (key != 0) {
      consumed = true;
      InsertChar(character ? key : TAB_CHAR);
    }
  } else {
    FSelecting = shift & SS_SHIFT;
    if (NavigationKey(key, shift & SS_CONTROL)) {
      consumed = true;
      FHistory.BreakRun();
      KeepCursorVisible();
      if (FSelecting) {
        FSelEndLine = FCursorLine;
        FSelEndPos = FCursorPos;
        OfferSelection();
      } else {
        ResetSelection();
      }
    } else if (!(key == KEY_RETURN && chord) && EditingKey(key)) {
      // Ctrl+Return and Alt+Return are the form's commands (running the statement under the
      // cursor), not a line break.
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
  return {line, metrics.Nearest(x - (TextLeft() - FHOffset), FCursorPos)};
}

void TWGMEMO::DoMouseDown(int x, int y, int button, int shift) {
  TWIDGET::DoMouseDown(x, y, button, shift);
  // A double click (EVT_DBLCLICK) follows this press when it came soon after the last one;
  // it counts only where the last press was, so that quick clicks at different places are
  // single clicks.
  const bool samePlace = std::abs(x - FPressX) <= ClickSlop && std::abs(y - FPressY) <= ClickSlop;
  FClicksBefore = samePlace ? FClickCount : 0;
  FClickCount = 1;
  FPressX = FDragX = x;
  FPressY = FDragY = y;
  FHistory.BreakRun();
  const TTextPos pos = PointToPos(x, y);
  FMouseSelecting = button == 1;
  FCursorLine = pos.Line;
  FCursorPos = pos.Pos;
  if (shift & SS_SHIFT) {
    FSelEndLine = pos.Line;
    FSelEndPos = pos.Pos;
  } else {
    ResetSelection();
  }
  if (button == 2 && !PastePrimary())
    return; // the memo is gone
  Repaint();
}

void TWGMEMO::DoMouseUp(int x, int y, int button, int shift) {
  TWIDGET::DoMouseUp(x, y, button, shift);
  if (button == 1 && FMouseSelecting)
    OfferSelection();
  FMouseSelecting = false;
}

void TWGMEMO::DoDoubleClick(int x, int y, int button, int shift) {
  TWIDGET::DoDoubleClick(x, y, button, shift);
  if (FClicksBefore == 0)
    return;
  FClickCount = FClicksBefore + 1;
  const TTextPos pos = PointToPos(x, y);
  const Text16 &line = GetLine(pos.Line);
  const int length = Length16(line);
  if (FClickCount >= 3) {
    Select({pos.Line, 0},
           pos.Line < LineCount() ? TTextPos{pos.Line + 1, 0} : TTextPos{pos.Line, length});
  } else if (length > 0) {
    const int cls = CharClass(CharAt16(line, pos.Pos < length ? pos.Pos + 1 : pos.Pos));
    int a = pos.Pos, b = pos.Pos;
    while (a > 0 && CharClass(CharAt16(line, a)) == cls)
      --a;
    while (b < length && CharClass(CharAt16(line, b + 1)) == cls)
      ++b;
    Select({pos.Line, a}, {pos.Line, b});
  }
  KeepCursorVisible();
  Repaint();
}

int TWGMEMO::DragLine(int y) {
  const int bottom = HEIGHT - (FHScrollBar->FVisible ? SCROLLBAR_SIZE : 0);
  const int rows = VisibleLines();
  if (y >= 0 && y < bottom)
    return std::clamp((y - FSideMargin) / FLineHeight + FFirstLine, 1, LineCount());
  const int step = 1 + (y < 0 ? -y : y - bottom) / FLineHeight;
  if (y < 0) {
    FFirstLine = std::max(1, FFirstLine - step);
  } else {
    FFirstLine = std::max(1, std::min(FFirstLine + step, LineCount() - rows + 1));
  }
  UpdateScrollBars();
  return y < 0 ? FFirstLine : std::min(LineCount(), FFirstLine + rows - 1);
}

void TWGMEMO::DoMouseMove(int x, int y, int buttons, int shift) {
  TWIDGET::DoMouseMove(x, y, buttons, shift);
  if (!FMouseSelecting || !(buttons & 1)) {
    FMouseSelecting = false;
    return;
  }
  // Each step beyond an edge scrolls; a repeated report of the same place is no step.
  if (x == FDragX && y == FDragY)
    return;
  FDragX = x;
  FDragY = y;
  GetLine(1);
  const int32_t first = FFirstLine;
  const int line = DragLine(y);
  TLineMetrics metrics(FFont.get(), GetLine(line));
  const TTextPos pos{line, metrics.Nearest(x - (TextLeft() - FHOffset), FCursorPos)};
  if (pos == TTextPos{FCursorLine, FCursorPos} && first == FFirstLine)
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

void TWGMEMO::PlaceGlyphs(int n, int y, const std::vector<TSqlSpan> *spans, TGlyphLists &glyphs) {
  const Text16 &line = FLines[n - 1];
  const TLineMetrics metrics(FFont.get(), line);
  const int x0 = TextLeft() - FHOffset;
  // Only the characters that can show are placed, one more at each side for overhanging glyphs:
  // a long line costs what is visible of it.
  int first = std::max(0, metrics.LowerBound(FHOffset + 1) - 2);
  if (IsPairTail16(line, first + 1))
    --first; // the pair's glyph goes out with its first half
  const int last = std::min(metrics.Length(), metrics.LowerBound(FHOffset + WIDTH) + 1);
  size_t span = 0;
  int x = metrics.Width(first);
  for (int i = first; i < last; ++i) {
    const uint32_t c = CodePointAt16(line, i + 1);
    if (c == TAB_CHAR) {
      x += FFont->Advance(TAB_CHAR, x); // white space to the stop
      continue;
    }
    if (c != ' ' && !IsPairTail16(line, i + 1)) {
      while (spans && span < spans->size() && (*spans)[span].Start + (*spans)[span].Length <= i)
        ++span;
      const bool inSpan = spans && span < spans->size() && (*spans)[span].Start <= i;
      const TSqlToken kind = inSpan ? (*spans)[span].Kind : TSqlToken::Plain;
      glyphs[static_cast<size_t>(kind)].push_back(
          {c, static_cast<int16_t>(x0 + x), static_cast<int16_t>(y)});
    }
    x += FFont->Advance(line, i + 1, x);
  }
}

void TWGMEMO::DrawMarks(TGFXCANVAS *canvas, int n, int y, const TSelRange *sel) {
  const bool selected = sel && sel->Start.Line <= n && n <= sel->End.Line;
  if (!selected && n != FCursorLine)
    return;
  const TLineMetrics metrics(FFont.get(), FLines[n - 1]);
  const int x0 = TextLeft() - FHOffset;
  // Rectangles are clipped to the window here: X coordinates are 16 bits wide.
  auto visibleX = [this, x0](int width) { return std::clamp(x0 + width, -2, WIDTH + 2); };
  if (selected) {
    int a, b;
    SelectedSpan(*sel, n, a, b);
    const int xa = visibleX(metrics.Width(a)), xb = visibleX(metrics.Width(b));
    canvas->XorFillRectangle(xa, y, xb - xa, FLineHeight);
  }
  if (n == FCursorLine) {
    canvas->SetColor(CLR_TEXT_CURSOR);
    canvas->FillRectangle(visibleX(metrics.Width(FCursorPos)), y, 2,
                          FFont->Ascent() + FFont->Descent());
  }
}

// The text of all visible lines goes out in one request per colour, over what was found and the
// bracket pair; the selection and the cursor are drawn over it, the line numbers last.
void TWGMEMO::DoPaint() {
  if (!HasWindow())
    return;
  FPainting = true;
  TGFXCANVAS *canvas = GetCanvas();
  canvas->SetBuffered(true);
  DrawFieldFace(canvas, WIDTH, HEIGHT, FBackgroundColor);
  canvas->SetFont(FFont.get());
  if (FFont && LineCount() <= 1 && GetLine(1).empty() && !FHint.empty()) {
    canvas->SetTextColor(CLR_SHADOW);
    canvas->DrawString(TextLeft(), 3, FHint);
    canvas->SetTextColor(CLR_TEXT);
  }
  const int lastLine = std::min(LineCount(), FFirstLine + (HEIGHT - 3) / FLineHeight);
  if (FFont && FFirstLine <= lastLine) {
    DrawFound(canvas, FFirstLine, lastLine);
    if (FFocused)
      DrawBrackets(canvas, FFirstLine, lastLine);
    TGlyphLists glyphs;
    std::vector<TSqlSpan> spans;
    TSqlLineState state = SQL_STATE_NORMAL;
    if (FHighlighter)
      state =
          FHighlighter->StateAt(FFirstLine, [this](int n) -> const Text16 & { return GetLine(n); });
    for (int n = FFirstLine, y = 3; n <= lastLine; ++n, y += FLineHeight) {
      if (FHighlighter) {
        spans.clear();
        state = FHighlighter->StyleLine(FLines[n - 1], state, &spans);
      }
      PlaceGlyphs(n, y, FHighlighter ? &spans : nullptr, glyphs);
    }
    for (size_t kind = 0; kind < glyphs.size(); ++kind) {
      if (FHighlighter)
        canvas->SetTextColor(TokenColor(static_cast<TSqlToken>(kind)));
      canvas->DrawGlyphs(glyphs[kind]);
    }
    // The canvas keeps its colour: without highlighting the text is drawn in the first one.
    if (FHighlighter)
      canvas->SetTextColor(CLR_TEXT);
    const TSelRange sel = OrderedSelection();
    if (FFocused)
      for (int n = FFirstLine, y = 3; n <= lastLine; ++n, y += FLineHeight)
        DrawMarks(canvas, n, y, HasSelection() ? &sel : nullptr);
  }
  DrawGutter(canvas, FFirstLine, lastLine);
  canvas->SwapBuffer();
  FPainting = false;
}

void TWGMEMO::MarkChars(TGFXCANVAS *canvas, int n, int a, int b, bool frame) {
  const TLineMetrics metrics(FFont.get(), FLines[n - 1]);
  const int x0 = TextLeft() - FHOffset, y = 3 + (n - FFirstLine) * FLineHeight;
  const int xa = std::clamp(x0 + metrics.Width(a), -2, WIDTH + 2);
  const int xb = std::clamp(x0 + metrics.Width(b), -2, WIDTH + 2);
  if (frame)
    canvas->DrawRectangle(xa, y, xb - xa, FLineHeight);
  else
    canvas->FillRectangle(xa, y, xb - xa, FLineHeight);
}

void TWGMEMO::DrawFound(TGFXCANVAS *canvas, int first, int last) {
  if (FFoundRevision != FRevision) {
    if (FRefreshFound)
      FRefreshFound();
    if (FFoundRevision != FRevision)
      FFound.clear();
  }
  // The matches are in order and do not overlap, so their ends are in order too.
  auto it = std::lower_bound(FFound.begin(), FFound.end(), first,
                             [](const TTEXTMATCH &m, int line) { return m.EndLine < line; });
  for (; it != FFound.end() && it->Line <= last; ++it) {
    const bool current = it - FFound.begin() == FCurrentFound;
    for (int n = std::max(first, it->Line); n <= std::min(last, it->EndLine); ++n) {
      const int a = n == it->Line ? it->Pos : 0;
      const int b = n == it->EndLine ? it->EndPos : Length16(FLines[n - 1]);
      canvas->SetColor(CLR_WARNING_BACKGROUND);
      MarkChars(canvas, n, a, b, false);
      if (current) {
        canvas->SetColor(CLR_TEXT);
        MarkChars(canvas, n, a, b, true);
      }
    }
  }
}

void TWGMEMO::DrawBrackets(TGFXCANVAS *canvas, int first, int last) {
  TTextPos bracket, partner;
  if (!BracketPair(bracket, partner))
    return;
  canvas->SetColor(CLR_INACTIVE_SELECTION);
  for (const TTextPos &at : {bracket, partner})
    if (first <= at.Line && at.Line <= last)
      MarkChars(canvas, at.Line, at.Pos, at.Pos + 1, false);
}

void TWGMEMO::DrawGutter(TGFXCANVAS *canvas, int first, int last) {
  const int width = GutterWidth();
  if (width == 0)
    return;
  canvas->SetColor(CLR_WINDOW_BACKGROUND);
  canvas->FillRectangle(2, 2, width - 2, HEIGHT - 4);
  for (int n = first, y = 3; n <= last; ++n, y += FLineHeight) {
    const Text16 number = Str8To16(std::to_string(n));
    if (n == FCursorLine) {
      canvas->SetColor(CLR_TEXT_BACKGROUND);
      canvas->FillRectangle(2, y, width - 2, FLineHeight);
    }
    canvas->SetTextColor(n == FCursorLine ? CLR_TEXT : CLR_SHADOW);
    canvas->DrawString(width - GutterPad - TextWidth(FFont.get(), number), y, number);
  }
  canvas->SetTextColor(CLR_TEXT);
}

// ---- Gutter, brackets, comments and what was found

void TWGMEMO::SetGutter(bool on) {
  if (on == FGutter)
    return;
  FGutter = on;
  KeepCursorVisible();
  Repaint();
}

void TWGMEMO::SetBracketMatching(bool on) {
  if (on == FBracketMatching)
    return;
  FBracketMatching = on;
  Repaint();
}

TSqlLineState TWGMEMO::StateAtLine(int n) {
  return FHighlighter
             ? FHighlighter->StateAt(n, [this](int k) -> const Text16 & { return GetLine(k); })
             : SQL_STATE_NORMAL;
}

void TWGMEMO::LineSpans(int n, TSqlLineState &state, TLineKinds &spans) {
  spans.clear();
  if (FHighlighter)
    state = FHighlighter->StyleLine(FLines[n - 1], state, &spans);
}

bool TWGMEMO::BracketPair(TTextPos &bracket, TTextPos &partner) {
  if (!FBracketMatching || FCursorLine < 1 || FCursorLine > LineCount())
    return false;
  const Text16 &line = FLines[FCursorLine - 1];
  TSqlLineState state = StateAtLine(FCursorLine);
  TLineKinds spans;
  LineSpans(FCursorLine, state, spans);
  // The bracket after the cursor comes first, then the one before it.
  for (const int pos : {FCursorPos, FCursorPos - 1}) {
    if (pos < 0 || pos >= Length16(line))
      continue;
    const int kind = BracketKind(CharAt16(line, pos + 1));
    if (kind != 0 && IsCode(spans, pos)) {
      bracket = {FCursorLine, pos};
      return FindPartner(bracket, kind, partner);
    }
  }
  return false;
}

bool TWGMEMO::FindPartner(TTextPos at, int kind, TTextPos &partner) {
  const bool forward = kind > 0;
  const int last = forward ? std::min(LineCount(), at.Line + MaxBracketLines)
                           : std::max(1, at.Line - MaxBracketLines);
  TSqlLineState state = forward ? StateAtLine(at.Line) : SQL_STATE_NORMAL;
  TLineKinds spans;
  int depth = 0;
  for (int n = at.Line; forward ? n <= last : n >= last; n += forward ? 1 : -1) {
    if (!forward)
      state = StateAtLine(n);
    LineSpans(n, state, spans);
    const Text16 &line = FLines[n - 1];
    const int length = Length16(line);
    int i = n == at.Line ? at.Pos + (forward ? 1 : -1) : (forward ? 0 : length - 1);
    for (; forward ? i < length : i >= 0; i += forward ? 1 : -1) {
      const int k = BracketKind(CharAt16(line, i + 1));
      if (std::abs(k) != std::abs(kind) || !IsCode(spans, i))
        continue;
      if (k == kind) {
        ++depth;
      } else if (depth-- == 0) {
        partner = {n, i};
        return true;
      }
    }
  }
  return false;
}

void TWGMEMO::ToggleLineComment() {
  if (FLineComment.empty())
    return;
  GetLine(1);
  TTextPos from, to;
  SelectionRange(from, to);
  const bool selected = HasSelection();
  // A selection that ends at the start of a line leaves that line alone.
  const int first = from.Line;
  const int last = to.Line > from.Line && to.Pos == 0 ? to.Line - 1 : to.Line;
  const int commentLength = Length16(FLineComment);
  bool commented = true;
  int indent = INT32_MAX;
  for (int n = first; n <= last; ++n) {
    const Text16 &line = GetLine(n);
    if (IsBlankLine(line))
      continue;
    indent = std::min(indent, Indentation(line));
    commented = commented && Copy16(line, Indentation(line) + 1, commentLength) == FLineComment;
  }
  const bool allBlank = indent == INT32_MAX;
  TTextLines lines;
  for (int n = first; n <= last; ++n) {
    Text16 line = GetLine(n);
    if (allBlank) {
      Insert16(FLineComment + Str8To16(" "), line, 1);
    } else if (IsBlankLine(line)) {
      // Blank lines keep their blanks, commented or not.
    } else if (commented) {
      const int at = Indentation(line);
      const bool blankAfter = CharAt16(line, at + commentLength + 1) == ' ';
      Delete16(line, at + 1, commentLength + (blankAfter ? 1 : 0));
    } else {
      Insert16(FLineComment + Str8To16(" "), line, indent + 1);
    }
    lines.push_back(std::move(line));
  }
  const int lastLength = Length16(lines.back());
  // Without a selection the cursor stays by the characters it stood by.
  const TTextPos cursor{FCursorLine, FCursorPos + lastLength - Length16(GetLine(last))};
  FHistory.BreakRun();
  Edit({first, 0}, {last, Length16(GetLine(last))}, std::move(lines), TEditKind::Other);
  if (selected) {
    Select({first, 0}, {last, lastLength});
  } else {
    FCursorLine = cursor.Line;
    FCursorPos = std::clamp(cursor.Pos, 0, lastLength);
    ResetSelection();
  }
  FHistory.BreakRun();
  KeepCursorVisible();
  Repaint();
}

void TWGMEMO::GoToLine(int n) {
  GetLine(1);
  FHistory.BreakRun();
  FCursorLine = std::clamp(n, 1, LineCount());
  FCursorPos = 0;
  ResetSelection();
  KeepCursorVisible();
  Repaint();
}

void TWGMEMO::SelectRange(TTextPos from, TTextPos to) {
  GetLine(1);
  FHistory.BreakRun();
  Select(from, to);
  if (from == to)
    ResetSelection();
  KeepCursorVisible();
  Repaint();
}

void TWGMEMO::SelectionRange(TTextPos &from, TTextPos &to) const {
  if (HasSelection()) {
    const TSelRange sel = OrderedSelection();
    from = sel.Start;
    to = sel.End;
  } else {
    from = to = {FCursorLine, FCursorPos};
  }
}

void TWGMEMO::ReplaceMatches(const std::vector<TTEXTMATCH> &matches,
                             const std::vector<TTextLines> &texts) {
  if (matches.empty() || texts.size() != matches.size())
    return;
  GetLine(1);
  const TTextPos from{matches.front().Line, matches.front().Pos};
  const TTextPos to{matches.back().EndLine, matches.back().EndPos};
  // The text from the first match to the end of the last, each match replaced.
  TTextLines lines{Text16()};
  TTextPos at = from;
  for (size_t i = 0; i < matches.size(); ++i) {
    lines = JoinTexts(std::move(lines), TextBetween(at, {matches[i].Line, matches[i].Pos}));
    lines = JoinTexts(std::move(lines), texts[i]);
    at = {matches[i].EndLine, matches[i].EndPos};
  }
  FHistory.BreakRun();
  Edit(from, to, std::move(lines), TEditKind::Other);
  FHistory.BreakRun();
  KeepCursorVisible();
  Repaint();
}

void TWGMEMO::SetFound(std::vector<TTEXTMATCH> found, int current) {
  FFound = std::move(found);
  FCurrentFound = current;
  FFoundRevision = FRevision;
  if (!FPainting)
    Repaint();
}
