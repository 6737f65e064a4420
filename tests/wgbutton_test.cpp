// The button on a real X server, driven by XTest: click semantics of mouse, Return and space,
// toggle groups, the modal result, and its pixels focused, unfocused, up and down.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "display/xdisplay.h"
#include "draw/gfximage.h"
#include "support/widgetcheck.h"
#include "support/xharness.h"
#include "widgets/gfxform.h"
#include "widgets/wgbutton.h"

namespace {

// Pixel values as 0xRRGGBB; the tests compare them directly with what is read from the window.
constexpr unsigned long Face = 0xD4D0C8, Light = 0xE0E0E0, DarkShadow = 0x404040, Navy = 0x000080;

// Below 0x180 the three channels average under 128. Navy (sum 0x80) is dark too, so a dark count
// finds a caption only on the plain face.
bool Dark(unsigned long p) { return ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 0x180; }
// Above 0x240 the channels average over 192. The button face passes as well (0xD4 + 0xD0 + 0xC8 =
// 620, over 576), so a bright count finds a caption only on navy.
bool Bright(unsigned long p) { return ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) > 0x240; }

int CountIn(const std::vector<unsigned long> &pixels, bool (*pred)(unsigned long)) {
  int n = 0;
  for (unsigned long p : pixels)
    n += pred(p);
  return n;
}

// Each test gets its own form at a fixed place, adds buttons to it and drives them with faked
// input. Clicks collects the captions in the order of the click handlers, so a test can check how
// many clicks came, from which button and at which moment.
class ButtonTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { OpenToolkitDisplay(); }

  void SetUp() override {
    // The new form is made before reset deletes the previous one, which matters where a test calls
    // SetUp again.
    Form.reset(NewWidget<TGFXFORM>(nullptr));
    Form->FWindowPosition = WINPOS_AT_LEFT_TOP;
    Form->SetDimensions(100, 100, 400, 200);
  }
  void TearDown() override {
    // A test that stops between Press and Release would leave the server's mouse button down for
    // the next test.
    FakeButton(1, false);
    Form.reset();
    SyncDisplays();
  }

  // The handler takes the caption from the sender, so one handler serves all the buttons. The
  // width is fixed at 100 and the height is left to CreateButton.
  TWGBUTTON *Add(int x, int y, const char *caption) {
    return CreateButton(Form.get(), x, y, 100, caption, [this](TWIDGET *sender) {
      Clicks.push_back(static_cast<TWGBUTTON *>(sender)->GetText8());
    });
  }

  // The offset is relative to the widget, while the faked pointer takes root coordinates. Passing
  // the form with a far offset takes the pointer off the buttons.
  void MoveTo(TWIDGET *w, int dx, int dy) {
    int x, y;
    WindowRootPosition(w->FWindow, x, y);
    FakeMotion(x + dx, y + dy);
    SyncDisplays();
  }
  // The window manager may see a press first; waiting for the button's own state is exact.
  void Press(TWGBUTTON *b) {
    FakeButton(1, true);
    // An ASSERT in a helper leaves only the helper: the failure is recorded, but the calling test
    // goes on.
    ASSERT_TRUE(PumpUntil([&] { return b->FMousePressed; }));
  }
  void Release(TWGBUTTON *b) {
    FakeButton(1, false);
    ASSERT_TRUE(PumpUntil([&] { return !b->FMousePressed; }));
  }
  void ClickOn(TWGBUTTON *b) {
    MoveTo(b, 10, 5);
    Press(b);
    Release(b);
  }

  std::unique_ptr<TGFXFORM> Form;
  std::vector<std::string> Clicks;
};

