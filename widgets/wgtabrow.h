// The tab row: one line of captions side by side, one of them active (drawn raised, joined to
// what is shown below it), each marked when pinned. When the tabs do not fit, the row starts at
// a later tab so that the active one shows. A click on a tab tells the owner which tab and with
// which button; the row changes nothing by itself, so that the owner decides what a click means.
// It takes no focus.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "draw/gfxfont.h"
#include "widgets/gfxwidget.h"

// A click on tab index (0-based) with the button (1 left, 2 middle, 3 right).
using TTabClickEvent = std::function<void(TWIDGET *sender, size_t index, int button)>;

class TWGTABROW : public TWIDGET {
public:
  // As high as its font with room for the frame, with no tabs.
  explicit TWGTABROW(TCOMPONENT *owner);
  ~TWGTABROW() override;

  const char *ClassName() const override { return "TWGTABROW"; }
  void DoPaint() override;
  void DoMouseDown(int x, int y, int button, int shift) override;

  // The tabs' captions (escaped 8-bit text) and marks; the active tab stays within them.
  void SetTabs(std::vector<std::string> captions, std::vector<bool> pinned);
  size_t Count() const { return FTabs.size(); }
  const std::string &Caption(size_t index) const { return FTabs.at(index).Caption; }
  bool Pinned(size_t index) const { return FTabs.at(index).Pinned; }
  size_t Active() const { return FActive; }
  void SetActive(size_t index);
  // The tab under the window's x; Count() right of the last one.
  size_t TabAt(int x) const;

  std::unique_ptr<TGFXFONT> FFont;
  TTabClickEvent OnTabClick;

private:
  struct TTAB {
    std::string Caption;
    bool Pinned = false;
  };
  std::vector<TTAB> FTabs;
  size_t FActive = 0;
  // The first tab shown at the left edge.
  size_t FFirst = 0;

  // What the tab shows: its caption, after the pin mark when pinned.
  Text16 ShownCaption(const TTAB &tab) const;
  int TabWidth(const TTAB &tab) const;
  // Moves FFirst so that the active tab shows whole where it can.
  void KeepActiveShown();
};
