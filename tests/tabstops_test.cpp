// Tab characters through the real server: measured to the next tab stop (every four widths of a
// space), drawn as white space by the canvas, and counted by the memo and the edit for the
// cursor, clicks and the selection when a text with tabs is pasted, and in the message box's
// lines; the grid's cells show a tab as one mark instead, so that a row keeps its columns.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <bit>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/gfxdialogs.h"
#include "display/clipboard.h"
#include "draw/gfxcanvas.h"
#include "draw/gfxstyle.h"
#include "grids/wgdbgrid.h"
#include "support/dbcases.h"
#include "support/griduser.h"
#include "support/widgetcheck.h"
#include "support/xharness.h"
#include "widgets/wgedit.h"
#include "widgets/wgmemo.h"

namespace {

constexpr unsigned long White = 0xFFFFFF;

Text16 T(const std::string &s) { return Str8To16(s); }

int Ink(const std::vector<unsigned long> &pixels) {
  int ink = 0;
  for (unsigned long p : pixels)
    ink += p != White;
  return ink;
}

class TabStops : public ::testing::Test {
protected:
  static void SetUpTestSuite() { OpenToolkitDisplay(); }
};

TEST_F(TabStops, ATabReachesTheNextStopFromTheStartOfTheText) {
  auto mono = GetFont("Courier New-10");
  ASSERT_TRUE(mono);
  const int w = mono->CharWidth('a');
  ASSERT_EQ(mono->CharWidth(' '), w);
  EXPECT_EQ(mono->TabWidth(), 4 * w);
  const struct {
    const char *Text;
    int Chars;
  } cases[] = {
      {"\t", 4}, {"a\t", 4}, {"abc\t", 4}, {"abcd\t", 8}, {"\t\tx", 9}, {"ab\tc\td", 9},
  };
  for (const auto &c : cases)
    EXPECT_EQ(mono->TextWidth(T(c.Text)), c.Chars * w) << c.Text;
  EXPECT_EQ(mono->NearestPosition(T("a\tb"), 4 * w - 1, 0), 2);
  EXPECT_EQ(mono->NearestPosition(T("a\tb"), 2 * w, 0), 1) << "nearer the tab's start";
}

// A tab is no glyph: the text around it is drawn where the tab stop puts it.
TEST_F(TabStops, TheCanvasDrawsTabsAsWhiteSpace) {
  auto font = GetFont("Arial-10");
  ASSERT_TRUE(font);
  const int w = 120, h = font->Height();
  auto render = [&](const std::vector<std::pair<int, std::string>> &pieces) {
    Window window = CreateBareWindow(1024 - w, 768 - h, w, h, 0);
    std::vector<unsigned long> pixels;
    {
      TGFXCANVAS canvas(window);
      canvas.Clear(CLR_TEXT_BACKGROUND);
      canvas.SetFont(font.get());
      canvas.SetTextColor(CLR_TEXT);
      for (const auto &[x, text] : pieces)
        canvas.DrawString(x, 0, T(text));
      pixels = ReadPixels(window, 0, 0, w, h);
    }
    XDestroyWindow(GfxDisplay, window);
    return pixels;
  };
  const int stop = font->TabWidth();
  ASSERT_LT(font->TextWidth(T("i")), stop);
  ASSERT_LT(font->TextWidth(T("c")), stop);
  EXPECT_EQ(render({{5, "i\tc\t\td"}}), render({{5, "i"}, {5 + stop, "c"}, {5 + 3 * stop, "d"}}));
  EXPECT_EQ(Ink(render({{5, "\t\t"}})), 0);
}

class TabEditors : public TabStops {
protected:
  void SetUp() override {
    Form.reset(NewWidget<TKeyForm>(nullptr));
    Form->FWindowPosition = WINPOS_AT_LEFT_TOP;
    Form->SetDimensions(100, 100, 420, 200);
    Memo = NewWidget<TWGMEMO>(Form.get());
    Memo->SetDimensions(10, 10, 300, 100);
    Edit = CreateEdit(Form.get(), 10, 140, 300, 0);
    ASSERT_TRUE(ShowAndFocus(Form.get()));
  }
  void TearDown() override {
    Form.reset();
    SyncDisplays();
  }
  void Key(KeySym sym, unsigned mods = 0) {
    const int expected = Form->KeyUps + 1 + std::popcount(mods);
    TypeKey(sym, mods);
    ASSERT_TRUE(PumpUntil([&] { return Form->KeyUps >= expected; }));
  }
  void ClickAt(TWIDGET *w, int x, int y) {
    int rx, ry;
    WindowRootPosition(w->FWindow, rx, ry);
    FakeMotion(rx + x, ry + y);
    FakeButton(1, true);
    FakeButton(1, false);
    SyncDisplays();
    PumpEvents(50);
  }
  int Width(const std::string &s) const { return Memo->FFont->TextWidth(T(s)); }

