/*
 * Paints a scrolling table under a header row and turns keys, mouse and scroll bars into focus,
 * range, view and width changes. Counts, widths and cell drawing go through virtual methods; the
 * versions here give a plain table of 24 rows and 7 columns. Both count from 1, and FirstRow and
 * FirstCol name the top left cell in view. Keys and presses change the focus first, then
 * FollowFocus brings it into view, DoPaint draws, and CheckFocusChange raises the events. A mouse
 * press starts a column resize, a title click or a range, which later moves and the release carry
 * on.
 */
#include "grids/wggrid.h"

#include <algorithm>
#include <cstdio>

#include "display/keycodes.h"
#include "draw/gfxstyle.h"
#include "widgets/gfxbevel.h"
#include "widgets/wgscrollbar.h"

namespace {

constexpr int32_t ScrollBarThickness = 18;
// Presses and hovering within this many pixels of a header divider grab it.
constexpr int32_t DividerReach = 4;
constexpr unsigned CURSOR_SIZE_H = 108;

} // namespace

TWGGRID::TWGGRID(TCOMPONENT *owner) : TWIDGET(owner) {
  SetShowGridLines(true);
  FFocusable = true;
  WIDTH = 120;
  HEIGHT = 80;
  Font = GetFont("#Grid");
  HeaderFont = GetFont("#GridHeader");
  // Text is drawn one pixel below the top of its cell, so the two extra pixels leave one above and
  // one below.
  RowHeight = FontHeight(Font.get()) + 2;
  HeaderHeight = FontHeight(HeaderFont.get()) + 2;
  FBackgroundColor = CLR_TEXT_BACKGROUND;
  VScrollBar = NewWidget<TWGSCROLLBAR>(this);
  VScrollBar->FOrientation = ORIENT_VERTICAL;
  VScrollBar->OnScroll = [this](TWIDGET *sender, int32_t position) { VScrolled(sender, position); };
  HScrollBar = NewWidget<TWGSCROLLBAR>(this);
  HScrollBar->FOrientation = ORIENT_HORIZONTAL;
  HScrollBar->OnScroll = [this](TWIDGET *sender, int32_t position) { HScrolled(sender, position); };
}

// The bars are owned children and go with the component base.
TWGGRID::~TWGGRID() = default;

// Only column 2 has a stored width; the others follow from their number, 76 for column 1 and 108
// for column 3, and SetColumnWidth ignores them.
int32_t TWGGRID::ColumnWidth(int32_t col) const { return col == 2 ? Column2Width : 60 + 16 * col; }

void TWGGRID::SetColumnWidth(int32_t col, int32_t width) {
  if (col != 2 || width == Column2Width)
    return;
  Column2Width = width;
  UpdateScrollBars();
  DoPaint();
}

int32_t TWGGRID::ColumnCount() const { return 7; }

int32_t TWGGRID::RowCount() const { return 24; }

void TWGGRID::DrawCell(int32_t row, int32_t col, const TGfxRect &rect, int) {
  std::string text = "Cellg(" + std::to_string(row) + "," + std::to_string(col) + ")";
  GetCanvas()->DrawString(rect.Left + 1, rect.Top + 1, Str8To16(text));
}

void TWGGRID::DrawHeader(int32_t col, const TGfxRect &rect, int) {
  Text16 text = Str8To16("Head " + std::to_string(col));
  int x = rect.Left + rect.Width / 2 - TextWidth(HeaderFont.get(), text) / 2;
  GetCanvas()->DrawString(x, rect.Top + 1, text);
}

void TWGGRID::DoHeaderClick(int32_t) {}

// False tells DoDoubleClick that nothing was fitted, so the divider drag begun by the press goes
// on.
bool TWGGRID::FitColumn(int32_t) { return false; }

