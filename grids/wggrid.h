// The generic cell grid: a framed area with an optional header row, a focused cell, both scroll
// bars, keyboard, mouse and wheel navigation and column resizing at the header dividers. Where
// the cells come from is left to subclasses: the counts, the column widths and the drawing of a
// cell and of a header cell are virtual. The base class shows a fixed demonstration content.
// Coordinates are pixels in the grid's window; rows and columns count from 1.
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
  void VScrolled(TWIDGET *sender, int32_t position);
  void HScrolled(TWIDGET *sender, int32_t position);
  // The highest first row that still fills the view: at least 1.
  int32_t LastFirstRow() const;

private:
  void PlaceHScrollBar();
  // The column whose divider lies within reach of x, or else the column that continues past the
  // area's right edge when x is near that edge (atEdge); 0 for none. dividerX: the divider's x
  // relative to Margin.
  int32_t DividerAt(int x, bool &atEdge, int32_t &dividerX) const;
  void PaintHeader(TGFXCANVAS *canvas, const TGfxRect &area, TGfxRect &r);
  void PaintBody(TGFXCANVAS *canvas, const TGfxRect &area, TGfxRect &r);
};
