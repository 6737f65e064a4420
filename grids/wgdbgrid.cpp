#include "grids/wgdbgrid.h"

#include <algorithm>
#include <stdexcept>

#include "db/rowedit.h"
#include "db/sqlresult.h"
#include "display/clipboard.h"
#include "display/keycodes.h"
#include "draw/gfxstyle.h"
#include "widgets/wgscrollbar.h"

namespace {

// One comparison catches both ends: a negative index cast to size_t wraps to a huge value, so
// column 0, passed on as -1, raises too.
void CheckIndex(size_t index, size_t count) {
  if (index >= count)
    throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
}

constexpr uint16_t CutMark = 0x2026; // …

// The longest start of the text that leaves room for the cut mark within room pixels, never
// ending between the halves of a pair, followed by the mark.
Text16 CutWithMark(const TGFXFONT &font, const Text16 &text, int room) {
  const Text16 mark = Char16(CutMark);
  const int64_t limit = room - font.TextWidth(mark);
  const int length = Length16(text);
  int64_t width = 0;
  int n = 0;
  while (n < length) {
    const int64_t next = width + font.Advance(text, n + 1, width);
    if (next > limit)
      break;
    width = next;
    ++n;
  }
  if (IsPairTail16(text, n + 1))
    --n;
  return Copy16(text, 1, n) + mark;
}

// The part of the text that shows in the cell, and the x where it starts. A text that fits
// between the insets is aligned as asked; one that does not is drawn from its start whatever
// the alignment, cut at the end with a mark: the start of a value tells the most (the sign and
// the leading digits of a number), and the mark that there is more. Every glyph advances at
// least one pixel, so a cell shows no more characters than it is wide (two per pair): a long
// value costs what the cell shows of it.
Text16 VisiblePart(const TGFXFONT *font, const Text16 &text, const TGfxRect &rect,
                   int32_t alignment, int &x) {
  const int room = rect.Width - 2;
  const int most = 2 * (std::max(0, rect.Width) + 1);
  const Text16 part = Length16(text) > most ? Copy16(text, 1, most) : text;
  const int width = TextWidth(font, part);
  x = rect.Left + 1;
  if (part.size() < text.size() || width > room)
    return font ? CutWithMark(*font, part, room) : part;
  if (alignment == ALIGN_RIGHT)
    x = rect.Right() - 1 - width;
  else if (alignment == ALIGN_CENTER)
    x = rect.Left + std::max(1, rect.Width / 2 - width / 2);
  return part;
}

constexpr uint16_t LineBreakMark = 0x21B5; // ↵
constexpr uint16_t TabMark = 0x2192;       // →
// The sort arrow's room at the right of a title.
constexpr int32_t ArrowRoom = 10;

// The text with each line break (CR LF, LF or CR) and each tab as one visible mark, so that a
// value stays on its one line.
Text16 MarkBreaks(const Text16 &text) {
  // Text16 holds two bytes per character, low byte first, and this looks at single bytes. A
  // character such as U+0A05 therefore matches as well; that only costs the loop below, which
  // decides by whole characters.
  if (text.find_first_of("\n\r\t") == Text16::npos)
    return text;
  Text16 marked;
  marked.reserve(text.size());
  for (size_t i = 0; i + 1 < text.size(); i += 2) {
    // The casts to uint8_t keep a byte above 127 from spreading its sign bit over the other half.
    uint16_t c = static_cast<uint8_t>(text[i]) | static_cast<uint8_t>(text[i + 1]) << 8;
    // Stepping over the LF of a CR LF pair makes the two give one mark instead of two.
    if (c == '\r' && i + 3 < text.size() && text[i + 2] == '\n' && text[i + 3] == 0)
      i += 2;
    if (c == '\r' || c == '\n')
      c = LineBreakMark;
    else if (c == '\t')
      c = TabMark;
    marked += Char16(c);
  }
  return marked;
}

// A cell of the copied table: quoted where a tab, a line break or a quote would break the table.
std::string TableCell(const std::string &value) {
  if (value.find_first_of("\t\n\r\"") == std::string::npos)
    return value;
  // Example: a"b becomes "a""b" with the outer quotes included.
  std::string quoted = "\"";
  for (char c : value) {
    if (c == '"')
      quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

} // namespace

TWGDBGRID::TWGDBGRID(TCOMPONENT *owner) : TWGGRID(owner), NullFont(GetFont("#GridNull")) {}

TWGDBGRID::~TWGDBGRID() = default;

int32_t TWGDBGRID::ColumnCount() const { return static_cast<int32_t>(Columns.size()); }

int32_t TWGDBGRID::RowCount() const {
  return FView.ShownRows() + (Edits && ResultSet ? Edits->NewRows() : 0);
}

int32_t TWGDBGRID::EditRecordAt(int32_t row) const {
  if (!ResultSet || row < 1 || row > RowCount())
    return 0;
  return row <= FView.ShownRows() ? FView.RecordAt(row) : FView.ShownRows() - row;
}

TGfxRect TWGDBGRID::CellRect(int32_t row, int32_t col) const {
  TGfxRect rect;
  int32_t left = Margin;
  for (int32_t c = FirstCol; c < col; ++c)
    left += ColumnWidth(c) + 1;
  const int32_t top =
      Margin + (ShowHeader ? HeaderHeight + 1 : 0) + (row - FirstRow) * (RowHeight + 1);
  rect.SetRect(left, top, ColumnWidth(col), RowHeight);
  return rect;
}

int32_t TWGDBGRID::ColumnWidth(int32_t col) const {
  return col >= 1 && col <= ColumnCount() ? Columns[col - 1]->Width : 10;
}

void TWGDBGRID::SetColumnWidth(int32_t col, int32_t width) {
  CheckIndex(static_cast<size_t>(col - 1), Columns.size());
  TDBCOLUMN &column = *Columns[col - 1];
  column.WidthSet = true;
  if (width == column.Width)
    return;
  column.Width = std::max(width, MinColumnWidth);
  // The bars follow at once: a widening may need the horizontal one, a narrowing end its need.
  UpdateScrollBars();
  DoPaint();
}

bool TWGDBGRID::IsReadableRow(int32_t row) const { return ResultSet && FView.RecordAt(row) > 0; }

void TWGDBGRID::DrawCell(int32_t row, int32_t col, const TGfxRect &rect, int flags) {
  const int32_t record = EditRecordAt(row);
  if (record == 0)
    return;
  if (OnDrawCell) {
    bool defaultDrawing = true;
    TGfxRect own = rect;
    OnDrawCell(this, row, col, own, flags, defaultDrawing);
    if (!defaultDrawing)
      return;
  }
  const TSQLFIELD *field = FieldOfColumn(col);
  if (!field)
    return;
  bool isNull = false;
  const auto *edited = Edits ? Edits->Edited(record, field->ColumnNumber) : nullptr;
  Text16 shown;
  if (edited) {
    isNull = !*edited;
    shown = isNull ? Str8To16("NULL") : MarkBreaks(Str8To16(**edited));
  } else if (record > 0) {
    shown = ShownText(row, *field, isNull);
  }
  TGFXCANVAS *canvas = GetCanvas();
  if ((edited || record < 0) && !IsCellSelected(row, col)) {
    canvas->SetColor(CLR_WARNING_BACKGROUND);
    canvas->FillRect(rect);
  }
  TGFXFONT *font = isNull ? NullFont.get() : Font.get();
  int x;
  Text16 text = CellText(font, shown, rect, GetColumn(col - 1)->Alignment, x);
  // The NULL mark's font may rise less above the baseline than the values'.
  int y = rect.Top + 1;
  if (isNull) {
    canvas->SetFont(font);
    if (!IsCellSelected(row, col))
      canvas->SetTextColor(CLR_GRID_NULL);
    if (Font && NullFont)
      y += Font->Ascent() - NullFont->Ascent();
  }
  canvas->DrawString(x, y, text);
  if (isNull)
    canvas->SetFont(Font.get());
  if (Edits && Edits->IsDeleted(record)) {
    canvas->SetColor(CLR_TEXT);
    canvas->DrawLine(rect.Left, rect.Top + rect.Height / 2, rect.Right() + 1,
                     rect.Top + rect.Height / 2);
  }
}

Text16 TWGDBGRID::CellText(const TGFXFONT *font, const Text16 &text, const TGfxRect &rect,
                           int32_t alignment, int &x) const {
  // The padding beyond the one pixel that VisiblePart keeps on either side.
  const int inset = std::max(0, std::min(CellPadding - 1, (rect.Width - 2) / 4));
  TGfxRect inner = rect;
  inner.Left += inset;
  inner.Width -= 2 * inset;
  return VisiblePart(font, text, inner, alignment, x);
}

// The range test turns away the 0 and -1 of unbound columns. A result other than nullptr also
// means that a result set is attached, which SortByColumn and FitColumn rely on.
const TSQLFIELD *TWGDBGRID::FieldOfColumn(int32_t col) const {
  const TDBCOLUMN *column = GetColumn(col - 1);
  if (!ResultSet || !column || column->FieldIndex < 1 || column->FieldIndex > ResultSet->FieldCount)
    return nullptr;
  return ResultSet->FieldByIndex(column->FieldIndex);
}

Text16 TWGDBGRID::ShownText(int32_t row, const TSQLFIELD &field, bool &isNull) const {
  TPackedRow packed = FView.PackedRowAt(row);
  isNull = field.IsNullIn(packed);
  return isNull ? Str8To16("NULL") : MarkBreaks(Str8To16(field.StringIn(packed)));
}

bool TWGDBGRID::FindCell(TTEXTSEARCH &search, bool backward, bool here) {
  const int64_t cols = ColumnCount(), cells = cols * RowCount();
  if (cells == 0 || !search.Ready())
    return false;
  const int64_t start = (FocusRow - 1) * cols + (FocusCol - 1);
  for (int64_t step = here ? 0 : 1; step <= cells; ++step) {
    const int64_t cell = ((backward ? start - step : start + step) % cells + cells) % cells;
    const int32_t row = static_cast<int32_t>(cell / cols) + 1,
                  col = static_cast<int32_t>(cell % cols) + 1;
    const TSQLFIELD *field = FieldOfColumn(col);
    bool isNull;
    if (!field || !IsReadableRow(row) ||
        !search.Matches(Text16ToUtf8(ShownText(row, *field, isNull))))
      continue;
    ClearRange();
    FocusRow = row;
    SetFocusCol(col);
    return true;
  }
  return false;
}

bool TWGDBGRID::SortByColumn(int32_t col, TSortDirection direction) {
  const TSQLFIELD *field = FieldOfColumn(col);
  if (!field || !ResultSet->FetchIsOver())
    return false;
  FView.SortBy(field->ColumnNumber, direction);
  FSortColumn = direction == sdNone ? nullptr : GetColumn(col - 1);
  DoPaint();
  return true;
}

TSortDirection TWGDBGRID::SortDirectionOf(int32_t col) const {
  const TDBCOLUMN *column = GetColumn(col - 1);
  return column && column == FSortColumn ? FView.SortDirection() : sdNone;
}

bool TWGDBGRID::SetFilterLine(const std::string &line) {
  FFilterLine = line;
  const bool parsed = ApplyFilter();
  ClearRange();
  FirstRow = 1;
  FocusRow = 1;
  if (HasWindow()) {
    UpdateScrollBars();
    DoPaint();
  }
  CheckFocusChange();
  ViewChanged();
  return parsed;
}

bool TWGDBGRID::ApplyFilter() {
  if (!ResultSet) {
    FFilterError = {};
    return true;
  }
  std::vector<int32_t> shown;
  for (const auto &column : Columns)
    if (column->FieldIndex >= 1)
      shown.push_back(column->FieldIndex);
  std::shared_ptr<const TROWFILTER> filter =
      TROWFILTER::Parse(FFilterLine, *ResultSet, shown, FFilterError);
  FView.SetFilter(filter);
  return FFilterError.Message.empty();
}

void TWGDBGRID::DoHeaderClick(int32_t col) {
  // A column the rows are not sorted by reports sdNone, so clicking it starts the cycle afresh
  // instead of going on from the other column's direction.
  SortByColumn(col, NextSortDirection(SortDirectionOf(col)));
}

void TWGDBGRID::Unsort() {
  FView.SortBy(0, sdNone);
  FSortColumn = nullptr;
}

bool TWGDBGRID::FitColumn(int32_t col) {
  if (!GetColumn(col - 1))
    return false;
  SetColumnWidth(col, FittingWidth(col));
  return true;
}

int32_t TWGDBGRID::FittingWidth(int32_t col) const {
  const TDBCOLUMN *column = GetColumn(col - 1);
  int32_t width = TextWidth(HeaderFont.get(), column->Title) + 2 * CellPadding;
  if (column == FSortColumn)
    width += ArrowRoom;
  if (const TSQLFIELD *field = FieldOfColumn(col)) {
    const int32_t last = std::min(FView.ShownRows(), FirstRow + VisibleLines() - 1);
    for (int32_t row = FirstRow; row <= last; ++row) {
      bool isNull;
      // Every glyph is at least a pixel wide: more characters than the widest column cannot
      // count.
      const Text16 text = Copy16(ShownText(row, *field, isNull), 1, MaxColumnWidth + 1);
      width = std::max(width,
                       TextWidth(isNull ? NullFont.get() : Font.get(), text) + 2 * CellPadding + 1);
    }
  }
  return std::clamp(width, MinColumnWidth, std::max(MinColumnWidth, MaxColumnWidth));
}

void TWGDBGRID::DrawHeader(int32_t col, const TGfxRect &rect, int) {
  const TDBCOLUMN *column = GetColumn(col - 1);
  if (!column)
    return;
  TGFXCANVAS *canvas = GetCanvas();
  TGfxRect titleRect = rect;
  if (column == FSortColumn) {
    // A small filled triangle at the right: pointing up while ascending, down while descending.
    titleRect.Width = std::max(0, rect.Width - ArrowRoom);
    const int cx = rect.Right() - ArrowRoom / 2, cy = rect.Top + rect.Height / 2;
    canvas->SetColor(CLR_TEXT);
    for (int i = 0; i < 4; ++i) {
      const int y = FView.SortDirection() == sdAscending ? cy - 2 + i : cy + 1 - i;
      canvas->DrawLine(cx - i, y, cx + i + 1, y);
    }
  }
  // A column that goes on past the view's right edge centres its title in the part in view.
  const int32_t viewRight = Margin + VisibleWidth();
  if (titleRect.Left + titleRect.Width > viewRight)
    titleRect.Width = std::max(0, viewRight - titleRect.Left);
  int x;
  Text16 text = CellText(HeaderFont.get(), column->Title, titleRect, ALIGN_CENTER, x);
  canvas->DrawString(x, rect.Top + 1, text);
}

void TWGDBGRID::DoKeyDown(uint16_t &key, uint16_t &shift, bool &consumed) {
  TWGGRID::DoKeyDown(key, shift, consumed);
  // Ctrl+Alt+C is the owner's (copy as).
  if (consumed || (shift & SS_ALT) || ClipboardKeyAction(key, shift) != 1 ||
      !GetColumn(FocusCol - 1))
    return;
  int32_t top, left, bottom, right;
  RangeBounds(top, left, bottom, right);
  const bool withTitles = shift & SS_SHIFT;
  if (withTitles || (HasRange() && (top < bottom || left < right)))
    CopyRange(withTitles);
  else
    CopyFocusedCell();
  consumed = true;
}

std::string TWGDBGRID::RangeText(bool withTitles) const {
  int32_t top, left, bottom, right;
  RangeBounds(top, left, bottom, right);
  std::string text;
  if (withTitles) {
    for (int32_t col = left; col <= right; ++col) {
      if (col > left)
        text += '\t';
      text += TableCell(Str16To8(GetColumn(col - 1)->Title));
    }
  }
  bottom = std::min(bottom, RowCount());
  for (int32_t row = top; row <= bottom; ++row) {
    if (withTitles || row > top)
      text += '\n';
    const TPackedRow packed = FView.PackedRowAt(row);
    for (int32_t col = left; col <= right; ++col) {
      if (col > left)
        text += '\t';
      const TSQLFIELD *field = FieldOfColumn(col);
      if (packed && field && !field->IsNullIn(packed))
        text += TableCell(field->StringIn(packed));
    }
  }
  return text;
}

void TWGDBGRID::CopyRange(bool withTitles) { SetClipboardText(RangeText(withTitles)); }

TSQLFIELD *TWGDBGRID::FocusedField() const {
  const TDBCOLUMN *column = GetColumn(FocusCol - 1);
  if (!column || !IsReadableRow(FocusRow) || column->FieldIndex < 1 ||
      column->FieldIndex > ResultSet->FieldCount)
    return nullptr;
  return ResultSet->FieldByIndex(column->FieldIndex);
}

std::string TWGDBGRID::FocusedText() const {
  const TSQLFIELD *field = FocusedField();
  // A field here means that the result set is attached and the focused row is readable, so neither
  // is tested again.
  return field ? ResultSet->AsStringAt(RecordAt(FocusRow), field->ColumnNumber) : "";
}

bool TWGDBGRID::FocusedIsNull() const {
  const TSQLFIELD *field = FocusedField();
  return field && field->IsNullIn(ResultSet->PackedRowAt(RecordAt(FocusRow)));
}

bool TWGDBGRID::CopyFocusedCell() {
  // Tells a missing field from an empty value, for both of which FocusedText gives "": without a
  // field the clipboard keeps its content.
  if (!FocusedField())
    return false;
  SetClipboardText(FocusedText());
  return true;
}

TSQLFIELD *TWGDBGRID::CurrentField(const std::string &fieldName) {
  if (!IsReadableRow(FocusRow) || !ResultSet->FetchIsOver())
    return nullptr;
  int32_t index = ResultSet->FieldIndexByName(fieldName);
  if (index < 1)
    return nullptr;
  // Moved only once the name is known to exist, so a failed call leaves the current record where
  // it was.
  ResultSet->GotoRecord(RecordAt(FocusRow));
  return ResultSet->FieldByIndex(index);
}

void TWGDBGRID::Refresh() {
  if (HasWindow())
    RefreshGrid();
}

// Does not repaint, so that BuildColumns can add many columns and SetResultSet paint once. The
// pointer returned stays valid while the list grows, because the list holds pointers and not the
// columns themselves.
TDBCOLUMN *TWGDBGRID::AppendColumn(const Text16 &title, const std::string &fieldName, int32_t width,
                                   int32_t alignment) {
  auto column = std::make_unique<TDBCOLUMN>();
  column->Title = title;
  column->FieldName = fieldName;
  column->Width = width;
  column->Alignment = alignment;
  Columns.push_back(std::move(column));
  return Columns.back().get();
}

TDBCOLUMN *TWGDBGRID::AddColumn(const Text16 &title, const std::string &fieldName, int32_t width,
                                int32_t alignment) {
  TDBCOLUMN *column = AppendColumn(title, fieldName, width, alignment);
  Refresh();
  return column;
}

TDBCOLUMN *TWGDBGRID::AddColumn8(const std::string &title, const std::string &fieldName,
                                 int32_t width, int32_t alignment) {
  return AddColumn(Str8To16(title), fieldName, width, alignment);
}

TDBCOLUMN *TWGDBGRID::GetColumn(int32_t index) const {
  return index >= 0 && index < ColumnCount() ? Columns[index].get() : nullptr;
}

void TWGDBGRID::DeleteColumn(int32_t index) {
  if (!GetColumn(index))
    return;
  if (Columns[index].get() == FSortColumn)
    Unsort();
  Columns.erase(Columns.begin() + index);
  Refresh();
}

void TWGDBGRID::MoveColumn(int32_t from, int32_t to) {
  CheckIndex(static_cast<size_t>(from), Columns.size());
  CheckIndex(static_cast<size_t>(to), Columns.size());
  std::unique_ptr<TDBCOLUMN> column = std::move(Columns[from]);
  // The emptied slot goes first, so to is the index in the finished list: moving 0 to 2 in A B C D
  // gives B C A D. Both indexes were checked before anything moved.
  Columns.erase(Columns.begin() + from);
  Columns.insert(Columns.begin() + to, std::move(column));
  Refresh();
}

void TWGDBGRID::ClearColumns() {
  Unsort();
  Columns.clear();
}

int32_t TWGDBGRID::AutomaticWidth(const TSQLFIELD &field, const Text16 &title) const {
  // Sizes beyond the widest column (a CLOB reports 4,294,967,295 characters) are cut first, so
  // that the product stays in range.
  const int64_t size = std::min<int64_t>(field.ColumnSize, std::max(0, MaxColumnWidth));
  int64_t width = TextWidth(Font.get(), Str8To16("0")) * size + 2 * CellPadding;
  width = std::max<int64_t>(width, TextWidth(HeaderFont.get(), title) + 2 * CellPadding);
  // A narrow column (a VARCHAR(1)) still shows its NULL mark whole.
  width =
      std::max<int64_t>(width, TextWidth(NullFont.get(), Str8To16("NULL")) + 2 * CellPadding + 1);
  width = std::min<int64_t>(width, MaxColumnWidth);
  return static_cast<int32_t>(std::max<int64_t>(width, MinColumnWidth));
}

void TWGDBGRID::BuildColumns() {
  ClearColumns();
  if (!ResultSet)
    return;
  Columns.reserve(ResultSet->FieldCount);
  for (int32_t i = 1; i <= ResultSet->FieldCount; ++i) {
    const TSQLFIELD &field = *ResultSet->FieldByIndex(i);
    Text16 title = Str8To16(field.Name);
    int32_t alignment = field.HoldsNumbers() ? ALIGN_RIGHT : ALIGN_LEFT;
    // Bound by position: two fields of the same name ("a.id, b.id") are different columns.
    AppendColumn(title, field.Name, AutomaticWidth(field, title), alignment)->FieldIndex = i;
  }
}

void TWGDBGRID::SetResultSet(TSQLRESULT *resultSet, bool rebuildColumns) {
  ResultSet = resultSet;
  FView.SetRows(resultSet);
  FSortColumn = nullptr;
  ClearRange();
  FirstRow = 1;
  FocusCol = 1;
  FocusRow = 1;
  // The view and a drag in progress belong to the old columns.
  FirstCol = 1;
  if (ColResizing) {
    ColResizing = false;
    SetMouseCursor(CURSOR_LEFT_PTR);
  }
  if (rebuildColumns) {
    BuildColumns();
    FFirstWidthsDue = resultSet != nullptr;
  } else {
    for (auto &column : Columns)
      column->FieldIndex = resultSet ? resultSet->FieldIndexByName(column->FieldName) : 0;
  }
  ApplyFilter();
  // A result that came whole with the statement has its first screen already.
  FitFirstWidths();
  if (HasWindow()) {
    UpdateScrollBars();
    DoPaint();
  }
  if (resultSet) {
    PrevFocusRow = 0;
    PrevFocusCol = 0;
    CheckFocusChange();
  }
  ViewChanged();
}

void TWGDBGRID::ShowNewRows() {
  // Rows below the view change nothing in it but the bar, unless the bar appears and takes room.
  const bool inView = RowCount() < FirstRow + VisibleLines();
  const bool barShown = VScrollBar->FVisible;
  const bool taken = FView.TakeNewRows();
  if (taken)
    ViewChanged();
  const bool fitted = FitFirstWidths();
  if ((!taken && !fitted) || !HasWindow())
    return;
  UpdateScrollBars();
  if (inView || fitted || barShown != VScrollBar->FVisible)
    DoPaint();
}

bool TWGDBGRID::FitFirstWidths() {
  // Once the first screen is full, or the result has no more rows.
  if (!FFirstWidthsDue || RowCount() == 0 ||
      (RowCount() < FirstRow + VisibleLines() - 1 && !ResultSet->FetchIsOver()))
    return false;
  // The values tell better than the declared sizes: a VARCHAR(40) of short names.
  FFirstWidthsDue = false;
  for (int32_t col = 1; col <= ColumnCount(); ++col)
    if (!Columns[col - 1]->WidthSet)
      Columns[col - 1]->Width = FittingWidth(col);
  return true;
}
