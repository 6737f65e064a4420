// The colour selection dialog: decimal red, green and blue edits, a hexadecimal edit, a preview
// swatch and a palette of predefined colours, all kept in step. Colours are plain 0x00RRGGBB.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "draw/gfxcolor.h"
#include "widgets/gfxform.h"
#include "widgets/gfxwidget.h"

class TWGBUTTON;
class TWGEDIT;
class TWGLABEL;

// What the dialog shows once built, before the caller's colour is set.
constexpr TCOLORVALUE INITIAL_DIALOG_COLOR = 0x003039;
// The bits of a plain RGB colour. Anything above them would make the value a reference to a style
// colour or a text transparency, so the dialog never previews or returns them.
constexpr TCOLORVALUE RGB_MASK = 0xFFFFFF;

// Shows the dialog with the colour; true and the chosen colour when the user accepted, else false
// and the colour unchanged.
bool SelectColorDialog(TCOLORVALUE &color);

// The value of the hexadecimal text: every character is a digit, "0" and anything that is not a
// hexadecimal digit count as 0, small letters like capitals; wraps around in 32 bits.
uint32_t HexToInt(const std::string &s);
// The colour of the three components, computed without sign and cut to RGB_MASK: a component
// outside 0..255 spills into its neighbour's bits but never above them.
TCOLORVALUE ComponentsToColor(int32_t r, int32_t g, int32_t b);
// The low 24 bits as exactly six upper-case hexadecimal digits.
std::string ColorToHex(TCOLORVALUE c);

// A colour swatch: the colour inside a one-pixel black outline; it reports clicks.
class TWGSHOWCOLOR : public TWIDGET {
public:
  explicit TWGSHOWCOLOR(TCOMPONENT *owner);

  const char *ClassName() const override { return "TWGSHOWCOLOR"; }
  void DoPaint() override;
  // Takes the focus as every widget does, then reports the click.
  void DoMouseDown(int x, int y, int button, int shift) override;

  void SetColor(TCOLORVALUE color);

  TCOLORVALUE FColor = 0xAA2233;
  TNotifyEvent FOnClick;
};

// A palette: swatches flowing left to right in rows that fit the palette's width.
class TWGPREDEFCOLORS : public TWIDGET {
public:
  explicit TWGPREDEFCOLORS(TCOMPONENT *owner);

  const char *ClassName() const override { return "TWGPREDEFCOLORS"; }

  // Appends a swatch of the colour at the next place; the palette needs its width before.
  void AddColor(TCOLORVALUE c);

  int32_t FNextLeft = 0;
  int32_t FNextTop = 0;
  int32_t FCellWidth = 32;
  int32_t FCellHeight = 16;
  int32_t FSpacing = 4;
  std::vector<TCOLORVALUE> FColors;
  // Given to every swatch added afterwards.
  TNotifyEvent FOnColorClick;
};

// The dialog; the selected colour is the preview swatch's colour.
class TFRMSELECTCOLOR : public TGFXFORM {
public:
  explicit TFRMSELECTCOLOR(TCOMPONENT *owner);

  const char *ClassName() const override { return "TFRMSELECTCOLOR"; }
  // Builds the controls and the palette and shows INITIAL_DIALOG_COLOR.
  void DoAfterCreate() override;

  // Shows the colour, cut to RGB_MASK, in the preview and in all four edits.
  void SetSelectedColor(TCOLORVALUE c);
  TCOLORVALUE GetSelectedColor() const;

  // Typing in a component edit: the preview and the hex edit follow.
  void RGBChanged(TWIDGET *sender);
  // Typing in the hex edit: the preview and the component edits follow.
  void HexChanged(TWIDGET *sender);
  // A palette swatch was clicked: its colour is selected.
  void ColorClicked(TWIDGET *sender);
  // OK accepts (1), Cancel does not (-1); both close the dialog.
  void ButtonClick(TWIDGET *sender);

  TWGLABEL *lblR = nullptr;
  TWGLABEL *lblG = nullptr;
  TWGLABEL *lblB = nullptr;
  TWGEDIT *edR = nullptr;
  TWGEDIT *edG = nullptr;
  TWGEDIT *edB = nullptr;
  TWGLABEL *lblHex = nullptr;
  TWGEDIT *edHex = nullptr;
  TWGLABEL *lblPreview = nullptr;
  TWGSHOWCOLOR *ShowColor = nullptr;
  TWGPREDEFCOLORS *PredefColors = nullptr;
  TWGBUTTON *btnOK = nullptr;
  TWGBUTTON *btnCancel = nullptr;

private:
  // Writes the three component edits from the colour's bits; their change events do not fire.
  void ShowComponents(TCOLORVALUE c);
};