// The anchor and the moving corner may lie either way round: anchor (5, 3) and corner (2, 4) give
// rows 2 to 5 and columns 3 to 4. Without a range the bounds are those of the focused cell, and
// RowSelect widens either to whole rows.
void TWGGRID::RangeBounds(int32_t &top, int32_t &left, int32_t &bottom, int32_t &right) const {
  const int32_t row = FHasRange ? FRangeRow : FocusRow, col = FHasRange ? FRangeCol : FocusCol;
  const int32_t anchorRow = FHasRange ? FAnchorRow : FocusRow;
  const int32_t anchorCol = FHasRange ? FAnchorCol : FocusCol;
  top = std::min(anchorRow, row);
  bottom = std::max(anchorRow, row);
  left = RowSelect ? 1 : std::min(anchorCol, col);
  right = RowSelect ? ColumnCount() : std::max(anchorCol, col);
}

bool TWGGRID::InRange(int32_t row, int32_t col) const {
  // Needed because RangeBounds answers with the focused cell when there is no range.
  if (!FHasRange)
    return false;
  int32_t top, left, bottom, right;
  RangeBounds(top, left, bottom, right);
  return top <= row && row <= bottom && left <= col && col <= right;
}

bool TWGGRID::IsCellSelected(int32_t row, int32_t col) const {
  return (row == FocusRow && (RowSelect || col == FocusCol)) || InRange(row, col);
}

void TWGGRID::SelectAll() {
  if (RowCount() < 1 || ColumnCount() < 1)
    return;
  // The focus stays where it is, so here the range's moving corner differs from the focused cell.
  // A later Shift with an arrow key keeps the anchor at (1, 1) and pulls the corner back to the
  // focus.
  FHasRange = true;
  FAnchorRow = 1;
  FAnchorCol = 1;
  FRangeRow = RowCount();
  FRangeCol = ColumnCount();
  DoPaint();
}

void TWGGRID::ClearRange() {
  // Also ends a selection by mouse, or the next move with the button down would bring a range
  // back.
  FSelecting = false;
  if (!FHasRange)
    return;
  FHasRange = false;
  DoPaint();
}

// Called after the focus has moved, with the position it came from. Shift+Down from row 3 puts the
// anchor on 3 and the corner on 4; a second one leaves the anchor and moves the corner to 5.
// Painting is left to the caller.
void TWGGRID::ExtendOrClearRange(bool extend, int32_t fromRow, int32_t fromCol) {
  if (!extend) {
    FHasRange = false;
    return;
  }
  if (!FHasRange) {
    FAnchorRow = fromRow;
    FAnchorCol = fromCol;
  }
  FHasRange = true;
  FRangeRow = FocusRow;
  FRangeCol = FocusCol;
}

void TWGGRID::CellAt(int x, int y, int32_t &row, int32_t &col) const {
  row = FocusRow;
  col = FocusCol;
  if (RowCount() < 1 || ColumnCount() < 1)
    return;
  const int32_t h = ShowHeader ? HeaderHeight + 1 : 0;
  // Each line takes RowHeight + 1 pixels, the last one for the grid line. A point above the body
  // gives -1 and so the row just above the view, which lets a drag past the top scroll upwards
  // through FollowFocus.
  const int32_t line = y >= Margin + h ? (y - Margin - h) / (RowHeight + 1) : -1;
  row = std::clamp(line + FirstRow, 1, RowCount());
  // Right of the last column ColumnAt gives 0 and the focused column is kept.
  if (const int32_t at = ColumnAt(x))
    col = at;
}

// Adds up widths from the first column in view. With columns of 50 and 70 the edges lie at 51 and
// 122 from the margin, so a point 60 in belongs to the second. The column cut by the right edge is
// still tested before the loop stops.
int32_t TWGGRID::ColumnAt(int x) const {
  int32_t w = 0;
  for (int32_t c = FirstCol; c <= ColumnCount(); ++c) {
    w += ColumnWidth(c) + 1;
    if (Margin + w >= x)
      return c;
    if (w > VisibleWidth())
      break;
  }
  return 0;
}

