// The status bar: one line of sections at the bottom of a form, each a short text that its owner
// sets (the connection, the state of a run, the rows shown, ...), painted left to right with a
// line between them. It takes no input.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "draw/gfxfont.h"
#include "widgets/gfxwidget.h"

class TWGSTATUSBAR : public TWIDGET {
public:
  // As high as its font with a little room, with no sections.
  explicit TWGSTATUSBAR(TCOMPONENT *owner);
  ~TWGSTATUSBAR() override;

  const char *ClassName() const override { return "TWGSTATUSBAR"; }
  void DoPaint() override;

  // The text of the section at index (sections below it that were never set are empty); a
  // warning section is drawn on the warning colour. An empty section takes no room.
  void SetSection(size_t index, const std::string &text, bool warning = false);
  const std::string &Section(size_t index) const;
  bool Warning(size_t index) const;
  // Every non-empty section, in order, joined by " | ": what the bar shows.
  std::string Text() const;

  std::unique_ptr<TGFXFONT> FFont;

private:
  struct TSECTION {
    std::string Text;
    bool Warning = false;
  };
  std::vector<TSECTION> FSections;
};
