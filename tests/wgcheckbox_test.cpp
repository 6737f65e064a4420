// The check box on a real X server, driven by XTest: toggling by mouse, Space and Return with
// their focus behaviour, OnChange only for the user, and its pixels focused, checked and squeezed.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <memory>
#include <vector>

#include "support/widgetcheck.h"
#include "support/xharness.h"
#include "widgets/gfxform.h"
#include "widgets/wgcheckbox.h"

namespace {

constexpr unsigned long Face = 0xD4D0C8, Navy = 0x000080, White = 0xFFFFFF, Shadow = 0x808080;

// Counts pixels that are exactly black, so a blended edge pixel of a glyph or cross doesn't count.
// The thresholds in the tests rest on this strict match.
int Dark(const std::vector<unsigned long> &pixels) {
  int n = 0;
  for (unsigned long p : pixels)
    n += p == 0x000000;
  return n;
}

class CheckBoxTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { OpenToolkitDisplay(); }

  void SetUp() override {
    Form.reset(NewWidget<TGFXFORM>(nullptr));
    Form->FWindowPosition = WINPOS_AT_LEFT_TOP;
    Form->SetDimensions(100, 100, 300, 120);
    Box = CreateCheckBox(Form.get(), 10, 10, "Bold");
    Box->OnChange = [this](TWIDGET *sender) {
      EXPECT_EQ(sender, Box);
      ++Changes;
    };
    Next = CreateCheckBox(Form.get(), 10, 50, "Italic");
  }
  void TearDown() override {
    Form.reset();
    SyncDisplays();
  }
  // A failed ASSERT here returns from this helper and not from the calling test, so the test body
  // still runs on after it.
  void Show() {
    ASSERT_TRUE(ShowAndFocus(Form.get()));
    ASSERT_EQ(Form->FActiveWidget, Box);
    SyncDisplays();
  }
  // Waits until OnChange has raised the counter above its value before the press. A box that
  // toggled without firing would therefore fail here and not in the caller's checks.
  void Click() {
    int x, y;
    WindowRootPosition(Box->FWindow, x, y);
    int before = Changes;
    FakeClick(x + 5, y + 5);
    ASSERT_TRUE(PumpUntil([&] { return Changes > before; }));
  }
  // Reads columns 6 to 11 and rows top + 4 to top + 9, a block inside the sunken square and clear
  // of its frame. With a HEIGHT of 20, top is 3 and the rows are 7 to 12. The formula goes
  // negative below a HEIGHT of 14, so use it for boxes of normal height.
  std::vector<unsigned long> InnerSquare() {
    int top = Box->HEIGHT / 2 - 7;
    return ReadPixels(Box->FWindow, 6, top + 4, 6, 6);
  }

  std::unique_ptr<TGFXFORM> Form;
  TWGCHECKBOX *Box = nullptr;
  TWGCHECKBOX *Next = nullptr;
  int Changes = 0;
};

TEST_F(CheckBoxTest, DefaultsAndCreateCheckBox) {
  auto *plain = NewWidget<TWGCHECKBOX>(Form.get());
  EXPECT_EQ(plain->GetText8(), "CheckBox");
  EXPECT_EQ(plain->WIDTH, 120);
  ASSERT_TRUE(plain->FFont);
  EXPECT_EQ(plain->HEIGHT, plain->FFont->Height() + 4);
  EXPECT_FALSE(plain->FChecked);
  EXPECT_TRUE(plain->FFocusable);
  EXPECT_EQ(Box->WIDTH, Box->FFont->TextWidth(Str8To16("Bold")) + 24);
  EXPECT_EQ(Box->HEIGHT, plain->HEIGHT);
  EXPECT_EQ(Box->LEFT, 10);
}

TEST_F(CheckBoxTest, TwoClicksReturnToTheStartAndFireTwice) {
  Show();
  // Moves the focus away first; otherwise Box would already hold it after Show and the focus check
  // below would prove nothing.
  Form->SetActiveWidget(Next);
  Click();
  EXPECT_TRUE(Box->FChecked);
  EXPECT_EQ(Form->FActiveWidget, Box) << "the press takes the focus";
  Click();
  EXPECT_FALSE(Box->FChecked);
  EXPECT_EQ(Changes, 2);
}