int32_t TWGGRID::VisibleLines() const {
  int32_t h = HEIGHT - 2 * Margin;
  if (HScrollBar->FVisible)
    h -= HScrollBar->HEIGHT;
  if (ShowHeader)
    h -= HeaderHeight + 1;
  // A line that shows only in part does not count. At least 1, so that paging moves by a row even
  // in a very low grid.
  return std::max(1, h / (RowHeight + 1));
}

int32_t TWGGRID::VisibleWidth() const {
  int32_t w = WIDTH - 2 * Margin;
  if (VScrollBar->FVisible)
    w -= VScrollBar->WIDTH - 1;
  return w;
}

// The highest FirstRow that leaves no empty line at the bottom: 81 for 100 rows and 20 lines, and
// 1 when all rows fit.
int32_t TWGGRID::LastFirstRow() const { return std::max(1, RowCount() - VisibleLines() + 1); }

void TWGGRID::FollowFocus() {
  // The focus stays on a real cell, and on cell (1, 1) of an empty grid, so that whoever reads
  // the focused position never gets row or column 0.
  FocusRow = std::clamp(FocusRow, 1, std::max(1, RowCount()));
  FocusCol = std::clamp(FocusCol, 1, std::max(1, ColumnCount()));
  FirstRow = std::max(1, FirstRow);
  FirstCol = std::max(1, FirstCol);
  int32_t lines = VisibleLines();
  // Moves the view no further than needed: with 20 lines from row 1, a focus on row 25 gives
  // FirstRow 6.
  if (FocusRow < FirstRow)
    FirstRow = FocusRow;
  else if (FocusRow > FirstRow + lines - 1)
    FirstRow = FocusRow - lines + 1;
  // Closes the gap at the bottom when rows have gone or the area has grown.
  FirstRow = std::min(FirstRow, LastFirstRow());
  if (FocusCol < FirstCol) {
    FirstCol = FocusCol;
  } else {
    // Walks left from the focused column until the area is full. With columns of 100 pixels, an
    // area of 250 and the focus on column 4, the sum passes 250 at column 2, so the view starts at
    // column 3.
    int32_t w = 0, visible = VisibleWidth();
    for (int32_t col = FocusCol; col >= FirstCol; --col) {
      w += ColumnWidth(col) + 1;
      if (w > visible) {
        // A column wider than the area starts at its left edge.
        FirstCol = col == FocusCol ? col : col + 1;
        break;
      }
    }
  }
  UpdateScrollBars();
}

// Ends short of the vertical bar while that shows, so the two do not overlap in the corner.
void TWGGRID::PlaceHScrollBar() {
  int32_t w = WIDTH - 1;
  if (VScrollBar->FVisible)
    w -= VScrollBar->WIDTH;
  HScrollBar->SetDimensions(1, HEIGHT - ScrollBarThickness, w, ScrollBarThickness);
}

void TWGGRID::UpdateScrollBars() {
  int64_t total = 0;
  for (int32_t col = 1; col <= ColumnCount(); ++col)
    total += ColumnWidth(col);
  // Settled before the vertical bar, because VisibleLines takes off the height of this one.
  HScrollBar->SetVisible(total > VisibleWidth());
  if (HScrollBar->FVisible) {
    HScrollBar->FMin = 1;
    HScrollBar->FSliderSize = 0.2;
    HScrollBar->FMax = ColumnCount();
    HScrollBar->FPosition = FocusCol;
  }
  int32_t lines = VisibleLines(), rows = RowCount();
  VScrollBar->SetVisible(lines < rows);
  if (VScrollBar->FVisible) {
    VScrollBar->FMin = 1;
    VScrollBar->FSliderSize = rows > 0 ? static_cast<double>(lines) / rows : 0;
    // The last position equals LastFirstRow, so the bar counts first rows and not rows: 100 rows
    // in 20 lines give a slider of 0.2 and positions 1 to 81.
    VScrollBar->FMax = rows - lines + 1;
    VScrollBar->FPosition = FirstRow;
    if (VScrollBar->HasWindow())
      VScrollBar->DoPaint();
  }
  // Placed last, as its length depends on whether the vertical bar shows, which has only now been
  // decided.
  if (HScrollBar->FVisible) {
    PlaceHScrollBar();
    if (HScrollBar->HasWindow())
      HScrollBar->DoPaint();
  }
}

