// The database grid: shows a TSQLRESULT in the grid, one TDBCOLUMN per shown field. Each visible
// cell is painted by reading its row's value of the column's field in place, so painting never
// reaches the driver, never moves the result set's current record and costs only the visible
// area. The result set is not owned; it may still be fetching on another thread while it is
// attached: the grid then shows the rows published so far and takes in more when told to.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/text16.h"
#include "grids/wggrid.h"

class TSQLFIELD;
class TSQLRESULT;

enum : int32_t { ALIGN_LEFT = 0, ALIGN_RIGHT = 1, ALIGN_CENTER = 2 };

// One shown column: its look and the result field it is bound to.
class TDBCOLUMN : public TOBJECT {
public:
  int32_t Width = 0;
  Text16 Title;
  std::string FieldName;
  // 1-based field of the attached result set; 0 without a result set, -1 when it has no field of
  // that name.
  int32_t FieldIndex = 0;
  int32_t Alignment = ALIGN_LEFT;
};

// The owner draws a cell itself: it may change its copy of the rectangle, and clears
// defaultDrawing to skip the grid's own text.
using TDrawCellEvent = std::function<void(TWIDGET *sender, int32_t row, int32_t col, TGfxRect &rect,
                                          int flags, bool &defaultDrawing)>;

class TWGDBGRID : public TWGGRID {
public:
  explicit TWGDBGRID(TCOMPONENT *owner);
  ~TWGDBGRID() override;

  const char *ClassName() const override { return "TWGDBGRID"; }

  int32_t ColumnCount() const override;
  int32_t RowCount() const override;
  // 10 outside 1..ColumnCount.
  int32_t ColumnWidth(int32_t col) const override;
  // Raised to MinColumnWidth; raises std::out_of_range outside 1..ColumnCount.
  void SetColumnWidth(int32_t col, int32_t width) override;
  void DrawCell(int32_t row, int32_t col, const TGfxRect &rect, int flags) override;
  void DrawHeader(int32_t col, const TGfxRect &rect, int flags) override;
  // The grid keys, then Ctrl+C and Ctrl+Insert copy the focused cell's text.
  void DoKeyDown(uint16_t &key, uint16_t &shift, bool &consumed) override;

  // Attaches a result set (or none), complete or still fetching, and puts the focus on cell
  // (1, 1). With rebuild the columns are made anew, one per field and bound to it by position;
  // without, the owner's columns are bound to the new result set by field name.
  void SetResultSet(TSQLRESULT *resultSet, bool rebuildColumns);
  // Takes in the rows the result set has published since: the vertical bar grows and the rows
  // that come into view are painted; the focus and the view stay where they are.
  void ShowNewRows();
  // Appends a column bound to no field yet.
  TDBCOLUMN *AddColumn(const Text16 &title, const std::string &fieldName, int32_t width,
                       int32_t alignment);
  TDBCOLUMN *AddColumn8(const std::string &title, const std::string &fieldName, int32_t width,
                        int32_t alignment);
  // 0-based; nil outside 0..ColumnCount-1.
  TDBCOLUMN *GetColumn(int32_t index) const;
  void DeleteColumn(int32_t index);
  // 0-based; raises std::out_of_range when either index is outside the list.
  void MoveColumn(int32_t from, int32_t to);
  void ClearColumns();
  // The named field positioned on the focused row; nil without a readable focused record,
  // without a field of that name, or while the result set is still fetching (record movement
  // would race the fetching thread).
  TSQLFIELD *CurrentField(const std::string &fieldName);
  // The field of the focused column; nil when the column is bound to no field or there is no
  // readable focused record. The result set's current record stays where it is.
  TSQLFIELD *FocusedField() const;
  // The focused cell's text, what F4 shows and Ctrl+C copies; "" without a focused field.
  std::string FocusedText() const;
  // Copies the focused cell's text to the clipboard; false when there is no focused value.
  bool CopyFocusedCell();

  std::vector<std::unique_ptr<TDBCOLUMN>> Columns;
  TSQLRESULT *ResultSet = nullptr; // not owned
  // Bounds of the automatic widths; the lower one also bounds the widths the user sets.
  int32_t MaxColumnWidth = 300;
  int32_t MinColumnWidth = 16;
  TDrawCellEvent OnDrawCell;

private:
  // The result set's rows as published when they were last taken in: what the grid shows,
  // steady between two calls of ShowNewRows.
  int32_t FRowCount = 0;

  // Whether the row is one of the rows taken in.
  bool IsReadableRow(int32_t row) const;
  TDBCOLUMN *AppendColumn(const Text16 &title, const std::string &fieldName, int32_t width,
                          int32_t alignment);
  void BuildColumns();
  int32_t AutomaticWidth(const TSQLFIELD &field, const Text16 &title) const;
  void Refresh();
};
