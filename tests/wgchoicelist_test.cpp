// The choice list on a real X server under openbox, driven by XTest: the drop-down's size and
// place, choosing with the mouse and with Return, closing with Escape, a second click and a
// click on the desktop, empty lists, the focus item rules, and its pixels.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <memory>
#include <string>
#include <vector>

#include "support/widgetcheck.h"
#include "support/xharness.h"
#include "widgets/gfxform.h"
#include "widgets/wgchoicelist.h"
#include "widgets/wgedit.h"
#include "widgets/wglistbox.h"
#include "widgets/wgscrollbar.h"

namespace {

constexpr unsigned long Navy = 0x000080, ChoiceGrey = 0xE8E8E8;

class ChoiceListTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { OpenToolkitDisplay(); }

  void SetUp() override {
    Form.reset(NewWidget<TGFXFORM>(nullptr));
    Form->FWindowPosition = WINPOS_AT_LEFT_TOP;
    Form->SetDimensions(100, 100, 300, 250);
    Choice = CreateChoiceList(Form.get(), 10, 10, 150);
    // Records the text at the moment of the call, so the tests see how often OnChange fired and
    // also that the new choice was already in place when it did.
    Choice->OnChange = [this](TWIDGET *sender) {
      EXPECT_EQ(sender, Choice);
      Changes.push_back(Choice->Text());
    };
    Next = CreateEdit(Form.get(), 10, 200, 100, 0);
  }
  void TearDown() override {
    // Releases the button in case a test ended between press and release; a button left down on
    // the shared server would disturb the next test.
    FakeButton(1, false);
    Form.reset();
    SyncDisplays();
  }

  // Numbers the texts from 1 like the focus items, so item 3 reads "source 3".
  void Fill(int n) {
    for (int i = 1; i <= n; ++i)
      Choice->ITEMS()->Add(Str8To16("source " + std::to_string(i)));
  }
  void Show() {
    ASSERT_TRUE(ShowAndFocus(Form.get()));
    ASSERT_EQ(Form->FActiveWidget, Choice);
    SyncDisplays();
  }
  bool Open() { return Choice->FPopup->HasWindow(); }
  // The coordinates are relative to the widget's own window. The motion is pumped before the
  // press, so the widget has seen the pointer arrive, and the pump after the release lets the
  // click take effect before the caller looks.
  void ClickOn(TWIDGET *w, int x, int y) {
    int rx, ry;
    WindowRootPosition(w->FWindow, rx, ry);
    FakeMotion(rx + x, ry + y);
    PumpEvents(50);
    FakeButton(1, true);
    FakeButton(1, false);
    PumpEvents(100);
  }
  // HasWindow turns true before the server has necessarily mapped the window, so this also waits
  // until it is viewable. Without that, a following click or pixel read could miss the popup.
  void OpenByClick() {
    ClickOn(Choice, 20, 5);
    ASSERT_TRUE(PumpUntil([&] { return Open() && Viewable(Choice->FPopup->FWindow); }));
    PumpEvents(50);
  }
  TWGTEXTLISTBOX *List() { return Choice->FPopup->FListBox; }

  std::unique_ptr<TGFXFORM> Form;
  TWGCHOICELIST *Choice = nullptr;
  TWGEDIT *Next = nullptr;
  std::vector<std::string> Changes;
};

TEST_F(ChoiceListTest, DefaultsAndCreateChoiceList) {
  auto *plain = NewWidget<TWGCHOICELIST>(Form.get());
  EXPECT_EQ(plain->WIDTH, 120);
  ASSERT_TRUE(plain->FFont);
  EXPECT_EQ(plain->HEIGHT, plain->FFont->Height() + 6);
  EXPECT_EQ(plain->FBackgroundColor, 0x80000017u);
  EXPECT_TRUE(plain->FFocusable);
  EXPECT_EQ(plain->FDropDownCount, 8);
  EXPECT_EQ(plain->FMargin, 3);
  EXPECT_EQ(plain->GetFontName(), "#List");
  EXPECT_EQ(plain->FPopup->FCaller, plain);
  EXPECT_EQ(plain->FPopup->FListBox->ITEMS, plain->ITEMS()) << "the items are shared";
  EXPECT_TRUE(plain->FPopup->FListBox->FHotTrack);
  EXPECT_TRUE(plain->FPopup->FListBox->FPopupFrame);
  EXPECT_EQ(plain->FocusItem(), 1) << "1 before any item";
  EXPECT_EQ(plain->Text(), "");
  plain->ITEMS()->Add(Str8To16("first"));
  EXPECT_EQ(plain->Text(), "first");
  TStringList items;
  items.Add("a^337b");
  items.Add("c");
  auto *made = CreateChoiceList(Form.get(), 5, 6, 77, &items);
  EXPECT_EQ(made->LEFT, 5);
  EXPECT_EQ(made->TOP, 6);
  EXPECT_EQ(made->WIDTH, 77);
  EXPECT_EQ(made->HEIGHT, plain->HEIGHT);
  EXPECT_EQ((*made->ITEMS())[0], Str8To16("a^337b"));
  EXPECT_EQ(made->Text(), "a^337b");
}