void TWGGRID::RefreshGrid() {
  // The bars come first because FollowFocus measures the area, which is smaller while they show.
  UpdateScrollBars();
  FollowFocus();
  DoPaint();
}

// Compares the focus with the position last reported, so it may be called after any input, and a
// second call without a move raises nothing. With RowSelect a move along the row is not reported,
// as the selected row stays the same.
void TWGGRID::CheckFocusChange() {
  bool rowMoved = FocusRow != PrevFocusRow;
  if ((rowMoved || (FocusCol != PrevFocusCol && !RowSelect)) && OnFocusChange)
    OnFocusChange(this, FocusRow, FocusCol);
  if (rowMoved && OnRowChange)
    OnRowChange(this, FocusRow);
  PrevFocusRow = FocusRow;
  PrevFocusCol = FocusCol;
}

// Sets the focus from code: without a window the view and the events still follow, only the
// painting is left out. A range stays as it is.
void TWGGRID::SetFocusCol(int32_t col) {
  FocusCol = std::clamp(col, 1, std::max(1, ColumnCount()));
  FollowFocus();
  CheckFocusChange();
  if (HasWindow())
    RefreshGrid();
}

void TWGGRID::SetFocusRow(int32_t row) {
  FocusRow = std::clamp(row, 1, std::max(1, RowCount()));
  FollowFocus();
  CheckFocusChange();
  if (HasWindow())
    RefreshGrid();
}

void TWGGRID::SetShowGridLines(bool show) {
  if (show == ShowGridLines)
    return;
  ShowGridLines = show;
  DoPaint();
}

std::string TWGGRID::GetFontName() const { return FontDescOf(Font.get()); }

void TWGGRID::SetFontName(const std::string &description) {
  if (ReplaceFont(Font, description))
    DoPaint();
}

std::string TWGGRID::GetHeaderFontName() const { return FontDescOf(HeaderFont.get()); }

void TWGGRID::SetHeaderFontName(const std::string &description) {
  if (ReplaceFont(HeaderFont, description))
    DoPaint();
}

// Scrolling moves the view alone. FollowFocus must not be called here, since it would pull the
// view back to the focused cell.
void TWGGRID::VScrolled(TWIDGET *, int32_t position) {
  position = std::clamp(position, 1, LastFirstRow());
  if (position == FirstRow)
    return;
  FirstRow = position;
  DoPaint();
}

void TWGGRID::HScrolled(TWIDGET *, int32_t position) {
  position = std::clamp(position, 1, std::max(1, ColumnCount()));
  if (position == FirstCol)
    return;
  FirstCol = position;
  DoPaint();
}

void TWGGRID::DoShow() {
  VScrollBar->SetDimensions(WIDTH - ScrollBarThickness, 0, ScrollBarThickness, HEIGHT);
  PlaceHScrollBar();
  TWIDGET::DoShow();
  UpdateScrollBars();
  CheckFocusChange();
}

void TWGGRID::DoResize(int dw, int dh) {
  VScrollBar->HEIGHT = HEIGHT;
  VScrollBar->LEFT = WIDTH - VScrollBar->WIDTH;
  VScrollBar->UpdateWindowPosition();
  // Also places the horizontal bar if it shows, which is why only the vertical one is moved by
  // hand above.
  UpdateScrollBars();
  // A taller grid may now show rows past the end.
  FirstRow = std::min(FirstRow, LastFirstRow());
  // Painted after the bars have settled, so that the picture matches their visibility.
  TWIDGET::DoResize(dw, dh);
}

