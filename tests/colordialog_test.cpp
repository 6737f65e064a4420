// The colour selection dialog: its colour arithmetic, the swatch and the palette on the X server,
// and the dialog itself driven by a user in a child process while the test runs the modal loop.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dialogs/colordialog.h"
#include "support/xharness.h"
#include "widgets/gfxform.h"

namespace {

TEST(ColorArithmetic, HexTextCountsEveryCharacterAsADigit) {
  struct {
    std::string Text;
    uint32_t Value;
  } cases[] = {
      {"", 0},
      {"0", 0},
      {"123456", 0x123456},
      {"ff8000", 0xFF8000},
      {"Ab", 0xAB},
      {"1G2", 0x102},
      {"x", 0},
      {"80000000", 0x80000000u},
      {"123456789", 0x23456789},
      {"FFFFFFFFF", 0xFFFFFFFFu},
  };
  for (const auto &c : cases)
    EXPECT_EQ(HexToInt(c.Text), c.Value) << '"' << c.Text << '"';
}

TEST(ColorArithmetic, ComponentsSpillIntoTheirNeighboursButNeverAboveRgb) {
  struct {
    int32_t R, G, B;
    TCOLORVALUE Color;
  } cases[] = {
      {18, 52, 86, 0x123456},    {0, 0, 0, 0},
      {255, 255, 255, 0xFFFFFF}, {0, 0, 256, 0x000100},
      {0, 256, 0, 0x010000},     {256, 0, 0, 0},
      {32768, 0, 0, 0},          {-1, 0, 0, 0xFF0000},
      {0, 0, -1, 0xFFFFFF},      {2147483647, 2147483647, 2147483647, 0xFEFEFF},
  };
  for (const auto &c : cases)
    EXPECT_EQ(ComponentsToColor(c.R, c.G, c.B), c.Color) << c.R << ' ' << c.G << ' ' << c.B;
}

TEST(ColorArithmetic, HexDigitsAreSixUpperCaseOfTheLow24Bits) {
  EXPECT_EQ(ColorToHex(0x123456), "123456");
  EXPECT_EQ(ColorToHex(0xABCDEF), "ABCDEF");
  EXPECT_EQ(ColorToHex(0), "000000");
  EXPECT_EQ(ColorToHex(0x1000000), "000000");
  EXPECT_EQ(ColorToHex(0x80000102), "000102");
}

class SwatchTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    OpenToolkitDisplay();
    Main = NewWidget<TGFXFORM>(nullptr);
  }
  void SetUp() override {
    Form.reset(NewWidget<TGFXFORM>(nullptr));
    Form->SetDimensions(100, 100, 300, 200);
    Form->SetBackgroundColor(0xFFFFFF);
  }
  void TearDown() override {
    Form.reset();
    SyncDisplays();
  }

  static TGFXFORM *Main;
  std::unique_ptr<TGFXFORM> Form;
};
TGFXFORM *SwatchTest::Main = nullptr;

TEST_F(SwatchTest, NewSwatchesStartWithTheirDefaults) {
  auto *swatch = NewWidget<TWGSHOWCOLOR>(Form.get());
  EXPECT_EQ(swatch->FColor, 0xAA2233u);
  EXPECT_FALSE(swatch->FOnClick);
  auto *palette = NewWidget<TWGPREDEFCOLORS>(Form.get());
  EXPECT_EQ(palette->FNextLeft, 0);
  EXPECT_EQ(palette->FNextTop, 0);
  EXPECT_EQ(palette->FCellWidth, 32);
  EXPECT_EQ(palette->FCellHeight, 16);
  EXPECT_EQ(palette->FSpacing, 4);
  EXPECT_TRUE(palette->FColors.empty());
}

TEST_F(SwatchTest, SwatchIsItsColourInsideABlackOutline) {
  auto *swatch = NewWidget<TWGSHOWCOLOR>(Form.get());
  swatch->SetDimensions(10, 10, 40, 20);
  swatch->FColor = 0x3366CC;
  ASSERT_TRUE(ShowAndFocus(Form.get()));
  PumpEvents(50);
  for (auto [x, y] : {std::pair{0, 0}, {39, 0}, {0, 19}, {39, 19}, {20, 0}, {0, 10}})
    EXPECT_EQ(ReadPixel(swatch->FWindow, x, y), 0x000000u) << x << ',' << y;
  for (auto [x, y] : {std::pair{1, 1}, {38, 18}, {20, 10}})
    EXPECT_EQ(ReadPixel(swatch->FWindow, x, y), 0x3366CCu) << x << ',' << y;
  swatch->SetColor(0xFF8000);
  EXPECT_EQ(ReadPixel(swatch->FWindow, 20, 10), 0xFF8000u) << "repainted at once";
}

TEST_F(SwatchTest, PaletteFlowsSixSwatchesPerRowAndEachReportsItsClick) {
  auto *palette = NewWidget<TWGPREDEFCOLORS>(Form.get());
  palette->SetDimensions(10, 10, 212, 116);
  TWIDGET *clicked = nullptr;
  int clicks = 0;
  palette->AddColor(0x111111); // added before the event is given: never reports
  palette->FOnColorClick = [&](TWIDGET *sender) {
    clicked = sender;
    ++clicks;
  };
  for (TCOLORVALUE c = 2; c <= 15; ++c)
    palette->AddColor(c * 0x111111 / 2);
  auto swatches = ChildWidgets(palette);
  ASSERT_EQ(swatches.size(), 15u);
  ASSERT_EQ(palette->FColors.size(), 15u);
  for (size_t i = 0; i < swatches.size(); ++i) {
    auto *swatch = dynamic_cast<TWGSHOWCOLOR *>(swatches[i]);
    ASSERT_NE(swatch, nullptr);
    EXPECT_EQ(swatch->LEFT, 36 * static_cast<int>(i % 6)) << i;
    EXPECT_EQ(swatch->TOP, 20 * static_cast<int>(i / 6)) << i;
    EXPECT_EQ(swatch->WIDTH, 32);
    EXPECT_EQ(swatch->HEIGHT, 16);
    EXPECT_EQ(swatch->FColor, palette->FColors[i]) << i;
    EXPECT_EQ(static_cast<bool>(swatch->FOnClick), i > 0) << i;
  }
  EXPECT_EQ(palette->FNextLeft, 108);
  EXPECT_EQ(palette->FNextTop, 40);

  ASSERT_TRUE(ShowAndFocus(Form.get()));
  int x, y;
  WindowRootPosition(swatches[0]->FWindow, x, y);
  FakeClick(x + 5, y + 5);
  WindowRootPosition(swatches[6]->FWindow, x, y);
  FakeClick(x + 5, y + 5);
  ASSERT_TRUE(PumpUntil([&] { return clicks > 0; }));
  PumpEvents(50);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(clicked, swatches[6]);
  EXPECT_EQ(ReadPixel(swatches[6]->FWindow, 10, 8), palette->FColors[6]);
}

} // namespace
