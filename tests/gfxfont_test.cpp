// Fonts and colours on a real X server: the shared font cache, the metric twins of the named
// families, the family listing, and the conversion of colours to pixels and Xft colours.
#include <gtest/gtest.h>

#include <X11/Xft/Xft.h>

#include <string>
#include <vector>

#include "core/stringlist.h"
#include "display/xdisplay.h"
#include "draw/gfxfont.h"
#include "draw/gfxstyle.h"
#include "support/xharness.h"

namespace {

// SetUp runs before every test in one process, while the toolkit can open its display only once,
// so the helper must tolerate repeated calls. The font cache lives as long as the process, so
// tests that check exact counts use a description of their own.
class FontTest : public ::testing::Test {
protected:
  void SetUp() override { OpenToolkitDisplay(); }
};

// Counts cache entries by the description stored in the resource. For a named font that is the
// resolved text, so the tests search for "Arial-13:italic" and not for "#CacheProbe".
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
  // The string belongs to the font's pattern, so it is copied into the result and must not be
  // freed here.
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
  // With two handles on one resource, the first release only lowers the count from 2 to 1 and the
  // entry stays. The second release removes it. After that the resource may no longer be touched,
  // so the last check goes through the cache list by description.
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
  // The bare pointer serves to compare identity. It stays valid for the whole test because first
  // keeps its reference, even in the moment when the count is down to 1.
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

// The expected families come from font matching on the machine, so the Liberation fonts must be
// installed for this test to pass.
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
  // Neighbours are compared from index 1 on. Equal names are accepted, since the order ignores
  // case. The two IndexOf checks above keep an empty list from passing unnoticed.
  for (int i = 1; i < list->Count(); ++i)
    EXPECT_LE(CompareTextNoCase((*list)[i - 1], (*list)[i]), 0) << (*list)[i];
}

// Bit 31 marks a standard colour whose number is in the low bits, and bits 24 to 30 hold the
// transparency. For 0x8500000C, colour 0x0C gives 0x000080 and the transparency 0x05 is put back
// on top, which makes 0x05000080. Without bit 31 the value passes unchanged.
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

// At depths 24 and 32 the top byte is dropped. At 16 the channels shrink to 5, 6 and 5 bits: for
// 0xFF8000, red 0xFF becomes 0x1F in the top bits (0xF800), green 0x80 becomes 0x20 shifted by 5
// (0x0400), together 0xFC00. 0x070307 gives 0 because the bits cut off are the only ones set.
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

// Each 8-bit channel moves to the high byte and the low byte stays 0, so white is 0xFF00 and not
// 0xFFFF. Alpha falls by 0x200 for each step of transparency: 0 gives 0xFFFF, 1 gives 0xFDFF and
// 0x7F gives 0x01FF. Bit 31 does not count as transparency, as the last row shows.
TEST_F(FontTest, ColorToXftColor) {
  const TXftCase cases[] = {
      {0x00123456, 0x1200, 0x3400, 0x5600, 0xFFFF},
      {0x7F000000, 0x0000, 0x0000, 0x0000, 0x01FF},
      {0x01FFFFFF, 0xFF00, 0xFF00, 0xFF00, 0xFDFF},
      {0x8000000C, 0x0000, 0x0000, 0x8000, 0xFFFF},
  };
  for (const TXftCase &c : cases) {
    TXFTCOLORREC x;
    // A value other than 0 beforehand proves that the conversion itself writes the pixel field.
    x.pixel = 99;
    ColorToXftColor(c.Color, x);
    EXPECT_EQ(x.pixel, 0u);
    EXPECT_EQ(x.red, c.Red) << std::hex << c.Color;
    EXPECT_EQ(x.green, c.Green) << std::hex << c.Color;
    EXPECT_EQ(x.blue, c.Blue) << std::hex << c.Color;
    EXPECT_EQ(x.alpha, c.Alpha) << std::hex << c.Color;
  }
}

// The width as Xft itself gives it for text short enough not to wrap its 16-bit field.
int XftWidth(const TGFXFONT &font, const Text16 &text) {
  std::vector<uint16_t> chars = Text16Chars(text);
  XGlyphInfo extents{};
  XftTextExtents16(GfxDisplay, font.GetXftFont(), chars.data(), static_cast<int>(chars.size()),
                   &extents);
  // xOff is the advance to the next character's origin, not the width of the ink, so the trailing
  // space in a text such as "^1^2 " counts.
  return extents.xOff;
}