void TWGGRID::DoKeyDown(uint16_t &key, uint16_t &shift, bool &consumed) {
  // Characters are not keys here, even where their codes equal those of the navigation keys.
  consumed = !(shift & SS_CHAR);
  // Returns before the switch, whose default case would clear consumed. A letter marked as a
  // character is accepted here as well.
  if ((shift & SS_CONTROL) && (key == 'a' || key == 'A')) {
    consumed = true;
    SelectAll();
    return;
  }
  // The old position serves twice: as the anchor of a range begun with Shift, and to see whether
  // the focus moved.
  int32_t row = FocusRow, col = FocusCol;
  const bool hadRange = FHasRange;
  // Set by keys that bring the focus back into view even when it does not move, such as Home on
  // column 1 after the wheel has scrolled away.
  bool always = false;
  // A character becomes 0 and ends in the default case, so it is left unconsumed and moves
  // nothing.
  switch (consumed ? key : 0) {
  // With Ctrl, Home and End go to the first and the last row: reaching the end of a long
  // result must not take thousands of Page Downs.
  case KEY_HOME:
    (shift & SS_CONTROL ? FocusRow : FocusCol) = 1;
    always = true;
    break;
  case KEY_END:
    if (shift & SS_CONTROL)
      FocusRow = std::max(1, RowCount());
    else
      FocusCol = ColumnCount();
    always = true;
    break;
  case KEY_LEFT:
    // With RowSelect the focused column only serves to scroll: starting from the first column in
    // view, one step left makes FollowFocus show one more column on that side.
    if (RowSelect)
      FocusCol = FirstCol;
    if (FocusCol > 1)
      --FocusCol;
    break;
  case KEY_RIGHT:
    // The counterpart of KEY_LEFT: one step past the last column that fits makes FollowFocus
    // scroll right until that column fits too.
    if (RowSelect) {
      // The last column that still ends inside the area.
      int32_t w = 0, last = FirstCol;
      for (int32_t c = FirstCol; c <= ColumnCount(); ++c) {
        w += ColumnWidth(c) + 1;
        if (w > VisibleWidth())
          break;
        last = c;
      }
      FocusCol = last;
    }
    if (FocusCol < ColumnCount())
      ++FocusCol;
    break;
  case KEY_UP:
    if (FocusRow > 1)
      --FocusRow;
    break;
  case KEY_DOWN:
    if (FocusRow < RowCount())
      ++FocusRow;
    break;
  case KEY_PGUP:
    FocusRow = std::max(1, FocusRow - VisibleLines());
    always = true;
    break;
  case KEY_PGDN:
    // Gives 0 in a grid without rows; FollowFocus, which always makes certain to run, lifts it to
    // 1 again.
    FocusRow = std::min(RowCount(), FocusRow + VisibleLines());
    always = true;
    break;
  default:
    consumed = false;
  }
  // Only navigation keys touch the range. Any other key leaves it standing, so that a subclass can
  // still copy it on Ctrl+C.
  if (consumed)
    ExtendOrClearRange(shift & SS_SHIFT, row, col);
  // hadRange covers a range that goes away while the focus stays, as with Up on row 1.
  if (always || row != FocusRow || col != FocusCol || hadRange || FHasRange) {
    FollowFocus();
    DoPaint();
  }
  CheckFocusChange();
}

// Finds the column whose right edge is near x, or 0. dividerX is measured from the start of the
// area, so callers add Margin to compare it with x.
int32_t TWGGRID::DividerAt(int x, bool &atEdge, int32_t &dividerX) const {
  atEdge = false;
  int32_t w = 0, visible = VisibleWidth();
  for (int32_t col = FirstCol; col <= ColumnCount(); ++col) {
    w += ColumnWidth(col) + 1;
    if (Margin + w - DividerReach <= x && x <= Margin + w + DividerReach) {
      dividerX = w;
      return col;
    }
    // A column running past the area has its divider out of reach, so the edge of the area stands
    // in for it. In an area 200 wide, a column ending at 260 can be grabbed from 196 on, and
    // dividerX is still 260.
    if (visible + Margin < w && x >= visible + Margin - DividerReach) {
      atEdge = true;
      dividerX = w;
      return col;
    }
    if (visible < w)
      break;
  }
  return 0;
}

