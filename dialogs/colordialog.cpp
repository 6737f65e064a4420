/*
 * Runs a modal colour picker whose result lives in one place, the FColor of the preview swatch.
 * SelectColorDialog builds the form, loads the caller's colour and reads the swatch back once the
 * user accepts. In between, the component edits reach the swatch through ComponentsToColor, the
 * hex edit through HexToInt and a palette click through SetSelectedColor. The edit handlers
 * rewrite the other notation and leave the one being typed in alone, so half-typed text stays as
 * entered.
 */
#include "dialogs/colordialog.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/text16.h"
#include "dialogs/dialogparts.h"
#include "draw/gfxcanvas.h"
#include "widgets/wgbutton.h"
#include "widgets/wgedit.h"
#include "widgets/wglabel.h"

namespace {

constexpr TCOLORVALUE PALETTE[] = {0x000000, 0x000080, 0x008000, 0x800000, 0x008080,
                                   0x800080, 0x808000, 0x808080, 0x8080FF, 0x80FF80,
                                   0xFF8080, 0x80FFFF, 0xFF80FF, 0xFFFF80, 0xFFFFFF};

// The decimal value of the whole text; 0 for anything else, as for an empty edit.
int32_t DecimalValue(const std::string &s) {
  int32_t value = 0;
  // from_chars stops at the first character it cannot use, so the end test makes "12a" 0 instead
  // of 12. A minus sign is accepted, and a number too big for int32_t gives 0.
  auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
  return error == std::errc() && end == s.data() + s.size() ? value : 0;
}

std::string Decimal(uint32_t value) { return std::to_string(value); }

} // namespace

uint32_t HexToInt(const std::string &s) {
  // Zero is left out, so a match at index 0 is worth 1 and a miss is worth 0, just like "0".
  static const char digits[] = "123456789ABCDEF";
  uint32_t value = 0;
  for (char ch : s) {
    const char upper = ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch;
    // strchr also finds the terminator, so without this test a NUL character would count as 16.
    const char *at = upper ? std::strchr(digits, upper) : nullptr;
    value = value * 16 + (at ? static_cast<uint32_t>(at - digits + 1) : 0);
  }
  return value;
}

TCOLORVALUE ComponentsToColor(int32_t r, int32_t g, int32_t b) {
  // Unsigned arithmetic keeps negative and large components well defined. Green 300 adds 0x012C00:
  // red gains 1 and green becomes 0x2C.
  uint32_t c = static_cast<uint32_t>(r) * 65536u + static_cast<uint32_t>(g) * 256u +
               static_cast<uint32_t>(b);
  return c & RGB_MASK;
}

std::string ColorToHex(TCOLORVALUE c) {
  static const char digits[] = "0123456789ABCDEF";
  std::string hex(6, '0');
  // Fills from the right, lowest four bits first; the fixed six passes give the leading zeros.
  for (int i = 5; i >= 0; --i, c >>= 4)
    hex[i] = digits[c & 15];
  return hex;
}

TWGSHOWCOLOR::TWGSHOWCOLOR(TCOMPONENT *owner) : TWIDGET(owner) {}

void TWGSHOWCOLOR::DoPaint() {
  TGFXCANVAS *canvas = GetCanvas();
  if (!canvas)
    return;
  canvas->SetColor(FColor);
  canvas->FillRectangle(1, 1, WIDTH - 2, HEIGHT - 2);
  canvas->SetColor(0x000000);
  canvas->DrawRectangle(0, 0, WIDTH, HEIGHT);
}

void TWGSHOWCOLOR::DoMouseDown(int x, int y, int button, int shift) {
  TWIDGET::DoMouseDown(x, y, button, shift);
  if (FOnClick)
    FOnClick(this);
}

void TWGSHOWCOLOR::SetColor(TCOLORVALUE color) {
  if (color == FColor)
    return;
  FColor = color;
  // Without a window the colour is just stored, for DoPaint to use later.
  if (HasWindow())
    DoPaint();
}

TWGPREDEFCOLORS::TWGPREDEFCOLORS(TCOMPONENT *owner) : TWIDGET(owner) {}

void TWGPREDEFCOLORS::AddColor(TCOLORVALUE c) {
  FColors.push_back(c);
  auto *swatch = NewWidget<TWGSHOWCOLOR>(this);
  swatch->FColor = c;
  swatch->SetDimensions(FNextLeft, FNextTop, FCellWidth, FCellHeight);
  swatch->FOnClick = FOnColorClick;
  FNextLeft += FCellWidth + FSpacing;
  // Wraps when another cell would not fit. At width 212 the sixth cell spans 180 to 212 and still
  // fits; a seventh would start at 216, so rows hold six.
  if (FNextLeft + FCellWidth > WIDTH) {
    FNextTop += FCellHeight + FSpacing;
    FNextLeft = 0;
  }
}