// Values outside the list are pulled to its nearest end: with 3 items, -4 gives 1 and 5 gives 3.
// With no items the result is 0 whatever is asked. Setting the item from code must not fire
// OnChange.
TEST_F(ChoiceListTest, SetFocusItemStaysWithinTheItems) {
  struct Case {
    int items, set, focus;
  } cases[] = {{3, 0, 1}, {3, -4, 1}, {3, 5, 3}, {3, 2, 2}, {0, 0, 0}, {0, 5, 0}, {0, -1, 0}};
  for (const Case &c : cases) {
    Choice->ITEMS()->Clear();
    Fill(c.items);
    Choice->SetFocusItem(c.set);
    EXPECT_EQ(Choice->FocusItem(), c.focus) << c.items << " " << c.set;
  }
  EXPECT_TRUE(Changes.empty());
}

// The height is the row count times the item height plus 4. 20 items are cut to 8 rows, 3 items
// take 3 rows, and an empty list still gets one row so that it stays visible. The scroll bar shows
// just for the list of 20.
TEST_F(ChoiceListTest, TheDropDownIsAtMostEightItemsHighAndSitsBelow) {
  struct Case {
    int items, rows;
  } cases[] = {{20, 8}, {3, 3}, {0, 1}};
  for (const Case &c : cases) {
    // A fresh form each time, made after the old one is gone so that it is the main form.
    TearDown();
    SetUp();
    Fill(c.items);
    Show();
    OpenByClick();
    TCHOICELISTPOPUP *popup = Choice->FPopup.get();
    EXPECT_EQ(popup->HEIGHT, List()->ItemHeight() * c.rows + 4) << c.items;
    EXPECT_EQ(popup->WIDTH, Choice->WIDTH);
    EXPECT_EQ(List()->HEIGHT, popup->HEIGHT);
    int cx, cy, px, py;
    WindowRootPosition(Choice->FWindow, cx, cy);
    WindowRootPosition(popup->FWindow, px, py);
    EXPECT_EQ(px, cx);
    EXPECT_EQ(py, cy + Choice->HEIGHT);
    EXPECT_EQ(List()->FScrollBar->FVisible, c.items > 8);
    EXPECT_EQ(GfxActiveForm, popup) << "the popup gets the keys";
    // Closes the popup before the next round's TearDown destroys the form that it belongs to.
    popup->DoClose();
  }
}

TEST_F(ChoiceListTest, ClickingAnItemChoosesItAlsoTheOneAlreadyChosen) {
  Fill(3);
  Show();
  OpenByClick();
  int h = List()->ItemHeight();
  // The rows start 2 pixels down, so 2 + 2 * h + h / 2 is the middle of the third row. With h = 16
  // that is 42.
  ClickOn(List(), 30, 2 + 2 * h + h / 2);
  ASSERT_TRUE(PumpUntil([&] { return !Open(); }));
  EXPECT_EQ(Choice->FocusItem(), 3);
  EXPECT_EQ(Changes, (std::vector<std::string>{"source 3"}));
  OpenByClick();
  EXPECT_EQ(List()->FFocusItem, 3) << "the list opens on the choice";
  ClickOn(List(), 30, 2 + 2 * h + h / 2);
  ASSERT_TRUE(PumpUntil([&] { return !Open(); }));
  // Two equal entries show that picking the item already chosen still counts as a choice by the
  // user and fires OnChange again.
  EXPECT_EQ(Changes, (std::vector<std::string>{"source 3", "source 3"}));
}

