#include "dialogs/colordialog.h"

#include <cstring>

#include "draw/gfxcanvas.h"

uint32_t HexToInt(const std::string &s) {
  static const char digits[] = "123456789ABCDEF";
  uint32_t value = 0;
  for (char ch : s) {
    const char upper = ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch;
    const char *at = upper ? std::strchr(digits, upper) : nullptr;
    value = value * 16 + (at ? static_cast<uint32_t>(at - digits + 1) : 0);
  }
  return value;
}

TCOLORVALUE ComponentsToColor(int32_t r, int32_t g, int32_t b) {
  uint32_t c = static_cast<uint32_t>(r) * 65536u + static_cast<uint32_t>(g) * 256u +
               static_cast<uint32_t>(b);
  return c & RGB_MASK;
}

std::string ColorToHex(TCOLORVALUE c) {
  static const char digits[] = "0123456789ABCDEF";
  std::string hex(6, '0');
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
  if (FNextLeft + FCellWidth > WIDTH) {
    FNextTop += FCellHeight + FSpacing;
    FNextLeft = 0;
  }
}
