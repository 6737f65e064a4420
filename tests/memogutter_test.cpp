// The memo's aids for SQL through the real server: the gutter's line numbers read back as pixels
// against the same numbers drawn by hand (its width following the line count, the cursor's line
// marked), the pair of brackets at the cursor (brackets in strings and comments left out) and its
// mark in the pixels, and Ctrl+/ commenting and uncommenting lines as one undo step.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "display/xdisplay.h"
#include "draw/gfxcanvas.h"
#include "draw/gfxstyle.h"
#include "support/memoform.h"
#include "support/widgetcheck.h"
#include "support/xharness.h"
#include "widgets/gfxform.h"
#include "widgets/wgmemo.h"

namespace {

constexpr unsigned long White = 0xFFFFFF, GutterColor = 0xD4D0C8, BracketColor = 0xD0D0FF;
// The numbers end this many pixels left of the gutter's right edge.
constexpr int NumberPad = 4;

std::string WithCRLF(const std::string &s) {
  std::string out;
  for (char c : s)
    out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

std::string WithLF(const std::string &s) {
  std::string out;
  for (char c : s)
    if (c != '\r')
      out += c;
  return out;
}

std::string NumberedLines(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i)
    text += (i > 1 ? "\r\n" : "") + std::string("select ") + std::to_string(i);
  return text;
}

class MemoAidsTest : public TMemoFormTest<TKeyForm> {
protected:
  void SetUp() override {
    ShowMemoForm(420, 260, 380, 200, [this] {
      Memo->SetHighlighting(true);
      Memo->SetGutter(true);
      Memo->SetBracketMatching(true);
      Memo->FLineComment = Str8To16("--");
    });
  }

