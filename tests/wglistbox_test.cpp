// The list boxes on a real X server, driven by XTest: page size and scroll bar, the navigation
// keys with their events, clicks, drags and hot tracking, the wheel, empty and squeezed lists,
// the item lists they show, and their pixels with and without the focus.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <memory>
#include <string>
#include <vector>

#include "support/widgetcheck.h"
#include "support/xharness.h"
#include "widgets/gfxform.h"
#include "widgets/wglistbox.h"
#include "widgets/wgscrollbar.h"

namespace {

// Navy fills the focus item while its list has the focus, Inactive while another widget has it.
constexpr unsigned long White = 0xFFFFFF, Navy = 0x000080, Inactive = 0xD0D0FF;

// Items 16 pixels high, whatever the font: the geometry below is given in those.
class TSixteenList : public TWGTEXTLISTBOX {
public:
  using TWGTEXTLISTBOX::TWGTEXTLISTBOX;
  // Rows start at y 2, so item n covers 16 pixels from 2 + (n - 1) * 16. The 80 pixel high list
  // holds four whole rows.
  int32_t ItemHeight() const override { return 16; }
};

class ListBoxTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { OpenToolkitDisplay(); }

  void SetUp() override {
    Form.reset(NewWidget<TKeyForm>(nullptr));
    Form->FWindowPosition = WINPOS_AT_LEFT_TOP;
    Form->SetDimensions(100, 100, 300, 200);
    List = NewWidget<TSixteenList>(Form.get());
    List->SetDimensions(10, 10, 120, 80);
    // The focus item is logged as it stands when the event fires, so Events checks both the order
    // of events and the value a handler sees.
    List->OnChange = [this](TWIDGET *sender) {
      EXPECT_EQ(sender, List);
      Events.push_back("change " + std::to_string(List->FFocusItem));
    };
    List->OnSelect = [this](TWIDGET *) {
      Events.push_back("select " + std::to_string(List->FFocusItem));
    };
    // A second focusable widget, so that Return and clicks have somewhere to move the focus to and
    // from.
    Next = NewWidget<TWGTEXTLISTBOX>(Form.get());
    Next->SetDimensions(150, 10, 100, 80);
  }
  void TearDown() override {
    // The button state belongs to the X server, so a press left behind by a failed assertion would
    // reach into the next test.
    FakeButton(1, false);
    Form.reset();
    SyncDisplays();
  }

  void Fill(int n) {
    for (int i = 1; i <= n; ++i)
      List->ITEMS->Add(Str8To16("item " + std::to_string(i)));
  }
  void Show() {
    ASSERT_TRUE(ShowAndFocus(Form.get()));
    ASSERT_EQ(Form->FActiveWidget, List);
    SyncDisplays();
  }
  // The form's count is read before typing. The release follows the press, so once it is counted
  // the press has been handled and its effects can be checked.
  void Key(KeySym sym) {
    int expected = Form->KeyUps + 1;
    TypeKey(sym);
    ASSERT_TRUE(PumpUntil([&] { return Form->KeyUps >= expected; })) << std::hex << sym;
  }
  // The point is relative to the list and may lie outside it: a y of -60 is above its top edge.
  void MoveTo(int x, int y) {
    int rx, ry;
    WindowRootPosition(List->FWindow, rx, ry);
    FakeMotion(rx + x, ry + y);
    PumpEvents(60);
  }
  void Button(bool press, unsigned button = 1) {
    FakeButton(button, press);
    PumpEvents(60);
  }

  std::unique_ptr<TKeyForm> Form;
  TSixteenList *List = nullptr;
  TWGTEXTLISTBOX *Next = nullptr;
  std::vector<std::string> Events;
};

TEST_F(ListBoxTest, Defaults) {
  auto *plain = NewWidget<TWGLISTBOX>(Form.get());
  EXPECT_EQ(plain->ItemCount(), 17);
  ASSERT_TRUE(plain->FFont);
  EXPECT_EQ(plain->ItemHeight(), plain->FFont->Height() + 2);
  EXPECT_EQ(plain->WIDTH, 80);
  EXPECT_EQ(plain->HEIGHT, 80);
  EXPECT_EQ(plain->FBackgroundColor, 0x80000011u);
  EXPECT_TRUE(plain->FFocusable);
  EXPECT_EQ(plain->FFocusItem, 1);
  EXPECT_EQ(plain->FFirstItem, 1);
  EXPECT_EQ(plain->FMargin, 2);
  EXPECT_EQ(plain->GetFontName(), "#List");
  EXPECT_EQ(Next->ItemCount(), 0);
}