TFRMSELECTCOLOR::TFRMSELECTCOLOR(TCOMPONENT *owner) : TGFXFORM(owner) {}

void TFRMSELECTCOLOR::DoAfterCreate() {
  TGFXFORM::DoAfterCreate();
  SetDimensions(286, 126, 328, 262);
  SetWindowTitle8("Select Color");
  lblR = PlaceLabel(this, 8, 10, 22, 16, "R:");
  lblG = PlaceLabel(this, 8, 34, 22, 16, "G:");
  lblB = PlaceLabel(this, 8, 58, 22, 16, "B:");
  auto rgbChanged = [this](TWIDGET *sender) { RGBChanged(sender); };
  edR = CreateEdit(this, 24, 8, 62, 22);
  edG = CreateEdit(this, 24, 32, 62, 22);
  edB = CreateEdit(this, 24, 56, 62, 22);
  edR->OnChange = edG->OnChange = edB->OnChange = rgbChanged;
  lblHex = PlaceLabel(this, 8, 84, 54, 16, "Hex:");
  edHex = CreateEdit(this, 8, 104, 78, 22);
  edHex->OnChange = [this](TWIDGET *sender) { HexChanged(sender); };
  lblPreview = PlaceLabel(this, 8, 136, 57, 16, "Preview:");
  ShowColor = NewWidget<TWGSHOWCOLOR>(this);
  ShowColor->SetDimensions(8, 156, 308, 60);
  PredefColors = NewWidget<TWGPREDEFCOLORS>(this);
  // Width and click handler must be set before the AddColor loop below, which wraps by WIDTH and
  // gives each swatch the handler present at that moment.
  PredefColors->SetDimensions(104, 8, 212, 116);
  PredefColors->FOnColorClick = [this](TWIDGET *sender) { ColorClicked(sender); };
  auto buttonClick = [this](TWIDGET *sender) { ButtonClick(sender); };
  btnOK = PlaceDialogButton(this, 8, 228, "OK", "stdimg.ok", buttonClick);
  btnCancel = PlaceDialogButton(this, 212, 228, "Cancel", "stdimg.cancel", buttonClick);
  CancelOnEscape(this, [this](TWIDGET *) { ButtonClick(btnCancel); });
  for (TCOLORVALUE c : PALETTE)
    PredefColors->AddColor(c);
  SetSelectedColor(INITIAL_DIALOG_COLOR);
}

void TFRMSELECTCOLOR::SetSelectedColor(TCOLORVALUE c) {
  c &= RGB_MASK;
  ShowColor->SetColor(c);
  edHex->SetText8(ColorToHex(c));
  ShowComponents(c);
}

void TFRMSELECTCOLOR::ShowComponents(TCOLORVALUE c) {
  edB->SetText8(Decimal(c & 0xFF));
  edG->SetText8(Decimal((c >> 8) & 0xFF));
  edR->SetText8(Decimal((c >> 16) & 0xFF));
}

TCOLORVALUE TFRMSELECTCOLOR::GetSelectedColor() const { return ShowColor->FColor; }

void TFRMSELECTCOLOR::RGBChanged(TWIDGET *) {
  TCOLORVALUE c = ComponentsToColor(DecimalValue(edR->GetText8()), DecimalValue(edG->GetText8()),
                                    DecimalValue(edB->GetText8()));
  ShowColor->SetColor(c);
  edHex->SetText8(ColorToHex(c));
}

void TFRMSELECTCOLOR::HexChanged(TWIDGET *) {
  TCOLORVALUE c = HexToInt(edHex->GetText8()) & RGB_MASK;
  ShowColor->SetColor(c);
  ShowComponents(c);
}

void TFRMSELECTCOLOR::ColorClicked(TWIDGET *sender) {
  // The cast holds because AddColor attaches this handler to TWGSHOWCOLOR swatches, which pass
  // themselves as sender.
  TCOLORVALUE c = static_cast<TWGSHOWCOLOR *>(sender)->FColor;
  std::printf("color clicked: %s\n", ColorToHex(c).c_str());
  SetSelectedColor(c);
}

void TFRMSELECTCOLOR::ButtonClick(TWIDGET *sender) {
  // Any sender but btnOK cancels; Escape arrives here with btnCancel.
  FModalResult = sender == btnOK ? 1 : -1;
  Close();
}

bool SelectColorDialog(TCOLORVALUE &color) {
  std::unique_ptr<TFRMSELECTCOLOR> dialog(NewWidget<TFRMSELECTCOLOR>(nullptr));
  dialog->SetSelectedColor(color);
  if (dialog->ShowModal() <= 0)
    return false;
  color = dialog->GetSelectedColor();
  return true;
}