void TWGGRID::DoMouseDown(int x, int y, int button, int shift) {
  TWIDGET::DoMouseDown(x, y, button, shift);
  if (RowCount() < 1)
    return;
  int32_t row = FocusRow, col = FocusCol;
  const bool hadRange = FHasRange;
  int32_t h = ShowHeader ? HeaderHeight + 1 : 0;
  FPressedHeader = 0;
  if (ShowHeader && y <= Margin + h) {
    bool atEdge;
    int32_t w = 0;
    const int32_t c = DividerAt(x, atEdge, w);
    // A press on a title only remembers the column; DoMouseUp decides whether it becomes a click.
    if (!c && button == 1)
      FPressedHeader = ColumnAt(x);
    if (c) {
      if (!atEdge) {
        std::printf("column resize...\n");
        std::fflush(stdout);
      }
      ColResizing = true;
      ResizeCol = c;
      // Moves add the distance from this point and then set it anew, so it must start at the
      // press.
      ResizeX = x;
      // A column that continues past the edge first shrinks to end under the pointer.
      int32_t shrunk = ColumnWidth(c) - (w + Margin - x);
      // For a column 120 wide that ends at 260, pressed at 200 from the margin, 60 pixels lie
      // beyond the pointer and the width becomes 60. Zero or less would mean that the column
      // starts right of the pointer, and it is left alone.
      if (atEdge && shrunk > 0)
        SetColumnWidth(c, shrunk);
    }
  } else {
    // Overwrites the focus; row and col keep the old cell, which a press with Shift uses as the
    // anchor.
    CellAt(x, y, FocusRow, FocusCol);
    ExtendOrClearRange(shift & SS_SHIFT, row, col);
    FSelecting = button == 1 && !(shift & SS_SHIFT);
    // Only the anchor is set here. A range comes into being when DragRangeTo reaches another cell,
    // so a plain click marks none.
    if (FSelecting) {
      FAnchorRow = FocusRow;
      FAnchorCol = FocusCol;
    }
  }
  if (row != FocusRow || col != FocusCol || hadRange || FHasRange) {
    FollowFocus();
    DoPaint();
  }
  if (ColResizing)
    SetMouseCursor(CURSOR_SIZE_H);
  CheckFocusChange();
}

void TWGGRID::DoMouseMove(int x, int y, int buttons, int shift) {
  TWIDGET::DoMouseMove(x, y, buttons, shift);
  if (RowCount() < 1)
    return;
  if (ColResizing) {
    // The column may have gone meanwhile (a subclass's column list changed under the drag).
    if (!(buttons & 1) || ResizeCol > ColumnCount()) {
      // Without the left button the drag is over, even if the grid was not told of the release.
      ColResizing = false;
      return;
    }
    // Each move adds only the step since the last one: 80 wide, from x 200 to 212, gives 92, and
    // the next step counts from 212.
    SetColumnWidth(ResizeCol, std::max(1, ColumnWidth(ResizeCol) + x - ResizeX));
    ResizeX = x;
  } else if (FSelecting && (buttons & 1)) {
    DragRangeTo(x, y);
  } else if (ShowHeader) {
    bool atEdge;
    int32_t w;
    bool over = y <= Margin + HeaderHeight && DividerAt(x, atEdge, w) != 0;
    SetMouseCursor(over ? CURSOR_SIZE_H : CURSOR_LEFT_PTR);
  }
}

