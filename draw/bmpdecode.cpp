// BMP decoding: header validation, palette and the row formats of 1, 4, 8 and 24 bits per pixel.
#include "draw/bmpdecode.h"

#include <algorithm>
#include <array>

namespace {

// Turns the bytes of a bitmap into pixels in two stages: sizes are checked against the byte count
// first, then rows are read with no further bounds checks. DecodeBMP sets the order: ReadHeader
// fills a THeader, the depth is tested, ReadPalette builds the colour table, the rows' total size
// is compared with the bytes left, and DecodeRows writes the output. Later steps rely on ranges
// that earlier ones established, so the checks must stay in front.
constexpr size_t FileHeaderSize = 14;
constexpr uint32_t MinInfoHeaderSize = 40;

uint32_t ReadU32(const uint8_t *p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

uint16_t ReadU16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

int32_t ReadI32(const uint8_t *p) { return static_cast<int32_t>(ReadU32(p)); }

// Blue, green, red as stored in palettes and 24-bit rows.
uint32_t ReadBGR(const uint8_t *p) { return uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0]; }

bool SupportedDepth(int bits) { return bits == 1 || bits == 4 || bits == 8 || bits == 24; }

// The header fields the decoder needs, already checked against the data.
struct THeader {
  uint64_t PixelOffset = 0;
  uint64_t PaletteStart = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  bool TopDown = false;
  uint16_t BitsPerPixel = 0;
};

bool ReadHeader(const uint8_t *data, size_t size, THeader &h) {
  // 18 bytes are the least that lets the info header size at offsets 14 to 17 be read.
  if (data == nullptr || size < FileHeaderSize + 4 || ReadU32(data + 2) != size)
    return false;
  const uint64_t infoSize = ReadU32(data + 14);
  // A 40-byte info header puts at least 54 bytes in the data, which covers the reads up to offset
  // 29 below. The sum is 64-bit, so a huge declared size cannot wrap.
  if (infoSize < MinInfoHeaderSize || FileHeaderSize + infoSize > size)
    return false;
  h.PaletteStart = FileHeaderSize + infoSize;
  h.PixelOffset = ReadU32(data + 10);
  if (h.PixelOffset < h.PaletteStart || h.PixelOffset > size)
    return false;
  const int64_t width = ReadI32(data + 18);
  const int64_t height = ReadI32(data + 22);
  // A negative height stores the rows top row first.
  h.TopDown = height < 0;
  // Negated in 64 bits: a height of -2147483648 becomes 2147483648 and fails the range check
  // instead of overflowing.
  const int64_t rows = h.TopDown ? -height : height;
  if (width < 1 || width > MaxBMPDimension || rows < 1 || rows > MaxBMPDimension)
    return false;
  h.Width = static_cast<int32_t>(width);
  h.Height = static_cast<int32_t>(rows);
  h.BitsPerPixel = ReadU16(data + 28);
  return true;
}

using TPalette = std::array<uint32_t, 256>;

// Palette indices beyond the stored entries give black.
bool ReadPalette(const uint8_t *data, const THeader &h, TPalette &palette) {
  palette.fill(0);
  if (h.BitsPerPixel > 8)
    return true;
  // The entry count comes from the gap between headers and pixels: 64 bytes give 16 entries.
  const uint64_t count = (h.PixelOffset - h.PaletteStart) / 4;
  // Also bounds the writes below, since 8 bits allow at most the 256 entries that TPalette holds.
  if (count > (uint64_t{1} << h.BitsPerPixel))
    return false;
  for (uint64_t i = 0; i < count; ++i)
    palette[i] = ReadBGR(data + h.PaletteStart + 4 * i);
  return true;
}

uint32_t PixelAt(const uint8_t *row, int32_t x, int bits, const TPalette &palette) {
  switch (bits) {
  case 4:
    // The high half is the left pixel: byte 0x3A gives index 3 at even x and 10 at odd x.
    return palette[(x % 2 == 0) ? row[x / 2] >> 4 : row[x / 2] & 0x0F];
  case 8:
    return palette[row[x]];
  default:
    // Reached for 24 bits, as DecodeRows copies 1-bit rows itself.
    return ReadBGR(row + 3 * static_cast<size_t>(x));
  }
}

void DecodeRows(const uint8_t *data, const THeader &h, const TPalette &palette, TBMPPIXELS &out) {
  const size_t stride = static_cast<size_t>(BMPRowBytes(h.Width, h.BitsPerPixel));
  const size_t width = static_cast<size_t>(h.Width);
  if (h.BitsPerPixel == 1)
    out.Bits.resize(stride * static_cast<size_t>(h.Height));
  else
    out.Pixels.resize(width * static_cast<size_t>(h.Height));
  for (int32_t fileRow = 0; fileRow < h.Height; ++fileRow) {
    const uint8_t *row = data + h.PixelOffset + stride * static_cast<size_t>(fileRow);
    // In a bottom-up file of height 3, file row 0 lands in output row 2.
    const size_t y = static_cast<size_t>(h.TopDown ? fileRow : h.Height - 1 - fileRow);
    if (h.BitsPerPixel == 1) {
      std::copy(row, row + stride, out.Bits.begin() + static_cast<ptrdiff_t>(y * stride));
      continue;
    }
    for (int32_t x = 0; x < h.Width; ++x)
      out.Pixels[y * width + static_cast<size_t>(x)] = PixelAt(row, x, h.BitsPerPixel, palette);
  }
}

} // namespace

int64_t BMPRowBytes(int64_t width, int bitsPerPixel) {
  // Rounds up to whole 32-bit units: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4 units,
  // 16 bytes.
  return (width * bitsPerPixel + 31) / 32 * 4;
}

TBMPRESULT DecodeBMP(const uint8_t *data, size_t size, TBMPPIXELS &out) {
  out = TBMPPIXELS{};
  THeader h;
  if (!ReadHeader(data, size, h))
    return TBMPRESULT::Rejected;
  if (!SupportedDepth(h.BitsPerPixel)) {
    if (int64_t{h.Width} * h.Height > MaxUnsupportedBMPPixels)
      return TBMPRESULT::Rejected;
    out.Width = h.Width;
    out.Height = h.Height;
    out.BitsPerPixel = h.BitsPerPixel;
    return TBMPRESULT::Unsupported;
  }
  TPalette palette;
  const uint64_t pixelBytes =
      static_cast<uint64_t>(BMPRowBytes(h.Width, h.BitsPerPixel)) * static_cast<uint64_t>(h.Height);
  // ReadHeader ensured PixelOffset <= size, so the subtraction cannot wrap. Testing before
  // DecodeRows also keeps a short file with large dimensions from causing a large allocation.
  if (!ReadPalette(data, h, palette) || pixelBytes > size - h.PixelOffset)
    return TBMPRESULT::Rejected;
  out.Width = h.Width;
  out.Height = h.Height;
  out.BitsPerPixel = h.BitsPerPixel;
  DecodeRows(data, h, palette, out);
  return TBMPRESULT::Decoded;
}
