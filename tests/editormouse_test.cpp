// The mouse in the memo and the edit through the real server: double clicks select a word,
// triple clicks the line (the edit's whole text), dragging beyond the memo's top or bottom edge
// scrolls and extends the selection (pixel rows read back), a selection is offered as the
// PRIMARY selection to another client (xclip), a middle click pastes another client's PRIMARY
// at the click point, and the password edit never offers its text.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/keysym.h>

#include <bit>
#include <memory>
#include <string>

#include "display/clipboard.h"
#include "display/xclipboard.h"
#include "support/editorsform.h"
#include "support/widgetcheck.h"
#include "support/xharness.h"
#include "widgets/wgedit.h"
#include "widgets/wgmemo.h"

namespace {

constexpr unsigned long White = 0xFFFFFF, Navy = 0x000080;

class EditorMouseTest : public ::testing::Test, protected TEditorsForm<TKeyForm> {
protected:
  static void SetUpTestSuite() { OpenToolkitDisplay(); }

  void SetUp() override {
    MakeEditors();
    ASSERT_TRUE(ShowAndFocus(Form.get()));
  }
  void TearDown() override {
    FakeButton(1, false);
    Form.reset();
    SyncDisplays();
  }

  void PointAt(TWIDGET *w, int x, int y) {
    int rx, ry;
    WindowRootPosition(w->FWindow, rx, ry);
    FakeMotion(rx + x, ry + y);
    SyncDisplays();
  }
  // Clicks times in quick succession at one place, as a user's double or triple click.
  void Click(TWIDGET *w, int x, int y, int times, unsigned button = 1) {
    PointAt(w, x, y);
    for (int i = 0; i < times; ++i) {
      FakeButton(button, true);
      FakeButton(button, false);
    }
    SyncDisplays();
    PumpEvents(50);
  }
  void Key(KeySym sym, unsigned mods = 0) {
    const int expected = Form->KeyUps + 1 + std::popcount(mods);
    TypeKey(sym, mods);
    ASSERT_TRUE(PumpUntil([&] { return Form->KeyUps >= expected; }));
  }
  int Width(const std::string &text) const { return Memo->FFont->TextWidth(Str8To16(text)); }
  int LineTop(int n) const { return 3 + (n - Memo->FFirstLine) * Memo->FLineHeight; }
  // The bottom pixel row of a memo line, below the glyphs: white, or navy where selected.
  unsigned long UnderLine(int n, int x) {
    return ReadPixel(Memo->FWindow, x, LineTop(n) + Memo->FLineHeight - 1);
  }
  // Another client (xclip) takes PRIMARY with the text; returns once it owns it.
  void PeerOffersPrimary(const std::string &text) {
    PeerTakesSelection("printf '%s' '" + text + "' | xclip -i >/dev/null 2>&1", "PRIMARY");
  }
};

TEST_F(EditorMouseTest, DoubleClickSelectsAWordAndTripleClickTheLine) {
  Memo->SetText("select abc_def, x\r\nnext line");
  const int y = LineTop(1) + 4, x = 3 + Width("select ab");
  Click(Memo, x, y, 2);
  ASSERT_TRUE(PumpUntil([&] { return Memo->SelectedText() == "abc_def"; }));
  EXPECT_EQ(UnderLine(1, 3 + Width("select a")), Navy);
  EXPECT_EQ(UnderLine(1, 3 + Width("select abc_de")), Navy);
  EXPECT_EQ(UnderLine(1, 3 + Width("select abc_def, ")), White);
  EXPECT_EQ(UnderLine(1, 3 + Width("sel")), White);
  Click(Memo, 3 + Width("ne"), LineTop(2) + 4, 3);
  ASSERT_TRUE(PumpUntil([&] { return Memo->SelectedText() == "next line"; }))
      << "the last line has no break to take";
  Click(Memo, x, y, 3);
  ASSERT_TRUE(PumpUntil([&] { return Memo->SelectedText() == "select abc_def, x\r\n"; }));
  EXPECT_EQ(UnderLine(1, 3 + Width("sel")), Navy);
  EXPECT_EQ(UnderLine(2, 3 + Width("ne")), White);
  // Quick clicks at different places are single clicks.
  PointAt(Memo, 3 + Width("s"), y);
  FakeButton(1, true);
  FakeButton(1, false);
  PointAt(Memo, 3 + Width("select abc_d"), y);
  FakeButton(1, true);
  FakeButton(1, false);
  SyncDisplays();
  PumpEvents(50);
  EXPECT_FALSE(Memo->HasSelection());
}

TEST_F(EditorMouseTest, TheEditSelectsAWordThenItsWholeText) {
  Edit->SetText8("select abc_def, x");
  const int x = 3 + Width("select ab");
  Click(Edit, x, 8, 2);
  ASSERT_TRUE(PumpUntil([&] { return Edit->GetSelectedText() == Str8To16("abc_def"); }));
  Click(Edit, x, 8, 3);
  ASSERT_TRUE(PumpUntil([&] { return Edit->GetSelectedText() == Edit->TEXT; }));
}

TEST_F(EditorMouseTest, DraggingBeyondTheEdgesScrollsAndExtendsTheSelection) {
  std::string text;
  for (int i = 1; i <= 100; ++i)
    text += "line " + std::to_string(i) + "\r\n";
  Memo->SetText(text);
  const int rows = Memo->VisibleLines();
  ASSERT_LT(rows, 20);
  PointAt(Memo, 3, LineTop(1) + 4);
  FakeButton(1, true);
  PointAt(Memo, 3, LineTop(2) + 4);
  PointAt(Memo, 3, Memo->HEIGHT + 2);
  ASSERT_TRUE(PumpUntil([&] { return Memo->FFirstLine == 2; }));
  PointAt(Memo, 3, Memo->HEIGHT + 4 * Memo->FLineHeight);
  ASSERT_TRUE(PumpUntil([&] { return Memo->FFirstLine > 2; })) << "farther scrolls faster";
  const int first = Memo->FFirstLine;
  EXPECT_EQ(Memo->FCursorLine, first + rows - 1) << "the selection reaches the last row";
  EXPECT_EQ(Memo->SelectedText().substr(0, 8), "line 1\r\n");
  // Every row above the cursor's is selected as far as its text goes, the cursor's row not.
  const int space = 3 + Width("line") + 1;
  for (int n = first; n < first + rows - 1; ++n)
    EXPECT_EQ(UnderLine(n, space), Navy) << "line " << n;
  EXPECT_EQ(UnderLine(first + rows - 1, space), White);
  PointAt(Memo, 3, -2);
  ASSERT_TRUE(PumpUntil([&] { return Memo->FFirstLine == first - 1; }));
  EXPECT_EQ(Memo->FCursorLine, first - 1);
  FakeButton(1, false);
  SyncDisplays();
  PointAt(Memo, 3, Memo->HEIGHT + 20);
  PumpEvents(50);
  EXPECT_EQ(Memo->FFirstLine, first - 1) << "without the button nothing scrolls";
}

TEST_F(EditorMouseTest, ASelectionIsOfferedAsPrimary) {
  Memo->SetText("hello w\xF6rld");
  const int y = LineTop(1) + 4;
  PointAt(Memo, 3 + Width("hello "), y);
  FakeButton(1, true);
  PointAt(Memo, 3 + Width("hello w\xF6rld") + 20, y);
  FakeButton(1, false);
  SyncDisplays();
  ASSERT_TRUE(PumpUntil([&] { return Memo->SelectedText() == "w\xF6rld"; }));
  EXPECT_EQ(RunPeer("xclip -o"), "w\xC3\xB6rld");
  EXPECT_NE(PeerClipboard(), "w\xC3\xB6rld") << "a selection is no copy";
  Edit->SetText8("one two");
  Click(Edit, 3 + Width("one t"), 8, 2);
  EXPECT_EQ(RunPeer("xclip -o"), "two");
  // Selecting with the keyboard offers it too.
  Form->SetActiveWidget(Memo);
  Key(XK_Home);
  Key(XK_End, ShiftMask);
  EXPECT_EQ(RunPeer("xclip -o"), "hello w\xC3\xB6rld");
}

TEST_F(EditorMouseTest, AMiddleClickPastesPrimaryAtTheClickPoint) {
  Memo->SetText("hello world");
  Edit->SetText8("one two");
  PeerOffersPrimary("PRIM");
  Click(Memo, 3 + Width("hello "), LineTop(1) + 4, 1, 2);
  ASSERT_TRUE(PumpUntil([&] { return Memo->Text() == "hello PRIMworld"; }));
  EXPECT_EQ(Memo->FCursorPos, 10);
  Click(Edit, 3 + Width("one "), 8, 1, 2);
  ASSERT_TRUE(PumpUntil([&] { return Edit->GetText8() == "one PRIMtwo"; }));
  // The paste is a step of its own.
  Key(XK_z, ControlMask);
  EXPECT_EQ(Edit->GetText8(), "one two");
}

TEST_F(EditorMouseTest, ThePasswordEditNeverOffersPrimary) {
  PeerOffersPrimary("before");
  Password->SetText8("secret words");
  Click(Password, 3 + Width("*"), 8, 2);
  ASSERT_TRUE(PumpUntil([&] { return Password->FSelLength == 12; }));
  EXPECT_EQ(RunPeer("xclip -o"), "before");
  Key(XK_a, ControlMask);
  EXPECT_EQ(RunPeer("xclip -o"), "before");
  Key(XK_Home);
  Key(XK_End, ShiftMask);
  EXPECT_EQ(Password->FSelLength, 12);
  EXPECT_EQ(RunPeer("xclip -o"), "before");
}

} // namespace