void TWGGRID::DragRangeTo(int x, int y) {
  int32_t row, col;
  CellAt(x, y, row, col);
  // Moves inside one cell end here, so a slightly unsteady click does not start a range. Dragging
  // back to the anchor leaves a range of one cell.
  if (row == FocusRow && col == FocusCol)
    return;
  FocusRow = row;
  FocusCol = col;
  FHasRange = true;
  FRangeRow = row;
  FRangeCol = col;
  // Reaching a cell outside the view scrolls it in, so a range can grow beyond the screen.
  FollowFocus();
  DoPaint();
  CheckFocusChange();
}

void TWGGRID::DoMouseUp(int x, int y, int button, int shift) {
  TWIDGET::DoMouseUp(x, y, button, shift);
  if (ColResizing) {
    std::printf("Column %d width = %d\n", ResizeCol, ColumnWidth(ResizeCol));
    std::fflush(stdout);
  }
  // Taken and reset first, so the press is used up whatever follows. It counts as a click only
  // when the release is on the title of the same column and no divider was being dragged.
  const int32_t pressed = FPressedHeader;
  FPressedHeader = 0;
  FSelecting = false;
  if (pressed && !ColResizing && ShowHeader && y <= Margin + HeaderHeight && ColumnAt(x) == pressed)
    DoHeaderClick(pressed);
  // Cleared only after the click test above, which still has to know that this release ends a
  // resize.
  ColResizing = false;
  SetMouseCursor(CURSOR_LEFT_PTR);
}

// Directions 0 and 1 move the view up and down by amount rows, 2 and 3 left and right by one
// column whatever the amount. The focus stays and may leave the view.
void TWGGRID::DoMouseWheel(int direction, int amount) {
  TWIDGET::DoMouseWheel(direction, amount);
  int32_t row = FirstRow, col = FirstCol;
  if (direction == 0)
    FirstRow -= amount;
  else if (direction == 1)
    FirstRow += amount;
  // With LastFirstRow at 81, three rows down from 80 stop at 81.
  FirstRow = std::clamp(FirstRow, 1, LastFirstRow());
  if (direction == 2 && FirstCol > 1)
    --FirstCol;
  else if (direction == 3 && FirstCol < ColumnCount())
    ++FirstCol;
  if (row != FirstRow || col != FirstCol) {
    UpdateScrollBars();
    DoPaint();
  }
}

void TWGGRID::DoDoubleClick(int x, int y, int button, int shift) {
  TWIDGET::DoDoubleClick(x, y, button, shift);
  bool atEdge;
  int32_t w;
  // Below the header c is 0 without a call to DividerAt, and the test that follows then never
  // reads atEdge. A column cut by the edge of the area is not fitted.
  const int32_t c = ShowHeader && y <= Margin + HeaderHeight ? DividerAt(x, atEdge, w) : 0;
  // The press before this one started a drag of the divider: a fit takes its place.
  if (c && !atEdge && FitColumn(c))
    ColResizing = false;
  if (OnDoubleClick)
    OnDoubleClick(this, x, y, button, shift);
}

// r comes in at the top left of the area and goes out with Left past the last column drawn and Top
// under the header, where PaintBody and the final fills of DoPaint take over.
void TWGGRID::PaintHeader(TGFXCANVAS *canvas, const TGfxRect &area, TGfxRect &r) {
  canvas->SetFont(HeaderFont.get());
  r.Height = HeaderHeight;
  for (int32_t col = FirstCol; col <= ColumnCount(); ++col) {
    r.Width = ColumnWidth(col);
    // The grid lines lie outside the cell, so they are drawn with the clip of the whole area; it
    // is narrowed to the cell afterwards so that a long title cannot run into its neighbour.
    canvas->SetClipRect(area);
    canvas->SetColor(CLR_GRID_LINE);
    canvas->DrawLine(r.Left, r.Bottom() + 1, r.Right() + 1, r.Bottom() + 1);
    canvas->DrawLine(r.Right() + 1, r.Top, r.Right() + 1, r.Bottom() + 1);
    canvas->IntersectClipRect(r);
    canvas->SetColor(CLR_GRID_HEADER);
    canvas->FillRect(r);
    canvas->SetTextColor(CLR_TEXT);
    DrawHeader(col, r, 0);
    r.Left += r.Width + 1;
    if (area.Right() <= r.Left)
      break;
  }
  r.Top += HeaderHeight + 1;
}

