// The scroll bar on a real X server, driven by XTest: slider geometry and its pixels, arrow
// clicks at the ends of the range, slider drags (past the end, a range of millions, an empty
// range) and a bar squeezed shorter than its slider.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "support/xharness.h"
#include "widgets/gfxform.h"
#include "widgets/wgscrollbar.h"

namespace {

constexpr unsigned long Track = 0xE8E4DB, Light = 0xE0E0E0, DarkShadow = 0x404040;

class ScrollBarTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { OpenToolkitDisplay(); }

  void SetUp() override {
    Form.reset(NewWidget<TGFXFORM>(nullptr));
    Form->FWindowPosition = WINPOS_AT_LEFT_TOP;
    Form->SetDimensions(0, 0, 1020, 300);
    Bar = NewWidget<TWGSCROLLBAR>(Form.get());
    Bar->OnScroll = [this](TWIDGET *sender, int32_t pos) {
      EXPECT_EQ(sender, Bar);
      Reports.push_back(pos);
    };
  }
  void TearDown() override {
    FakeButton(1, false);
    Form.reset();
    SyncDisplays();
  }

  void Show(int x, int y, int w, int h) {
    Bar->SetDimensions(x, y, w, h);
    ASSERT_TRUE(ShowAndFocus(Form.get()));
    ASSERT_TRUE(PumpUntil([&] { return Viewable(Bar->FWindow); }));
    PumpEvents(50);
    SyncDisplays();
  }
  // Pointer to a point of the bar's window.
  void MoveTo(int x, int y) {
    int rx, ry;
    WindowRootPosition(Bar->FWindow, rx, ry);
    FakeMotion(rx + x, ry + y);
  }
  void ClickAt(int x, int y) {
    size_t before = Reports.size();
    MoveTo(x, y);
    FakeButton(1, true);
    FakeButton(1, false);
    PumpUntil([&] { return Reports.size() > before; }, 500);
  }
  // Presses on (x, y) and waits for the drag to start.
  void StartDrag(int x, int y) {
    MoveTo(x, y);
    SyncDisplays();
    FakeButton(1, true);
    ASSERT_TRUE(PumpUntil([&] { return Bar->FDragging; }));
  }
  // Moves the held pointer in steps along the x axis to the bar-relative coordinate.
  void DragAlongX(int from, int to, int y) {
    int step = to > from ? 8 : -8;
    for (int x = from; step > 0 ? x < to : x > to; x += step)
      MoveTo(x, y);
    MoveTo(to, y);
    PumpEvents(200);
  }

  std::unique_ptr<TGFXFORM> Form;
  TWGSCROLLBAR *Bar = nullptr;
  std::vector<int32_t> Reports;
};

TEST_F(ScrollBarTest, Defaults) {
  EXPECT_EQ(Bar->FOrientation, ORIENT_VERTICAL);
  EXPECT_EQ(Bar->FMin, 0);
  EXPECT_EQ(Bar->FMax, 100);
  EXPECT_EQ(Bar->FPosition, 10);
  EXPECT_DOUBLE_EQ(Bar->FSliderSize, 0.5);
  EXPECT_EQ(Bar->FBackgroundColor, 0x80000010u);
  EXPECT_FALSE(Bar->FFocusable);
}

TEST_F(ScrollBarTest, SliderGeometryAndPixelsOfAVerticalBar) {
  Bar->FMin = 1;
  Bar->FMax = 11;
  Bar->FSliderSize = 0.25;
  Bar->FPosition = 6;
  Show(10, 10, 18, 200);
  EXPECT_EQ(Bar->TrackLength(), 164);
  EXPECT_EQ(Bar->FSliderLength, 41);
  EXPECT_EQ(Bar->FSliderPos, 61);
  // The 41 slider pixels from y = 79 up to 120, between track background.
  EXPECT_EQ(ReadPixel(Bar->FWindow, 8, 78), Track);
  EXPECT_EQ(ReadPixel(Bar->FWindow, 8, 79), Light);
  EXPECT_EQ(ReadPixel(Bar->FWindow, 8, 119), DarkShadow);
  EXPECT_EQ(ReadPixel(Bar->FWindow, 8, 120), Track);
  // The arrow buttons: raised faces with a black arrow in their middle.
  EXPECT_EQ(ReadPixel(Bar->FWindow, 0, 0), Light);
  EXPECT_EQ(ReadPixel(Bar->FWindow, 17, 17), DarkShadow);
  EXPECT_EQ(ReadPixel(Bar->FWindow, 9, 8), 0x000000u);
  EXPECT_EQ(ReadPixel(Bar->FWindow, 9, 191), 0x000000u);
}

TEST_F(ScrollBarTest, SliderLengthIsAtLeastEightAndAtMostTheTrack) {
  struct Case {
    double size;
    int length;
  } cases[] = {{0.01, 8}, {2.0, 100}, {0.5, 50}};
  Bar->FMin = Bar->FPosition = 0;
  Show(10, 10, 18, 136);
  ASSERT_EQ(Bar->TrackLength(), 100);
  for (const Case &c : cases) {
    Bar->FSliderSize = c.size;
    Bar->DoPaint();
    EXPECT_EQ(Bar->FSliderLength, c.length) << c.size;
    EXPECT_LE(Bar->FSliderSize, 1.0);
  }
  SyncDisplays();
  EXPECT_EQ(ReadPixel(Bar->FWindow, 8, 18 + 49), DarkShadow) << "half slider ends at 49";
}

