// The value window (Shift+F4 on the query form's grid): the whole of one value, however long,
// from the rows in memory, in a memo that can be scrolled, selected and copied but not changed.
// Escape closes it.
#pragma once

#include <string>

#include "widgets/gfxform.h"

class TWGMEMO;

class TVALUEFORM : public TGFXFORM {
public:
  explicit TVALUEFORM(TCOMPONENT *owner);

  const char *ClassName() const override { return "TVALUEFORM"; }
  void DoKeyDown(uint16_t &key, uint16_t &shift, bool &consumed) override;
  // Shows the value, which is taken over and freed once the memo holds it.
  void SetValue(std::string value);

  TWGMEMO *Memo = nullptr;
};

// Shows the value in a modal value window with the title; returns once it is closed, with the
// window and everything it held freed.
void ShowValueWindow(std::string value, const std::string &title);
