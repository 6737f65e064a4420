// The check box: a small sunken square, crossed when checked, followed by a caption. A mouse
// click, Space or Return toggles it and fires OnChange.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/text16.h"
#include "draw/gfxfont.h"
#include "widgets/gfxwidget.h"

class TWGCHECKBOX : public TWIDGET {
public:
  // 120 pixels wide, the "#Label1" font height + 4 high, focusable, unchecked, "CheckBox".
  explicit TWGCHECKBOX(TCOMPONENT *owner);
  ~TWGCHECKBOX() override;

  const char *ClassName() const override { return "TWGCHECKBOX"; }
  void DoPaint() override;
  // Any button's release toggles; the press is the inherited one, which takes the focus.
  void DoMouseUp(int x, int y, int button, int shift) override;
  // Space and Return toggle; Space is consumed, Return goes on so that the focus moves on.
  void DoKeyDown(uint16_t &key, uint16_t &shift, bool &consumed) override;

  void SetText(const Text16 &text);
  void SetText8(const std::string &text) { SetText(Str8To16(text)); }
  std::string GetText8() const { return Str16To8(FText); }
  // Never fires OnChange.
  void SetChecked(bool checked);
  std::string GetFontName() const;
  // Reopens the font; the height stays.
  void SetFontName(const std::string &description);

  // The caption, published as TEXT.
  Text16 FText;
  std::unique_ptr<TGFXFONT> FFont;
  // Side of the square in pixels.
  int32_t FBoxSize = 14;
  // Published as CHECKED.
  bool FChecked = false;
  // After every toggle by the user, once the state has changed.
  TNotifyEvent OnChange;

private:
  void Toggle();
  void Repaint();
};

// A check box at (left, top) of the owner, as wide as its caption plus 24.
TWGCHECKBOX *CreateCheckBox(TCOMPONENT *owner, int left, int top, const std::string &text);