// The button made by CreateButton must get the same height as a plain one, the font's height plus
// 8. Click runs the handler directly, without the form being shown.
TEST_F(ButtonTest, DefaultsAndCreateButton) {
  auto *plain = NewWidget<TWGBUTTON>(Form.get());
  EXPECT_EQ(plain->GetText8(), "Button");
  EXPECT_EQ(plain->WIDTH, 96);
  ASSERT_TRUE(plain->FFont);
  EXPECT_EQ(plain->HEIGHT, plain->FFont->Height() + 8);
  EXPECT_TRUE(plain->FFocusable);
  EXPECT_EQ(plain->FBackgroundColor, 0x80000003u);
  EXPECT_EQ(plain->IMAGEMARGIN, 3);
  EXPECT_EQ(plain->IMAGESPACING, -1);
  auto *b = Add(7, 8, "Connect");
  EXPECT_EQ(b->LEFT, 7);
  EXPECT_EQ(b->TOP, 8);
  EXPECT_EQ(b->WIDTH, 100);
  EXPECT_EQ(b->HEIGHT, plain->HEIGHT);
  EXPECT_EQ(b->GetText8(), "Connect");
  b->Click();
  EXPECT_EQ(Clicks, (std::vector<std::string>{"Connect"}));
}

// Two states are told apart here: FMousePressed holds from press to release, while FDown follows
// the pointer out of the button and back in. The corner pixel belongs to the outer bevel, which is
// dark when down and light when up.
TEST_F(ButtonTest, PressMoveOutAndBackThenReleaseClicksOnce) {
  auto *b = Add(10, 10, "A");
  ASSERT_TRUE(ShowAndFocus(Form.get()));
  MoveTo(b, 10, 5);
  Press(b);
  EXPECT_TRUE(b->FDown);
  EXPECT_EQ(ReadPixel(b->FWindow, 0, 0), DarkShadow) << "drawn pressed in";
  MoveTo(Form.get(), 300, 150);
  EXPECT_TRUE(PumpUntil([&] { return !b->FDown; }));
  EXPECT_EQ(ReadPixel(b->FWindow, 0, 0), Light) << "drawn up while the pointer is outside";
  MoveTo(b, 20, 5);
  EXPECT_TRUE(PumpUntil([&] { return b->FDown; }));
  Release(b);
  EXPECT_EQ(Clicks, (std::vector<std::string>{"A"}));
  EXPECT_FALSE(b->FDown);
}

// Leaving has already cleared FDown, so the release ends the press without a click and the button
// must not jump down again.
TEST_F(ButtonTest, ReleaseOutsideGivesNoClickAndLeavesTheButtonUp) {
  auto *b = Add(10, 10, "A");
  ASSERT_TRUE(ShowAndFocus(Form.get()));
  MoveTo(b, 10, 5);
  Press(b);
  MoveTo(Form.get(), 300, 150);
  ASSERT_TRUE(PumpUntil([&] { return !b->FDown; }));
  Release(b);
  EXPECT_TRUE(Clicks.empty());
  EXPECT_FALSE(b->FDown);
  EXPECT_FALSE(b->FMousePressed);
  EXPECT_EQ(ReadPixel(b->FWindow, 0, 0), Light);
}

TEST_F(ButtonTest, ReturnAndSpaceClickAtTheReleaseAndKeepTheFocus) {
  for (KeySym key : {XK_Return, XK_space}) {
    // Each key starts with a fresh form. Clicks belongs to the fixture and outlives the form, so
    // it has to be emptied by hand.
    SetUp();
    Clicks.clear();
    auto *a = Add(10, 10, "A");
    // The second button gives the focus somewhere to go, so that a key passed on by the first
    // would show.
    Add(120, 10, "B");
    ASSERT_TRUE(ShowAndFocus(Form.get()));
    ASSERT_EQ(Form->FActiveWidget, a);
    FakeKey(key, true);
    EXPECT_TRUE(PumpUntil([&] { return a->FDown; }));
    // A click that must not come cannot be waited for, so events are pumped for a while to give it
    // the chance to appear.
    PumpEvents(50);
    EXPECT_TRUE(Clicks.empty()) << "no click at the press";
    FakeKey(key, false);
    ASSERT_TRUE(PumpUntil([&] { return !Clicks.empty(); }));
    EXPECT_EQ(Clicks, (std::vector<std::string>{"A"}));
    EXPECT_EQ(Form->FActiveWidget, a) << "the button consumes the key";
    EXPECT_FALSE(a->FDown);
  }
}