  std::unique_ptr<TKeyForm> Form;
  TWGMEMO *Memo = nullptr;
  TWGEDIT *Edit = nullptr;
};

// "i<Tab>cd" pasted: the cursor after it stands at the width with the tab stop, a click just
// behind the stop lands after the tab, and no box is drawn in the gap.
TEST_F(TabEditors, APastedTextWithTabsMeasuresAndHitsInBothEditors) {
  const int stop = Memo->FFont->TabWidth();
  ASSERT_GT(stop, Width("i") + 4);
  SetClipboardText("i\tcd");
  Form->SetActiveWidget(Memo);
  Key(XK_v, ControlMask);
  EXPECT_EQ(Memo->GetLine(1), T("i\tcd"));
  EXPECT_EQ(Memo->CursorX(), stop + Width("cd"));
  const int y = 3 + Memo->FLineHeight / 2;
  ClickAt(Memo, 3 + stop + 1, y);
  EXPECT_EQ(Memo->FCursorPos, 2);
  Key(XK_Left, ShiftMask);
  EXPECT_EQ(Memo->SelectedText(), "\t");
  Key(XK_Home);
  const int gapX = 3 + Width("i") + 2, gapW = stop - Width("i") - 4;
  EXPECT_EQ(Ink(ReadPixels(Memo->FWindow, gapX, 3, gapW, Memo->FLineHeight - 1)), 0);
  EXPECT_GT(Ink(ReadPixels(Memo->FWindow, 3 + stop, 3, Width("cd"), Memo->FLineHeight - 1)), 0);

  Form->SetActiveWidget(Edit);
  Key(XK_v, ControlMask);
  EXPECT_EQ(Edit->TEXT, T("i\tcd"));
  ClickAt(Edit, 3 + stop + 1, 8);
  EXPECT_EQ(Edit->FCursorPos, 2);
  Key(XK_End);
  EXPECT_EQ(Ink(ReadPixels(Edit->FWindow, gapX, 3, gapW, Edit->FFont->Height())), 0);
  EXPECT_GT(Ink(ReadPixels(Edit->FWindow, 3 + stop, 3, Width("cd"), Edit->FFont->Height())), 0);
}

// The box is as wide as its widest line with the tab stops, and a long line of tabs wraps into
// pieces that each fit when measured from their own start, as they are drawn.
TEST_F(TabStops, TheMessageBoxMeasuresAndWrapsLinesWithTabs) {
  NewWidget<TGFXFORM>(nullptr); // the main form, so that the box is not
  std::unique_ptr<TMESSAGEBOX> box(NewWidget<TMESSAGEBOX>(nullptr));
  box->SetMessage("name\tvalue");
  EXPECT_EQ(box->WIDTH, std::max(box->FFont->TextWidth(T("name\tvalue")) + 20, box->FMinWidth));
  std::string tabs;
  for (int i = 0; i < 200; ++i)
    tabs += "a\t";
  box->SetMessage(tabs);
  ASSERT_GT(box->FLines.Count(), 1);
  std::string joined;
  for (const auto &item : box->FLines.Items()) {
    EXPECT_LE(box->FFont->TextWidth(item.Text), box->FMaxLineWidth);
    joined += Str16To8(item.Text);
  }
  EXPECT_EQ(joined, tabs);
}

class TabGrid : public TDbTest, protected TGridUser<TWGDBGRID> {
protected:
  static void SetUpTestSuite() { OpenToolkitDisplay(); }
  void SetUp() override {
    TDbTest::SetUp();
    MakeGrid(600, 300, 500, 200);
  }
  void TearDown() override {
    Form.reset();
    Result.reset();
    SyncDisplays();
    TDbTest::TearDown();
  }
  std::unique_ptr<TSQLRESULT> Result;
};

TEST_P(TabGrid, ACellWithATabShowsOneMark) {
  // The second row, away from the focused cell's colours.
  Result = Query(
      Pick("SELECT 'xxxxxxxxxxxx' AS v UNION ALL SELECT 'i' || char(9) || 'cd'",
           "SELECT 'xxxxxxxxxxxx' AS v UNION ALL SELECT 'i' || chr(9) || 'cd'",
           "SELECT 'xxxxxxxxxxxx' AS v UNION ALL SELECT CONCAT('i', CHAR(9 USING utf8mb4), 'cd')"));
  ASSERT_TRUE(Result);
  Result->FetchAll();
  Grid->SetResultSet(Result.get(), true);
  Show();
  TGFXFONT *font = Grid->Font.get();
  const int w = Grid->ColumnWidth(1);
  EXPECT_EQ(CellPixels(2, 1),
            RenderedText(font, T("i") + Char16(0x2192) + T("cd"), w, Grid->RowHeight,
                         CellTextX(Grid->CellPadding, w, 0, ALIGN_LEFT), 1, CLR_TEXT,
                         CLR_TEXT_BACKGROUND));
}

INSTANTIATE_DB_TEST(TabGrid);

} // namespace
