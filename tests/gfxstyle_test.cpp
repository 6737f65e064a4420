// The style: its standard colours, its named fonts and the default font of every canvas.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "draw/gfxfont.h"
#include "draw/gfxstyle.h"
#include "support/xharness.h"

namespace {

// Checks the style that GetStyle hands out: its colour table, its two themes, its list of named
// fonts and the default font. The fixture opens the display and then fetches the style, and the
// tests read it back through GetColor, ResolveColor, GetNamedFontDesc and GetFont. GetStyle is
// expected to give the same object on every call, so a change made by one test is seen by the
// next. Tests that change a colour, the theme or an existing font therefore put the old value back
// before they end.
class StyleTest : public ::testing::Test {
protected:
  void SetUp() override {
    OpenToolkitDisplay();
    Style = GetStyle();
  }
  TGFXSTYLE *Style = nullptr;
};

TEST_F(StyleTest, IsCreatedOnceAndLivesOn) {
  EXPECT_NE(Style, nullptr);
  EXPECT_EQ(GetStyle(), Style);
}

TEST_F(StyleTest, StandardColours) {
  // The position in this array is the table index, the low byte of the colour value: 0x80000009
  // reads expected[9], 0x000040. These are the light theme's values, so a test that left the dark
  // theme on would break this one.
  const uint32_t expected[34] = {
      0x000000, 0xD4D0C8, 0xFFFFFF, 0xD4D0C8, 0x808080, 0x404040, 0xE0E0E0, 0xFFFFFF, 0x000000,
      0x000040, 0x800000, 0x404000, 0x000080, 0xFFFFFF, 0xD0D0FF, 0x000000, 0xE8E4DB, 0xFFFFFF,
      0xA0A0A0, 0xE0E0E0, 0x000000, 0xA0A0A0, 0x000000, 0xE8E8E8, 0xD0D0FF, 0x000000, 0x909090,
      0x0000B0, 0xA31515, 0x7A3E9D, 0x097050, 0x008000, 0x909090, 0xFFD966,
  };
  for (uint32_t i = 0; i < 34; ++i)
    EXPECT_EQ(Style->GetColor(0x80000000u | i), expected[i]) << "index " << i;
  // The index is one byte, so running to 255 covers the whole table; entries without a standard
  // colour read as black.
  for (uint32_t i = 34; i < 256; ++i)
    EXPECT_EQ(Style->GetColor(0x80000000u | i), 0u) << "index " << i;
}

TEST_F(StyleTest, NamedColourConstantsPointIntoTheTable) {
  const struct {
    TCOLORVALUE Color;
    uint32_t Rgb;
  } cases[] = {
      {CLR_WINDOW_BACKGROUND, 0xD4D0C8},
      {CLR_TEXT_BACKGROUND, 0xFFFFFF},
      {CLR_BUTTON_FACE, 0xD4D0C8},
      {CLR_SHADOW, 0x808080},
      {CLR_DARK_SHADOW, 0x404040},
      {CLR_LIGHT, 0xE0E0E0},
      {CLR_HIGHLIGHT, 0xFFFFFF},
      {CLR_TEXT, 0x000000},
      {CLR_SELECTION, 0x000080},
      {CLR_SELECTION_TEXT, 0xFFFFFF},
      {CLR_INACTIVE_SELECTION, 0xD0D0FF},
      {CLR_INACTIVE_SELECTION_TEXT, 0x000000},
      {CLR_SCROLLBAR_BACKGROUND, 0xE8E4DB},
      {CLR_LIST_BACKGROUND, 0xFFFFFF},
      {CLR_GRID_LINE, 0xA0A0A0},
      {CLR_GRID_HEADER, 0xE0E0E0},
      {CLR_POPUP_FRAME, 0x000000},
      {CLR_TEXT_CURSOR, 0x000000},
      {CLR_CHOICE_BACKGROUND, 0xE8E8E8},
      {CLR_SQL_KEYWORD, 0x0000B0},
      {CLR_SQL_STRING, 0xA31515},
      {CLR_SQL_IDENTIFIER, 0x7A3E9D},
      {CLR_SQL_NUMBER, 0x097050},
      {CLR_SQL_COMMENT, 0x008000},
      {CLR_GRID_NULL, 0x909090},
      {CLR_WARNING_BACKGROUND, 0xFFD966},
  };
  for (const auto &c : cases)
    EXPECT_EQ(ResolveColor(c.Color), c.Rgb) << std::hex << c.Color;
}

// The ratio is (lighter + 0.05) / (darker + 0.05) over relative luminances, so the order of the
// arguments does not matter: black and white give 1.05 / 0.05 = 21 both ways. Pure blue has
// luminance 0.0722, hence 1.05 / 0.1222 = 8.59 on white.
TEST(ContrastRatio, FollowsTheWcagFormula) {
  const struct {
    uint32_t A, B;
    double Ratio;
  } cases[] = {
      {0x000000, 0xFFFFFF, 21.0}, {0xFFFFFF, 0x000000, 21.0}, {0x777777, 0x777777, 1.0},
      {0x767676, 0xFFFFFF, 4.54}, {0x909090, 0xFFFFFF, 3.19}, {0x0000FF, 0xFFFFFF, 8.59},
  };
  for (const auto &c : cases)
    EXPECT_NEAR(ContrastRatio(c.A, c.B), c.Ratio, 0.01) << std::hex << c.A << " on " << c.B;
}

// Both themes: every text colour reads on every background it is drawn on.
TEST_F(StyleTest, BothThemesPassTheContrastCheck) {
  // Light has to come last: it leaves the shared style in the theme whose colours the other tests
  // expect.
  for (TTHEME theme : {TTHEME::Dark, TTHEME::Light}) {
    Style->SetTheme(theme);
    SCOPED_TRACE(theme == TTHEME::Dark ? "dark" : "light");
    for (const TCONTRASTPAIR &pair : ContrastPairs())
      EXPECT_GE(ContrastRatio(Style->GetColor(pair.Text), Style->GetColor(pair.Background)),
                pair.Minimum)
          << std::hex << pair.Text << " on " << pair.Background;
  }
  EXPECT_EQ(Style->Theme(), TTHEME::Light);
  EXPECT_EQ(Style->GetColor(CLR_TEXT_BACKGROUND), 0xFFFFFFu) << "the light colours are back";
}

// The dark theme puts every background of the plain text darker than the light theme has it (the
// selections are coloured in both), and the light one brings the whole table back.
TEST_F(StyleTest, TheDarkThemeDarkensEveryBackgroundAndTheLightOneComesBack) {
  // The snapshot must be taken before the switch to dark; it serves both as the yardstick for
  // darker and as the table that has to come back.
  std::vector<uint32_t> light;
  for (uint32_t i = 0; i < 256; ++i)
    light.push_back(Style->GetColor(0x80000000u | i));
  Style->SetTheme(TTHEME::Dark);
  for (const TCONTRASTPAIR &pair : ContrastPairs()) {
    if (pair.Text == CLR_TEXT) {
      // Contrast against black is (L + 0.05) / 0.05, which grows with the luminance L, so a
      // smaller ratio means a darker background.
      EXPECT_LT(ContrastRatio(Style->GetColor(pair.Background), 0x000000),
                ContrastRatio(light[pair.Background & 0xFF], 0x000000))
          << std::hex << pair.Background;
    }
  }
  Style->SetTheme(TTHEME::Light);
  for (uint32_t i = 0; i < 256; ++i)
    EXPECT_EQ(Style->GetColor(0x80000000u | i), light[i]) << "index " << i;
}

TEST_F(StyleTest, GetColorLooksOnlyAtTheLowByte) {
  EXPECT_EQ(Style->GetColor(0x80000003), 0xD4D0C8u);
  // 0x103 has the low byte 3, so this reads the same entry as the line before.
  EXPECT_EQ(Style->GetColor(0x80000103), 0xD4D0C8u);
  EXPECT_EQ(Style->GetColor(0x80000000), 0u);
  // Reading works without bit 31, whereas SetColor ignores a colour value that lacks it.
  EXPECT_EQ(Style->GetColor(3), 0xD4D0C8u);
}

TEST_F(StyleTest, SetColorNeedsBit31) {
  Style->SetColor(0x00000009, 0x123456);
  EXPECT_EQ(Style->GetColor(0x80000009), 0x000040u);
  Style->SetColor(0x80000009, 0x123456);
  EXPECT_EQ(Style->GetColor(0x80000009), 0x123456u);
  EXPECT_EQ(ResolveColor(0x80000009), 0x123456u);
  // Entry 9 goes back to its standard colour, which StandardColours compares.
  Style->SetColor(0x80000009, 0x000040);
}

TEST_F(StyleTest, NamedFontsInOrder) {
  const char *expected[][2] = {
      {"Label1", "Arial-10"},
      {"Label2", "Arial-10:bold"},
      {"Edit1", "Arial-10"},
      {"Edit2", "Courier New-10"},
      {"List", "Arial-10"},
      {"Grid", "Arial-9:antialias=false"},
      {"GridHeader", "Arial-9:bold:antialias=false"},
      {"Menu", "Arial-10"},
      {"MenuAccel", "Arial-10:bold"},
      {"MenuDisabled", "Arial-10:italic"},
  };
  // At least ten, not exactly ten: SetNamedFontReplacesInPlaceOrAppends leaves an extra font at
  // the end of the list. The assertion also stops the test before the loop could index past a
  // shorter list.
  ASSERT_GE(Style->FFontList.size(), 10u);
  for (size_t i = 0; i < 10; ++i) {
    EXPECT_EQ(Style->FFontList[i]->FName, expected[i][0]);
    EXPECT_EQ(Style->FFontList[i]->FFontDesc, expected[i][1]);
  }
}

TEST_F(StyleTest, GetNamedFontDescIgnoresCase) {
  // Output is captured because a failed lookup also returns a usable description; the empty output
  // proves that the names were really found.
  testing::internal::CaptureStdout();
  EXPECT_EQ(Style->GetNamedFontDesc("label1"), "Arial-10");
  EXPECT_EQ(Style->GetNamedFontDesc("LABEL2"), "Arial-10:bold");
  EXPECT_EQ(Style->GetNamedFontDesc("gridheader"), "Arial-9:bold:antialias=false");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(StyleTest, UnknownNamedFontGivesDefaultAndErrorLine) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(Style->GetNamedFontDesc("NoSuchFont"), "Arial-10");
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "GetNamedFontDesc error: \"NoSuchFont\" is missing. Default is used.\n");
  testing::internal::CaptureStdout();
  // The # marks a named font and is not part of the name looked up, so the message says "Missing".
  auto font = GetFont("#Missing");
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "GetNamedFontDesc error: \"Missing\" is missing. Default is used.\n");
  ASSERT_TRUE(font);
  EXPECT_EQ(font->Resource->FontDesc, "Arial-10");
}