TEST_F(ListBoxTest, TwentyItemsInAListOfFourRows) {
  Fill(20);
  Show();
  EXPECT_EQ(List->PageSize(), 4);
  TWGSCROLLBAR *bar = List->FScrollBar;
  EXPECT_TRUE(bar->FVisible);
  EXPECT_TRUE(bar->HasWindow());
  // 4 visible items of 20 give 0.2, and the highest first item that still fills the page is 20 - 4
  // + 1 = 17.
  EXPECT_DOUBLE_EQ(bar->FSliderSize, 0.2);
  EXPECT_EQ(bar->FMin, 1);
  EXPECT_EQ(bar->FMax, 17);
  EXPECT_EQ(bar->LEFT, 120 - 18);
  EXPECT_EQ(bar->HEIGHT, 80);
  // Set from code, the focus item fires no event: the log below holds just the "change 5" of the
  // key.
  List->SetFocusItem(4);
  EXPECT_EQ(List->FFirstItem, 1);
  Key(XK_Down);
  EXPECT_EQ(List->FFocusItem, 5);
  EXPECT_EQ(List->FFirstItem, 2);
  EXPECT_EQ(bar->FPosition, 2);
  EXPECT_EQ(Events, (std::vector<std::string>{"change 5"}));
}

TEST_F(ListBoxTest, PagingHomeAndEnd) {
  Fill(20);
  Show();
  // A case starts where the one before it ended, so their order matters. PgDn goes from 1 to 1 + 4
  // = 5 and scrolls so that 2 to 5 show; PgUp goes from 20 to 16, which lies above first row 17
  // and so becomes the first row.
  struct Case {
    KeySym key;
    int focus, first;
  } cases[] = {{XK_Next, 5, 2},    {XK_End, 20, 17}, {XK_Next, 20, 17},
               {XK_Prior, 16, 16}, {XK_Home, 1, 1},  {XK_Prior, 1, 1}};
  for (const Case &c : cases) {
    Events.clear();
    Key(c.key);
    EXPECT_EQ(List->FFocusItem, c.focus) << std::hex << c.key;
    EXPECT_EQ(List->FFirstItem, c.first) << std::hex << c.key;
    EXPECT_EQ(Events, (std::vector<std::string>{"change " + std::to_string(c.focus)}))
        << "fired also when the item stays";
  }
}

TEST_F(ListBoxTest, UpOnTheFirstAndDownOnTheLastAreConsumedSilently) {
  Fill(3);
  Show();
  Key(XK_Up);
  List->SetFocusItem(3);
  Key(XK_Down);
  EXPECT_TRUE(Events.empty());
  EXPECT_EQ(List->FFocusItem, 3);
  EXPECT_EQ(Form->FActiveWidget, List) << "the keys did not move the focus";
}

TEST_F(ListBoxTest, ReturnSelectsAndMovesTheFocusOn) {
  Fill(3);
  Show();
  Key(XK_Down);
  Key(XK_Return);
  EXPECT_EQ(Events, (std::vector<std::string>{"change 2", "select 2"}));
  EXPECT_EQ(Form->FActiveWidget, Next);
}

TEST_F(ListBoxTest, ClickBelowTheLastItemFocusesItAndTheReleaseSelects) {
  Fill(3);
  Show();
  Form->SetActiveWidget(Next);
  // Three rows end at y 2 + 48 = 50, so 70 is in the blank part below them.
  MoveTo(30, 70);
  Button(true);
  Button(false);
  // The press reports one change; the release reports the change again and then the select.
  EXPECT_EQ(Events, (std::vector<std::string>{"change 3", "change 3", "select 3"}));
  EXPECT_EQ(Form->FActiveWidget, List);
  EXPECT_EQ(List->GetFocusText8(), "item 3");
}

