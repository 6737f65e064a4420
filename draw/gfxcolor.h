// Colours: a TCOLORVALUE is 0x00RRGGBB, or with bit 31 set an index into the style's standard
// colours; bits 24 to 30 carry a transparency that only text uses. This module turns colours into
// X pixels for the graphics context and into Xft colour records for text.
#pragma once

#include <cstdint>

using TCOLORVALUE = uint32_t;

// The fields of an Xft colour (XftColor: pixel, then red, green, blue, alpha of 16 bits each),
// kept free of the Xft header so that widgets can include this one.
struct TXFTCOLORREC {
  unsigned long pixel = 0;
  uint16_t red = 0;
  uint16_t green = 0;
  uint16_t blue = 0;
  uint16_t alpha = 0;
};

// Unchanged without bit 31; otherwise the standard colour of the low 8 bits with the transparency
// bits of the argument kept.
TCOLORVALUE ResolveColor(TCOLORVALUE color);
// The X pixel of the colour on the default visual of the open display.
unsigned long ColorToPixel(TCOLORVALUE color);
// The same for a given depth: 24 and more use 0x00RRGGBB, 16 uses RGB 5-6-5, other depths ask the
// server for a read-only cell in the default colormap (black when none can be allocated).
unsigned long ColorToPixelForDepth(TCOLORVALUE color, int depth);
// The Xft colour of text in this colour; the transparency T gives alpha 0xFFFF - T * 512.
void ColorToXftColor(TCOLORVALUE color, TXFTCOLORREC &xft);