// B stands to the right of A, so Right moves the focus there and Left brings it back. Moving the
// focus must not click.
TEST_F(ButtonTest, ArrowKeysMoveTheFocusOnButtons) {
  auto *a = Add(10, 10, "A");
  auto *b = Add(120, 10, "B");
  ASSERT_TRUE(ShowAndFocus(Form.get()));
  TypeKey(XK_Right);
  ASSERT_TRUE(PumpUntil([&] { return Form->FActiveWidget == b; }));
  TypeKey(XK_Left);
  ASSERT_TRUE(PumpUntil([&] { return Form->FActiveWidget == a; }));
  EXPECT_TRUE(Clicks.empty());
}

// Buttons with the same group index behave like radio buttons: the press puts one down, clicks it
// and raises the one that was down. Pressing the down button again changes nothing, so the list
// stays at A and B after three presses.
TEST_F(ButtonTest, GroupedButtonsToggleAndClickAtThePress) {
  auto *a = Add(10, 10, "A");
  auto *b = Add(120, 10, "B");
  auto *c = Add(230, 10, "C");
  for (auto *btn : {a, b, c})
    btn->GROUPINDEX = 1;
  ASSERT_TRUE(ShowAndFocus(Form.get()));
  ClickOn(a);
  EXPECT_TRUE(a->FDown);
  MoveTo(b, 10, 5);
  Press(b);
  EXPECT_EQ(Clicks, (std::vector<std::string>{"A", "B"})) << "clicked at the press";
  EXPECT_FALSE(a->FDown);
  EXPECT_TRUE(b->FDown);
  EXPECT_EQ(ReadPixel(a->FWindow, 0, 0), Light) << "the released button repainted";
  // The mouse button is still held here; an ungrouped button would go up now.
  MoveTo(Form.get(), 380, 180);
  PumpEvents(50);
  EXPECT_TRUE(b->FDown) << "a grouped button stays down when the pointer leaves";
  Release(b);
  ClickOn(b);
  EXPECT_EQ(Clicks.size(), 2u) << "pressing a down button again does not click";
  EXPECT_TRUE(b->FDown);
  EXPECT_FALSE(c->FDown);
}

// With all-up allowed, the first press puts the button down and clicks as usual. The second press
// leaves it down and does not click yet; the release then raises it and gives the second click.
TEST_F(ButtonTest, AllowAllUpReleasesTheDownButtonAndClicksAtTheRelease) {
  auto *a = Add(10, 10, "A");
  auto *b = Add(120, 10, "B");
  a->GROUPINDEX = b->GROUPINDEX = 1;
  b->SetAllowAllUp(true);
  ASSERT_TRUE(ShowAndFocus(Form.get()));
  ClickOn(b);
  ASSERT_EQ(Clicks, (std::vector<std::string>{"B"}));
  MoveTo(b, 10, 5);
  Press(b);
  EXPECT_EQ(Clicks.size(), 1u);
  EXPECT_TRUE(b->FDown);
  Release(b);
  EXPECT_EQ(Clicks, (std::vector<std::string>{"B", "B"}));
  EXPECT_FALSE(b->FDown);
  EXPECT_FALSE(a->FDown);
}

TEST_F(ButtonTest, ClickCopiesTheModalResultIntoTheForm) {
  auto *b = Add(10, 10, "A");
  // A value other than 0 shows that Click copies even the default result of 0 over what the form
  // held.
  Form->FModalResult = 5;
  b->Click();
  EXPECT_EQ(Form->FModalResult, 0);
  b->MODALRESULT = 2;
  b->Click();
  EXPECT_EQ(Form->FModalResult, 2);
  TWGBUTTON loose(nullptr);
  loose.MODALRESULT = 3;
  loose.Click(); // no form: nothing to set
}

