// Decoding of uncompressed Windows bitmap (BMP) data into plain pixels, independent of the display:
// the image module converts the result to the display's pixel format. Data that would make the
// decoder read outside the given bytes is rejected as a whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A decoded bitmap. Rows are top row first whatever order the file stores them in.
struct TBMPPIXELS {
  int32_t Width = 0;
  int32_t Height = 0;
  uint16_t BitsPerPixel = 0;
  // Above 1 bit per pixel: Width * Height colours 0x00RRGGBB.
  std::vector<uint32_t> Pixels;
  // 1 bit per pixel: the file's rows as stored, ceil(Width / 32) * 4 bytes each, most significant
  // bit leftmost; the palette is not applied.
  std::vector<uint8_t> Bits;
};

enum class TBMPRESULT {
  Decoded,
  // Wrong declared file size or data that does not fit its own header: nothing decoded.
  Rejected,
  // A bit depth other than 1, 4, 8 or 24: only Width, Height and BitsPerPixel are set.
  Unsupported,
};

// Largest width and height accepted: X cannot put larger images.
constexpr int32_t MaxBMPDimension = 32767;
// Largest image of an unsupported depth that is still given a (blank) buffer; its size is not
// bounded by the data.
constexpr int64_t MaxUnsupportedBMPPixels = int64_t{1} << 24;

// Decodes Size bytes at Data; on anything but Decoded the pixel buffers are empty.
TBMPRESULT DecodeBMP(const uint8_t *data, size_t size, TBMPPIXELS &out);

// Row size in bytes of a bitmap row in the file (padded to a multiple of 4).
int64_t BMPRowBytes(int64_t width, int bitsPerPixel);
