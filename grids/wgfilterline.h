// The filter line above a database grid: "Filter:", the field whose text filters the grid's rows
// as it is typed (see TWGDBGRID::SetFilterLine), and beside it why a condition does not parse
// and where. Escape in the field clears the filter and closes the line; Return and Down go on to
// the grid.
#pragma once

#include <functional>

#include "widgets/gfxwidget.h"

class TWGDBGRID;
class TWGEDIT;
class TWGLABEL;

class TWGFILTERLINE : public TWIDGET {
public:
  explicit TWGFILTERLINE(TCOMPONENT *owner);
  ~TWGFILTERLINE() override;

  const char *ClassName() const override { return "TWGFILTERLINE"; }
  // As high as the field; the field takes half the width, the note the rest.
  void DoAfterCreate() override;
  void DoResize(int dw, int dh) override;

  // The focus into the field, its text selected (Ctrl+Shift+F).
  void Open();
  // Empties the field and shows every row again.
  void Clear();
  // The note follows the grid's filter: its error, or nothing.
  void ShowState();

  // The grid filtered; set by the owner before the first key.
  TWGDBGRID *Grid = nullptr;
  // Escape cleared the filter: the owner closes the line.
  std::function<void()> OnClose;
  TWGLABEL *Caption = nullptr;
  TWGEDIT *Edit = nullptr;
  TWGLABEL *Note = nullptr;

private:
  void Place();
  void FocusGrid();
};
