// The push button: a caption and an optional image from the named-image registry, clicked with
// mouse button 1, Return or space. Buttons with a group index above 0 are toggle buttons among
// the children of their parent: pressing one leaves it down and releases the others.
#pragma once

#include <memory>
#include <string>

#include "core/text16.h"
#include "draw/gfxfont.h"
#include "widgets/gfxwidget.h"

class TGFXIMAGE;

class TWGBUTTON : public TWIDGET {
public:
  // 96 pixels wide, the "#Label1" font height + 8 high, focusable, with the caption "Button".
  explicit TWGBUTTON(TCOMPONENT *owner);
  ~TWGBUTTON() override;

  const char *ClassName() const override { return "TWGBUTTON"; }
  void DoKeyDown(uint16_t &key, uint16_t &shift, bool &consumed) override;
  void DoKeyUp(uint16_t &key, uint16_t &shift, bool &consumed) override;
  void DoMouseDown(int x, int y, int button, int shift) override;
  void DoMouseUp(int x, int y, int button, int shift) override;
  void DoMouseLeave() override;
  void DoMouseEnter() override;
  void DoPaint() override;

  void SetText(const Text16 &text);
  void SetText8(const std::string &text) { SetText(Str8To16(text)); }
  std::string GetText8() const { return Str16To8(TEXT); }
  std::string GetFontName() const;
  // A font that cannot be opened is not taken: the button keeps its font.
  void SetFontName(const std::string &description);
  // The image registered under the name, or none.
  void SetImageName(const std::string &name);
  void SetImageMargin(int32_t margin);
  void SetImageSpacing(int32_t spacing);
  void SetAllowAllUp(bool allow) { ALLOWALLUP = allow; }
  // Copies MODALRESULT into the button's form, then calls OnClick.
  void Click();

  bool IsGrouped() const { return GROUPINDEX > 0; }

  std::string IMAGENAME;
  // A press went down on this button and its release has not come yet.
  bool FMousePressed = false;
  TGFXIMAGE *FImage = nullptr; // owned by the image registry
  // The current press put a grouped button down and already clicked it.
  bool FGroupClicked = false;
  // Drawn pressed in.
  bool FDown = false;
  // Distance of the image from the left inner edge; -1 centres image and caption together.
  int32_t IMAGEMARGIN = 3;
  // Gap between image and caption; -1 centres the caption right of the image.
  int32_t IMAGESPACING = -1;
  int32_t GROUPINDEX = 0;
  // A grouped button that is down is released by pressing it again.
  bool ALLOWALLUP = false;
  // The form's default button (what Return in its fields presses): drawn with a dark frame.
  bool FDefault = false;
  Text16 TEXT;
  std::unique_ptr<TGFXFONT> FFont;
  TNotifyEvent OnClick;
  int32_t MODALRESULT = 0;

private:
  void HandlePress();
  void HandleRelease();
  void Repaint();
  void PaintBevel(TGFXCANVAS *canvas);
};

TWGBUTTON *CreateButton(TCOMPONENT *owner, int x, int y, int width, const std::string &caption,
                        TNotifyEvent onClick);