// The wheel scrolls the open list away from the choice without moving its focus item; the next
// drop-down must scroll back, and paint the choice's row as the focused one.
TEST_F(ChoiceListTest, TheDropDownShowsTheChoiceAfterTheWheelScrolledItAway) {
  Fill(20);
  Choice->SetFocusItem(15);
  Show();
  const int h = List()->ItemHeight();
  // The second round is the one that matters: the first leaves the list scrolled to item 2, and
  // the second drop-down starts from that state.
  for (int round = 1; round <= 2; ++round) {
    OpenByClick();
    TWGTEXTLISTBOX *list = List();
    EXPECT_LE(list->FFirstItem, 15) << round;
    EXPECT_GE(list->FFirstItem + list->PageSize() - 1, 15) << round;
    SyncDisplays();
    for (int item = list->FFirstItem; item < list->FFirstItem + list->PageSize(); ++item) {
      // Reads one pixel near the left edge and one row below the top of the item, where the
      // background shows and not the text. The row's place depends on its distance from the first
      // visible item.
      const unsigned long back = ReadPixel(list->FWindow, 3, 2 + (item - list->FFirstItem) * h + 1);
      EXPECT_EQ(back == Navy, item == 15) << "round " << round << ", item " << item;
    }
    // The pointer rests on the chosen row, so hot tracking keeps the focus item on it.
    int rx, ry;
    WindowRootPosition(list->FWindow, rx, ry);
    FakeMotion(rx + 30, ry + 2 + (15 - list->FFirstItem) * h + h / 2);
    PumpEvents(50);
    ASSERT_EQ(list->FFocusItem, 15);
    for (int i = 0; i < 2; ++i) {
      FakeButton(4, true);
      FakeButton(4, false);
    }
    // Starting at item 2, a page of 8 rows ends at item 9, so item 15 is out of view while it
    // still holds the focus. That is the state the next drop-down has to undo.
    ASSERT_TRUE(PumpUntil([&] { return list->FFirstItem == 2; }));
    ASSERT_EQ(list->FFocusItem, 15) << "the wheel leaves the focus item";
    TypeKey(XK_Escape);
    ASSERT_TRUE(PumpUntil([&] { return !Open(); }));
  }
  EXPECT_TRUE(Changes.empty());
}

TEST_F(ChoiceListTest, HotTrackingMovesTheListFocusWithoutChoosing) {
  Fill(4);
  Show();
  OpenByClick();
  int h = List()->ItemHeight(), rx, ry;
  WindowRootPosition(List()->FWindow, rx, ry);
  // Points at the middle of the second row without pressing. The list's focus must follow to 2
  // while the choice itself stays on 1.
  FakeMotion(rx + 30, ry + 2 + h + h / 2);
  ASSERT_TRUE(PumpUntil([&] { return List()->FFocusItem == 2; }));
  EXPECT_TRUE(Open());
  EXPECT_EQ(Choice->FocusItem(), 1);
  EXPECT_TRUE(Changes.empty());
}

TEST_F(ChoiceListTest, ReturnOpensAndReturnChoosesAndMovesTheFocusOn) {
  Fill(3);
  Show();
  TypeKey(XK_Return);
  ASSERT_TRUE(PumpUntil([&] { return Open() && Viewable(Choice->FPopup->FWindow); }));
  PumpEvents(50);
  TypeKey(XK_Down);
  ASSERT_TRUE(PumpUntil([&] { return List()->FFocusItem == 2; }));
  testing::internal::CaptureStdout();
  TypeKey(XK_Return);
  // The result is kept in a variable because the capture of stdout has to end first. An ASSERT
  // that returned here would leave the capture running, and a failure message would be swallowed
  // by it.
  bool moved = PumpUntil([&] { return Form->FActiveWidget == Next; });
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(moved);
  EXPECT_FALSE(Open());
  EXPECT_EQ(Choice->FocusItem(), 2);
  EXPECT_EQ(Changes, (std::vector<std::string>{"source 2"}));
  EXPECT_NE(out.find("ENTER pressed.\n"), std::string::npos) << out;
  EXPECT_EQ(GfxActiveForm, Form.get());
}

TEST_F(ChoiceListTest, EscapeClosesWithoutAChoice) {
  Fill(3);
  Show();
  TypeKey(XK_Return);
  ASSERT_TRUE(PumpUntil([&] { return Open(); }));
  TypeKey(XK_Down);
  // Moves the list's focus off the chosen item first, so that Escape has a pending move to
  // discard; the choice must still be 1 afterwards.
  ASSERT_TRUE(PumpUntil([&] { return List()->FFocusItem == 2; }));
  TypeKey(XK_Escape);
  ASSERT_TRUE(PumpUntil([&] { return !Open(); }));
  PumpEvents(50);
  EXPECT_EQ(Choice->FocusItem(), 1);
  EXPECT_TRUE(Changes.empty());
  EXPECT_EQ(Form->FActiveWidget, Choice);
  EXPECT_EQ(GfxActiveForm, Form.get());
}

