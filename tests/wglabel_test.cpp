// The label on a real X server: its size from the font, its pixels read back, and repainting only
// when a setter changes something.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "display/xdisplay.h"
#include "support/widgetcheck.h"
#include "support/xharness.h"
#include "widgets/gfxform.h"
#include "widgets/wglabel.h"

namespace {

constexpr unsigned long Background = 0xD4D0C8;

// The three channels are tested separately and all must be under 0x80. Black text and its darker
// antialiased edges count; 0xFF0000 and the background do not.
bool Dark(unsigned long p) {
  return ((p >> 16) & 0xFF) < 0x80 && ((p >> 8) & 0xFF) < 0x80 && (p & 0xFF) < 0x80;
}
// The background's red, 0xD4, is above 0xC0 as well, but its green of 0xD0 rules it out, so it
// adds nothing to the count.
bool Reddish(unsigned long p) {
  return ((p >> 16) & 0xFF) > 0xC0 && ((p >> 8) & 0xFF) < 0x80 && (p & 0xFF) < 0x80;
}

int Count(const std::vector<unsigned long> &pixels, bool (*pred)(unsigned long)) {
  int n = 0;
  for (unsigned long p : pixels)
    n += pred(p);
  return n;
}

class LabelTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { OpenToolkitDisplay(); }

  void SetUp() override {
    // The unique_ptr holds the form, while labels are raw pointers made with the form as their
    // parent; no test deletes one.
    Form.reset(NewWidget<TGFXFORM>(nullptr));
    Form->SetDimensions(0, 0, 300, 100);
  }
  void TearDown() override {
    Form.reset();
    SyncDisplays();
  }

  // An ASSERT in a helper leaves just the helper, so a timeout here is reported but the calling
  // test goes on.
  void ShowAndWait(TWGLABEL *label) {
    Form->Show();
    ASSERT_TRUE(PumpUntil([&] {
      // The attributes are asked for over another connection. Without this sync the toolkit's
      // buffered create and map requests might not have reached the server yet.
      XSync(GfxDisplay, False);
      XWindowAttributes a;
      return XGetWindowAttributes(Peer(), label->FWindow, &a) && a.map_state == IsViewable;
    }));
    // Viewable means mapped, not painted: the expose events still have to be handled before pixels
    // are read.
    PumpEvents(100);
  }

  std::vector<unsigned long> Pixels(TWGLABEL *label) {
    SyncDisplays();
    return ReadPixels(label->FWindow, 0, 0, label->WIDTH, label->HEIGHT);
  }

  std::unique_ptr<TGFXFORM> Form;
};

TEST_F(LabelTest, ConstructorDefaults) {
  auto *label = NewWidget<TWGLABEL>(Form.get());
  EXPECT_EQ(label->GetText8(), "Label");
  EXPECT_EQ(label->WIDTH, 80);
  ASSERT_TRUE(label->FFont);
  EXPECT_EQ(label->HEIGHT, label->FFont->Height());
  EXPECT_EQ(label->COLOR, 0x80000008u);
  EXPECT_EQ(label->GetFontName(), "#Label1");
  EXPECT_FALSE(label->FFocusable);
}

TEST_F(LabelTest, CreateLabelIsAsWideAsItsTextAndAsHighAsTheFont) {
  auto *label = CreateLabel(Form.get(), 12, 34, "Server:");
  EXPECT_EQ(label->LEFT, 12);
  EXPECT_EQ(label->TOP, 34);
  EXPECT_EQ(label->GetText8(), "Server:");
  EXPECT_EQ(label->WIDTH, label->FFont->TextWidth(Str8To16("Server:")));
  EXPECT_GT(label->WIDTH, 20);
  EXPECT_EQ(label->HEIGHT, label->FFont->Height());
}

