// Fonts and colours on a real X server: the shared font cache, the metric twins of the named
// families, the family listing, and the conversion of colours to pixels and Xft colours.
#include <gtest/gtest.h>

#include <X11/Xft/Xft.h>

#include <string>

#include "core/stringlist.h"
#include "display/xdisplay.h"
#include "draw/gfxfont.h"
#include "support/xharness.h"
#include "widgets/gfxstyle.h"

namespace {

class FontTest : public ::testing::Test {
protected:
  void SetUp() override { OpenToolkitDisplay(); }
};

int CacheEntries(const std::string &desc) {
  int n = 0;
  for (const TGFXFONTRESOURCE *r : OpenFonts())
    n += r->FontDesc == desc;
  return n;
}

std::string Family(const TGFXFONT &font) {
  char *family = nullptr;
  if (XftPatternGetString(font.GetXftFont()->pattern, XFT_FAMILY, 0, &family) != XftResultMatch)
    return "";
  return family;
}

TEST_F(FontTest, NamedAndPlainDescriptionShareOneResource) {
  // The style's default font holds "Arial-10" too; use a description nobody else opens.
  GetStyle()->SetNamedFont("CacheProbe", "Arial-13:italic");
  auto named = GetFont("#CacheProbe");
  auto plain = GetFont("Arial-13:italic");
  ASSERT_TRUE(named && plain);
  EXPECT_EQ(named->Resource, plain->Resource);
  EXPECT_EQ(named->Resource->RefCount, 2);
  EXPECT_EQ(named->FontDesc, "#CacheProbe");
  EXPECT_EQ(plain->FontDesc, "Arial-13:italic");
  EXPECT_EQ(named->Resource->FontDesc, "Arial-13:italic");
  EXPECT_EQ(CacheEntries("Arial-13:italic"), 1);
  named.reset();
  EXPECT_EQ(plain->Resource->RefCount, 1);
  EXPECT_EQ(CacheEntries("Arial-13:italic"), 1);
  plain.reset();
  EXPECT_EQ(CacheEntries("Arial-13:italic"), 0);
}

TEST_F(FontTest, FreedHandleLeavesResourceForReuse) {
  auto first = GetFont("Arial-14");
  auto second = GetFont("Arial-14");
  ASSERT_TRUE(first && second);
  TGFXFONTRESOURCE *resource = first->Resource;
  second.reset();
  EXPECT_EQ(resource->RefCount, 1);
  auto third = GetFont("Arial-14");
  EXPECT_EQ(third->Resource, resource);
  EXPECT_EQ(resource->RefCount, 2);
  EXPECT_EQ(CacheEntries("Arial-14"), 1);
}

TEST_F(FontTest, DifferentDescriptionsOpenDifferentResources) {
  auto a = GetFont("Arial-11");
  auto b = GetFont("Arial-11:bold");
  ASSERT_TRUE(a && b);
  EXPECT_NE(a->Resource, b->Resource);
}

TEST_F(FontTest, EmptyDescriptionOpensTheDefaultPattern) {
  auto font = GetFont("");
  ASSERT_TRUE(font);
  EXPECT_EQ(font->Resource->FontDesc, "");
  EXPECT_GT(font->Height(), 0);
  EXPECT_EQ(CacheEntries(""), 1);
}

TEST_F(FontTest, NamedFamiliesResolveToMetricTwins) {
  auto sans = GetFont("Arial-10");
  auto mono = GetFont("#Edit2");
  ASSERT_TRUE(sans && mono);
  EXPECT_EQ(Family(*sans), "Liberation Sans");
  EXPECT_EQ(Family(*mono), "Liberation Mono");
}

TEST_F(FontTest, MetricsAndWidths) {
  auto mono = GetFont("Courier New-10");
  auto sans = GetFont("Arial-10");
  ASSERT_TRUE(mono && sans);
  EXPECT_EQ(sans->TextWidth(""), 0);
  EXPECT_GT(sans->Ascent(), 0);
  EXPECT_GT(sans->Descent(), 0);
  EXPECT_GE(sans->Height(), sans->Ascent());
  // A monospaced font advances the same for every character.
  const int one = mono->TextWidth(Str8To16("i"));
  EXPECT_GT(one, 0);
  EXPECT_EQ(mono->TextWidth(Str8To16("iW")), 2 * one);
  EXPECT_EQ(mono->TextWidth(Str8To16("MMMMM")), 5 * one);
  EXPECT_LT(sans->TextWidth(Str8To16("iiii")), sans->TextWidth(Str8To16("WWWW")));
}

TEST_F(FontTest, FontListHoldsScalableFamiliesSorted) {
  auto list = GetFontList();
  ASSERT_TRUE(list);
  EXPECT_GE(list->IndexOf("Liberation Sans"), 0);
  EXPECT_GE(list->IndexOf("Liberation Mono"), 0);
  for (int i = 1; i < list->Count(); ++i)
    EXPECT_LE(CompareTextNoCase((*list)[i - 1], (*list)[i]), 0) << (*list)[i];
}

TEST_F(FontTest, ResolveColorKeepsTransparencyAroundStandardColour) {
  EXPECT_EQ(ResolveColor(0x8500000C), 0x05000080u);
  EXPECT_EQ(ResolveColor(0x80000003), 0x00D4D0C8u);
  EXPECT_EQ(ResolveColor(0x12345678), 0x12345678u);
}

struct TPixelCase {
  TCOLORVALUE Color;
  int Depth;
  unsigned long Pixel;
};

TEST_F(FontTest, ColorToPixelByDepth) {
  const TPixelCase cases[] = {
      {0x80000008, 24, 0x000000}, {0x80000001, 24, 0xD4D0C8}, {0x7F123456, 24, 0x123456},
      {0x00123456, 32, 0x123456}, {0x00FF8000, 16, 0xFC00},   {0x00FFFFFF, 16, 0xFFFF},
      {0x00FF0000, 16, 0xF800},   {0x0000FF00, 16, 0x07E0},   {0x000000FF, 16, 0x001F},
      {0x00070307, 16, 0x0000},   {0x80000004, 16, 0x8410},
  };
  for (const TPixelCase &c : cases)
    EXPECT_EQ(ColorToPixelForDepth(c.Color, c.Depth), c.Pixel)
        << std::hex << c.Color << " at depth " << std::dec << c.Depth;
}

TEST_F(FontTest, ColorToPixelOnThisDisplay) {
  ASSERT_GE(GfxDefaultDepth, 24) << "the test server runs at 24 bits";
  EXPECT_EQ(ColorToPixel(0x80000008), 0x000000u);
  EXPECT_EQ(ColorToPixel(0x00ABCDEF), 0xABCDEFu);
  // Other depths allocate a colour cell; on the true-colour visual that is the exact colour.
  EXPECT_EQ(ColorToPixelForDepth(0x00123456, 8), 0x123456u);
}

struct TXftCase {
  TCOLORVALUE Color;
  uint16_t Red, Green, Blue, Alpha;
};

TEST_F(FontTest, ColorToXftColor) {
  const TXftCase cases[] = {
      {0x00123456, 0x1200, 0x3400, 0x5600, 0xFFFF},
      {0x7F000000, 0x0000, 0x0000, 0x0000, 0x01FF},
      {0x01FFFFFF, 0xFF00, 0xFF00, 0xFF00, 0xFDFF},
      {0x8000000C, 0x0000, 0x0000, 0x8000, 0xFFFF},
  };
  for (const TXftCase &c : cases) {
    TXFTCOLORREC x;
    x.pixel = 99;
    ColorToXftColor(c.Color, x);
    EXPECT_EQ(x.pixel, 0u);
    EXPECT_EQ(x.red, c.Red) << std::hex << c.Color;
    EXPECT_EQ(x.green, c.Green) << std::hex << c.Color;
    EXPECT_EQ(x.blue, c.Blue) << std::hex << c.Color;
    EXPECT_EQ(x.alpha, c.Alpha) << std::hex << c.Color;
  }
}

// Runs last: it closes and reopens the toolkit's connection.
TEST_F(FontTest, HandlesSurviveReopeningTheDisplay) {
  auto font = GetFont("Arial-15");
  ASSERT_TRUE(font);
  const int width = font->TextWidth(Str8To16("Hello"));
  CloseDisplay();
  // libXrender keeps per-connection data keyed by the Display address, and Xft revives it while
  // the connection closes; a new connection at the same address would inherit stale extension
  // data. Another connection takes the freed address, so the toolkit's reopens on a fresh one.
  Display *holder = XOpenDisplay(nullptr);
  ASSERT_TRUE(OpenDisplay(""));
  ASSERT_NE(static_cast<void *>(GfxDisplay), static_cast<void *>(holder));
  ASSERT_NE(font->GetXftFont(), nullptr);
  EXPECT_EQ(font->TextWidth(Str8To16("Hello")), width);
  EXPECT_EQ(CacheEntries("Arial-15"), 1);
  auto again = GetFont("Arial-15");
  EXPECT_EQ(again->Resource, font->Resource);
}

} // namespace