TEST_F(ListBoxTest, DragFollowsThePointerAndAReleaseAboveTheListPicksTheFirstItem) {
  Fill(20);
  Show();
  MoveTo(30, 2 + 2 * 16 + 5);
  Button(true);
  EXPECT_EQ(List->FFocusItem, 3);
  MoveTo(30, 2 + 5);
  EXPECT_EQ(List->FFocusItem, 1) << "dragged, no event";
  // The held button keeps the pointer grabbed, so motion outside the window is still delivered to
  // the list.
  MoveTo(30, -60);
  EXPECT_EQ(List->FFocusItem, 1);
  EXPECT_EQ(List->FFirstItem, 1);
  Button(false);
  EXPECT_EQ(Events, (std::vector<std::string>{"change 3", "change 1", "select 1"}));
  EXPECT_EQ(List->GetFocusText8(), "item 1");
  // Far below the list: the last item, scrolled into view.
  MoveTo(30, 10);
  Button(true);
  MoveTo(30, 400);
  EXPECT_EQ(List->FFocusItem, 20);
  Button(false);
  EXPECT_EQ(List->FFocusItem, 20);
  EXPECT_EQ(List->FFirstItem, 17);
}

TEST_F(ListBoxTest, HotTrackingFollowsThePointerWithoutEvents) {
  Fill(4);
  List->FHotTrack = true;
  Show();
  MoveTo(30, 2 + 16 * 2 + 3);
  EXPECT_EQ(List->FFocusItem, 3);
  MoveTo(30, 2 + 16 * 3 + 3);
  EXPECT_EQ(List->FFocusItem, 4);
  EXPECT_TRUE(Events.empty());
  MoveTo(30, 2 + 16 + 3);
  Button(true);
  Button(false);
  EXPECT_EQ(Events.back(), "select 2");
}

TEST_F(ListBoxTest, WheelScrollsWithinTheItemsAndLeavesTheFocus) {
  Fill(20);
  Show();
  MoveTo(30, 30);
  Button(true, 5);
  Button(false, 5);
  EXPECT_EQ(List->FFirstItem, 4);
  EXPECT_EQ(List->FScrollBar->FPosition, 4);
  Key(XK_End);
  Events.clear();
  Button(true, 5);
  Button(false, 5);
  EXPECT_EQ(List->FFirstItem, 17) << "the last item is already visible";
  Button(true, 4);
  Button(false, 4);
  // One notch is 3 items, so 17 goes back to 14. Rows 14 to 17 then show, and focus item 20 stays
  // outside the view.
  EXPECT_EQ(List->FFirstItem, 14);
  EXPECT_EQ(List->FFocusItem, 20);
  EXPECT_TRUE(Events.empty());
}

TEST_F(ListBoxTest, TheScrollBarScrollsTheList) {
  Fill(20);
  Show();
  int rx, ry;
  WindowRootPosition(List->FScrollBar->FWindow, rx, ry);
  // The bar is 18 wide and 80 high: 9 is its middle and 75 lies in the arrow at the lower end,
  // which scrolls by one item.
  FakeClick(rx + 9, ry + 75);
  ASSERT_TRUE(PumpUntil([&] { return List->FFirstItem == 2; }));
  EXPECT_EQ(List->FFocusItem, 1);
  EXPECT_EQ(Form->FActiveWidget, List);
}

TEST_F(ListBoxTest, AShortListHasNoScrollBarAndFillsTheRest) {
  Fill(3);
  Show();
  EXPECT_FALSE(List->FScrollBar->FVisible);
  EXPECT_FALSE(List->FScrollBar->HasWindow());
  EXPECT_EQ(List->ScrollBarWidth(), 0);
  EXPECT_EQ(ReadPixel(List->FWindow, 60, 70), White);
  EXPECT_EQ(ReadPixel(List->FWindow, 115, 70), White) << "where a scroll bar would be";
}

