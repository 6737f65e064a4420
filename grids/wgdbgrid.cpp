#include "grids/wgdbgrid.h"

#include <algorithm>
#include <stdexcept>

#include "db/sqlresult.h"
#include "display/clipboard.h"
#include "display/keycodes.h"
#include "widgets/wgscrollbar.h"

namespace {

void CheckIndex(size_t index, size_t count) {
  if (index >= count)
    throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
}

// The part of the text that can show in the cell, and the x where it starts. Every glyph
// advances at least one pixel, so a cell shows no more characters than it is wide: a long
// right-aligned text shows its end, any other its beginning (a centred text wider than the cell
// starts at the left inset).
Text16 VisiblePart(const TGFXFONT *font, const Text16 &text, const TGfxRect &rect,
                   int32_t alignment, int &x) {
  const int length = Length16(text);
  const int fit = std::max(0, rect.Width) + 1;
  const bool cut = length > fit;
  Text16 part = text;
  if (cut)
    part = alignment == ALIGN_RIGHT ? Copy16(text, length - fit + 1, fit) : Copy16(text, 1, fit);
  const int width = TextWidth(font, part);
  if (alignment == ALIGN_RIGHT)
    x = rect.Right() - 1 - width;
  else if (alignment == ALIGN_CENTER && !cut)
    x = rect.Left + std::max(1, rect.Width / 2 - width / 2);
  else
    x = rect.Left + 1;
  return part;
}

bool IsNumberKind(TSQLFieldKind kind) {
  return kind == fkInteger || kind == fkLargeInt || kind == fkFloat || kind == fkNumeric;
}

} // namespace

TWGDBGRID::TWGDBGRID(TCOMPONENT *owner) : TWGGRID(owner) {}

TWGDBGRID::~TWGDBGRID() = default;

int32_t TWGDBGRID::ColumnCount() const { return static_cast<int32_t>(Columns.size()); }

int32_t TWGDBGRID::RowCount() const { return FRowCount; }

int32_t TWGDBGRID::ColumnWidth(int32_t col) const {
  return col >= 1 && col <= ColumnCount() ? Columns[col - 1]->Width : 10;
}

void TWGDBGRID::SetColumnWidth(int32_t col, int32_t width) {
  CheckIndex(static_cast<size_t>(col - 1), Columns.size());
  TDBCOLUMN &column = *Columns[col - 1];
  if (width == column.Width)
    return;
  column.Width = std::max(width, MinColumnWidth);
  DoPaint();
}

bool TWGDBGRID::IsReadableRow(int32_t row) const {
  return ResultSet && row >= 1 && row <= FRowCount;
}

void TWGDBGRID::DrawCell(int32_t row, int32_t col, const TGfxRect &rect, int flags) {
  if (!IsReadableRow(row))
    return;
  if (OnDrawCell) {
    bool defaultDrawing = true;
    TGfxRect own = rect;
    OnDrawCell(this, row, col, own, flags, defaultDrawing);
    if (!defaultDrawing)
      return;
  }
  const TDBCOLUMN *column = GetColumn(col - 1);
  if (!column || column->FieldIndex < 1 || column->FieldIndex > ResultSet->FieldCount)
    return;
  int x;
  Text16 text = VisiblePart(Font.get(), Str8To16(ResultSet->AsStringAt(row, column->FieldIndex)),
                            rect, column->Alignment, x);
  GetCanvas()->DrawString(x, rect.Top + 1, text);
}

void TWGDBGRID::DrawHeader(int32_t col, const TGfxRect &rect, int) {
  const TDBCOLUMN *column = GetColumn(col - 1);
  if (!column)
    return;
  int x;
  Text16 text = VisiblePart(HeaderFont.get(), column->Title, rect, ALIGN_CENTER, x);
  GetCanvas()->DrawString(x, rect.Top + 1, text);
}

void TWGDBGRID::DoKeyDown(uint16_t &key, uint16_t &shift, bool &consumed) {
  TWGGRID::DoKeyDown(key, shift, consumed);
  if (consumed || ClipboardKeyAction(key, shift) != 1 || !GetColumn(FocusCol - 1))
    return;
  CopyFocusedCell();
  consumed = true;
}

TSQLFIELD *TWGDBGRID::FocusedField() const {
  const TDBCOLUMN *column = GetColumn(FocusCol - 1);
  if (!column || !IsReadableRow(FocusRow) || column->FieldIndex < 1 ||
      column->FieldIndex > ResultSet->FieldCount)
    return nullptr;
  return ResultSet->FieldByIndex(column->FieldIndex);
}

std::string TWGDBGRID::FocusedText() const {
  const TSQLFIELD *field = FocusedField();
  return field ? ResultSet->AsStringAt(FocusRow, field->ColumnNumber) : "";
}

bool TWGDBGRID::CopyFocusedCell() {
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
  ResultSet->GotoRecord(FocusRow);
  return ResultSet->FieldByIndex(index);
}

void TWGDBGRID::Refresh() {
  if (HasWindow())
    RefreshGrid();
}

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
  Columns.erase(Columns.begin() + index);
  Refresh();
}

void TWGDBGRID::MoveColumn(int32_t from, int32_t to) {
  CheckIndex(static_cast<size_t>(from), Columns.size());
  CheckIndex(static_cast<size_t>(to), Columns.size());
  std::unique_ptr<TDBCOLUMN> column = std::move(Columns[from]);
  Columns.erase(Columns.begin() + from);
  Columns.insert(Columns.begin() + to, std::move(column));
  Refresh();
}

void TWGDBGRID::ClearColumns() { Columns.clear(); }

int32_t TWGDBGRID::AutomaticWidth(const TSQLFIELD &field, const Text16 &title) const {
  // Sizes beyond the widest column (a CLOB reports 4,294,967,295 characters) are cut first, so
  // that the product stays in range.
  const int64_t size = std::min<int64_t>(field.ColumnSize, std::max(0, MaxColumnWidth));
  int64_t width = TextWidth(Font.get(), Str8To16("0")) * size + 2;
  width = std::max<int64_t>(width, TextWidth(HeaderFont.get(), title) + 2);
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
    int32_t alignment = IsNumberKind(field.Kind) ? ALIGN_RIGHT : ALIGN_LEFT;
    // Bound by position: two fields of the same name ("a.id, b.id") are different columns.
    AppendColumn(title, field.Name, AutomaticWidth(field, title), alignment)->FieldIndex = i;
  }
}

void TWGDBGRID::SetResultSet(TSQLRESULT *resultSet, bool rebuildColumns) {
  ResultSet = resultSet;
  FRowCount = resultSet ? resultSet->ReadableRows() : 0;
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
  } else {
    for (auto &column : Columns)
      column->FieldIndex = resultSet ? resultSet->FieldIndexByName(column->FieldName) : 0;
  }
  if (HasWindow()) {
    UpdateScrollBars();
    DoPaint();
  }
  if (resultSet) {
    PrevFocusRow = 0;
    PrevFocusCol = 0;
    CheckFocusChange();
  }
}

void TWGDBGRID::ShowNewRows() {
  const int32_t rows = ResultSet ? ResultSet->ReadableRows() : 0;
  if (rows == FRowCount)
    return;
  // Rows below the view change nothing in it but the bar, unless the bar appears and takes room.
  const bool inView = FRowCount < FirstRow + VisibleLines();
  const bool barShown = VScrollBar->FVisible;
  FRowCount = rows;
  if (!HasWindow())
    return;
  UpdateScrollBars();
  if (inView || barShown != VScrollBar->FVisible)
    DoPaint();
}