TEST_F(ScrollBarTest, ArrowsStepAndReportAlsoAtTheEnds) {
  Bar->FMin = 0;
  Bar->FMax = 2;
  Bar->FPosition = 0;
  Show(10, 10, 18, 200);
  ClickAt(9, 5);
  ClickAt(9, 195);
  ClickAt(9, 195);
  ClickAt(9, 195);
  EXPECT_EQ(Reports, (std::vector<int32_t>{0, 1, 2, 2}));
  EXPECT_EQ(Bar->FPosition, 2);
}

TEST_F(ScrollBarTest, PressOnTheTrackBesideTheSliderChangesNothing) {
  Bar->FMin = 1;
  Bar->FMax = 11;
  Bar->FSliderSize = 0.25;
  Bar->FPosition = 6;
  Show(10, 10, 18, 200);
  ClickAt(9, 40);
  ClickAt(9, 160);
  EXPECT_TRUE(Reports.empty());
  EXPECT_EQ(Bar->FPosition, 6);
  EXPECT_FALSE(Bar->FDragging);
}

TEST_F(ScrollBarTest, DragPastTheEndStopsAtTheEndAndReportsTheMaximum) {
  Bar->FOrientation = ORIENT_HORIZONTAL;
  Bar->FMin = 0;
  Bar->FMax = 50;
  Bar->FSliderSize = 0.1;
  Bar->FPosition = 0;
  Show(10, 10, 400, 18);
  StartDrag(18 + 5, 9);
  DragAlongX(23, 700, 9);
  int32_t free = Bar->TrackLength() - Bar->FSliderLength;
  EXPECT_EQ(Bar->FSliderPos, free);
  ASSERT_FALSE(Reports.empty());
  EXPECT_EQ(Reports.back(), 50);
  FakeButton(1, false);
  ASSERT_TRUE(PumpUntil([&] { return !Bar->FDragging; }));
  DragAlongX(700, 100, 9); // no button: no drag
  EXPECT_EQ(Reports.back(), 50);
}

// Millions of rows over hundreds of pixels: the positions of the whole drag stay inside the
// range and rise with the slider up to the maximum.
TEST_F(ScrollBarTest, DragOverAHugeRangeStaysInsideTheRange) {
  Bar->FOrientation = ORIENT_HORIZONTAL;
  Bar->FMin = 1;
  Bar->FMax = 3000000;
  Bar->FSliderSize = 0.0001;
  Bar->FPosition = 1;
  Show(2, 10, 1000, 18);
  StartDrag(18 + 3, 9);
  DragAlongX(21, 1010, 9);
  ASSERT_FALSE(Reports.empty());
  for (size_t i = 0; i < Reports.size(); ++i) {
    EXPECT_GE(Reports[i], 1) << i;
    EXPECT_LE(Reports[i], 3000000) << i;
    if (i > 0) {
      EXPECT_GT(Reports[i], Reports[i - 1]) << i;
    }
  }
  EXPECT_EQ(Reports.back(), 3000000);
}

// The slider of an empty range still moves with the pointer, but every position of it stands for
// the minimum: each drag reports the minimum once, as it starts.
TEST_F(ScrollBarTest, EmptyRangePutsTheSliderAtTheStartAndEachDragReportsTheMinimumOnce) {
  Bar->FOrientation = ORIENT_HORIZONTAL;
  Bar->FMin = 5;
  Bar->FMax = 5;
  Bar->FSliderSize = 0.2;
  Bar->FPosition = 9;
  Show(10, 10, 300, 18);
  EXPECT_EQ(Bar->FSliderPos, 0);
  EXPECT_EQ(Bar->FPosition, 5);
  EXPECT_EQ(ReadPixel(Bar->FWindow, 18, 9), Light) << "slider at the start of the track";
  StartDrag(22, 9);
  DragAlongX(22, 200, 9);
  EXPECT_GT(Bar->FSliderPos, 0);
  EXPECT_EQ(Reports, (std::vector<int32_t>{5}));
  FakeButton(1, false);
  ASSERT_TRUE(PumpUntil([&] { return !Bar->FDragging; }));
  const int slider = 18 + Bar->FSliderPos + Bar->FSliderLength / 2;
  StartDrag(slider, 9);
  DragAlongX(slider, 40, 9);
  EXPECT_EQ(Reports, (std::vector<int32_t>{5, 5}));
  EXPECT_EQ(Bar->FPosition, 5);
}

TEST_F(ScrollBarTest, TrackShorterThanTheSliderHasNoSliderToDrawOrDrag) {
  Bar->FMin = 0;
  Bar->FMax = 10;
  Bar->FSliderSize = 0.5;
  Bar->FPosition = 5;
  Show(10, 10, 18, 42);
  ASSERT_EQ(Bar->TrackLength(), 6);
  for (unsigned long p : ReadPixels(Bar->FWindow, 0, 18, 18, 6))
    EXPECT_EQ(p, Track) << "the track shows no slider over the buttons";
  EXPECT_EQ(ReadPixel(Bar->FWindow, 0, 0), Light);
  EXPECT_EQ(ReadPixel(Bar->FWindow, 17, 41), DarkShadow) << "the lower button is intact";
  MoveTo(9, 20);
  SyncDisplays();
  FakeButton(1, true);
  PumpEvents(100);
  EXPECT_FALSE(Bar->FDragging);
  MoveTo(9, 22);
  MoveTo(9, 30);
  PumpEvents(100);
  EXPECT_TRUE(Reports.empty());
}

} // namespace
