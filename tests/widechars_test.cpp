// Characters beyond 16 bits in the memo on a real X server, driven by XTest: such a character is
// held as a surrogate pair, and the arrows, the editing keys and a click treat the pair as the one
// character the user sees, and the memo paints it as one glyph.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <memory>
#include <string>
#include <utility>

#include "draw/gfxstyle.h"
#include "support/griduser.h"
#include "support/xharness.h"
#include "widgets/gfxform.h"
#include "widgets/wgmemo.h"

namespace {

// "a", U+1D538 (a double-struck A, in DejaVu Sans of the listed fonts) and "b": four 16-bit
// characters, positions 0 to 4, of which 2 lies between the halves of the pair.
const std::string Line = "a\xF0\x9D\x94\xB8"
                         "b";

class WideCharsTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { OpenToolkitDisplay(); }

  void SetUp() override {
    Form.reset(NewWidget<TGFXFORM>(nullptr));
    Form->FWindowPosition = WINPOS_AT_LEFT_TOP;
    Form->SetDimensions(60, 60, 420, 300);
    Memo = NewWidget<TWGMEMO>(Form.get());
    Memo->SetDimensions(10, 10, 300, 200);
    ASSERT_TRUE(ShowAndFocus(Form.get()));
    ASSERT_TRUE(PumpUntil([&] { return Memo->FFocused; }));
  }
  void TearDown() override {
    Form.reset();
    SyncDisplays();
  }

  void Key(KeySym keysym, unsigned modifiers = 0) {
    TypeKey(keysym, modifiers);
    SyncDisplays();
  }
  void SetLine(int pos) {
    Memo->SetText16(Utf8ToText16(Line));
    Memo->FCursorLine = 1;
    Memo->FCursorPos = pos;
    Memo->ResetSelection();
  }
  // Clicks the memo at x pixels from the start of the first line.
  void ClickLineAt(int x) {
    int rx, ry;
    WindowRootPosition(Memo->FWindow, rx, ry);
    FakeClick(rx + Memo->FSideMargin + x, ry + 3 + Memo->FLineHeight / 2);
    SyncDisplays();
  }
  int Width(int units) const {
    return Memo->FFont->TextWidth(Copy16(Utf8ToText16(Line), 1, units));
  }

  std::unique_ptr<TGFXFORM> Form;
  TWGMEMO *Memo = nullptr;
};

TEST_F(WideCharsTest, KeysStepOverAndDeleteAPairAsOneCharacter) {
  const struct {
    const char *Name;
    int Pos;
    KeySym Key;
    unsigned Modifiers;
    int After;
    std::string Text;
  } cases[] = {
      {"Right over the pair", 1, XK_Right, 0, 3, Line},
      {"Left over the pair", 3, XK_Left, 0, 1, Line},
      {"Shift+Right selects the pair", 1, XK_Right, ShiftMask, 3, Line},
      {"BackSpace deletes the pair", 3, XK_BackSpace, 0, 1, "ab"},
      {"Delete deletes the pair", 1, XK_Delete, 0, 1, "ab"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    SetLine(c.Pos);
    Key(c.Key, c.Modifiers);
    EXPECT_EQ(Memo->FCursorPos, c.After);
    EXPECT_EQ(Text16ToUtf8(Str8To16(Memo->Text())), c.Text);
  }
  SetLine(1);
  Key(XK_Right, ShiftMask);
  Key(XK_Delete);
  EXPECT_EQ(Text16ToUtf8(Str8To16(Memo->Text())), "ab") << "the selected pair goes whole";
}

TEST_F(WideCharsTest, AClickOnThePairNeverLandsBetweenItsHalves) {
  ASSERT_GT(Width(3), Width(1) + 2);
  const std::pair<int, int> clicks[] = {
      {Width(1) + 1, 1}, {Width(3) - 1, 3}, {Width(3), 3}, {Width(3) + 1, 3}};
  SetLine(4);
  for (const auto &[x, pos] : clicks) {
    SCOPED_TRACE(x);
    // A click far away first, so that clicks close together make no double click.
    ClickLineAt(250);
    ASSERT_TRUE(PumpUntil([&] { return Memo->FCursorPos == 4; }));
    ClickLineAt(x);
    ASSERT_TRUE(PumpUntil([&] { return Memo->FCursorPos == pos; })) << Memo->FCursorPos;
  }
}

// The line as the memo paints it is the line as the canvas draws a string: the pair as its one
// glyph (the canvas's own tests hold that against Xft).
TEST_F(WideCharsTest, TheMemoPaintsThePairAsOneGlyph) {
  Memo->SetText16(Utf8ToText16(Line + "\r\n"));
  Memo->FCursorLine = 2; // no cursor on the first line
  Memo->FCursorPos = 0;
  Memo->ResetSelection();
  Memo->DoPaint();
  SyncDisplays();
  const int w = Width(4) + 4, h = Memo->FLineHeight;
  const std::vector<unsigned long> painted = ReadPixels(Memo->FWindow, Memo->FSideMargin, 3, w, h);
  EXPECT_EQ(painted, RenderedText(Memo->FFont.get(), Utf8ToText16(Line), w, h, 0, 0, CLR_TEXT,
                                  Memo->FBackgroundColor));
}

} // namespace