TEST_F(LabelTest, PaintsDarkTextOnTheWindowBackground) {
  auto *label = CreateLabel(Form.get(), 10, 10, "Server:");
  // The loop below checks the last 15 of these 20 columns, which leaves 5 for a glyph that reaches
  // past its advance width.
  label->WIDTH += 20; // room right of the text
  ShowAndWait(label);
  auto pixels = Pixels(label);
  EXPECT_GT(Count(pixels, Dark), 20);
  for (int y = 0; y < label->HEIGHT; ++y)
    for (int x = label->WIDTH - 15; x < label->WIDTH; ++x)
      ASSERT_EQ(pixels[y * label->WIDTH + x], Background) << x << "," << y;
  EXPECT_EQ(pixels[0], Background);
}

TEST_F(LabelTest, ColourAndTextSetBeforeShowingAreUsedByTheFirstPaint) {
  auto *label = CreateLabel(Form.get(), 10, 10, "Server:");
  label->SetColor(0x00FF0000);
  label->SetText8("Database name");
  EXPECT_EQ(label->WIDTH, label->FFont->TextWidth(Str8To16("Server:"))) << "size unchanged";
  ShowAndWait(label);
  auto pixels = Pixels(label);
  EXPECT_GT(Count(pixels, Reddish), 20);
  // Red glyph edges blend 0xFF with the background's 0xD4, so their red channel stays far above
  // 0x80 and no blended pixel counts as dark.
  EXPECT_EQ(Count(pixels, Dark), 0);
}

TEST_F(LabelTest, SettersRepaintOnlyWhenTheValueChanges) {
  auto *label = CreateLabel(Form.get(), 10, 10, "Server:");
  ShowAndWait(label);
  struct {
    const char *Name;
    std::function<void()> Same, Different;
  } cases[] = {
      {"text", [&] { label->SetText8("Server:"); }, [&] { label->SetText8("User:"); }},
      {"colour", [&] { label->SetColor(0x80000008); }, [&] { label->SetColor(0x000000FF); }},
  };
  for (auto &c : cases) {
    // White drawn behind the toolkit's back stays until the label paints again, so one pixel tells
    // whether a setter painted: white after Same, background after Different.
    ScribbleWhite(label->FWindow, label->WIDTH, label->HEIGHT);
    c.Same();
    int x = label->WIDTH - 1, y = label->HEIGHT - 1; // below the baseline, right of the text
    EXPECT_EQ(ReadPixel(label->FWindow, x, y), 0xFFFFFFu) << c.Name << ": repainted";
    c.Different();
    EXPECT_EQ(ReadPixel(label->FWindow, x, y), Background) << c.Name << ": not repainted";
  }
}

TEST_F(LabelTest, BoldFontKeepsTheSizeAndDrawsHeavierText) {
  auto *regular = CreateLabel(Form.get(), 10, 10, "Database");
  auto *bold = CreateLabel(Form.get(), 10, 40, "Database");
  int width = bold->WIDTH, height = bold->HEIGHT;
  bold->SetFontName("#Label2");
  EXPECT_EQ(bold->GetFontName(), "#Label2");
  EXPECT_EQ(bold->WIDTH, width);
  EXPECT_EQ(bold->HEIGHT, height);
  ShowAndWait(bold);
  SyncDisplays();
  int regularInk = Count(Pixels(regular), Dark);
  int boldInk = Count(Pixels(bold), Dark);
  // With 100 dark pixels in the regular label the bold one needs more than 120, so a small
  // difference in rasterising does not pass as bold.
  EXPECT_GT(boldInk, regularInk + regularInk / 5);
}

// A description fontconfig refuses leaves the label with its font, still painting.
TEST_F(LabelTest, AFontThatCannotBeOpenedKeepsTheOldOne) {
  auto *label = CreateLabel(Form.get(), 10, 10, "Database");
  ShowAndWait(label);
  ExpectAnUnopenableFontKeepsTheFont(label, "#Label1");
  EXPECT_GT(Count(Pixels(label), Dark), 0);
}

} // namespace