TEST_F(CheckBoxTest, SpaceTogglesAndKeepsTheFocusReturnTogglesAndMovesIt) {
  Show();
  TypeKey(XK_space);
  ASSERT_TRUE(PumpUntil([&] { return Changes == 1; }));
  // Pumps on after the count is reached, so that a late focus move or a second change would show
  // in the checks.
  PumpEvents(50);
  EXPECT_TRUE(Box->FChecked);
  EXPECT_EQ(Form->FActiveWidget, Box);
  TypeKey(XK_Return);
  ASSERT_TRUE(PumpUntil([&] { return Changes == 2; }));
  EXPECT_FALSE(Box->FChecked);
  EXPECT_EQ(Form->FActiveWidget, Next);
  // The focus is on Next by now, so this letter reaches a check box and must leave it unchecked.
  TypeKey(XK_a);
  PumpEvents(50);
  EXPECT_FALSE(Next->FChecked);
}

TEST_F(CheckBoxTest, SetCheckedNeverFiresAndRepaintsOnlyOnAChange) {
  Show();
  Box->SetChecked(true);
  Box->SetChecked(true);
  EXPECT_EQ(Changes, 0);
  SyncDisplays();
  EXPECT_GT(Dark(InnerSquare()), 6) << "crossed";
  // Paint over the square from another client: an unchanged state leaves that alone.
  GC gc = XCreateGC(Peer(), Box->FWindow, 0, nullptr);
  XSetForeground(Peer(), gc, 0xFF0000);
  XFillRectangle(Peer(), Box->FWindow, gc, 0, 0, 4, 4);
  XFreeGC(Peer(), gc);
  // The red patch has to be on the server before SetChecked runs; otherwise it could land after a
  // repaint and hide it.
  XSync(Peer(), False);
  Box->SetChecked(true);
  EXPECT_EQ(ReadPixel(Box->FWindow, 0, 0), 0xFF0000u);
  Box->SetChecked(false);
  // The corner turns from red back to the selection colour, which proves that a real change
  // repaints the whole background and not just the square.
  EXPECT_EQ(ReadPixel(Box->FWindow, 0, 0), Navy);
  EXPECT_EQ(Dark(InnerSquare()), 0);
}

TEST_F(CheckBoxTest, FocusedAndUnfocusedPixels) {
  Show();
  int top = Box->HEIGHT / 2 - 7;
  EXPECT_EQ(ReadPixel(Box->FWindow, 0, 0), Navy);
  EXPECT_EQ(ReadPixel(Next->FWindow, 0, 0), Face);
  // The sunken square with a white inside at left 2.
  EXPECT_EQ(ReadPixel(Box->FWindow, 2, top), Shadow);
  EXPECT_EQ(ReadPixel(Box->FWindow, 5, top + 3), White);
  int caption = 0;
  for (unsigned long p : ReadPixels(Box->FWindow, 23, 0, Box->WIDTH - 23, Box->HEIGHT))
    caption += p != Navy;
  EXPECT_GT(caption, 10) << "white caption from x = 23 on the selection colour";
  int nextCaption = Dark(ReadPixels(Next->FWindow, 23, 0, Next->WIDTH - 23, Next->HEIGHT));
  EXPECT_GT(nextCaption, 10) << "black caption";
}

TEST_F(CheckBoxTest, ALowBoxPutsTheSquareAtTheTop) {
  // With a height of 10 the usual formula gives 10 / 2 - 7 = -2, two rows above the window. The
  // checks expect the square's frame at row 0 and its inner edge at row 1, so the offset must be
  // held at zero.
  Box->HEIGHT = 10;
  Box->SetChecked(true);
  Show();
  EXPECT_EQ(ReadPixel(Box->FWindow, 2, 0), Shadow);
  EXPECT_EQ(ReadPixel(Box->FWindow, 10, 1), 0x404040u) << "dark inner top edge, not shifted up";
}

TEST_F(CheckBoxTest, AFontThatCannotBeOpenedKeepsTheOldOne) {
  Show();
  ExpectAnUnopenableFontKeepsTheFont(Box, "#Label1");
}

} // namespace
