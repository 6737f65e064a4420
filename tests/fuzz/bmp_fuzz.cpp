// Feeds arbitrary bytes to the BMP loader and to the operations that walk a loaded image. Odd
// input sizes load for a 16-bit display, even ones for a 24-bit display; no X server is needed.
#include <cstddef>
#include <cstdint>

#include "display/xdisplay.h"
#include "draw/bmpdecode.h"
#include "draw/gfximage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  GfxDefaultDepth = (size % 2 == 1) ? 16 : 24;
  TBMPPIXELS pixels;
  DecodeBMP(data, size, pixels);
  TGFXIMAGE image;
  image.LoadFromBMPData(data, size);
  image.CreateMaskFromColor(-1, -1);
  image.Invert();
  image.CreateMaskFromColor(0, 0);
  return 0;
}