// The first button added has the focus after showing, the second does not. Both are equally large,
// so the same rectangle, 3 pixels in from each edge and clear of the bevel, serves for both. The
// background pixel at (4, 4) is checked as well, because the bright and dark counts mean a caption
// only on their own background.
TEST_F(ButtonTest, FocusedButtonHasANavyInnerAreaAndWhiteCaption) {
  auto *a = Add(10, 10, "Focused");
  auto *b = Add(120, 10, "Plain");
  ASSERT_TRUE(ShowAndFocus(Form.get()));
  ASSERT_TRUE(a->FFocused);
  PumpEvents(100);
  SyncDisplays();
  int w = a->WIDTH, h = a->HEIGHT;
  auto focused = ReadPixels(a->FWindow, 3, 3, w - 6, h - 6);
  auto plain = ReadPixels(b->FWindow, 3, 3, w - 6, h - 6);
  EXPECT_EQ(ReadPixel(a->FWindow, 4, 4), Navy);
  EXPECT_GT(CountIn(focused, Bright), 15) << "white caption";
  EXPECT_EQ(ReadPixel(b->FWindow, 4, 4), Face);
  EXPECT_GT(CountIn(plain, Dark), 15) << "black caption";
  // The bevel of an up button: light outer top-left, dark outer bottom-right.
  EXPECT_EQ(ReadPixel(b->FWindow, 0, 0), Light);
  EXPECT_EQ(ReadPixel(b->FWindow, 1, 1), 0xFFFFFFu);
  EXPECT_EQ(ReadPixel(b->FWindow, w - 1, h - 1), DarkShadow);
  EXPECT_EQ(ReadPixel(b->FWindow, w - 2, h - 2), 0x808080u);
}

// The captions are empty, so whatever differs from the face inside the bevel comes from the image.
TEST_F(ButtonTest, ImageSitsAtTheMarginAndAnUnknownNameRemovesIt) {
  TGFXIMAGE *image = GetImage("stdimg.ok");
  ASSERT_NE(image, nullptr);
  auto *withImage = Add(10, 10, "");
  withImage->WIDTH = 120;
  withImage->HEIGHT = image->Height + 10;
  withImage->SetImageName("stdimg.ok");
  EXPECT_EQ(withImage->FImage, image);
  auto *cleared = Add(10, 60, "");
  cleared->WIDTH = 120;
  cleared->HEIGHT = withImage->HEIGHT;
  cleared->SetImageName("stdimg.ok");
  // A valid image is set first, so that the unknown name has something to remove.
  cleared->SetImageName("no.such.image");
  EXPECT_EQ(cleared->FImage, nullptr);
  ASSERT_TRUE(ShowAndFocus(Form.get()));
  // Without an active widget no button is drawn with the navy focus area, which would count as
  // ink.
  Form->SetActiveWidget(nullptr);
  PumpEvents(100);
  SyncDisplays();
  int h = withImage->HEIGHT;
  // Columns 3..5 lie between the bevel and the image at x = IMAGEMARGIN + 3 = 6.
  int iy = h / 2 - image->Height / 2;
  auto left = ReadPixels(withImage->FWindow, 3, iy, 3, image->Height);
  for (unsigned long p : left)
    EXPECT_EQ(p, Face);
  auto drawn = ReadPixels(withImage->FWindow, 6, iy, image->Width, image->Height);
  // Only some pixels have to differ, since parts of the image may show the face colour.
  EXPECT_GT(std::count_if(drawn.begin(), drawn.end(), [](unsigned long p) { return p != Face; }),
            10);
  auto empty = ReadPixels(cleared->FWindow, 3, 3, cleared->WIDTH - 6, cleared->HEIGHT - 6);
  EXPECT_EQ(std::count(empty.begin(), empty.end(), Face), static_cast<long>(empty.size()));
}

// Layout is a function because the caption's width is known only once the button has its font. A
// Margin of -1 centres image and caption together. A Spacing of -1 makes them touch when centred,
// but with a fixed margin it centres the caption in the room left of the image's right side up to
// the border.
struct TImageLayoutCase {
  const char *Name;
  int32_t Margin, Spacing;
  // The left edges of image and caption for the caption width.
  std::function<std::pair<int, int>(int tw)> Layout;
};

// The columns of the inner area that differ from the button face, as a bit per column.
std::vector<bool> InkColumns(Window window, int w, int h) {
  std::vector<bool> ink(w, false);
  // Two rows of bevel are left out at the top and bottom, but the side columns are not: columns 0,
  // 1, w - 2 and w - 1 carry bevel ink, so callers look only between them.
  auto pixels = ReadPixels(window, 0, 2, w, h - 4);
  // The pixels come row by row, so the index modulo w is the column.
  for (size_t i = 0; i < pixels.size(); ++i)
    if (pixels[i] != Face)
      ink[i % w] = true;
  return ink;
}