TEST_F(StyleTest, SetNamedFontReplacesInPlaceOrAppends) {
  const size_t count = Style->FFontList.size();
  Style->SetNamedFont("list", "Arial-12");
  EXPECT_EQ(Style->FFontList.size(), count);
  // The entry is found regardless of case and keeps its place and its spelling "List"; only the
  // description changes.
  EXPECT_EQ(Style->FFontList[4]->FName, "List");
  EXPECT_EQ(Style->FFontList[4]->FFontDesc, "Arial-12");
  EXPECT_EQ(Style->GetNamedFontDesc("List"), "Arial-12");
  Style->SetNamedFont("List", "Arial-10");

  Style->SetNamedFont("Status", "Arial-8");
  ASSERT_EQ(Style->FFontList.size(), count + 1);
  EXPECT_EQ(Style->FFontList.back()->FName, "Status");
  EXPECT_EQ(Style->GetNamedFontDesc("STATUS"), "Arial-8");
}

TEST_F(StyleTest, DefaultFontIsLabel1) {
  TGFXFONT *font = Style->DefaultFont();
  ASSERT_NE(font, nullptr);
  // The style owns the default font and DefaultFont returns a plain pointer to it, so the caller
  // must not delete it.
  EXPECT_EQ(font, Style->FDefaultFont.get());
  EXPECT_EQ(font->Resource->FontDesc, "Arial-10");
  auto label = GetFont("#Label1");
  // Two font objects with the same description share one resource, so this compares the resource
  // pointers and not just the descriptions.
  EXPECT_EQ(label->Resource, font->Resource);
}

} // namespace
