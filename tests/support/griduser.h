// A grid on a form of its own, shown, driven through XTest as a user would and read back cell by
// cell (the fixtures of the grid tests derive from it and create the form and the grid), and the
// pixels a cell's text must have.
#pragma once

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <memory>
#include <vector>

#include "display/xdisplay.h"
#include "draw/gfxcanvas.h"
#include "grids/wgdbgrid.h"
#include "grids/wggrid.h"
#include "support/xharness.h"
#include "widgets/gfxform.h"

// The pixels of the text drawn at (x, y) in a w x h block of the background colour, rendered
// through a canvas of its own on a separate window: what a grid cell must look like.
inline std::vector<unsigned long> RenderedText(TGFXFONT *font, const Text16 &text, int w, int h,
                                               int x, int y, TCOLORVALUE textColor,
                                               TCOLORVALUE background) {
  Window window = CreateBareWindow(1024 - w, 768 - h, w, h, 0);
  std::vector<unsigned long> pixels;
  {
    TGFXCANVAS canvas(window);
    canvas.Clear(background);
    canvas.SetFont(font);
    canvas.SetTextColor(textColor);
    canvas.DrawString(x, y, text);
    pixels = ReadPixels(window, 0, 0, w, h);
  }
  XDestroyWindow(GfxDisplay, window);
  return pixels;
}

// Where the text tw wide starts in a database grid's cell w wide with the padding: within the
// padding (less in a narrow cell), aligned in what is left.
inline int CellTextX(int padding, int w, int tw, int32_t alignment) {
  const int inset = std::max(0, std::min(padding - 1, (w - 2) / 4));
  const int inner = w - 2 * inset;
  return inset + (alignment == ALIGN_RIGHT    ? inner - 2 - tw
                  : alignment == ALIGN_CENTER ? std::max(1, inner / 2 - tw / 2)
                                              : 1);
}

template <class GRID> class TGridUser {
protected:
  // A form of the size at the screen's top left with the grid at (10, 10) on it.
  void MakeGrid(int formWidth, int formHeight, int gridWidth, int gridHeight) {
    Form.reset(NewWidget<TGFXFORM>(nullptr));
    Form->FWindowPosition = WINPOS_AT_LEFT_TOP;
    Form->SetDimensions(0, 0, formWidth, formHeight);
    Grid = NewWidget<GRID>(Form.get());
    Grid->SetDimensions(10, 10, gridWidth, gridHeight);
  }
  // Shows the form and waits until the grid is viewable and has the focus.
  void Show() {
    ASSERT_TRUE(ShowAndFocus(Form.get()));
    ASSERT_TRUE(PumpUntil([&] { return Viewable(Grid->FWindow) && Grid->FFocused; }));
    PumpEvents(50);
    SyncDisplays();
  }
  void Key(KeySym key, unsigned modifiers = 0) {
    TypeKey(key, modifiers);
    SyncDisplays();
    PumpEvents(30);
  }
  // Moves the pointer to (x, y) in the grid's window.
  void MoveTo(int x, int y) {
    int rx, ry;
    WindowRootPosition(Grid->FWindow, rx, ry);
    FakeMotion(rx + x, ry + y);
    SyncDisplays();
    PumpEvents(30);
  }
  void Button(bool press) {
    FakeButton(1, press);
    SyncDisplays();
    PumpEvents(30);
  }
  // Cell geometry while the view starts at row 1 and column 1.
  int CellLeft(int col) const {
    int x = Grid->Margin;
    for (int c = 1; c < col; ++c)
      x += Grid->ColumnWidth(c) + 1;
    return x;
  }
  int CellTop(int row) const {
    return Grid->Margin + Grid->HeaderHeight + 1 + (row - 1) * (Grid->RowHeight + 1);
  }
  std::vector<unsigned long> CellPixels(int row, int col) {
    return ReadPixels(Grid->FWindow, CellLeft(col), CellTop(row), Grid->ColumnWidth(col),
                      Grid->RowHeight);
  }

  std::unique_ptr<TGFXFORM> Form;
  GRID *Grid = nullptr;
};