// The range excludes its end and is clipped to the window. An empty range has no ink, which lets
// the touching layout pass the gap check, where the gap starts and ends at the same column.
bool AnyInk(const std::vector<bool> &ink, int from, int to) {
  for (int x = std::max(from, 0); x < std::min(to, static_cast<int>(ink.size())); ++x)
    if (ink[x])
      return true;
  return false;
}

TEST_F(ButtonTest, ImageAndCaptionAreLaidOutByMarginAndSpacing) {
  TGFXIMAGE *image = GetImage("stdimg.ok");
  ASSERT_NE(image, nullptr);
  const int w = 200, iw = image->Width;
  const TImageLayoutCase cases[] = {
      {"margin 3, caption centred right of the image", 3, -1,
       [&](int tw) {
         // With an image 16 wide and a caption 14 wide, the image ends at 22 and the room up to
         // 197 is 175: 22 + 87 - 7 puts the caption at 102. A caption too wide for the room still
         // starts one pixel after the image.
         return std::pair{6, 6 + iw + std::max(1, (w - 3 - (6 + iw)) / 2 - tw / 2)};
       }},
      {"both centred, 4 pixels apart", -1, 4,
       [&](int tw) {
         // With the same widths the group is 34 wide, so the image starts at 100 - 17 = 83 and the
         // caption at 103.
         int x = w / 2 - (tw + iw + 4) / 2;
         return std::pair{x, x + iw + 4};
       }},
      {"both centred, touching", -1, -1,
       [&](int tw) {
         int x = w / 2 - (tw + iw) / 2;
         return std::pair{x, x + iw};
       }},
      {"margin 10, 4 pixels apart", 10, 4,
       [&](int) {
         // The image starts at the margin plus the 3 pixels of border, whatever the caption's
         // width.
         return std::pair{13, 13 + iw + 4};
       }},
  };
  std::vector<TWGBUTTON *> buttons;
  int y = 5;
  for (const auto &c : cases) {
    auto *b = Add(10, y, "HI");
    b->WIDTH = w;
    b->HEIGHT = image->Height + 10;
    b->SetImageName("stdimg.ok");
    b->SetImageMargin(c.Margin);
    b->SetImageSpacing(c.Spacing);
    buttons.push_back(b);
    y += b->HEIGHT + 5;
  }
  ASSERT_TRUE(ShowAndFocus(Form.get()));
  Form->SetActiveWidget(nullptr);
  PumpEvents(100);
  SyncDisplays();
  for (size_t i = 0; i < buttons.size(); ++i) {
    SCOPED_TRACE(cases[i].Name);
    TWGBUTTON *b = buttons[i];
    int tw = b->FFont->TextWidth(b->TEXT);
    auto [ix, tx] = cases[i].Layout(tw);
    auto ink = InkColumns(b->FWindow, w, b->HEIGHT);
    EXPECT_FALSE(AnyInk(ink, 2, ix)) << "nothing left of the image at " << ix;
    EXPECT_TRUE(AnyInk(ink, ix, ix + iw)) << "the image";
    EXPECT_FALSE(AnyInk(ink, ix + iw, tx)) << "the gap up to the caption at " << tx;
    EXPECT_TRUE(AnyInk(ink, tx, tx + tw)) << "the caption";
    // The first two columns behind the measured width are not checked, and the range stops before
    // the bevel on the right.
    EXPECT_FALSE(AnyInk(ink, tx + tw + 2, w - 2)) << "nothing right of the caption";
  }
}

TEST_F(ButtonTest, AFontThatCannotBeOpenedKeepsTheOldOne) {
  TWGBUTTON *b = Add(10, 10, "Caption");
  Form->Show();
  // The window has to be on screen before its pixels are read at the end.
  ASSERT_TRUE(PumpUntil([&] { return Viewable(b->FWindow); }));
  ExpectAnUnopenableFontKeepsTheFont(b, "#Label1");
  EXPECT_GT(CountIn(ReadPixels(b->FWindow, 0, 0, b->WIDTH, b->HEIGHT), Dark), 0);
}

} // namespace