Text16 Repeat16(const std::string &piece, int times) {
  Text16 one = Str8To16(piece), all;
  for (int i = 0; i < times; ++i)
    all += one;
  return all;
}

TEST_F(FontTest, WidthIsXftsForShortTextAndKeepsAddingUpForLongText) {
  auto sans = GetFont("Arial-10");
  ASSERT_TRUE(sans);
  for (const char *text : {"Hello, World", "WWiill..", "^336r^337s^233g", "^1^2 ", "^127^159"})
    EXPECT_EQ(sans->TextWidth(Str8To16(text)), XftWidth(*sans, Str8To16(text))) << text;
  const Text16 piece = Str8To16("abcdefghijWM ");
  const int pieceWidth = sans->TextWidth(piece);
  ASSERT_EQ(pieceWidth, XftWidth(*sans, piece));
  // 13 * 1000 characters are far more than 32767 pixels wide.
  const Text16 text = Repeat16("abcdefghijWM ", 1000);
  EXPECT_EQ(sans->TextWidth(text), 1000 * pieceWidth);
  EXPECT_GT(sans->TextWidth(text), 32767);
  EXPECT_EQ(sans->CharWidth('W'), sans->TextWidth(Str8To16("W")));
}

// Xft's advance of one character (a code point) in the font.
int XftWidth32(::XftFont *font, uint32_t c) {
  XGlyphInfo extents{};
  const FcChar32 one = c;
  XftTextExtents32(GfxDisplay, font, &one, 1, &extents);
  return extents.xOff;
}

// U+1D538 (a double-struck A) is in DejaVu Sans, one of the listed fonts, and not in Liberation
// Sans (Arial's twin); U+1F600 (an emoji) and U+3042 (a kana) are in no listed font. Whatever other
// fonts the machine has, a character measures as the one glyph of the font that draws it; a pair
// never as its two halves.
TEST_F(FontTest, ACharacterMeasuresAsTheOneGlyphOfTheFontThatDrawsIt) {
  const struct {
    const char *Desc;
    const char *Utf8;
    uint32_t CodePoint;
    // Whether the font has the glyph itself, and whether a listed font has it.
    bool OwnGlyph, Listed;
  } cases[] = {
      {"DejaVu Sans-12", "\xF0\x9D\x94\xB8", 0x1D538, true, true},
      {"Arial-10", "\xF0\x9D\x94\xB8", 0x1D538, false, true},
      {"Arial-10", "\xF0\x9F\x98\x80", 0x1F600, false, false},
      {"Arial-10", "\xE3\x81\x82", 0x3042, false, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.Desc << " U+" << std::hex << c.CodePoint);
    auto font = GetFont(c.Desc);
    ASSERT_TRUE(font);
    ASSERT_EQ(XftCharExists(GfxDisplay, font->GetXftFont(), c.CodePoint) != 0, c.OwnGlyph);
    const Text16 text = Utf8ToText16(c.Utf8);
    ASSERT_EQ(Length16(text), c.CodePoint > 0xFFFF ? 2 : 1);
    // The lookup asks for the whole character: where the font lacks it, a font that has it
    // (DejaVu Sans or another), else the font itself with its box.
    ::XftFont *drawing = font->Resource->FontFor(c.CodePoint);
    const bool own = drawing == font->GetXftFont();
    EXPECT_EQ(own, c.OwnGlyph || (!c.Listed && !XftCharExists(GfxDisplay, drawing, c.CodePoint)));
    EXPECT_EQ(XftCharExists(GfxDisplay, drawing, c.CodePoint) != 0, c.Listed || !own);
    const int one = XftWidth32(drawing, c.CodePoint);
    EXPECT_GT(one, 0);
    EXPECT_EQ(font->CharWidth(c.CodePoint), one);
    EXPECT_EQ(font->TextWidth(text), one);
    const Text16 x = Str8To16("x");
    EXPECT_EQ(font->TextWidth(x + text + text + x), 2 * one + 2 * font->CharWidth('x'));
  }
}

