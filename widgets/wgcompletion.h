// The completion popup: a list of candidate words opened at a point of a window (an editor's
// cursor), picked with Return, Tab or a click, closed with Escape; any other key closes it and
// goes on to the widget that opened it, so that typing continues there.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "core/text16.h"
#include "widgets/popupwindow.h"

class TWGTEXTLISTBOX;

// Most candidates the popup shows at once; the rest scroll.
constexpr int32_t COMPLETION_ROWS = 10;

class TCOMPLETIONPOPUP : public TPOPUPWINDOW {
public:
  explicit TCOMPLETIONPOPUP(TCOMPONENT *owner);
  ~TCOMPLETIONPOPUP() override;

  const char *ClassName() const override { return "TCOMPLETIONPOPUP"; }
  // Fills the popup with the list box and gives it the keys.
  void DoShow() override;
  // Reached by the keys the list box leaves (see the module comment).
  void DoKeyDown(uint16_t &key, uint16_t &shift, bool &consumed) override;

  // Shows the candidates at (x, y) of the opener's window, the first one focused, as wide as the
  // widest and at most COMPLETION_ROWS high; nothing when the opener has no window or there are
  // no candidates.
  void Open(TWIDGET *opener, int x, int y, const std::vector<Text16> &candidates);
  // The candidate focused in the list.
  Text16 Focused() const;

  TWGTEXTLISTBOX *FListBox = nullptr; // owned child
  // The pick, after the popup closed.
  std::function<void(const Text16 &choice)> OnPick;

private:
  void Pick();
};
