// The label: one line of static text in one font and colour; it takes no input.
#pragma once

#include <memory>
#include <string>

#include "core/text16.h"
#include "draw/gfxfont.h"
#include "widgets/gfxwidget.h"

class TWGLABEL : public TWIDGET {
public:
  // 80 pixels wide and as high as the "#Label1" font, with the text "Label".
  explicit TWGLABEL(TCOMPONENT *owner);
  ~TWGLABEL() override;

  const char *ClassName() const override { return "TWGLABEL"; }
  void DoPaint() override;

  void SetText(const Text16 &text);
  void SetText8(const std::string &text) { SetText(Str8To16(text)); }
  std::string GetText8() const { return Str16To8(TEXT); }
  void SetColor(TCOLORVALUE color);
  std::string GetFontName() const;
  // Reopens the font; the label keeps its size. A font that cannot be opened is not taken.
  void SetFontName(const std::string &description);

  TCOLORVALUE COLOR = 0x80000008;
  Text16 TEXT;
  std::unique_ptr<TGFXFONT> FFont;

private:
  void Repaint();
};

// A label at (x, y) of the owner, exactly as wide as its text.
TWGLABEL *CreateLabel(TCOMPONENT *owner, int x, int y, const std::string &text);