// Control characters and lone surrogate halves are drawn as the font itself has them: a font
// that maps them to symbols (TeX fonts do) must not be picked for them, whatever is installed.
TEST_F(FontTest, ControlCharactersAndLoneHalvesKeepTheFontsOwnGlyph) {
  auto sans = GetFont("Arial-10");
  ASSERT_TRUE(sans);
  ::XftFont *own = sans->GetXftFont();
  for (uint16_t c :
       {0x01, 0x02, 0x08, 0x0A, 0x1B, 0x1F, 0x7F, 0x85, 0x9F, 0xD800, 0xDBFF, 0xDC00, 0xDFFF}) {
    SCOPED_TRACE(testing::Message() << "U+" << std::hex << c);
    EXPECT_EQ(sans->Resource->FontFor(c), own);
    XGlyphInfo extents{};
    XftTextExtents16(GfxDisplay, own, &c, 1, &extents);
    EXPECT_EQ(sans->CharWidth(c), extents.xOff);
  }
  // A half without its partner measures as its own box, beside a whole pair.
  const Text16 lone = Utf8ToText16("\xF0\x9D\x94\xB8").substr(0, 2) + Str8To16("a");
  EXPECT_EQ(sans->TextWidth(lone), sans->CharWidth(0xD835) + sans->CharWidth('a'));
}

TEST_F(FontTest, NearestPositionFindsThePrefixNearestToX) {
  auto mono = GetFont("Courier New-10");
  ASSERT_TRUE(mono);
  const int w = mono->CharWidth('a');
  ASSERT_GT(w, 1);
  const Text16 abc = Str8To16("abcd");
  const struct {
    int X, Start, Position;
  } cases[] = {
      {-50, 2, 0},     {0, 3, 0},         {w - 1, 0, 1},         {w + 1, 0, 1}, {2 * w, 4, 2},
      {100 * w, 0, 4}, {w / 2 + 1, 0, 1}, {w / 2 + w % 2, 1, 1}, {4 * w, 9, 4}, {2 * w, -3, 2},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "x " << c.X << " start " << c.Start);
    EXPECT_EQ(mono->NearestPosition(abc, c.X, c.Start), c.Position);
  }
  if (w % 2 == 0) {
    // A tie between positions 0 and 1 goes to the current position, else to the lower one.
    EXPECT_EQ(mono->NearestPosition(abc, w / 2, 1), 1);
    EXPECT_EQ(mono->NearestPosition(abc, w / 2, 3), 0);
  }
  EXPECT_EQ(mono->NearestPosition(Text16(), 40, 5), 0);
  // Never between the halves of a pair: that position is as wide as the one after the pair.
  const Text16 pair = Str8To16("a") + Utf8ToText16("\xF0\x9D\x94\xB8") + Str8To16("b");
  const int afterPair = mono->TextWidth(Copy16(pair, 1, 3));
  ASSERT_GT(afterPair, w);
  for (int start : {0, 2, 4})
    EXPECT_EQ(mono->NearestPosition(pair, afterPair, start), 3) << start;
  // Deep inside a long line, beyond where a 16-bit width would wrap.
  const Text16 line = Repeat16("a", 64000);
  EXPECT_EQ(mono->NearestPosition(line, 50000 * w + 1, 0), 50000);
  EXPECT_EQ(mono->NearestPosition(line, 64000 * w + 500, 0), 64000);
}

// Fonts, images and canvases hold resources of the first connection, so there is no second one.
TEST_F(FontTest, DisplayIsOpenedOnlyOnce) {
  auto font = GetFont("Arial-15");
  ASSERT_TRUE(font);
  // The width is measured before and after the refused attempt, which shows that the open
  // connection and its fonts survive it.
  const int width = font->TextWidth(Str8To16("Hello"));
  testing::internal::CaptureStdout();
  EXPECT_FALSE(OpenDisplay(""));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "OpenDisplay: the display can be opened only once.\n");
  EXPECT_TRUE(DisplayIsOpen());
  EXPECT_EQ(font->TextWidth(Str8To16("Hello")), width);
}

// Runs last: it closes the toolkit's connection.
TEST_F(FontTest, AfterCloseDisplayFontsMeasureNothingAndNoReopenIsTried) {
  auto font = GetFont("Arial-15");
  ASSERT_TRUE(font);
  // The font handle outlives the connection and is released at the end of the test, so its release
  // has to work without a display too.
  CloseDisplay();
  EXPECT_EQ(font->CharWidth(0x4E2D), 0) << "a character never measured before";
  testing::internal::CaptureStdout();
  EXPECT_FALSE(OpenDisplay(""));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "OpenDisplay: the display can be opened only once.\n");
  EXPECT_FALSE(DisplayIsOpen());
  EXPECT_EQ(GetFont("Arial-16"), nullptr);
}

} // namespace
