// The bevels and arrows, drawn on a plain window and compared pixel by pixel.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "display/xdisplay.h"
#include "draw/gfxcanvas.h"
#include "support/xharness.h"
#include "widgets/gfxbevel.h"

namespace {

// A colour no bevel uses, so that untouched pixels are recognisable.
constexpr unsigned long Background = 0x00FF00;

// Pixel letters of the maps below.
const std::map<char, unsigned long> Colours = {
    {'.', Background}, {'F', 0xD4D0C8}, {'L', 0xE0E0E0}, {'H', 0xFFFFFF},
    {'D', 0x404040},   {'S', 0x808080}, {'#', 0x000000},
};

class BevelTest : public ::testing::Test {
protected:
  static constexpr int Size = 20;

  void SetUp() override {
    OpenToolkitDisplay();
    Win = CreateBareWindow(20, 20, Size, Size, Background);
    Canvas = std::make_unique<TGFXCANVAS>(Win);
  }

  void TearDown() override {
    Canvas.reset();
    XDestroyWindow(GfxDisplay, Win);
    XSync(GfxDisplay, False);
  }

  // The top-left w x h pixels as letters of Colours ('?' for any other colour).
  std::vector<std::string> Map(int w, int h) {
    XSync(GfxDisplay, False);
    std::vector<unsigned long> pixels = ReadPixels(Win, 0, 0, w, h);
    std::vector<std::string> rows(h, std::string(w, '?'));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (const auto &[letter, colour] : Colours)
          if (pixels[y * w + x] == colour)
            rows[y][x] = letter;
    return rows;
  }

  // The colour the canvas draws in now.
  unsigned long CurrentColour() {
    Canvas->FillRectangle(Size - 1, Size - 1, 1, 1);
    XSync(GfxDisplay, False);
    return ReadPixel(Win, Size - 1, Size - 1);
  }

  Window Win = 0;
  std::unique_ptr<TGFXCANVAS> Canvas;
};

TEST_F(BevelTest, ButtonFace) {
  DrawButtonFace(Canvas.get(), 1, 1, 6, 5);
  const std::vector<std::string> expected = {
      "........", //
      ".LLLLLL.", //
      ".LHHHHD.", //
      ".LHFFSD.", //
      ".LSSSSD.", //
      ".DDDDDD.", //
      "........", //
  };
  EXPECT_EQ(Map(8, 7), expected);
  EXPECT_EQ(CurrentColour(), 0x808080u);
}

TEST_F(BevelTest, TinyButtonFace) {
  DrawButtonFace(Canvas.get(), 1, 1, 2, 2);
  const std::vector<std::string> rows = Map(4, 4);
  EXPECT_EQ(rows[1].substr(1, 2), "SS");
  EXPECT_EQ(rows[2].substr(1, 2), "SD");
}

TEST_F(BevelTest, ControlFrameLeavesTheInside) {
  DrawControlFrame(Canvas.get(), 1, 1, 6, 5);
  const std::vector<std::string> expected = {
      "........", //
      ".SSSSSS.", //
      ".SDDDDH.", //
      ".SD..LH.", //
      ".SDLLLH.", //
      ".SHHHHH.", //
      "........", //
  };
  EXPECT_EQ(Map(8, 7), expected);
  EXPECT_EQ(CurrentColour(), 0xE0E0E0u);
}

struct TArrowCase {
  int Direction;
  std::vector<std::string> Map;
};

// 12 x 12 at 0, 0: s = 4, d = 5. Down fills the triangle (6, 7), (10, 3), (2, 3), up (6, 5),
// (10, 9), (2, 9), right (7, 6), (3, 2), (3, 10), left (5, 6), (9, 2), (9, 10); X fills the
// pixels whose centres lie inside. Directions below 2 that are not down point up, the others
// that are not right point left.
TEST_F(BevelTest, ArrowsOf12x12) {
  const std::vector<std::string> down = {
      "............", "............", "............", "..########..",
      "...######...", "....####....", ".....##.....", "............",
      "............", "............", "............", "............",
  };
  const std::vector<std::string> up = {
      "............", "............", "............", "............",
      "............", "............", ".....##.....", "....####....",
      "...######...", "............", "............", "............",
  };
  const std::vector<std::string> right = {
      "............", "............", "............", "...#........",
      "...##.......", "...###......", "...####.....", "...###......",
      "...##.......", "...#........", "............", "............",
  };
  const std::vector<std::string> left = {
      "............", "............", "............", "........#...",
      ".......##...", "......###...", ".....####...", "......###...",
      ".......##...", "........#...", "............", "............",
  };
  const TArrowCase cases[] = {
      {ARROW_DOWN, down}, {ARROW_UP, up}, {ARROW_RIGHT, right},
      {ARROW_LEFT, left}, {-1, up},       {7, left},
  };
  for (const TArrowCase &c : cases) {
    SCOPED_TRACE(c.Direction);
    Canvas->Clear(Background);
    DrawArrow(Canvas.get(), 0, 0, 12, 12, c.Direction);
    EXPECT_EQ(Map(12, 12), c.Map);
    EXPECT_EQ(CurrentColour(), 0x000000u);
  }
}

TEST_F(BevelTest, ArrowSizeFollowsTheWidth) {
  // w = 8 gives s = 3, d = 4 whatever the height: tip (4, 14), base y 11 from x 1 to 7.
  DrawArrow(Canvas.get(), 0, 0, 8, 18, ARROW_DOWN);
  const std::vector<std::string> rows = Map(9, 16);
  EXPECT_EQ(rows[10], ".........");
  EXPECT_EQ(rows[11], ".######..");
  EXPECT_EQ(rows[14], ".........");
  EXPECT_NE(rows[13].find('#'), std::string::npos);
}

} // namespace
