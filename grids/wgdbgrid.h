// The database grid: shows a TSQLRESULT in the grid, one TDBCOLUMN per shown field. Each visible
// cell is painted by reading its row's value of the column's field in place, so painting never
// reaches the driver, never moves the result set's current record and costs only the visible
// area. The result set is not owned; it may still be fetching on another thread while it is
// attached: the grid then shows the rows published so far and takes in more when told to.
// The grid's row view says which record each shown row stands for: a click on a column's title
// sorts the rows by it (up, down, back to the result's order) there, a filter line keeps only
// the rows it matches, and everything that reads a shown row (the cells, copies, F4, the
// export, the title) reads it through the view.
// NULL shows as a muted "NULL"; line breaks and tabs inside a value show as one mark each.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/text16.h"
#include "core/textsearch.h"
#include "db/rowview.h"
#include "grids/wggrid.h"

class TROWEDITS;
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
  // The width was set (a drag, a fit, the zoom): the first screen of rows does not change it.
  bool WidthSet = false;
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
  // Raised to MinColumnWidth; raises std::out_of_range outside 1..ColumnCount. A width set
  // stays: the first screen of rows does not change it.
  void SetColumnWidth(int32_t col, int32_t width) override;
  void DrawCell(int32_t row, int32_t col, const TGfxRect &rect, int flags) override;
  void DrawHeader(int32_t col, const TGfxRect &rect, int flags) override;
  // The grid keys, then Ctrl+C and Ctrl+Insert copy the range of more than one cell as a table
  // (with Shift too, the titles first), or else the focused cell's text.
  void DoKeyDown(uint16_t &key, uint16_t &shift, bool &consumed) override;
  // Sorts by the column, up, down and back to the result's order.
  void DoHeaderClick(int32_t col) override;
  // Fits the column to the widest of its title and its values in the rows on screen, within
  // MinColumnWidth and MaxColumnWidth.
  bool FitColumn(int32_t col) override;

  // The rows the grid shows, as last taken in: their count and the record at each row.
  const TROWVIEW &View() const { return FView; }
  // The 1-based record of the result set shown at grid row row; 0 when no record shows there.
  int32_t RecordAt(int32_t row) const { return FView.RecordAt(row); }
  // Shows the rows in the order of column col's values (sdNone: the result's order); false,
  // changing nothing, without a field for the column or while the result set is still fetching
  // (the rows to come could not be put in order).
  bool SortByColumn(int32_t col, TSortDirection direction);
  // Shows only the rows the filter line keeps (see rowfilter.h; a text is looked for in the
  // shown columns), also rows that arrive later; a line of only blanks shows every row. The line
  // stays with the grid: a result attached later is filtered by it too. The focus goes to the
  // first row. False, showing every row, when the line does not parse (FilterError says why).
  bool SetFilterLine(const std::string &line);
  const std::string &FilterLine() const { return FFilterLine; }
  const TFILTERERROR &FilterError() const { return FFilterError; }
  // The record an edit at grid row row concerns: the view's record, or for a row after the
  // shown rows one of the new rows of Edits (-1, -2, ...); 0 for none.
  int32_t EditRecordAt(int32_t row) const;
  // The cell's rectangle in the grid's window, where it is drawn (or would be, scrolled into
  // view).
  TGfxRect CellRect(int32_t row, int32_t col) const;
  // The direction the rows are sorted in by column col; sdNone for every other column.
  TSortDirection SortDirectionOf(int32_t col) const;
  // Attaches a result set (or none), complete or still fetching, and puts the focus on cell
  // (1, 1). With rebuild the columns are made anew, one per field and bound to it by position,
  // as wide as their declared sizes until the first screen of rows is there (see ShowNewRows);
  // without, the owner's columns are bound to the new result set by field name.
  void SetResultSet(TSQLRESULT *resultSet, bool rebuildColumns);
  // Takes in the rows the result set has published since: the vertical bar grows and the rows
  // that come into view are painted; the focus and the view stay where they are. Once the first
  // screen of a new result is there (or all of it), each column whose width was not set gets
  // the width that fits its title and its values on that screen (as FitColumn).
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
  // Whether the focused value is NULL.
  bool FocusedIsNull() const;
  // The range (the focused cell without one) as tab-separated lines in the grid's column order,
  // LF between the rows: a value holding a tab, a line break or a double quote is quoted with its
  // quotes doubled, as spreadsheets read it, and NULL is an empty cell. withTitles puts the
  // column titles first.
  std::string RangeText(bool withTitles) const;
  void CopyRange(bool withTitles);
  // Ctrl+F: focuses the next cell (the previous one when backward) in reading order, from the
  // focused one (itself too when here), whose shown text the search matches, wrapping around at
  // the end; false, the focus left alone, when no cell matches.
  bool FindCell(TTEXTSEARCH &search, bool backward, bool here);

  std::vector<std::unique_ptr<TDBCOLUMN>> Columns;
  TSQLRESULT *ResultSet = nullptr; // not owned
  // Bounds of the automatic widths; the lower one also bounds the widths the user sets.
  int32_t MaxColumnWidth = 300;
  int32_t MinColumnWidth = 16;
  // Room between a cell's text and its column's edges, on either side.
  int32_t CellPadding = 4;
  TDrawCellEvent OnDrawCell;
  // The rows shown changed: a filter, a result attached, rows taken in.
  TNotifyEvent OnViewChange;
  // The edits shown over the rows (the owner's; none by default): an edited value in place of
  // the one read, on the warning colour, as are the new rows after the shown ones; a row to be
  // deleted is struck through.
  const TROWEDITS *Edits = nullptr;
  // The font of the NULL mark ("#GridNull"), drawn on the values' baseline.
  std::unique_ptr<TGFXFONT> NullFont;

private:
  // The result set's rows as published when they were last taken in, in the shown order:
  // steady between two calls of ShowNewRows.
  TROWVIEW FView;
  // The column whose title shows the view's order.
  const TDBCOLUMN *FSortColumn = nullptr;
  // The columns were built for a new result and its first screen of rows is still to come.
  bool FFirstWidthsDue = false;
  std::string FFilterLine;
  TFILTERERROR FFilterError;

  // Whether the row is one of the rows taken in.
  bool IsReadableRow(int32_t row) const;
  TDBCOLUMN *AppendColumn(const Text16 &title, const std::string &fieldName, int32_t width,
                          int32_t alignment);
  void BuildColumns();
  int32_t AutomaticWidth(const TSQLFIELD &field, const Text16 &title) const;
  // Gives each column the width that fits its title and its values on the first screen, once
  // that screen is there; true when it did now.
  bool FitFirstWidths();
  // The width that shows the column's title and its values on the rows in view, within the
  // bounds.
  int32_t FittingWidth(int32_t col) const;
  // The part of the cell's text that shows within the padding, and where it starts.
  Text16 CellText(const TGFXFONT *font, const Text16 &text, const TGfxRect &rect, int32_t alignment,
                  int &x) const;
  void Refresh();
  // The field bound to column col (1-based); nil when it has none.
  const TSQLFIELD *FieldOfColumn(int32_t col) const;
  // What the cell at grid row row of the field shows, and whether it is NULL.
  Text16 ShownText(int32_t row, const TSQLFIELD &field, bool &isNull) const;
  // Back to the result's own order, as when the sorted column goes.
  void Unsort();
  // The filter line over the rows attached; false when it does not parse.
  bool ApplyFilter();
  void ViewChanged() {
    if (OnViewChange)
      OnViewChange(this);
  }
};
