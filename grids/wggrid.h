// The generic cell grid: a framed area with an optional header row, a focused cell, a range of
// selected cells, both scroll bars, keyboard, mouse and wheel navigation, column resizing at the
// header dividers and title clicks. Where the cells come from is left to subclasses: the counts,
// the column widths and the drawing of a cell and of a header cell are virtual. The base class
// shows a fixed demonstration content. Coordinates are pixels in the grid's window; rows and
// columns count from 1.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "draw/gfxcanvas.h"
#include "draw/gfxfont.h"
#include "widgets/gfxwidget.h"

class TWGSCROLLBAR;

using TGridFocusEvent = std::function<void(TWIDGET *sender, int32_t row, int32_t col)>;
using TGridRowEvent = std::function<void(TWIDGET *sender, int32_t row)>;
using TGridDoubleClickEvent =
    std::function<void(TWIDGET *sender, int x, int y, int &button, int &shift)>;

class TWGGRID : public TWIDGET {
public:
  // 120 x 80, focusable; opens the "#Grid" and "#GridHeader" fonts and creates both bars.
  explicit TWGGRID(TCOMPONENT *owner);
  ~TWGGRID() override;

  const char *ClassName() const override { return "TWGGRID"; }

  // The content. The base class has 7 columns of 60 + 16 x Col pixels (column 2: Column2Width)
  // and 24 rows of generated texts.
  virtual int32_t ColumnWidth(int32_t col) const;
  virtual void SetColumnWidth(int32_t col, int32_t width);
  virtual int32_t ColumnCount() const;
  virtual int32_t RowCount() const;
  // Keeps the focus inside the content and scrolls it into view.
  virtual void FollowFocus();
  // Called with the cell's clip rectangle, colours and font already set on the canvas.
  virtual void DrawCell(int32_t row, int32_t col, const TGfxRect &rect, int flags);
  virtual void DrawHeader(int32_t col, const TGfxRect &rect, int flags);
  // A click on a column's title (a press and release on the same title, not at a divider).
  virtual void DoHeaderClick(int32_t col);
  // A double click on the column's right divider; false when it changes nothing (the base class
  // has no values to fit to), so that the press that came with it goes on resizing.
  virtual bool FitColumn(int32_t col);

  void DoShow() override;
  // Navigation keys; every other key is left unconsumed.
  void DoKeyDown(uint16_t &key, uint16_t &shift, bool &consumed) override;
  void DoMouseDown(int x, int y, int button, int shift) override;
  void DoMouseUp(int x, int y, int button, int shift) override;
  void DoMouseMove(int x, int y, int buttons, int shift) override;
  void DoDoubleClick(int x, int y, int button, int shift) override;
  void DoMouseWheel(int direction, int amount) override;
  void DoResize(int dw, int dh) override;
  void DoPaint() override;

  // Whole body rows that fit, at least 1 so that paging and scrolling always advance.
  int32_t VisibleLines() const;
  // Width of the cell area.
  int32_t VisibleWidth() const;
  void UpdateScrollBars();
  void RefreshGrid();
  // Fires the focus events when the focus moved since the last call.
  void CheckFocusChange();
  void SetFocusCol(int32_t col);
  void SetFocusRow(int32_t row);
  void SetShowGridLines(bool show);
  // The range: a rectangle of cells from the anchor to the other corner, painted as selected;
  // with RowSelect its rows are whole. Shift with the navigation keys and a click, a drag and
  // Ctrl+A make one; a plain move or click clears it.
  bool HasRange() const { return FHasRange; }
  // The range's rows and columns; the focused cell alone without a range.
  void RangeBounds(int32_t &top, int32_t &left, int32_t &bottom, int32_t &right) const;
  bool InRange(int32_t row, int32_t col) const;
  // Whether the cell is painted as selected: the focused cell (row), or one of the range.
  bool IsCellSelected(int32_t row, int32_t col) const;
  void SelectAll();
  void ClearRange();
  std::string GetFontName() const;
  void SetFontName(const std::string &description);
  std::string GetHeaderFontName() const;
  void SetHeaderFontName(const std::string &description);

  bool ShowGridLines = false;
  std::unique_ptr<TGFXFONT> HeaderFont;
  std::unique_ptr<TGFXFONT> Font;
  int32_t Column2Width = 50;
  // The focus last reported to the focus events.
  int32_t PrevFocusRow = 0;
  int32_t PrevFocusCol = 0;
  // Both fixed at construction from the fonts' heights.
  int32_t RowHeight = 0;
  int32_t HeaderHeight = 0;
  int32_t Margin = 2;
  int32_t FocusCol = 1;
  int32_t FocusRow = 1;
  int32_t FirstRow = 1;
  int32_t FirstCol = 1;
  bool ShowHeader = true;
  // The whole focused row is the selection; Left and Right scroll instead of moving the focus.
  bool RowSelect = false;
  TWGSCROLLBAR *VScrollBar = nullptr; // owned child
  TWGSCROLLBAR *HScrollBar = nullptr; // owned child
  bool ColResizing = false;
  int32_t ResizeCol = 0;
  // Pointer x at the last resize step.
  int32_t ResizeX = 0;
  TGridFocusEvent OnFocusChange;
  TGridRowEvent OnRowChange;
  TGridDoubleClickEvent OnDoubleClick;

protected:
  // The cell under (x, y), clamped to the content: a point above the body gives the first row
  // shown; right of the last column the focused column stays.
  void CellAt(int x, int y, int32_t &row, int32_t &col) const;
  // The shown column whose cell spans x; 0 right of the last one.
  int32_t ColumnAt(int x) const;

  void VScrolled(TWIDGET *sender, int32_t position);
  void HScrolled(TWIDGET *sender, int32_t position);
  // The highest first row that still fills the view: at least 1.
  int32_t LastFirstRow() const;

private:
  bool FHasRange = false;
  int32_t FAnchorRow = 1, FAnchorCol = 1;
  // The corner opposite the anchor: the focus, or the last cell after Ctrl+A.
  int32_t FRangeRow = 1, FRangeCol = 1;
  // A press in the body that a drag extends into a range.
  bool FSelecting = false;
  // The title pressed, 0 for none: a release on the same title is a header click.
  int32_t FPressedHeader = 0;

  // After a move of the focus: with Shift the range reaches the focus, else it is gone.
  void ExtendOrClearRange(bool extend, int32_t fromRow, int32_t fromCol);
  // A drag with the button held from a press in the body: the range reaches the cell under it.
  void DragRangeTo(int x, int y);
  void PlaceHScrollBar();
  // The column whose divider lies within reach of x, or else the column that continues past the
  // area's right edge when x is near that edge (atEdge); 0 for none. dividerX: the divider's x
  // relative to Margin.
  int32_t DividerAt(int x, bool &atEdge, int32_t &dividerX) const;
  void PaintHeader(TGFXCANVAS *canvas, const TGfxRect &area, TGfxRect &r);
  void PaintBody(TGFXCANVAS *canvas, const TGfxRect &area, TGfxRect &r);
};