TEST_F(ListBoxTest, EmptyListsStayUsable) {
  Show();
  // Return comes last because it moves the focus on to Next; keys typed after it would miss the
  // list.
  for (KeySym key : {XK_End, XK_Next, XK_Home, XK_Prior, XK_Down, XK_Up, XK_Return})
    Key(key);
  EXPECT_EQ(List->FFocusItem, 1);
  EXPECT_EQ(List->FFirstItem, 1);
  List->SetFocusItem(0);
  List->SetFocusItem(-5);
  EXPECT_EQ(List->FFocusItem, 1);
  EXPECT_EQ(List->FFirstItem, 1);
  EXPECT_EQ(List->GetFocusText8(), "");
  MoveTo(30, 30);
  Button(true);
  Button(false);
  EXPECT_EQ(Events, (std::vector<std::string>{"change 1", "change 1", "select 1"}))
      << "Home and PgUp only; a click has no item to pick";
  EXPECT_EQ(ReadPixel(List->FWindow, 30, 10), White);
}

TEST_F(ListBoxTest, ASqueezedListStillShowsTheFocusItem) {
  Fill(5);
  // 12 pixels hold no whole row of 16, yet the page counts as 1, so PgDn steps from 2 to 3 and the
  // bar's range ends at 5 - 1 + 1 = 5.
  List->SetDimensions(10, 10, 120, 12);
  Show();
  EXPECT_EQ(List->PageSize(), 1);
  Key(XK_Down);
  EXPECT_EQ(List->FFocusItem, 2);
  EXPECT_EQ(List->FFirstItem, 2);
  Key(XK_Next);
  EXPECT_EQ(List->FFocusItem, 3);
  EXPECT_EQ(List->FFirstItem, 3);
  EXPECT_EQ(List->FScrollBar->FMax, 5);
}

TEST_F(ListBoxTest, FocusedAndUnfocusedSelectionAndTheFrames) {
  Fill(3);
  Next->ITEMS->Add(Str8To16("x"));
  Next->SetPopupFrame(true);
  Show();
  List->SetFocusItem(2);
  SyncDisplays();
  // x 100 is right of the text and y 26 is in the middle of row 2, so the pixel shows the fill and
  // not a glyph.
  EXPECT_EQ(ReadPixel(List->FWindow, 100, 2 + 16 + 8), Navy);
  EXPECT_EQ(ReadPixel(List->FWindow, 100, 2 + 8), White);
  EXPECT_EQ(ReadPixel(List->FWindow, 0, 0), 0x808080u) << "sunken frame";
  EXPECT_EQ(ReadPixel(Next->FWindow, 0, 0), 0x000000u) << "popup frame";
  EXPECT_EQ(ReadPixel(Next->FWindow, 1, 1), White);
  EXPECT_EQ(ReadPixel(Next->FWindow, 3, 3), Inactive) << "unfocused focus item";
  Form->SetActiveWidget(Next);
  SyncDisplays();
  EXPECT_EQ(ReadPixel(List->FWindow, 100, 2 + 16 + 8), Inactive);
  EXPECT_EQ(ReadPixel(Next->FWindow, 3, 3), Navy);
}

TEST_F(ListBoxTest, SetItemsShowsAForeignListAndKeepsItsOwn) {
  TStringList *own = List->ITEMS;
  ASSERT_EQ(own, List->FOwnItems.get());
  TStringList foreign;
  foreign.Add(Str8To16("a"));
  foreign.Add(Str8To16("b"));
  List->SetItems(&foreign);
  EXPECT_EQ(List->ITEMS, &foreign);
  EXPECT_EQ(List->FOwnItems.get(), own);
  List->SetFocusItem(2);
  EXPECT_EQ(List->GetFocusText8(), "b");
  List->SetFocusItem(3);
  EXPECT_EQ(List->GetFocusText8(), "");
  // The list points at the foreign list, which is a local of this test. Going back to its own list
  // here keeps it from pointing at a dead object when the form is torn down.
  List->SetItems(nullptr);
  EXPECT_EQ(List->ITEMS, List->FOwnItems.get());
  EXPECT_EQ(List->ItemCount(), 0);
}

TEST_F(ListBoxTest, AFontThatCannotBeOpenedKeepsTheOldOne) {
  Fill(3);
  Show();
  ExpectAnUnopenableFontKeepsTheFont(List, "#List");
}

} // namespace
