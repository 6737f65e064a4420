// Colour conversion for the graphics context and for Xft.
#include "draw/gfxcolor.h"

#include "display/xdisplay.h"
#include "draw/gfxstyle.h"

// Converts colours in two steps: ResolveColor replaces a standard colour index by the style's RGB,
// then the result is packed into an X pixel or widened to 16-bit channels for Xft. The converters
// resolve for themselves, so callers may pass either kind of value.
TCOLORVALUE ResolveColor(TCOLORVALUE color) {
  if ((color & 0x80000000u) == 0)
    return color;
  return (color & 0x7F000000u) | GetStyle()->GetColor(color);
}

unsigned long ColorToPixel(TCOLORVALUE color) {
  return ColorToPixelForDepth(color, GfxDefaultDepth);
}

unsigned long ColorToPixelForDepth(TCOLORVALUE color, int depth) {
  const uint32_t v = ResolveColor(color) & 0xFFFFFFu;
  if (depth >= 24)
    return v;
  // Keeps the top 5, 6 and 5 bits: 0xFF8040 gives 0xF800 | 0x0400 | 0x0008 = 0xFC08.
  if (depth == 16)
    return ((v >> 8) & 0xF800) | ((v & 0xFC00) >> 5) | ((v & 0xF8) >> 3);
  XColor cell{};
  cell.red = static_cast<unsigned short>(((v >> 16) & 0xFF) << 8);
  cell.green = static_cast<unsigned short>(v & 0xFF00);
  cell.blue = static_cast<unsigned short>((v & 0xFF) << 8);
  if (GfxDisplay == nullptr || XAllocColor(GfxDisplay, GfxDefaultColormap, &cell) == 0)
    return GfxBlackPixel;
  return cell.pixel;
}

void ColorToXftColor(TCOLORVALUE color, TXFTCOLORREC &xft) {
  const uint32_t v = ResolveColor(color);
  xft.pixel = 0;
  xft.red = static_cast<uint16_t>((v >> 8) & 0xFF00);
  xft.green = static_cast<uint16_t>(v & 0xFF00);
  xft.blue = static_cast<uint16_t>((v & 0xFF) << 8);
  // Shifting by 15 leaves T * 512, and the XOR subtracts it from 0xFFFF: T = 127 gives 0x01FF, so
  // text never becomes fully transparent.
  xft.alpha = static_cast<uint16_t>(((v & 0x7F000000u) >> 15) ^ 0xFFFF);
}