// The same spot on the widget opens and then closes the list. If the first part of the click
// closed the popup and the rest opened it again, Open would stay true and the wait would fail.
TEST_F(ChoiceListTest, ASecondClickClosesTheListWithoutChoosing) {
  Fill(3);
  Show();
  OpenByClick();
  ClickOn(Choice, 20, 5);
  ASSERT_TRUE(PumpUntil([&] { return !Open(); }));
  EXPECT_EQ(Choice->FocusItem(), 1);
  EXPECT_TRUE(Changes.empty());
}

TEST_F(ChoiceListTest, AClickOnTheDesktopClosesTheList) {
  Fill(3);
  Show();
  OpenByClick();
  // The form covers x from 100 to 400 and y from 100 to 350, so this point lies well outside both
  // it and its drop-down.
  FakeMotion(900, 700);
  PumpEvents(50);
  FakeButton(1, true);
  FakeButton(1, false);
  ASSERT_TRUE(PumpUntil([&] { return !Open(); }));
  EXPECT_TRUE(Changes.empty());
  EXPECT_EQ(FirstOpenPopup(), nullptr);
}

TEST_F(ChoiceListTest, AnEmptyListOpensAndReturnPicksNothing) {
  Show();
  TypeKey(XK_Return);
  ASSERT_TRUE(PumpUntil([&] { return Open(); }));
  // These keys move within a list that has no rows, and the focus item must stay 0 through them.
  // Return then closes the popup and fires OnChange once with an empty text.
  for (KeySym key : {XK_End, XK_Next, XK_Down})
    TypeKey(key);
  TypeKey(XK_Return);
  ASSERT_TRUE(PumpUntil([&] { return !Open(); }));
  PumpEvents(50);
  EXPECT_EQ(Choice->FocusItem(), 0);
  EXPECT_EQ(Choice->Text(), "");
  EXPECT_EQ(Changes, (std::vector<std::string>{""}));
}

TEST_F(ChoiceListTest, FocusedAndUnfocusedPixels) {
  Fill(2);
  auto *other = CreateChoiceList(Form.get(), 10, 60, 150);
  other->ITEMS()->Add(Str8To16("x"));
  Show();
  int w = Choice->WIDTH, h = Choice->HEIGHT;
  EXPECT_EQ(ReadPixel(Choice->FWindow, 3, 3), Navy);
  EXPECT_EQ(ReadPixel(other->FWindow, 3, 3), ChoiceGrey);
  EXPECT_EQ(ReadPixel(Choice->FWindow, 0, 0), 0x808080u) << "sunken frame";
  // The button is h pixels wide at the right end, so w - h + 2 falls on its light edge and w - h /
  // 2 on its centre, where the arrow is.
  EXPECT_EQ(ReadPixel(Choice->FWindow, w - h + 2, 2), 0xFFFFFFu) << "drop-down button";
  EXPECT_EQ(ReadPixel(Choice->FWindow, w - 3, h - 3), 0x808080u) << "its inner shadow";
  EXPECT_EQ(ReadPixel(Choice->FWindow, w - h / 2, h / 2), 0x000000u) << "its arrow";
  int text = 0;
  for (unsigned long p : ReadPixels(Choice->FWindow, 4, 3, w - h - 6, h - 6))
    text += p != Navy;
  EXPECT_GT(text, 10) << "the chosen item in white on the selection colour";
}

// The height is set from the default font when the widget is made, and a later font change must
// leave it alone so that a form's layout does not shift. The pixels still have to differ, which
// proves the repaint.
TEST_F(ChoiceListTest, AnotherFontKeepsTheHeight) {
  Fill(1);
  Show();
  int h = Choice->HEIGHT, w = Choice->WIDTH;
  auto before = ReadPixels(Choice->FWindow, 0, 0, w, h);
  Choice->SetFontName("Courier New-16");
  EXPECT_EQ(Choice->HEIGHT, h);
  EXPECT_EQ(Choice->GetFontName(), "Courier New-16");
  EXPECT_NE(ReadPixels(Choice->FWindow, 0, 0, w, h), before) << "repainted with the new font";
}

TEST_F(ChoiceListTest, NoDropDownBeforeTheWidgetIsShown) {
  Fill(2);
  Choice->DropDown();
  EXPECT_FALSE(Open());
  EXPECT_EQ(FirstOpenPopup(), nullptr);
}

TEST_F(ChoiceListTest, AFontThatCannotBeOpenedKeepsTheOldOne) {
  Fill(1);
  Show();
  ExpectAnUnopenableFontKeepsTheFont(Choice, "#List");
}

} // namespace
