// SQL highlighting in the memo through the real server: keywords, strings, quoted names,
// numbers and comments are drawn in their own colours, plain text and an unhighlighted memo stay
// black and grey, the selection still shows over coloured text, and a comment opened on the
// first line of a 100,000-line text restyles what is visible until it is closed again.
#include <gtest/gtest.h>

#include <X11/XKBlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "support/widgetcheck.h"
#include "support/xharness.h"
#include "widgets/wgmemo.h"

namespace {

// Judges the memo's highlighting by the pixels it really draws. A test sets or types text, a
// helper turns part of a line into a rectangle by measuring with the memo's own font, and the
// pixels read there are reduced to one hue. Typed keys go through the server, and a test goes on
// once the form has counted their releases. The line given for measuring must therefore match what
// is on screen up to the end of the measured part.
constexpr unsigned long Navy = 0x000080;

enum class THue { Blank, Grey, Red, Green, Blue, Purple };

// The hue of the most coloured pixel of the block: what its text was drawn in.
THue HueOf(const std::vector<unsigned long> &pixels) {
  THue hue = THue::Blank;
  int best = 0;
  for (unsigned long p : pixels) {
    const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    // White sums to 765 and is skipped, while navy, 0x000080, sums to 128 and counts as text.
    if (r + g + b > 600)
      continue; // background
    const int spread = std::max({r, g, b}) - std::min({r, g, b});
    if (hue == THue::Blank)
      hue = THue::Grey;
    // The strictly greatest spread wins, so paler edge pixels of a glyph cannot override its full
    // colour.
    if (spread <= best || spread < 60)
      continue;
    best = spread;
    // Purple goes first: 0x800080 has equal red and blue, so it would fail both later comparisons
    // and end up as green.
    hue = b > g + 40 && r > g + 40 ? THue::Purple
          : b > r && b > g         ? THue::Blue
          : r > g && r > b         ? THue::Red
                                   : THue::Green;
  }
  return hue;
}

class MemoHighlightTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { OpenToolkitDisplay(); }

  void SetUp() override {
    Form.reset(NewWidget<TKeyForm>(nullptr));
    Form->FWindowPosition = WINPOS_AT_LEFT_TOP;
    Form->SetDimensions(100, 100, 520, 260);
    Memo = NewWidget<TWGMEMO>(Form.get());
    Memo->SetDimensions(10, 10, 500, 240);
    Memo->SetHighlighting(true);
    ASSERT_TRUE(ShowAndFocus(Form.get()));
  }
  void TearDown() override {
    Form.reset();
    SyncDisplays();
  }

  void Key(KeySym sym, unsigned mods = 0) {
    // Modifiers are released too: Shift with a key gives two releases, so the wait is for the last
    // one.
    const int expected = Form->KeyUps + 1 + std::popcount(mods);
    TypeKey(sym, mods);
    ASSERT_TRUE(PumpUntil([&] { return Form->KeyUps >= expected; }));
  }
  void Type(const std::string &text) {
    for (char c : text) {
      char name[2] = {c, 0};
      // Letters and digits are their own keysym names, but these two characters are not and would
      // give no symbol.
      const KeySym sym = c == '/' ? XK_slash : c == '*' ? XK_asterisk : XStringToKeysym(name);
      const KeyCode code = XKeysymToKeycode(Peer(), sym);
      // Shift is added when the key's plain level gives another symbol, as for an asterisk on a
      // shifted digit key.
      Key(sym, XkbKeycodeToKeysym(Peer(), code, 0, 0) == sym ? 0 : ShiftMask);
    }
  }
  int Width(const std::string &s) const { return Memo->FFont->TextWidth(Str8To16(s)); }
  // The hue of the characters from..from + count - 1 of line n (on screen).
  THue Hue(int n, const std::string &line, int from, int count) {
    const int top = 3 + (n - Memo->FFirstLine) * Memo->FLineHeight;
    const int x = 3 - Memo->FHOffset + Width(line.substr(0, from));
    // The height stops one row short of the line's last row, which the selection test reads
    // instead.
    return HueOf(
        ReadPixels(Memo->FWindow, x, top, Width(line.substr(from, count)), Memo->FLineHeight - 1));
  }

  std::unique_ptr<TKeyForm> Form;
  // Made with Form as its owner, so the fixture deletes the form alone.
  TWGMEMO *Memo = nullptr;
};

TEST_F(MemoHighlightTest, EachKindOfTokenHasItsColour) {
  const std::string line = "select 'it''s', \"Name\", 42 from tab -- note";
  Memo->SetText(line + "\r\n/* a\r\nb */ plain");
  const struct {
    const char *Token;
    THue Hue;
  } cases[] = {
      {"select", THue::Blue},   {"'it''s'", THue::Red}, {"\"Name\"", THue::Purple},
      {"42", THue::Green},      {"from", THue::Blue},   {"tab", THue::Grey},
      {"-- note", THue::Green},
  };
  for (const auto &c : cases)
    EXPECT_EQ(Hue(1, line, static_cast<int>(line.find(c.Token)), static_cast<int>(strlen(c.Token))),
              c.Hue)
        << c.Token;
  EXPECT_EQ(Hue(3, "b */ plain", 0, 4), THue::Green) << "the comment goes on in line 3";
  EXPECT_EQ(Hue(3, "b */ plain", 5, 5), THue::Grey);
  Memo->SetHighlighting(false);
  EXPECT_EQ(Hue(1, line, 0, 6), THue::Grey) << "without highlighting all is plain";
}

TEST_F(MemoHighlightTest, TheSelectionShowsOverColouredText) {
  Memo->SetText("select 1");
  Key(XK_a, ControlMask);
  const int bottom = 3 + Memo->FLineHeight - 1;
  EXPECT_EQ(ReadPixel(Memo->FWindow, 3 + Width("sel"), bottom), Navy);
  EXPECT_EQ(ReadPixel(Memo->FWindow, 3 + Width("select "), bottom), Navy);
}

TEST_F(MemoHighlightTest, ACommentOpenedAtTheTopOfALongTextRestylesWhatIsVisible) {
  std::string text;
  for (int i = 1; i <= 100000; ++i)
    text += "select " + std::to_string(i) + "\r\n";
  Memo->SetText(text);
  EXPECT_EQ(Hue(3, "select 3", 0, 6), THue::Blue);
  // Counts on the caret being at the start of the text, so that the comment opens before the first
  // select.
  Type("/*");
  EXPECT_EQ(Hue(3, "select 3", 0, 6), THue::Green);
  EXPECT_EQ(Hue(8, "select 8", 7, 1), THue::Green);
  Key(XK_End);
  Type("*/");
  EXPECT_EQ(Hue(3, "select 3", 0, 6), THue::Blue);
  EXPECT_EQ(Hue(8, "select 8", 7, 1), THue::Green) << "a number again";
  // Removes the closing mark again, so the comment is open to the end of the text.
  Key(XK_BackSpace);
  Key(XK_BackSpace);
  Key(XK_End, ControlMask);
  // Six characters are measured, so the digits of the given line do not matter.
  EXPECT_EQ(Hue(Memo->LineCount() - 1, "select 99999", 0, 6), THue::Green)
      << "the comment reaches the end";
  Key(XK_Home, ControlMask);
  Key(XK_Delete);
  Key(XK_Delete);
  Key(XK_End, ControlMask);
  EXPECT_EQ(Hue(Memo->LineCount() - 1, "select 99999", 0, 6), THue::Blue);
}

} // namespace