void TWGGRID::PaintBody(TGFXCANVAS *canvas, const TGfxRect &area, TGfxRect &r) {
  canvas->SetFont(Font.get());
  r.Height = RowHeight;
  // With the grid lines off they are painted in the background colour, so the cells keep their
  // places and no gap is left unpainted.
  TCOLORVALUE line = ShowGridLines ? CLR_GRID_LINE : FBackgroundColor;
  for (int32_t row = std::max(1, FirstRow); row <= RowCount(); ++row) {
    // Each row starts at the margin again, since the header or the row above has moved r to the
    // right.
    r.Left = Margin;
    for (int32_t col = FirstCol; col <= ColumnCount(); ++col) {
      r.Width = ColumnWidth(col);
      canvas->SetClipRect(area);
      canvas->SetColor(line);
      canvas->DrawLine(r.Left, r.Bottom() + 1, r.Right() + 1, r.Bottom() + 1);
      canvas->DrawLine(r.Right() + 1, r.Top, r.Right() + 1, r.Bottom() + 1);
      canvas->IntersectClipRect(r);
      // The colours must be set before DrawCell, which draws with the font and text colour it
      // finds on the canvas.
      if (IsCellSelected(row, col)) {
        canvas->SetColor(FFocused ? CLR_SELECTION : CLR_INACTIVE_SELECTION);
        canvas->SetTextColor(FFocused ? CLR_SELECTION_TEXT : CLR_INACTIVE_SELECTION_TEXT);
      } else {
        canvas->SetColor(FBackgroundColor);
        canvas->SetTextColor(CLR_TEXT);
      }
      canvas->FillRect(r);
      DrawCell(row, col, r, 0);
      r.Left += r.Width + 1;
      if (area.Right() <= r.Left)
        break;
    }
    r.Top += RowHeight + 1;
    if (area.Bottom() <= r.Top)
      break;
  }
}

void TWGGRID::DoPaint() {
  TGFXCANVAS *canvas = GetCanvas();
  // Lets the setters call this before there is anything to draw on.
  if (!canvas)
    return;
  // The picture is put together off screen and appears as a whole with SwapBuffer.
  canvas->SetBuffered(true);
  canvas->ClearClipRect();
  DrawControlFrame(canvas, 0, 0, WIDTH, HEIGHT);
  TGfxRect inner;
  inner.SetRect(2, 2, WIDTH - 4, HEIGHT - 4);
  canvas->SetClipRect(inner);
  canvas->SetColor(FBackgroundColor);
  canvas->FillRect(inner);
  TGfxRect area;
  area.SetRect(Margin, Margin, VisibleWidth(), HEIGHT - 2 * Margin);
  TGfxRect r = area;
  if (ColumnCount() > 0 && ShowHeader)
    PaintHeader(canvas, area, r);
  if (RowCount() > 0 && ColumnCount() > 0)
    PaintBody(canvas, area, r);
  // The last cell left the clip narrowed to itself, and the fills below must reach the rest of the
  // area.
  canvas->SetClipRect(area);
  canvas->SetColor(FBackgroundColor);
  // r.Left is where the last row drawn, or the header of a grid without rows, ended. Without
  // columns it is still the left edge, so this clears the whole area.
  if (area.Right() >= r.Left) {
    TGfxRect strip = area;
    strip.Left = r.Left;
    strip.SetRight(area.Right());
    canvas->FillRect(strip);
  }
  // Clears what lies below the last row; in a grid without rows that is everything under the
  // header.
  if (area.Bottom() >= r.Top) {
    TGfxRect strip = area;
    strip.Top = r.Top;
    strip.SetBottom(area.Bottom());
    canvas->FillRect(strip);
  }
  canvas->SwapBuffer();
}
