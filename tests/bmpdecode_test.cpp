// BMP decoding without a display: every supported depth with its row padding, row order, header
// variants, unsupported depths, the built-in icons, and a table of malformed data that must be
// rejected without reading outside the given bytes.
#include "draw/bmpdecode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "draw/stdimages.h"

namespace {

// Bitmap data as a writer would store it; rows are given in file order (bottom row first unless
// the height is negative) without padding, which is filled with 0xAB.
struct TBMPLAYOUT {
  int32_t Width = 0;
  int32_t Height = 0;
  uint16_t Bpp = 24;
  std::vector<uint32_t> Palette;
  std::vector<std::vector<uint8_t>> Rows;
  uint32_t InfoSize = 40;
};

void Put32(std::string &s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    s[at + i] = static_cast<char>(v >> (8 * i));
}

void Put16(std::string &s, size_t at, uint16_t v) {
  s[at] = static_cast<char>(v);
  s[at + 1] = static_cast<char>(v >> 8);
}

std::string MakeBMP(const TBMPLAYOUT &layout) {
  const size_t stride = static_cast<size_t>(BMPRowBytes(layout.Width, layout.Bpp));
  const size_t offset = 14 + layout.InfoSize + 4 * layout.Palette.size();
  std::string s(offset, '\0');
  s[0] = 'B';
  s[1] = 'M';
  Put32(s, 10, static_cast<uint32_t>(offset));
  Put32(s, 14, layout.InfoSize);
  Put32(s, 18, static_cast<uint32_t>(layout.Width));
  Put32(s, 22, static_cast<uint32_t>(layout.Height));
  Put16(s, 26, 1);
  Put16(s, 28, layout.Bpp);
  for (size_t i = 0; i < layout.Palette.size(); ++i)
    Put32(s, 14 + layout.InfoSize + 4 * i, layout.Palette[i]);
  for (const auto &row : layout.Rows) {
    std::string bytes(row.begin(), row.end());
    bytes.resize(stride, static_cast<char>(0xAB));
    s += bytes;
  }
  Put32(s, 2, static_cast<uint32_t>(s.size()));
  return s;
}

TBMPRESULT Decode(const std::string &data, TBMPPIXELS &out) {
  return DecodeBMP(reinterpret_cast<const uint8_t *>(data.data()), data.size(), out);
}

// Sixteen distinct colours, index i = 0x00i0i0i0 + 1; entry 10 and 11 (0xA, 0xB) are what a
// misread padding byte would produce.
std::vector<uint32_t> Palette16() {
  std::vector<uint32_t> p;
  for (uint32_t i = 0; i < 16; ++i)
    p.push_back(i << 20 | i << 12 | i << 4 | 1);
  return p;
}

struct TRowCase {
  const char *Name;
  TBMPLAYOUT Layout;
  std::vector<uint32_t> Expected; // top row first
};

class BMPRows : public testing::TestWithParam<TRowCase> {};

TEST_P(BMPRows, DecodesPixelsTopRowFirst) {
  const TRowCase &c = GetParam();
  const std::string data = MakeBMP(c.Layout);
  TBMPPIXELS out;
  ASSERT_EQ(Decode(data, out), TBMPRESULT::Decoded);
  EXPECT_EQ(out.Width, c.Layout.Width);
  EXPECT_EQ(out.Height, std::abs(c.Layout.Height));
  EXPECT_EQ(out.Pixels, c.Expected);
  EXPECT_TRUE(out.Bits.empty());
}

const std::vector<uint32_t> P = Palette16();

INSTANTIATE_TEST_SUITE_P(
    Depths, BMPRows,
    testing::Values(
        // 9 pixels of 4 bits: 5 bytes used, 3 bytes padding per row.
        TRowCase{"FourBitNineWide",
                 {9, 2, 4, P, {{0x12, 0x34, 0x56, 0x78, 0x90}, {0xFE, 0xDC, 0xBA, 0x98, 0x70}}},
                 {P[15], P[14], P[13], P[12], P[11], P[10], P[9], P[8], P[7], P[1], P[2], P[3],
                  P[4], P[5], P[6], P[7], P[8], P[9]}},
        // 3 pixels of 4 bits: 2 bytes used, 2 bytes padding per row.
        TRowCase{"FourBitThreeWide",
                 {3, 3, 4, P, {{0x12, 0x30}, {0x45, 0x60}, {0x78, 0x90}}},
                 {P[7], P[8], P[9], P[4], P[5], P[6], P[1], P[2], P[3]}},
        // 1 pixel of 24 bits: 3 bytes used, 1 byte padding per row.
        TRowCase{"TwentyFourBitOneWide",
                 {1, 3, 24, {}, {{0x01, 0x02, 0x03}, {0x11, 0x12, 0x13}, {0x21, 0x22, 0x23}}},
                 {0x232221, 0x131211, 0x030201}},
        TRowCase{"TwentyFourBitTwoWide",
                 {2, 1, 24, {}, {{0x10, 0x20, 0x30, 0x40, 0x50, 0x60}}},
                 {0x302010, 0x605040}},
        // 5 pixels of 8 bits: 3 bytes padding per row.
        TRowCase{"EightBitFiveWide",
                 {5, 2, 8, P, {{0, 1, 2, 3, 4}, {15, 14, 13, 12, 11}}},
                 {P[15], P[14], P[13], P[12], P[11], P[0], P[1], P[2], P[3], P[4]}},
        // A negative height stores the top row first.
        TRowCase{"TopDown",
                 {3, -2, 24, {}, {{1, 0, 0, 2, 0, 0, 3, 0, 0}, {4, 0, 0, 5, 0, 0, 6, 0, 0}}},
                 {1, 2, 3, 4, 5, 6}},
        // A longer (version 5) information header moves the palette behind it.
        TRowCase{"Version5Header", {2, 1, 4, P, {{0xA5}}, 124}, {P[10], P[5]}},
        // Indices beyond the stored palette entries are black; the reserved byte is dropped.
        TRowCase{"ShortPalette",
                 {3, 1, 4, {0xFF112233, 0x00445566}, {{0x01, 0x20}}},
                 {0x112233, 0x445566, 0}}),
    [](const testing::TestParamInfo<TRowCase> &info) { return info.param.Name; });

TEST(BMPDecode, OneBitRowsAreKeptAsStoredInImageOrder) {
  // 9 pixels wide: each row is one 32-bit unit; the palette is never applied.
  const TBMPLAYOUT layout{9, 2, 1, {0xFFFFFF, 0x000000}, {{0x80, 0x80}, {0x7F, 0x00}}};
  TBMPPIXELS out;
  ASSERT_EQ(Decode(MakeBMP(layout), out), TBMPRESULT::Decoded);
  EXPECT_EQ(out.BitsPerPixel, 1);
  EXPECT_TRUE(out.Pixels.empty());
  const std::vector<uint8_t> expected = {0x7F, 0x00, 0xAB, 0xAB, 0x80, 0x80, 0xAB, 0xAB};
  EXPECT_EQ(out.Bits, expected);
}

TEST(BMPDecode, UnsupportedDepthsReportTheirSizeOnly) {
  for (uint16_t bpp : {0, 2, 3, 5, 16, 32}) {
    TBMPLAYOUT layout{4, 3, bpp, {}, {}};
    std::string data = MakeBMP(layout);
    data.resize(data.size() + 64); // some pixel bytes
    Put32(data, 2, static_cast<uint32_t>(data.size()));
    TBMPPIXELS out;
    EXPECT_EQ(Decode(data, out), TBMPRESULT::Unsupported) << bpp;
    EXPECT_EQ(out.Width, 4);
    EXPECT_EQ(out.Height, 3);
    EXPECT_EQ(out.BitsPerPixel, bpp);
    EXPECT_TRUE(out.Pixels.empty() && out.Bits.empty());
  }
}

// A valid 4-bit 3 x 2 bitmap (118 + 8 bytes) that each malformed case alters.
std::string Valid4Bit() { return MakeBMP({3, 2, 4, P, {{0x12, 0x30}, {0x45, 0x60}}}); }

struct TBadCase {
  const char *Name;
  size_t At; // where to write Value into the valid bitmap
  uint32_t Value;
  bool FixSize; // rewrite the declared file size after changing the length
  long Resize;  // change of the data length
};

class MalformedBMP : public testing::TestWithParam<TBadCase> {};

TEST_P(MalformedBMP, IsRejected) {
  const TBadCase &c = GetParam();
  std::string data = Valid4Bit();
  if (c.At != 0)
    Put32(data, c.At, c.Value);
  data.resize(static_cast<size_t>(static_cast<long>(data.size()) + c.Resize));
  if (c.FixSize)
    Put32(data, 2, static_cast<uint32_t>(data.size()));
  TBMPPIXELS out;
  EXPECT_EQ(Decode(data, out), TBMPRESULT::Rejected);
  EXPECT_EQ(out.Width, 0);
  EXPECT_EQ(out.Height, 0);
  EXPECT_TRUE(out.Pixels.empty() && out.Bits.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, MalformedBMP,
    testing::Values(TBadCase{"DeclaredSizeTooLarge", 2, 127, false, 0},
                    TBadCase{"DeclaredSizeTooSmall", 2, 125, false, 0},
                    TBadCase{"LastRowMissing", 0, 0, true, -4},
                    TBadCase{"LastByteMissing", 0, 0, true, -1},
                    TBadCase{"PixelOffsetPastEnd", 10, 127, false, 0},
                    TBadCase{"PixelOffsetFarPastEnd", 10, 0xFFFFFFF0, false, 0},
                    TBadCase{"PixelOffsetInsideHeader", 10, 40, false, 0},
                    TBadCase{"PaletteOverCapacity", 10, 14 + 40 + 17 * 4, true, 4},
                    TBadCase{"InfoHeaderTooShort", 14, 12, false, 0},
                    TBadCase{"InfoHeaderPastEnd", 14, 0xFFFFFFF0, false, 0},
                    TBadCase{"InfoHeaderPastPixelOffset", 14, 108, false, 0},
                    TBadCase{"WidthZero", 18, 0, false, 0},
                    TBadCase{"WidthNegative", 18, static_cast<uint32_t>(-3), false, 0},
                    TBadCase{"WidthHuge", 18, 0x7FFFFFFF, false, 0},
                    TBadCase{"WidthBeyondLimit", 18, MaxBMPDimension + 1, false, 0},
                    TBadCase{"HeightZero", 22, 0, false, 0},
                    TBadCase{"HeightMostNegative", 22, static_cast<uint32_t>(INT32_MIN), false, 0},
                    TBadCase{"HeightNegativeBeyondLimit", 22,
                             static_cast<uint32_t>(-MaxBMPDimension - 1), false, 0},
                    TBadCase{"HeightHuge", 22, 0x7FFFFFFF, false, 0},
                    TBadCase{"TooShortForHeader", 0, 0, true, -126 + 17}),
    [](const testing::TestParamInfo<TBadCase> &info) { return info.param.Name; });

TEST(BMPDecode, UnsupportedDepthTooLargeForABlankImageIsRejected) {
  std::string data = Valid4Bit();
  Put16(data, 28, 32);
  Put32(data, 18, 30000);
  Put32(data, 22, 30000);
  TBMPPIXELS out;
  EXPECT_EQ(Decode(data, out), TBMPRESULT::Rejected);
}

TEST(BMPDecode, PaletteRulesPerDepth) {
  // Exactly at capacity is fine; one entry more is not, for each paletted depth.
  for (uint16_t bpp : {1, 4, 8}) {
    const size_t capacity = size_t{1} << bpp;
    TBMPLAYOUT layout{1, 1, bpp, std::vector<uint32_t>(capacity, 0x123456), {{0}}};
    TBMPPIXELS out;
    EXPECT_EQ(Decode(MakeBMP(layout), out), TBMPRESULT::Decoded) << bpp;
    layout.Palette.push_back(0);
    EXPECT_EQ(Decode(MakeBMP(layout), out), TBMPRESULT::Rejected) << bpp;
  }
}

TEST(BMPDecode, NoDataAndTinyData) {
  TBMPPIXELS out;
  EXPECT_EQ(DecodeBMP(nullptr, 0, out), TBMPRESULT::Rejected);
  EXPECT_EQ(DecodeBMP(nullptr, 126, out), TBMPRESULT::Rejected);
  const uint8_t six[6] = {'B', 'M', 6, 0, 0, 0};
  EXPECT_EQ(DecodeBMP(six, sizeof six, out), TBMPRESULT::Rejected);
}

TEST(BMPDecode, RejectionClearsAnEarlierResult) {
  TBMPPIXELS out;
  ASSERT_EQ(Decode(Valid4Bit(), out), TBMPRESULT::Decoded);
  std::string bad = Valid4Bit();
  Put32(bad, 2, 1);
  EXPECT_EQ(Decode(bad, out), TBMPRESULT::Rejected);
  EXPECT_TRUE(out.Pixels.empty());
  EXPECT_EQ(out.Width, 0);
}

struct TStdCase {
  const char *Name;
  int32_t Width, Height;
  uint16_t Bpp;
  size_t Bytes;
};

// The built-in icons: registration order, exact sizes, depths and byte counts, uncompressed with
// a 40-byte information header, and something drawn besides the top-left (transparent) colour.
TEST(StdImages, TableOrderSizesAndDecoding) {
  const TStdCase expected[StdImageCount] = {
      {"stdimg.cancel", 16, 16, 4, 246},      {"stdimg.close", 16, 16, 24, 822},
      {"stdimg.close2", 16, 16, 24, 822},     {"stdimg.close3", 16, 16, 24, 822},
      {"stdimg.configure", 16, 16, 24, 822},  {"stdimg.document", 18, 18, 24, 1062},
      {"stdimg.exit", 16, 16, 24, 822},       {"stdimg.find", 16, 16, 24, 822},
      {"stdimg.folder", 16, 16, 24, 822},     {"stdimg.foldernew", 16, 16, 24, 822},
      {"stdimg.folderopen", 16, 16, 24, 822}, {"stdimg.folderup", 16, 16, 24, 822},
      {"stdimg.new", 16, 16, 24, 822},        {"stdimg.no", 16, 16, 24, 822},
      {"stdimg.ok", 16, 14, 4, 230},          {"stdimg.open", 16, 16, 24, 822},
      {"stdimg.save", 16, 16, 24, 822},       {"stdimg.yes", 16, 16, 24, 822},
      {"stdimg.edit", 16, 16, 24, 822},       {"stdimg.delete", 16, 16, 24, 822},
  };
  for (size_t i = 0; i < StdImageCount; ++i) {
    const TSTDIMAGE &img = StdImages[i];
    const TStdCase &e = expected[i];
    SCOPED_TRACE(e.Name);
    EXPECT_STREQ(img.Name, e.Name);
    ASSERT_EQ(img.Size, e.Bytes);
    EXPECT_EQ(std::memcmp(img.Data, "BM", 2), 0);
    EXPECT_EQ(img.Data[14], 40);                              // information header size
    EXPECT_EQ(img.Data[30] | img.Data[31] | img.Data[32], 0); // no compression
    TBMPPIXELS out;
    ASSERT_EQ(DecodeBMP(img.Data, img.Size, out), TBMPRESULT::Decoded);
    EXPECT_EQ(out.Width, e.Width);
    EXPECT_EQ(out.Height, e.Height);
    EXPECT_EQ(out.BitsPerPixel, e.Bpp);
    const uint32_t key = out.Pixels[0];
    EXPECT_NE(
        std::find_if(out.Pixels.begin(), out.Pixels.end(), [key](uint32_t p) { return p != key; }),
        out.Pixels.end());
  }
}

} // namespace
