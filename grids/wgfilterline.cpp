/*
 * Passes the field's text to the grid as its filter line on each change, then reads the grid's
 * error back into the note, so the filter state lives in the grid. DoAfterCreate builds the
 * children and handlers, and Place lays them out again at each resize. Without a grid the note
 * stays empty.
 */
#include "grids/wgfilterline.h"

#include <algorithm>

#include "display/keycodes.h"
#include "grids/wgdbgrid.h"
#include "widgets/gfxform.h"
#include "widgets/wgedit.h"
#include "widgets/wglabel.h"

TWGFILTERLINE::TWGFILTERLINE(TCOMPONENT *owner) : TWIDGET(owner) {}

TWGFILTERLINE::~TWGFILTERLINE() = default;

void TWGFILTERLINE::DoAfterCreate() {
  TWIDGET::DoAfterCreate();
  // A click into the line passes the focus down to the field.
  FFocusable = true;
  Caption = CreateLabel(this, 2, 0, "Filter:");
  Edit = CreateEdit(this, Caption->WIDTH + 6, 0, 120, 0);
  HEIGHT = Edit->HEIGHT;
  Caption->TOP = (HEIGHT - Caption->HEIGHT) / 2;
  Note = CreateLabel(this, 0, Caption->TOP, "");
  Edit->OnChange = [this](TWIDGET *) {
    if (Grid)
      Grid->SetFilterLine(Edit->GetText8());
    ShowState();
  };
  Edit->OnKeyPress = [this](TWIDGET *, uint16_t &key, uint16_t &shift, bool &consumed) {
    // Character events are left unconsumed; only key events reach the tests below.
    if (shift & SS_CHAR)
      return;
    if (key == KEY_ESCAPE) {
      consumed = true;
      // The filter is cleared and the focus moved to the grid before OnClose lets the owner close
      // the line.
      Clear();
      FocusGrid();
      if (OnClose)
        OnClose();
    } else if (key == KEY_RETURN || key == KEY_DOWN) {
      consumed = true;
      FocusGrid();
    }
  };
  Place();
}

void TWGFILTERLINE::DoResize(int dw, int dh) {
  TWIDGET::DoResize(dw, dh);
  Place();
}

void TWGFILTERLINE::Place() {
  if (!Edit)
    return;
  // With WIDTH 400 and LEFT 50 the field is 150 wide, ending at half the line, and the note starts
  // at 206, 192 wide.
  const int32_t editWidth = std::max(40, WIDTH / 2 - Edit->LEFT);
  Edit->SetDimensions(Edit->LEFT, 0, editWidth, Edit->HEIGHT);
  const int32_t noteLeft = Edit->LEFT + editWidth + 6;
  Note->SetDimensions(noteLeft, Note->TOP, std::max(0, WIDTH - noteLeft - 2), Note->HEIGHT);
}

void TWGFILTERLINE::Open() {
  if (TGFXFORM *form = GetParentForm(this))
    form->SetActiveWidget(this);
  SetActiveWidget(Edit);
  Edit->SelectAll();
}

void TWGFILTERLINE::Clear() {
  Edit->SetText8("");
  if (Grid)
    Grid->SetFilterLine("");
  ShowState();
}

void TWGFILTERLINE::ShowState() {
  const bool failed = Grid && !Grid->FilterError().Message.empty();
  Note->SetText8(failed ? Grid->FilterError().Text() : "");
}

void TWGFILTERLINE::FocusGrid() {
  if (TGFXFORM *form = GetParentForm(this); form && Grid)
    form->SetActiveWidget(Grid);
}
