// Images on a real X server: BMP loading into the display's pixel format, masks, drawing with
// clipping and masks (pixels read back through a second connection), the named-image registry
// with the built-in icons, LoadFromFile's failures and the image list.
//
// ORVA_SHOT=<file.ppm> makes IconSheet write a screenshot of all built-in icons on the window
// background colour.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "display/xdisplay.h"
#include "draw/bmpdecode.h"
#include "draw/gfxcanvas.h"
#include "draw/gfximage.h"
#include "draw/gfxstyle.h"
#include "draw/stdimages.h"
#include "support/xharness.h"

namespace {

// Pixels are compared as plain 0x00RRGGBB numbers, which ImageTest::SetUp makes a condition by
// insisting on a depth of at least 24.
constexpr unsigned long White = 0xFFFFFF;
constexpr unsigned long Red = 0xFF0000;

// Stores v least significant byte first whatever the host's byte order, as BMP headers need: 54
// becomes 36 00 00 00. The string must already reach at + 4 bytes, since nothing is appended.
void Put32(std::string &s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    s[at + i] = static_cast<char>(v >> (8 * i));
}

// A bitmap with a 40-byte header; rows in file order (bottom row first), padded with 0xAB.
std::string MakeBMP(int32_t width, int32_t height, uint16_t bpp,
                    const std::vector<uint32_t> &palette,
                    const std::vector<std::vector<uint8_t>> &rows) {
  // BMP rows fill a multiple of 4 bytes, so one 24-bit pixel (3 bytes) takes 4 in the file.
  const size_t stride = static_cast<size_t>(BMPRowBytes(width, bpp));
  // 14 bytes of file header, 40 of info header, then 4 per palette entry: with 4 colours the
  // pixels start at byte 70.
  const size_t offset = 54 + 4 * palette.size();
  std::string s(offset, '\0');
  s[0] = 'B';
  s[1] = 'M';
  Put32(s, 10, static_cast<uint32_t>(offset));
  Put32(s, 14, 40);
  Put32(s, 18, static_cast<uint32_t>(width));
  Put32(s, 22, static_cast<uint32_t>(height));
  s[26] = 1;
  s[28] = static_cast<char>(bpp);
  for (size_t i = 0; i < palette.size(); ++i)
    Put32(s, 54 + 4 * i, palette[i]);
  // The filler is not zero, so a loader that took padding for pixels would produce visibly wrong
  // colours. A row longer than the stride would be cut here.
  for (const auto &row : rows) {
    std::string bytes(row.begin(), row.end());
    bytes.resize(stride, static_cast<char>(0xAB));
    s += bytes;
  }
  // The total length goes in last because it is known only once the rows are appended;
  // BadDataLeavesTheImageEmptyWithoutAMessage shows that a wrong value makes the load fail.
  Put32(s, 2, static_cast<uint32_t>(s.size()));
  return s;
}

// Works only for images with 4 bytes per pixel, rows without padding and the lowest byte first.
// Coordinates are not checked, so callers must stay inside Width and Height.
uint32_t PixelOf(const TGFXIMAGE &image, int x, int y) {
  const uint8_t *p = image.ImageData.data() + 4 * (static_cast<size_t>(y) * image.Width + x);
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// Counterpart of PixelOf with the same layout and the same lack of checks; it writes the top byte
// too, which Invert later complements.
void SetPixelOf(TGFXIMAGE &image, int x, int y, uint32_t value) {
  uint8_t *p = image.ImageData.data() + 4 * (static_cast<size_t>(y) * image.Width + x);
  for (int i = 0; i < 4; ++i)
    p[i] = static_cast<uint8_t>(value >> (8 * i));
}

// Mask rows are rounded up to whole 32-bit units and the leftmost pixel sits in the highest bit.
// For x = 9 this reads bit 6 of the row's second byte. A set bit means that the pixel is drawn.
bool MaskBit(const TGFXIMAGE &image, int x, int y) {
  const size_t row = (static_cast<size_t>(image.Width) + 31) / 32 * 4;
  return (image.MaskData[y * row + x / 8] >> (7 - x % 8)) & 1;
}

// 8 x 8 with a different colour in every pixel: red = 16 * x + 8, green = 16 * y + 8.
std::unique_ptr<TGFXIMAGE> Gradient() {
  // Unique colours make a shift by a single pixel show up in a comparison, and none of them equals
  // the white background. Pixel (1, 2), for example, is 0x182840.
  auto image = std::make_unique<TGFXIMAGE>();
  image->AllocImage(8, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      SetPixelOf(*image, x, y, (16u * x + 8) << 16 | (16u * y + 8) << 8 | 0x40);
  return image;
}

class ImageTest : public ::testing::Test {
protected:
  // The display must be open before the depth can be checked. A fatal failure here makes the
  // framework skip the test body, though TearDown still runs.
  void SetUp() override {
    OpenToolkitDisplay();
    ASSERT_GE(GfxDefaultDepth, 24) << "these checks compare 0x00RRGGBB pixel values";
  }
};

// An unmanaged window of the given background, mapped and exposed, with a canvas on it.
class DrawTest : public ImageTest {
protected:
  // A test calls this once before drawing. W and H are kept because Pixels() reads exactly that
  // area and the tests index its result as y * W + x.
  void Open(int w, int h, unsigned long background = White) {
    W = w;
    H = h;
    Win = CreateBareWindow(10, 10, w, h, background);
    Canvas = std::make_unique<TGFXCANVAS>(Win);
  }

  void TearDown() override {
    // The canvas goes first because it was made for this window.
    Canvas.reset();
    // Win is still 0 when SetUp failed or the test never called Open.
    if (Win)
      XDestroyWindow(GfxDisplay, Win);
    XSync(GfxDisplay, False);
  }

  std::vector<unsigned long> Pixels() {
    // The pixels are read over another connection, and the server promises no order between two
    // connections. Waiting here until it has handled all drawing keeps the read from coming too
    // early.
    XSync(GfxDisplay, False);
    return ReadPixels(Win, 0, 0, W, H);
  }

  Window Win = 0;
  int W = 0, H = 0;
  std::unique_ptr<TGFXCANVAS> Canvas;
};

TEST_F(ImageTest, LoadsEachDepthIntoDisplayPixelsTopRowFirst) {
  // The last entry has its unused top byte set; the expected 0x123456 shows that the loader must
  // drop it.
  const std::vector<uint32_t> palette = {0x0000FF, 0x00FF00, 0xFF0000, 0xFF123456};
  // File bytes run blue, green, red, so 01 02 03 becomes 0x030201, and being the first row in the
  // file it ends up last in the image. In the 4-bit case the bytes 01 30 hold the indices 0, 1, 3
  // and one unused half byte.
  struct {
    const char *name;
    std::string data;
    std::vector<uint32_t> expected;
  } cases[] = {
      {"24 bits, 1 wide",
       MakeBMP(1, 2, 24, {}, {{0x01, 0x02, 0x03}, {0x11, 0x12, 0x13}}),
       {0x131211, 0x030201}},
      {"4 bits, 3 wide", MakeBMP(3, 1, 4, palette, {{0x01, 0x30}}), {0x0000FF, 0x00FF00, 0x123456}},
      {"8 bits", MakeBMP(2, 1, 8, palette, {{2, 3}}), {0xFF0000, 0x123456}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TGFXIMAGE image;
    image.LoadFromBMPData(c.data.data(), c.data.size());
    EXPECT_EQ(image.Depth, GfxDefaultDepth);
    EXPECT_FALSE(image.Masked);
    // Fatal on purpose: with fewer bytes than expected, PixelOf below would read past the end of
    // the data.
    ASSERT_EQ(image.ImageDataSize(), c.expected.size() * 4);
    std::vector<uint32_t> got;
    for (int y = 0; y < image.Height; ++y)
      for (int x = 0; x < image.Width; ++x)
        got.push_back(PixelOf(image, x, y));
    EXPECT_EQ(got, c.expected);
  }
}

TEST_F(ImageTest, EveryStandardImageLoadsAtItsSize) {
  for (const TSTDIMAGE &std : StdImages) {
    SCOPED_TRACE(std.Name);
    TGFXIMAGE image;
    image.LoadFromBMPData(std.Data, std.Size);
    // Two images differ from the usual 16 x 16: the document is 18 x 18 and the ok image 16 x 14.
    const bool wide = std::string(std.Name) == "stdimg.document";
    EXPECT_EQ(image.Width, wide ? 18 : 16);
    EXPECT_EQ(image.Height, wide ? 18 : std::string(std.Name) == "stdimg.ok" ? 14 : 16);
    EXPECT_EQ(image.ImageDataSize(), static_cast<size_t>(image.Width * image.Height * 4));
  }
}

TEST_F(ImageTest, UnsupportedDepthWritesTheLineAndKeepsABlankImage) {
  // The first two keep a 5 x 3 image of 4 bytes per pixel, 60 bytes. A bit count of 0 ends as a
  // one-bit image, whose 5 pixels fit one 32-bit unit per row: 3 rows of 4 bytes.
  struct {
    uint16_t bpp;
    int32_t depth;
    size_t bytes;
  } cases[] = {{16, GfxDefaultDepth, 5 * 3 * 4}, {32, GfxDefaultDepth, 5 * 3 * 4}, {0, 1, 3 * 4}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.bpp);
    // No rows are supplied, so the message has to come although the pixel data is absent.
    std::string data = MakeBMP(5, 3, c.bpp, {}, {});
    TGFXIMAGE image;
    testing::internal::CaptureStdout();
    image.LoadFromBMPData(data.data(), data.size());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Unsupported BMP format!\n");
    EXPECT_EQ(image.Width, 5);
    EXPECT_EQ(image.Height, 3);
    EXPECT_EQ(image.Depth, c.depth);
    EXPECT_EQ(image.ImageDataSize(), c.bytes);
  }
}

TEST_F(ImageTest, BadDataLeavesTheImageEmptyWithoutAMessage) {
  // Each row is 6 bytes padded to 8, so the whole file has 54 + 16 = 70 bytes.
  const std::string good = MakeBMP(2, 2, 24, {}, {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}});
  std::string wrongSize = good, truncatedRows = good, pastEnd = good;
  // Each copy breaks one thing only. This one claims 71 bytes; the truncated one has 68 and says
  // so, leaving just the short last row to be noticed; the third places its pixels far beyond the
  // end.
  Put32(wrongSize, 2, static_cast<uint32_t>(good.size() + 1));
  truncatedRows.resize(good.size() - 2);
  Put32(truncatedRows, 2, static_cast<uint32_t>(truncatedRows.size()));
  Put32(pastEnd, 10, 0x7FFFFFFF);
  for (const std::string *bad : {&wrongSize, &truncatedRows, &pastEnd}) {
    TGFXIMAGE image;
    // A good picture with a mask is loaded first, so the checks below prove that a failed load
    // clears the old size, pixels and mask rather than merely leaving a new object empty.
    image.LoadFromBMPData(good.data(), good.size());
    image.CreateMaskFromColor(0, 0);
    ASSERT_EQ(image.Width, 2);
    testing::internal::CaptureStdout();
    image.LoadFromBMPData(bad->data(), bad->size());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(image.Width, 0);
    EXPECT_EQ(image.Height, 0);
    EXPECT_FALSE(image.Masked);
    EXPECT_EQ(image.ImageDataSize(), 0u);
    EXPECT_EQ(image.MaskDataSize(), 0u);
  }
  TGFXIMAGE image;
  image.LoadFromBMPData(nullptr, 0);
  EXPECT_EQ(image.Width, 0);
}

TEST_F(ImageTest, AllocationLayouts) {
  TGFXIMAGE image;
  image.AllocImage(3, 2);
  EXPECT_EQ(image.ImageDataSize(), 24u);
  EXPECT_EQ(image.Depth, GfxDefaultDepth);
  // 33 pixels are one more than a 32-bit unit holds, so the row grows to 8 bytes.
  image.AllocImageMono(33, 2);
  EXPECT_EQ(image.ImageDataSize(), 16u); // two 32-bit units per row
  EXPECT_EQ(image.Depth, 1);
  image.AllocMask();
  EXPECT_TRUE(image.Masked);
  EXPECT_EQ(image.MaskDataSize(), 16u);
  // A zero width gives an image without data, whatever the height. AllocMask then has nothing to
  // cover, and Masked, true until now, must end up false.
  image.AllocImage(0, 5);
  EXPECT_EQ(image.Width, 0);
  EXPECT_EQ(image.ImageDataSize(), 0u);
  image.AllocMask();
  EXPECT_FALSE(image.Masked);
}

TEST_F(ImageTest, InvertComplementsPixelsAndMask) {
  TGFXIMAGE image;
  image.AllocImage(2, 1);
  SetPixelOf(image, 0, 0, 0x00123456);
  SetPixelOf(image, 1, 0, 0x00FFFFFF);
  // Pixel (1, 0) is the key, so the mask starts as 1 0; after Invert the two bits have changed
  // places.
  image.CreateMaskFromColor(1, 0);
  // All four bytes are complemented, including the unused top one, hence the 0xFF in front of both
  // results.
  image.Invert();
  EXPECT_EQ(PixelOf(image, 0, 0), 0xFFEDCBA9u);
  EXPECT_EQ(PixelOf(image, 1, 0), 0xFF000000u);
  EXPECT_FALSE(MaskBit(image, 0, 0));
  EXPECT_TRUE(MaskBit(image, 1, 0));
}

TEST_F(ImageTest, MaskFromColorPicksTheKeyPixel) {
  // A B A
  // B A C
  const uint32_t A = 0x102030, B = 0x405060, C = 0x708090;
  TGFXIMAGE image;
  image.AllocImage(3, 2);
  const uint32_t colours[2][3] = {{A, B, A}, {B, A, C}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      SetPixelOf(image, x, y, colours[y][x]);
  // A negative or too large coordinate is replaced by the last column or row, for x and y
  // separately. (0, -1) therefore means pixel (0, 1), colour B, and clearing each B gives 101 over
  // 011.
  struct {
    int x, y;
    const char *drawn; // mask bits, row by row
  } cases[] = {
      {0, 0, "010101"},  {-1, -1, "111110"}, {-1, 0, "010101"},
      {0, -1, "101011"}, {1, 1, "010101"},   {7, 9, "111110"}, // outside: last column and row
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    // The same image serves all cases, so each call has to build its mask afresh instead of adding
    // to the previous one.
    image.CreateMaskFromColor(c.x, c.y);
    ASSERT_TRUE(image.Masked);
    EXPECT_EQ(image.MaskDataSize(), 8u);
    std::string bits;
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x)
        bits += MaskBit(image, x, y) ? '1' : '0';
    EXPECT_EQ(bits, c.drawn);
  }
  // A one-bit image gets no mask from a colour, and neither does one without pixels; both calls
  // must simply do nothing.
  TGFXIMAGE mono;
  mono.AllocImageMono(8, 1);
  mono.CreateMaskFromColor(0, 0);
  EXPECT_FALSE(mono.Masked);
  TGFXIMAGE empty;
  empty.CreateMaskFromColor(0, 0);
  EXPECT_FALSE(empty.Masked);
}

TEST_F(DrawTest, OneBitImageDrawsIndexZeroInTheDrawingColour) {
  Open(16, 4);
  // 9 pixels: indices 1 0 1 0 0 1 0 1 1 on the top row, all 0 on the bottom row.
  const std::string data = MakeBMP(9, 2, 1, {0x00FF00, 0x0000FF}, {{0x00, 0x00}, {0xA5, 0x80}});
  TGFXIMAGE image;
  image.LoadFromBMPData(data.data(), data.size());
  // The loader itself sets the mask for this depth; no CreateMaskFromColor call is involved.
  ASSERT_EQ(image.Depth, 1);
  ASSERT_TRUE(image.Masked);
  EXPECT_EQ(image.ImageData[0], 0x5A); // the file's bits complemented
  EXPECT_EQ(image.ImageData[1], 0x7F);
  // Since data and mask are equal, a pixel with index one is not drawn at all and keeps the
  // background. The file's palette plays no part: index zero is green there but appears in red.
  EXPECT_EQ(image.ImageData, image.MaskData);
  Canvas->SetColor(Red);
  Canvas->DrawImage(1, 1, &image);
  const std::vector<unsigned long> p = Pixels();
  const std::string top = "101001011";
  for (int x = 0; x < 9; ++x) {
    EXPECT_EQ(p[1 * W + 1 + x], top[x] == '0' ? Red : White) << x;
    EXPECT_EQ(p[2 * W + 1 + x], Red) << x;
  }
  // First pixel to the right of the image. The complemented padding bits in 0x7F are set, so this
  // would turn red if drawing went past the width of 9.
  EXPECT_EQ(p[1 * W + 10], White);
}

// The clip rectangle (10, 10, 20, 20) and an 8 x 8 image: at (5, 5) only its 3 x 3 part from
// (5, 5) lands, at (10, 10); at (26, 26) only its 4 x 4 top-left part. With a mask, the masked-out
// top-left pixel stays untouched as well.
class ClippedDraw : public DrawTest, public testing::WithParamInterface<bool> {};

TEST_P(ClippedDraw, PutsExactlyThePartInsideTheClipRectangle) {
  const bool masked = GetParam();
  Open(40, 40);
  // Because no colour repeats, masking by pixel (0, 0) removes that one pixel and no other.
  std::unique_ptr<TGFXIMAGE> image = Gradient();
  if (masked)
    image->CreateMaskFromColor(0, 0);
  TGfxRect clip;
  clip.SetRect(10, 10, 20, 20);
  Canvas->SetClipRect(clip);
  Canvas->DrawImage(5, 5, image.get());
  Canvas->DrawImage(26, 26, image.get());
  // The whole window is compared, so a stray pixel outside the clip rectangle fails the test as
  // well.
  std::vector<unsigned long> expected(40 * 40, White);
  for (int dy = 0; dy < 3; ++dy)
    for (int dx = 0; dx < 3; ++dx)
      expected[(10 + dy) * 40 + 10 + dx] = PixelOf(*image, 5 + dx, 5 + dy);
  // The clip rectangle ends before 30, which leaves 30 - 26 = 4 pixels each way. The key pixel
  // lies inside this part, unlike in the first draw, where clipping already removes it.
  for (int dy = 0; dy < 4; ++dy)
    for (int dx = 0; dx < 4; ++dx)
      if (!masked || dx + dy > 0)
        expected[(26 + dy) * 40 + 26 + dx] = PixelOf(*image, dx, dy);
  EXPECT_EQ(Pixels(), expected);
}

INSTANTIATE_TEST_SUITE_P(MaskedAndPlain, ClippedDraw, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool> &info) {
                           return info.param ? "Masked" : "Plain";
                         });

TEST_F(DrawTest, PartOffsetsAndEmptyClipRegion) {
  Open(20, 20);
  std::unique_ptr<TGFXIMAGE> image = Gradient();
  // The key is the bottom-right pixel (7, 7). The part drawn below covers columns 4 to 6 and rows
  // 5 to 6, so the mask hides nothing in it.
  image->CreateMaskFromColor(-1, -1);
  // A fresh canvas has no clip rectangle: the whole part is drawn, masked or not.
  Canvas->DrawImagePart(2, 3, image.get(), 4, 5, 3, 2);
  std::vector<unsigned long> expected(20 * 20, White);
  for (int dy = 0; dy < 2; ++dy)
    for (int dx = 0; dx < 3; ++dx)
      expected[(3 + dy) * 20 + 2 + dx] = PixelOf(*image, 4 + dx, 5 + dy);
  EXPECT_EQ(Pixels(), expected);
  // Disjoint clip rectangles leave an empty region: nothing more is drawn.
  TGfxRect a, b;
  a.SetRect(0, 0, 5, 5);
  b.SetRect(10, 10, 5, 5);
  Canvas->SetClipRect(a);
  Canvas->IntersectClipRect(b);
  // One draw falls in each of the two rectangles, so a canvas that kept only one of them, or
  // treated an empty region as no clipping, would be caught.
  Canvas->DrawImage(10, 10, image.get());
  Canvas->DrawImage(0, 0, image.get());
  EXPECT_EQ(Pixels(), expected);
  // Nothing for a nil or an empty image.
  TGFXIMAGE empty;
  // Without this the empty clip region would hide any drawing and the two checks below would prove
  // nothing.
  Canvas->ClearClipRect();
  Canvas->DrawImage(0, 0, nullptr);
  Canvas->DrawImage(0, 0, &empty);
  EXPECT_EQ(Pixels(), expected);
}

TEST_F(DrawTest, BufferedImageShowsOnlyAfterTheSwap) {
  Open(24, 24);
  ASSERT_NE(Canvas->BackBuffer, 0u) << "the test server must offer double buffering";
  TGFXIMAGE *ok = GetImage("stdimg.ok");
  ASSERT_NE(ok, nullptr);
  // Buffering is switched on before Clear, so both the blue fill and the icon go to the back
  // buffer while the window stays white.
  Canvas->SetBuffered(true);
  Canvas->Clear(0x0000FF);
  Canvas->DrawImage(4, 5, ok);
  EXPECT_EQ(Pixels(), std::vector<unsigned long>(24 * 24, White));
  Canvas->SwapBuffer();
  const std::vector<unsigned long> p = Pixels();
  // Registered standard images are masked by their top-left pixel, so every pixel of that colour
  // must show the blue laid down by Clear.
  const uint32_t key = PixelOf(*ok, 0, 0);
  for (int y = 0; y < ok->Height; ++y)
    for (int x = 0; x < ok->Width; ++x) {
      const uint32_t src = PixelOf(*ok, x, y);
      EXPECT_EQ(p[(5 + y) * 24 + 4 + x], src == key ? 0x0000FFu : src) << x << "," << y;
    }
}

// All built-in icons, masked by their top-left colour, on the window background: every pixel of
// the key colour keeps the background, every other one shows the icon.
TEST_F(DrawTest, IconSheet) {
  const unsigned long background = ResolveColor(CLR_WINDOW_BACKGROUND) & 0xFFFFFF;
  // An icon starts 3 pixels into its cell, so even the 18-pixel one keeps a margin of 3 all round.
  // The window opened below has 4 rows and thus room for 20 icons; a longer list needs more rows.
  // Icon 7 lands in column 2, row 1, at (51, 27).
  constexpr int Cell = 24, Columns = 5;
  Open(Columns * Cell, 4 * Cell, background);
  for (size_t i = 0; i < StdImageCount; ++i) {
    TGFXIMAGE *image = GetImage(StdImages[i].Name);
    ASSERT_NE(image, nullptr) << StdImages[i].Name;
    ASSERT_TRUE(image->Masked);
    Canvas->DrawImage(static_cast<int>(i % Columns) * Cell + 3,
                      static_cast<int>(i / Columns) * Cell + 3, image);
  }
  // Read once after all icons are drawn, so an icon spilling over a neighbour's cell could show
  // too.
  const std::vector<unsigned long> p = Pixels();
  for (size_t i = 0; i < StdImageCount; ++i) {
    SCOPED_TRACE(StdImages[i].Name);
    const TGFXIMAGE *image = GetImage(StdImages[i].Name);
    const int ox = static_cast<int>(i % Columns) * Cell + 3,
              oy = static_cast<int>(i / Columns) * Cell + 3;
    const uint32_t key = PixelOf(*image, 0, 0);
    for (int y = 0; y < image->Height; ++y)
      for (int x = 0; x < image->Width; ++x) {
        const uint32_t src = PixelOf(*image, x, y);
        ASSERT_EQ(p[(oy + y) * W + ox + x], src == key ? background : src) << x << "," << y;
      }
  }
  // Reached only when the pixel checks pass, because a failing ASSERT leaves the test first.
  if (const char *shot = std::getenv("ORVA_SHOT"))
    SaveWindowPPM(Win, shot);
}

TEST_F(ImageTest, RegistryHasTheStandardImagesWithoutRegardToCase) {
  // The lookups below must return this very pointer, not a copy.
  TGFXIMAGE *ok = GetImage("stdimg.ok");
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(GetImage("STDIMG.OK"), ok);
  EXPECT_EQ(GetImage("StdImg.Ok"), ok);
  EXPECT_EQ(ok->Width, 16);
  EXPECT_EQ(ok->Height, 14);
  EXPECT_TRUE(ok->Masked);
  EXPECT_FALSE(MaskBit(*ok, 0, 0));
  for (const TSTDIMAGE &std : StdImages)
    EXPECT_NE(GetImage(std.Name), nullptr) << std.Name;
  EXPECT_EQ(GetImage("stdimg.nothing"), nullptr);
}

TEST_F(ImageTest, RegisteringAgainReplacesAndDeletingRemoves) {
  auto *first = new TGFXIMAGE;
  auto *second = new TGFXIMAGE;
  EXPECT_TRUE(RegisterImage("test.Replace", first));
  EXPECT_EQ(GetImage("TEST.REPLACE"), first);
  // The result tells whether the name was new: false here because the entry, found despite the
  // different case, was replaced.
  EXPECT_FALSE(RegisterImage("TEST.replace", second));
  EXPECT_EQ(GetImage("test.replace"), second);
  delete first; // the registry gave it up without freeing it
  EXPECT_FALSE(DeleteImage("test.unknown", true));
  // The second argument says whether the image is freed as well. With false it stays with the
  // caller, hence the delete below.
  EXPECT_TRUE(DeleteImage("Test.Replace", false));
  EXPECT_EQ(GetImage("test.replace"), nullptr);
  delete second;

  const std::string data = MakeBMP(2, 1, 24, {}, {{1, 1, 1, 2, 2, 2}});
  TGFXIMAGE *named = CreateNamedMaskedImage("test.masked", data.data(), data.size(), 0, 0);
  EXPECT_EQ(GetImage("TEST.MASKED"), named);
  EXPECT_TRUE(named->Masked);
  EXPECT_FALSE(MaskBit(*named, 0, 0));
  EXPECT_TRUE(MaskBit(*named, 1, 0));
  // Frees the image, so named must not be used from here on; the repeated call finds no entry and
  // returns false.
  EXPECT_TRUE(DeleteImage("test.masked", true));
  EXPECT_FALSE(DeleteImage("test.masked", true));
}

TEST_F(ImageTest, InitImageRegistryEmptiesIt) {
  // One image under two names: emptying the registry entry by entry has to notice that both point
  // to the same object.
  auto *twice = new TGFXIMAGE;
  RegisterImage("test.first", twice);
  RegisterImage("test.second", twice);
  InitImageRegistry(); // frees the image once (the sanitizer build would catch a second free)
  EXPECT_EQ(GetImage("test.first"), nullptr);
  EXPECT_EQ(GetImage("stdimg.ok"), nullptr);
  // The registry outlives this test, and later ones look up the built-in icons, so they are put
  // back here.
  RegisterStandardImages();
  EXPECT_NE(GetImage("stdimg.ok"), nullptr);
}

class FileTest : public ImageTest {
protected:
  void SetUp() override {
    ImageTest::SetUp();
    // The process id keeps test programs running at the same time out of each other's directory,
    // which TearDown deletes with all its contents.
    Dir = std::filesystem::temp_directory_path() / ("gfximage_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(Dir);
  }
  void TearDown() override { std::filesystem::remove_all(Dir); }

  std::string Write(const std::string &name, const std::string &data) {
    const std::string path = (Dir / name).string();
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // path is returned.
    std::ofstream(path, std::ios::binary) << data;
    return path;
  }

  std::filesystem::path Dir;
};

// Hands back the exception's text so that tests can compare the exact message. Any other exception
// type passes through and fails the test.
std::string LoadError(TGFXIMAGE &image, const std::string &path) {
  try {
    image.LoadFromFile(path);
  } catch (const EGFXIMAGEFILE &e) {
    return e.what();
  }
  return "";
}

TEST_F(FileTest, LoadsAFileAndReportsMissingAndUnreadableOnes) {
  const std::string path = Write("two.bmp", MakeBMP(2, 1, 24, {}, {{1, 2, 3, 4, 5, 6}}));
  TGFXIMAGE image;
  EXPECT_EQ(LoadError(image, path), "");
  EXPECT_EQ(image.Width, 2);
  EXPECT_EQ(PixelOf(image, 1, 0), 0x060504u);

  const std::string missing = (Dir / "missing.bmp").string();
  // The same image still holds the 2 x 1 picture, so the next checks show that a failed load
  // discards it.
  EXPECT_EQ(LoadError(image, missing), "File " + missing + " does not exist!");
  EXPECT_EQ(image.Width, 0);
  EXPECT_EQ(image.ImageDataSize(), 0u);

  // A directory exists but cannot be read as a file, which must give a different message from a
  // missing path.
  EXPECT_EQ(LoadError(image, Dir.string()), "File " + Dir.string() + " cannot be read!");
}

// Runs in a child process: loads the file with at most 2 GiB of address space and exits with 0
// when the image stayed empty, writing the error to stderr.
void LoadWithLittleAddressSpace(const std::string &path) {
  // The limit applies to the whole process and the hard limit is lowered too, so it could not
  // simply be raised again; that is why this runs in a child.
  const rlimit limit{uint64_t{2} << 30, uint64_t{2} << 30};
  setrlimit(RLIMIT_AS, &limit);
  TGFXIMAGE image;
  std::fprintf(stderr, "%s\n", LoadError(image, path).c_str());
  // _exit does not flush stdio buffers, so the message has to be out before it; the parent matches
  // it against stderr.
  std::fflush(stderr);
  // No exit handlers: the child shares the parent's X connection.
  _exit(image.Width == 0 ? 0 : 1);
}

TEST_F(FileTest, OutOfMemoryIsReported) {
  // A sparse file larger than the address space the child may use.
  const std::string path = (Dir / "huge.bmp").string();
  std::ofstream(path, std::ios::binary).put('B');
  // Grows the file from 1 byte to 4 GiB without writing data, twice the 2 GiB the child may map,
  // so holding it in memory must fail.
  std::filesystem::resize_file(path, uintmax_t{4} << 30);
  EXPECT_EXIT(LoadWithLittleAddressSpace(path), testing::ExitedWithCode(0),
              "Not enough Memory to load the image!");
}

TEST_F(ImageTest, ImageListKeepsOneItemPerIndex) {
  TGFXIMAGELIST list;
  EXPECT_EQ(list.MaxIndex(), 0);
  auto *a = new TGFXIMAGEITEM;
  auto *b = new TGFXIMAGEITEM;
  list.AddItem(3, a);
  list.AddItem(7, b);
  list.AddItem(7, b); // already holds the index: nothing
  // A null item is ignored; MaxIndex and Items below show no trace of index 1.
  list.AddItem(1, nullptr);
  EXPECT_EQ(list.Items, (std::vector<TGFXIMAGEITEM *>{a, b}));
  EXPECT_EQ(list.GetItem(3), a);
  EXPECT_EQ(list.GetItem(7), b);
  EXPECT_EQ(list.GetItem(5), nullptr);
  EXPECT_EQ(list.MaxIndex(), 7);
  EXPECT_EQ(a->ImageList, &list);

  auto *c = new TGFXIMAGEITEM;
  // The new item goes to the end, so Items follows the order of adding, not the index. The pointer
  // a is dangling from here on.
  list.AddItem(3, c); // replaces (frees) a
  EXPECT_EQ(list.Items, (std::vector<TGFXIMAGEITEM *>{b, c}));
  EXPECT_EQ(list.GetItem(3), c);

  c->SetIndex(7); // frees b, the other holder of 7
  EXPECT_EQ(list.Items, std::vector<TGFXIMAGEITEM *>{c});
  EXPECT_EQ(list.GetItem(7), c);

  TGFXIMAGELIST other;
  auto *d = new TGFXIMAGEITEM;
  other.AddItem(7, d);
  // The item leaves its old list and enters the new one in a single call; if it stayed in both,
  // two lists would hold the same item.
  c->SetImageList(&other); // moves under its index, replacing d
  EXPECT_TRUE(list.Items.empty());
  EXPECT_EQ(other.Items, std::vector<TGFXIMAGEITEM *>{c});
  EXPECT_EQ(c->ImageList, &other);

  other.DeleteItem(7);
  EXPECT_TRUE(other.Items.empty());
  // Deleting an index that no longer has an item is allowed.
  other.DeleteItem(7);
}

TEST_F(ImageTest, ImageListAddsImagesAndFiles) {
  TGFXIMAGELIST list;
  std::unique_ptr<TGFXIMAGE> image = Gradient();
  // Kept for the checks, since release() below hands the image over and empties the unique_ptr.
  TGFXIMAGE *raw = image.get();
  TGFXIMAGEITEM *item = list.AddImage(image.release(), 4);
  EXPECT_EQ(list.GetItem(4), item);
  EXPECT_EQ(item->Image.get(), raw);
  // Gradient() returns an unmasked image, so it is AddImage that masks it by its top-left pixel.
  ASSERT_TRUE(raw->Masked);
  EXPECT_FALSE(MaskBit(*raw, 0, 0));
  EXPECT_TRUE(MaskBit(*raw, 1, 0));

  // Index 4 is already taken: a file that cannot be loaded must not cost the list the item it has
  // there.
  EXPECT_THROW(list.AddImageFile("/nonexistent/orva.bmp", 4), EGFXIMAGEFILE);
  EXPECT_EQ(list.GetItem(4), item);
  EXPECT_EQ(list.Items.size(), 1u);

  // The extra parentheses keep the macro from splitting its argument at the comma between the
  // template arguments.
  EXPECT_TRUE((std::is_base_of_v<std::runtime_error, EITEMEXISTS>));
  EXPECT_STREQ(EITEMEXISTS("duplicate").what(), "duplicate");
}

} // namespace