  // The gutter's cell of the visible line n as the memo painted it.
  std::vector<unsigned long> GutterCell(int n) {
    SyncDisplays();
    const int y = 3 + (n - Memo->FFirstLine) * Memo->FLineHeight;
    return ReadPixels(Memo->FWindow, 2, y, Memo->GutterWidth() - 2, Memo->FLineHeight);
  }
  // The same cell drawn by hand: the number right-aligned in the memo's font, grey on the
  // gutter's colour, or for the cursor's line black on white.
  std::vector<unsigned long> ExpectedCell(int n, bool current) {
    const int width = Memo->GutterWidth(), height = Memo->FLineHeight;
    const Window window = CreateBareWindow(0, 0, width, height, current ? White : GutterColor);
    std::vector<unsigned long> pixels;
    {
      TGFXCANVAS canvas(window);
      const Text16 number = Str8To16(std::to_string(n));
      canvas.SetFont(Memo->FFont.get());
      canvas.SetTextColor(current ? CLR_TEXT : CLR_SHADOW);
      canvas.DrawString(width - NumberPad - TextWidth(Memo->FFont.get(), number), 0, number);
      XSync(GfxDisplay, False);
      pixels = ReadPixels(window, 2, 0, width - 2, height);
    }
    XDestroyWindow(GfxDisplay, window);
    return pixels;
  }
  // Whether the bracket mark's colour shows in the cell of character pos of the visible line n.
  bool Marked(int n, int pos) {
    SyncDisplays();
    const Text16 &line = Memo->GetLine(n);
    const int x = Memo->TextLeft() + TextWidth(Memo->FFont.get(), Copy16(line, 1, pos));
    const int w = TextWidth(Memo->FFont.get(), Copy16(line, pos + 1, 1));
    const int y = 3 + (n - Memo->FFirstLine) * Memo->FLineHeight;
    const auto pixels = ReadPixels(Memo->FWindow, x, y, w, Memo->FLineHeight);
    return std::find(pixels.begin(), pixels.end(), BracketColor) != pixels.end();
  }
};

TEST_F(MemoAidsTest, TheGutterNumbersTheLinesAndMarksTheCursorsLine) {
  Memo->SetText(NumberedLines(120));
  Keys("{C-Home}");
  const int visible = std::min(Memo->VisibleLines(), 6);
  for (int n = 1; n <= visible; ++n)
    EXPECT_EQ(GutterCell(n), ExpectedCell(n, n == 1)) << "line " << n;
  EXPECT_NE(ExpectedCell(2, false), ExpectedCell(3, false)) << "the numbers show";
  Keys("{Down}{Down}");
  for (int n = 1; n <= visible; ++n)
    EXPECT_EQ(GutterCell(n), ExpectedCell(n, n == 3)) << "line " << n << " after two Downs";
  // Right of the gutter the text's white starts.
  SyncDisplays();
  EXPECT_EQ(ReadPixel(Memo->FWindow, Memo->GutterWidth() - 1, Memo->HEIGHT / 2), GutterColor);
  EXPECT_EQ(ReadPixel(Memo->FWindow, Memo->GutterWidth() + 1, Memo->HEIGHT / 2), White);
}

TEST_F(MemoAidsTest, TheGutterWidthFollowsTheLineCount) {
  const int digit = TextWidth(Memo->FFont.get(), Str8To16("0"));
  const struct {
    int Lines, Digits;
  } cases[] = {{1, 2}, {99, 2}, {100, 3}, {999, 3}, {1000, 4}, {12345, 5}};
  Memo->SetText(NumberedLines(1));
  const int two = Memo->GutterWidth();
  for (const auto &c : cases) {
    Memo->SetText(NumberedLines(c.Lines));
    EXPECT_EQ(Memo->GutterWidth(), two + (c.Digits - 2) * digit) << c.Lines;
    EXPECT_EQ(Memo->TextLeft(), Memo->GutterWidth() + Memo->FSideMargin);
  }
  // Typing the line that makes three digits widens it at once.
  Memo->SetText(NumberedLines(99));
  Keys("{C-End}{Return}");
  EXPECT_EQ(Memo->GutterWidth(), two + digit);
  EXPECT_EQ(GutterCell(Memo->FFirstLine), ExpectedCell(Memo->FFirstLine, false));
  Memo->SetGutter(false);
  EXPECT_EQ(Memo->GutterWidth(), 0);
  EXPECT_EQ(Memo->TextLeft(), Memo->FSideMargin);
}

TEST_F(MemoAidsTest, BracketsPairOutsideStringsAndComments) {
  Memo->SetText(WithCRLF("select f(a, '(', b) -- )\nfrom (t\n)\n/* ( */ (x) [y]"));
  // At: the cursor; Bracket, Partner: "line:pos", or "" when nothing pairs.
  const struct {
    int Line, Pos;
    const char *Bracket, *Partner;
  } cases[] = {
      {1, 8, "1:8", "1:18"}, {1, 9, "1:8", "1:18"}, {1, 19, "1:18", "1:8"},  {1, 13, "", ""},
      {1, 23, "", ""},       {2, 5, "2:5", "3:0"},  {3, 0, "3:0", "2:5"},    {3, 1, "3:0", "2:5"},
      {4, 3, "", ""},        {4, 8, "4:8", "4:10"}, {4, 12, "4:12", "4:14"}, {4, 1, "", ""},
  };
  auto where = [](TTextPlace p) { return std::to_string(p.Line) + ":" + std::to_string(p.Pos); };
  for (const auto &c : cases) {
    Memo->FCursorLine = c.Line;
    Memo->FCursorPos = c.Pos;
    TTextPlace bracket, partner;
    const bool paired = Memo->BracketPair(bracket, partner);
    EXPECT_EQ(paired ? where(bracket) : "", c.Bracket) << c.Line << ":" << c.Pos;
    EXPECT_EQ(paired ? where(partner) : "", c.Partner) << c.Line << ":" << c.Pos;
  }
  // The mark as the user sees it, after moving there with the keys.
  Keys("{C-Home}");
  for (int i = 0; i < 8; ++i)
    Keys("{Right}");
  EXPECT_TRUE(Marked(1, 8));
  EXPECT_TRUE(Marked(1, 18));
  EXPECT_FALSE(Marked(1, 13)) << "the bracket in the string";
  EXPECT_FALSE(Marked(1, 23)) << "the bracket in the comment";
  Keys("{Left}{Left}");
  EXPECT_FALSE(Marked(1, 8)) << "no bracket at the cursor";
  EXPECT_FALSE(Marked(1, 18));
  Memo->SetBracketMatching(false);
  Keys("{Right}{Right}");
  EXPECT_FALSE(Marked(1, 18)) << "turned off";
}

TEST_F(MemoAidsTest, CtrlSlashCommentsAndUncommentsTheLines) {
  const struct {
    const char *Name, *Text, *Keys, *After;
  } cases[] = {
      {"the cursor's line", "select 1", "{End}{C-slash}", "-- select 1"},
      {"uncommented again", "-- select 1", "{C-slash}", "select 1"},
      {"without a blank after the mark", "--select 1", "{C-slash}", "select 1"},
      {"at the least indentation, blank lines left alone", "  a\n    b\n\n  c", "{C-a}{C-slash}",
       "  -- a\n  --   b\n\n  -- c"},
      {"indented lines uncommented", "  -- a\n  --   b\n\n  -- c", "{C-a}{C-slash}",
       "  a\n    b\n\n  c"},
      {"a line without the mark comments them all", "-- a\nb", "{C-a}{C-slash}", "-- -- a\n-- b"},
      {"a selection ending at a line's start leaves that line", "a\nb\nc",
       "{C-Home}{S-Down}{S-Down}{C-slash}", "-- a\n-- b\nc"},
      {"a blank line alone", "", "{C-slash}", "-- "},
  };
  for (const auto &c : cases) {
    Memo->SetText(WithCRLF(c.Text));
    Keys(c.Keys);
    EXPECT_EQ(WithLF(Memo->Text()), c.After) << c.Name;
    Keys("{C-z}");
    EXPECT_EQ(WithLF(Memo->Text()), c.Text) << c.Name << ": one Ctrl+Z";
  }
  Memo->SetText("  select 1");
  Keys("{End}{Left}{C-slash}");
  EXPECT_EQ(Memo->FCursorPos, 12) << "the cursor stays before the 1";
  Keys("{C-slash}");
  EXPECT_EQ(Memo->FCursorPos, 9);
  Memo->SetText("-- a\r\nb");
  Keys("{C-a}{C-slash}");
  EXPECT_EQ(WithLF(Memo->SelectedText()), "-- -- a\n-- b") << "the lines stay selected";
  Memo->FLineComment.clear();
  Memo->SetText("a");
  Keys("{C-slash}");
  EXPECT_EQ(Memo->Text(), "a") << "without a comment mark Ctrl+/ is the parent's";
}

} // namespace
