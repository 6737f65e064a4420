// The widget base on a real X server: geometry and anchors, windows of a subtree created and
// destroyed by showing, hiding and SetVisible, the message table, and keyboard focus moved by
// real key presses and clicks.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "display/keycodes.h"
#include "display/msgqueue.h"
#include "display/xdisplay.h"
#include "support/xharness.h"
#include "widgets/gfxform.h"
#include "widgets/gfxwidget.h"

namespace {

// Holds a size change in DoResize records. The Moves list reuses it for positions, with DW as x
// and DH as y.
struct TResize {
  int DW, DH;
};

// A widget that records what reaches its handlers.
class TRecorder : public TWIDGET {
public:
  explicit TRecorder(TCOMPONENT *owner, bool focusable = false) : TWIDGET(owner) {
    FFocusable = focusable;
  }
  // This body runs before the base destructor, so the callback can still read NAME and FWindow,
  // and it runs before the base class deletes the children.
  ~TRecorder() override {
    if (OnDestroy)
      OnDestroy(this);
  }
  // The call is recorded before the base handler runs, so the normal resize handling still takes
  // place after it.
  void DoResize(int dw, int dh) override {
    Resizes.push_back({dw, dh});
    TWIDGET::DoResize(dw, dh);
  }
  void DoMouseDown(int x, int y, int button, int shift) override {
    Downs.push_back({x, y, button, shift});
    TWIDGET::DoMouseDown(x, y, button, shift);
  }
  // Does not call the base handler. The consumed flag alone decides whether the key goes on to the
  // parent, which lets a test switch that with ConsumeKeyUp.
  void DoKeyUp(uint16_t &key, uint16_t &, bool &consumed) override {
    KeyUps.push_back(key);
    consumed = ConsumeKeyUp;
  }
  void DoMove(int x, int y) override { Moves.push_back({x, y}); }
  void DoPaint() override {
    ++Paints;
    TWIDGET::DoPaint();
  }
  std::vector<TResize> Resizes;
  std::vector<std::vector<int>> Downs;
  std::vector<uint16_t> KeyUps;
  std::vector<TResize> Moves;
  bool ConsumeKeyUp = false;
  int Paints = 0;
  std::function<void(TRecorder *)> OnDestroy;
};

// XSync sends the queued requests and waits until the server has processed them, so a destroy
// request made just before is already in effect when the window is queried.
bool WindowExists(Window w) {
  XWindowAttributes a;
  XSync(GfxDisplay, False);
  // The toolkit's error handler reports a missing window instead of ending the program, so ask on
  // its connection.
  return XGetWindowAttributes(GfxDisplay, w, &a) != 0;
}

// Asks the server for the real geometry, with x and y relative to the parent window. The question
// goes through Peer(), so the toolkit's queued requests must first be pushed out on GfxDisplay, or
// old values could come back.
void Geometry(Window w, int &x, int &y, int &width, int &height) {
  Window root;
  unsigned uw, uh, border, depth;
  XSync(GfxDisplay, False);
  XGetGeometry(Peer(), w, &root, &x, &y, &uw, &uh, &border, &depth);
  width = static_cast<int>(uw);
  height = static_cast<int>(uh);
}

// Gives each test a fresh form of 300 x 200 at 100, 100. Widgets created with the form, or one of
// its descendants, as owner are deleted with it, so the tests hold plain pointers and do not free
// them.
class WidgetTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { OpenToolkitDisplay(); }

  void SetUp() override {
    Form.reset(NewWidget<TGFXFORM>(nullptr));
    Form->SetDimensions(100, 100, 300, 200);
  }

  void TearDown() override {
    // Deleting the form also takes down its children and windows. The sync afterwards lets that
    // finish before the next test creates a new form.
    Form.reset();
    SyncDisplays();
  }

  // Clicks at an offset from the widget's top left corner, by default 3 pixels inside. The
  // position comes from the X window, so the widget must have one; hidden widgets cannot be
  // clicked this way.
  void ClickOn(TWIDGET *w, int dx = 3, int dy = 3, unsigned button = 1) {
    int x, y;
    WindowRootPosition(w->FWindow, x, y);
    FakeClick(x + dx, y + dy, button);
    SyncDisplays();
  }

  // Types the key and waits until the focus has moved to the expected widget.
  void TypeAndExpect(KeySym key, unsigned modifiers, TWIDGET *expected) {
    TypeKey(key, modifiers);
    // Looks at the form's direct active child only. A move between two children of a nested
    // container does not change that value and has to be awaited on the container itself.
    EXPECT_TRUE(PumpUntil([&] { return Form->FActiveWidget == expected; }))
        << "key 0x" << std::hex << key;
    // Events are pumped a little longer so that leftovers of this key press do not run into the
    // next step.
    PumpEvents(20);
  }

  std::unique_ptr<TGFXFORM> Form;
};

TEST_F(WidgetTest, ConstructionSetsDefaultsAndParent) {
  auto *w = NewWidget<TWIDGET>(Form.get());
  TCOMPONENT plain(nullptr);
  // An owner that is not a widget still owns the new widget but does not become its parent.
  auto *orphan = NewWidget<TWIDGET>(&plain);
  EXPECT_EQ(w->FParent, Form.get());
  EXPECT_EQ(orphan->FParent, nullptr);
  EXPECT_EQ(w->ANCHORS, 5u);
  EXPECT_EQ(w->WIDTH, 16);
  EXPECT_EQ(w->HEIGHT, 16);
  // With bit 31 set this is an index into the style's colour table, entry 1, and not an RGB value.
  EXPECT_EQ(w->FBackgroundColor, 0x80000001u);
  EXPECT_EQ(w->FMouseCursor, 68u);
  EXPECT_TRUE(w->FVisible && w->FEnabled);
  EXPECT_FALSE(w->FFocusable || w->FShowing || w->HasWindow() || w->GetCanvas());
}

TEST_F(WidgetTest, OwnerDestroysChildrenAfterTheirWindowsAreGone) {
  std::vector<std::string> destroyed;
  auto *a = NewWidget<TRecorder>(Form.get());
  auto *b = NewWidget<TRecorder>(a);
  a->NAME = "a";
  b->NAME = "b";
  Form->Show();
  ASSERT_NE(b->FWindow, 0u);
  // The window id is copied now because b no longer exists when it is needed after the reset.
  Window bWindow = b->FWindow;
  auto note = [&](TRecorder *r) {
    // The window must already be gone when the destructor starts, so the form has to take down the
    // windows of the whole subtree before it deletes any widget.
    EXPECT_EQ(r->FWindow, 0u) << r->NAME;
    destroyed.push_back(r->NAME);
  };
  a->OnDestroy = note;
  b->OnDestroy = note;
  // The form lists direct children alone; b belongs to a and is deleted through it.
  ASSERT_EQ(Form->Components().size(), 1u);
  Form.reset();
  // The order is parent first: the destructor body of a reports before its base class goes on to
  // delete b.
  EXPECT_EQ(destroyed, (std::vector<std::string>{"a", "b"}));
  EXPECT_FALSE(WindowExists(bWindow));
}

TEST_F(WidgetTest, WindowIsCreatedWithTheWidgetEventMaskAndGeometry) {
  auto *w = NewWidget<TWIDGET>(Form.get());
  w->SetDimensions(10, 20, 30, 40);
  Form->Show();
  ASSERT_TRUE(PumpUntil([&] { return Viewable(w->FWindow); }));
  XWindowAttributes a;
  XGetWindowAttributes(Peer(), w->FWindow, &a);
  // all_event_masks joins the selections of all clients of the window, so it is reduced to the
  // widget's own bits before the comparison.
  EXPECT_EQ(a.all_event_masks & WIDGET_EVENT_MASK, WIDGET_EVENT_MASK);
  EXPECT_EQ(a.x, 10);
  EXPECT_EQ(a.y, 20);
  EXPECT_EQ(a.width, 30);
  EXPECT_EQ(a.height, 40);
  EXPECT_FALSE(a.override_redirect);
  EXPECT_EQ(FindWindowTarget(w->FWindow), w);
}

struct TAnchorCase {
  const char *Name;
  TANCHORS Anchors;
  int Left, Top, Width, Height; // after the form grows by 10 x -5
};

// Each child starts at 20, 30 with size 40 x 50. Anchored right without left it moves, 20 + 10 =
// 30, and anchored to the bottom without top, 30 - 5 = 25. With both opposite sides it stretches
// instead, to a width of 40 + 10 = 50 and a height of 50 - 5 = 45. No anchors behave like left and
// top.
TEST_F(WidgetTest, SizeMessageMovesAndStretchesChildrenByTheirAnchors) {
  const TAnchorCase cases[] = {
      {"left top", anleft | antop, 20, 30, 40, 50},
      {"right top", anright | antop, 30, 30, 40, 50},
      {"left bottom", anleft | anbottom, 20, 25, 40, 50},
      {"all four", anleft | anright | antop | anbottom, 20, 30, 50, 45},
      {"empty", 0, 20, 30, 40, 50},
  };
  std::vector<TWIDGET *> children;
  for (const auto &c : cases) {
    auto *w = NewWidget<TWIDGET>(Form.get());
    w->SetDimensions(20, 30, 40, 50);
    w->SetAnchors(c.Anchors);
    children.push_back(w);
  }
  Form->Show();
  SyncDisplays();
  // EVT_SIZE carries the change and not the new size: 300 + 10 = 310 and 200 - 5 = 195.
  PostMessage(nullptr, Form.get(), EVT_SIZE, 10, -5);
  DeliverMessages();
  EXPECT_EQ(Form->WIDTH, 310);
  EXPECT_EQ(Form->HEIGHT, 195);
  for (size_t i = 0; i < children.size(); ++i) {
    const auto &c = cases[i];
    TWIDGET *w = children[i];
    EXPECT_EQ(w->LEFT, c.Left) << c.Name;
    EXPECT_EQ(w->TOP, c.Top) << c.Name;
    EXPECT_EQ(w->WIDTH, c.Width) << c.Name;
    EXPECT_EQ(w->HEIGHT, c.Height) << c.Name;
    int x, y, width, height;
    // The recorded fields and the X window are separate state, so both are checked; a widget that
    // updated its fields alone would be drawn in the wrong place.
    Geometry(w->FWindow, x, y, width, height);
    EXPECT_EQ(x, c.Left) << c.Name << " (X window)";
    EXPECT_EQ(y, c.Top) << c.Name << " (X window)";
    EXPECT_EQ(width, c.Width) << c.Name << " (X window)";
    EXPECT_EQ(height, c.Height) << c.Name << " (X window)";
  }
}

TEST_F(WidgetTest, StretchedChildPassesTheChangeToItsOwnChildren) {
  auto *panel = NewWidget<TWIDGET>(Form.get());
  panel->SetDimensions(0, 0, 100, 100);
  panel->SetAnchors(anleft | anright | antop | anbottom);
  auto *inner = NewWidget<TWIDGET>(panel);
  inner->SetDimensions(50, 50, 10, 10);
  inner->SetAnchors(anright | anbottom);
  // The form has not been shown, so the change must travel down without any windows. The panel
  // stretches from 100 x 100 to 107 x 109, and the inner widget, held at the right and bottom,
  // moves from 50, 50 to 57, 59.
  Form->MoveAndResizeBy(0, 0, 7, 9);
  EXPECT_EQ(panel->WIDTH, 107);
  EXPECT_EQ(panel->HEIGHT, 109);
  EXPECT_EQ(inner->LEFT, 57);
  EXPECT_EQ(inner->TOP, 59);
}

// A size of zero or less leaves that dimension as it was, while the position is still taken. From
// the default 16 x 16, a request for 40 x -5 gives 40 x 16 and reports a change of 24 x 0.
TEST_F(WidgetTest, SetDimensionsKeepsSizesThatAreNotPositive) {
  struct {
    int W, H, Width, Height, DW, DH;
  } cases[] = {
      {0, 30, 16, 30, 0, 14},
      {40, -5, 40, 16, 24, 0},
      {16, 16, 16, 16, 0, 0},
  };
  for (const auto &c : cases) {
    auto *w = NewWidget<TRecorder>(Form.get());
    // The widget needs a window here, because without one SetDimensions does not call DoResize.
    Form->Show();
    w->SetDimensions(1, 2, c.W, c.H);
    EXPECT_EQ(w->WIDTH, c.Width);
    EXPECT_EQ(w->HEIGHT, c.Height);
    EXPECT_EQ(w->LEFT, 1);
    EXPECT_EQ(w->TOP, 2);
    ASSERT_EQ(w->Resizes.size(), 1u) << "a widget with a window is resized even by 0 x 0";
    EXPECT_EQ(w->Resizes[0].DW, c.DW);
    EXPECT_EQ(w->Resizes[0].DH, c.DH);
    // Hides the form again so that the Show of the next pass also creates a window for the newly
    // added widget.
    Form->DoHide();
  }
}

TEST_F(WidgetTest, GeometryWithoutWindowOnlyRecordsAndResizesWhenSizeChanges) {
  auto *w = NewWidget<TRecorder>(Form.get());
  // The size changes from 16 x 16 to 30 x 40, yet SetDimensions reports no resize while there is
  // no window. MoveAndResizeBy differs: even without a window it reports a change of size, but not
  // a pure move.
  w->SetDimensions(1, 2, 30, 40);
  EXPECT_TRUE(w->Resizes.empty());
  w->MoveAndResizeBy(5, 5, 0, 0);
  EXPECT_TRUE(w->Resizes.empty());
  w->MoveAndResizeBy(0, 0, 2, 3);
  ASSERT_EQ(w->Resizes.size(), 1u);
  EXPECT_EQ(w->Resizes[0].DW, 2);
  EXPECT_EQ(w->Resizes[0].DH, 3);
  EXPECT_EQ(w->LEFT, 6);
  EXPECT_EQ(w->TOP, 7);
  EXPECT_EQ(w->WIDTH, 32);
  EXPECT_EQ(w->HEIGHT, 43);
}

TEST_F(WidgetTest, PositionMessageUpdatesLeftAndTop) {
  auto *w = NewWidget<TRecorder>(Form.get());
  // EVT_POS carries the new position itself, unlike EVT_SIZE, which carries a difference.
  PostMessage(nullptr, w, EVT_POS, 33, 44);
  DeliverMessages();
  EXPECT_EQ(w->LEFT, 33);
  EXPECT_EQ(w->TOP, 44);
  ASSERT_EQ(w->Moves.size(), 1u);
  EXPECT_EQ(w->Moves[0].DW, 33);
}

TEST_F(WidgetTest, SetVisibleDestroysAndRecreatesTheWindowsOfTheSubtree) {
  auto *panel = NewWidget<TRecorder>(Form.get());
  panel->SetDimensions(10, 10, 100, 80);
  panel->SetBackgroundColor(0x00FF0000);
  auto *child = NewWidget<TRecorder>(panel);
  child->SetDimensions(5, 5, 20, 20);
  Form->Show();
  ASSERT_TRUE(PumpUntil([&] { return Viewable(child->FWindow); }));
  Window oldPanel = panel->FWindow, oldChild = child->FWindow;

  panel->SetVisible(false);
  EXPECT_EQ(panel->FWindow, 0u);
  EXPECT_EQ(child->FWindow, 0u);
  EXPECT_FALSE(WindowExists(oldPanel));
  EXPECT_FALSE(WindowExists(oldChild));
  // FShowing stays set while the window is gone. It records that the widget belongs to a shown
  // form, so that SetVisible(true) can create the windows again without another Show.
  EXPECT_TRUE(panel->FShowing);

  // Cleared so that the wait below is ended by a paint of the new window and not by a count left
  // from the old one.
  panel->Paints = 0;
  panel->SetVisible(true);
  ASSERT_NE(panel->FWindow, 0u);
  ASSERT_NE(child->FWindow, 0u);
  ASSERT_TRUE(PumpUntil([&] { return panel->Paints > 0 && Viewable(child->FWindow); }));
  SyncDisplays();
  // The child covers 5 to 24 in both directions, so the pixel at 50, 50 belongs to the panel and
  // shows its background.
  EXPECT_EQ(ReadPixel(panel->FWindow, 50, 50), 0xFF0000u);
}

TEST_F(WidgetTest, SetVisibleOnAWidgetNotYetShownOnlyRecords) {
  auto *w = NewWidget<TRecorder>(Form.get());
  w->SetVisible(false);
  EXPECT_FALSE(w->FVisible);
  EXPECT_FALSE(w->FShowing);
  // Visible again, but the form has not been shown, so no window may appear yet; Show creates it.
  w->SetVisible(true);
  EXPECT_EQ(w->FWindow, 0u);
  Form->Show();
  EXPECT_NE(w->FWindow, 0u);
}

TEST_F(WidgetTest, InvisibleChildGetsNoWindowWhenTheFormIsShown) {
  auto *w = NewWidget<TRecorder>(Form.get());
  auto *inner = NewWidget<TRecorder>(w);
  w->SetVisible(false);
  Form->Show();
  EXPECT_EQ(w->FWindow, 0u);
  EXPECT_EQ(inner->FWindow, 0u);
  // Showing reaches the invisible widget and marks it, but stops there without creating a window,
  // so its child is not marked at all.
  EXPECT_TRUE(w->FShowing);
  EXPECT_FALSE(inner->FShowing);
}

TEST_F(WidgetTest, MouseMessagesUnpackButtonAndShiftState) {
  auto *w = NewWidget<TRecorder>(Form.get());
  w->SetDimensions(40, 40, 60, 60);
  ASSERT_TRUE(ShowAndFocus(Form.get()));
  int x, y;
  WindowRootPosition(w->FWindow, x, y);
  // The pointer moves first and Shift goes down before the button, because the press reports the
  // position and modifiers in force at that moment: 7, 9, button 3 and ShiftMask.
  FakeMotion(x + 7, y + 9);
  FakeKey(XK_Shift_L, true);
  FakeButton(3, true);
  FakeButton(3, false);
  FakeKey(XK_Shift_L, false);
  ASSERT_TRUE(PumpUntil([&] { return !w->Downs.empty(); }));
  EXPECT_EQ(w->Downs[0], (std::vector<int>{7, 9, 3, ShiftMask}));
}

struct TFindCase {
  const char *Name;
  std::vector<int> Orders; // tab orders of the children A, B, C...
  int Start;               // index of the start widget, -1 = nil
  TFOCUSMODE Mode;
  int Expected; // index, -1 = nil
};

// Candidates are ranked by FTabOrder, and equal orders by creation. With orders 2, 1, 3 the path
// is B, A, C, so NEXT from A gives C and PREV gives B. The ends return null, as wrapping is left
// to the caller. The limits differ: FIRST needs an order below 999999, while LAST still accepts
// -999999.
TEST_F(WidgetTest, FindFocusWidgetFollowsTabOrderThenCreationOrder) {
  const TFindCase cases[] = {
      {"first of equal", {0, 0, 0}, -1, FOCUS_FIRST, 0},
      {"last of equal", {0, 0, 0}, -1, FOCUS_LAST, 2},
      {"next of equal", {0, 0, 0}, 0, FOCUS_NEXT, 1},
      {"next after the last", {0, 0, 0}, 2, FOCUS_NEXT, -1},
      {"next from nil", {0, 0, 0}, -1, FOCUS_NEXT, 0},
      {"prev of equal", {0, 0, 0}, 2, FOCUS_PREV, 1},
      {"prev before the first", {0, 0, 0}, 0, FOCUS_PREV, -1},
      {"first lowest order", {2, 1, 3}, -1, FOCUS_FIRST, 1},
      {"last highest order", {2, 3, 1}, -1, FOCUS_LAST, 1},
      {"next by order", {2, 1, 3}, 1, FOCUS_NEXT, 0},
      {"next by order again", {2, 1, 3}, 0, FOCUS_NEXT, 2},
      {"prev by order", {2, 1, 3}, 2, FOCUS_PREV, 0},
      {"prev by order again", {2, 1, 3}, 0, FOCUS_PREV, 1},
      {"never first at 999999", {999999}, -1, FOCUS_FIRST, -1},
      {"never last below -999999", {-1000000}, -1, FOCUS_LAST, -1},
      {"last at -999999", {-999999}, -1, FOCUS_LAST, 0},
  };
  for (const auto &c : cases) {
    // A new parent for each case keeps earlier candidates out of the search. Nothing is shown,
    // since the search needs no windows.
    TWIDGET parent(nullptr);
    std::vector<TWIDGET *> kids;
    for (int order : c.Orders) {
      auto *k = NewWidget<TRecorder>(&parent, true);
      k->FTabOrder = order;
      kids.push_back(k);
    }
    TWIDGET *start = c.Start < 0 ? nullptr : kids[c.Start];
    TWIDGET *expected = c.Expected < 0 ? nullptr : kids[c.Expected];
    EXPECT_EQ(parent.FindFocusWidget(start, c.Mode), expected) << c.Name;
  }
}

TEST_F(WidgetTest, FindFocusWidgetSkipsInvisibleDisabledAndUnfocusable) {
  TWIDGET parent(nullptr);
  auto *a = NewWidget<TRecorder>(&parent, true);
  auto *hidden = NewWidget<TRecorder>(&parent, true);
  auto *disabled = NewWidget<TRecorder>(&parent, true);
  NewWidget<TRecorder>(&parent, false);
  auto *b = NewWidget<TRecorder>(&parent, true);
  hidden->SetVisible(false);
  disabled->FEnabled = false;
  EXPECT_EQ(parent.FindFocusWidget(a, FOCUS_NEXT), b);
  EXPECT_EQ(parent.FindFocusWidget(b, FOCUS_PREV), a);
  // A start that is not a candidate is never passed: PREV gives the last candidate of all.
  EXPECT_EQ(parent.FindFocusWidget(hidden, FOCUS_PREV), b);
  // NEXT yields nothing from a start that is not a candidate, because the search takes widgets
  // after the start and never comes past it.
  EXPECT_EQ(parent.FindFocusWidget(hidden, FOCUS_NEXT), nullptr);
}

// The path is a, b, c, b, c, a, c, b. Return on the last widget wraps to the first, and Shift+Tab
// on the first wraps to the last.
TEST_F(WidgetTest, TabReturnAndArrowsMoveTheFocusWithWrapAround) {
  auto *a = NewWidget<TRecorder>(Form.get(), true);
  auto *b = NewWidget<TRecorder>(Form.get(), true);
  auto *c = NewWidget<TRecorder>(Form.get(), true);
  a->SetDimensions(10, 10, 30, 30);
  b->SetDimensions(50, 10, 30, 30);
  c->SetDimensions(90, 10, 30, 30);
  ASSERT_TRUE(ShowAndFocus(Form.get()));
  EXPECT_EQ(Form->FActiveWidget, a) << "activation focuses the first focusable widget";
  EXPECT_TRUE(a->FFocused);
  TypeAndExpect(XK_Tab, 0, b);
  EXPECT_FALSE(a->FFocused);
  EXPECT_TRUE(b->FFocused);
  TypeAndExpect(XK_Right, 0, c);
  TypeAndExpect(XK_Up, 0, b);
  TypeAndExpect(XK_Down, 0, c);
  TypeAndExpect(XK_Return, 0, a);
  TypeAndExpect(XK_Tab, ShiftMask, c);
  TypeAndExpect(XK_Left, 0, b);
}

TEST_F(WidgetTest, KeysLeaveANestedContainerThroughItsParent) {
  auto *x = NewWidget<TRecorder>(Form.get(), true);
  // The panel is focusable itself; otherwise the search in the form would pass over it and its
  // children could not be reached by Tab.
  auto *panel = NewWidget<TRecorder>(Form.get(), true);
  auto *p1 = NewWidget<TRecorder>(panel, true);
  auto *p2 = NewWidget<TRecorder>(panel, true);
  auto *y = NewWidget<TRecorder>(Form.get(), true);
  x->SetDimensions(0, 0, 20, 20);
  panel->SetDimensions(30, 0, 100, 40);
  p1->SetDimensions(0, 0, 20, 20);
  p2->SetDimensions(30, 0, 20, 20);
  y->SetDimensions(140, 0, 20, 20);
  ASSERT_TRUE(ShowAndFocus(Form.get()));
  TypeAndExpect(XK_Tab, 0, panel);
  EXPECT_EQ(panel->FActiveWidget, p1) << "entering a container focuses its first child";
  EXPECT_TRUE(p1->FFocused);
  // The form's active widget stays the panel while the focus goes from p1 to p2, so the wait has
  // to watch the panel's own active child.
  TypeKey(XK_Tab);
  ASSERT_TRUE(PumpUntil([&] { return panel->FActiveWidget == p2; }));
  TypeAndExpect(XK_Tab, 0, y);
  // Leaving the container clears its active child. Going back therefore picks p2 because it is
  // last in the order, not because it was remembered.
  EXPECT_EQ(panel->FActiveWidget, nullptr);
  EXPECT_FALSE(p2->FFocused);
  TypeAndExpect(XK_Tab, ShiftMask, panel);
  EXPECT_EQ(panel->FActiveWidget, p2) << "going back descends to the last focusable widget";
  EXPECT_TRUE(p2->FFocused);
}

TEST_F(WidgetTest, FormWithoutFocusableWidgetsFocusesNothing) {
  auto *label = NewWidget<TRecorder>(Form.get(), false);
  label->SetDimensions(0, 0, 20, 20);
  ASSERT_TRUE(ShowAndFocus(Form.get()));
  TypeKey(XK_Tab);
  // No change is expected, so there is no condition to wait for; pumping for a while gives a wrong
  // focus change time to show up.
  PumpEvents(100);
  EXPECT_EQ(Form->FActiveWidget, nullptr);
}

TEST_F(WidgetTest, ClickFocusesOnlyVisibleEnabledFocusableWidgets) {
  auto *a = NewWidget<TRecorder>(Form.get(), true);
  auto *disabled = NewWidget<TRecorder>(Form.get(), true);
  auto *label = NewWidget<TRecorder>(Form.get(), false);
  auto *b = NewWidget<TRecorder>(Form.get(), true);
  auto *hidden = NewWidget<TRecorder>(Form.get(), true);
  a->SetDimensions(10, 10, 30, 30);
  disabled->SetDimensions(50, 10, 30, 30);
  label->SetDimensions(90, 10, 30, 30);
  b->SetDimensions(130, 10, 30, 30);
  hidden->SetDimensions(170, 10, 30, 30);
  disabled->FEnabled = false;
  hidden->SetVisible(false);
  ASSERT_TRUE(ShowAndFocus(Form.get()));
  ClickOn(b);
  ASSERT_TRUE(PumpUntil([&] { return Form->FActiveWidget == b; }));
  ClickOn(label);
  ClickOn(disabled);
  // Gives both clicks time to reach their widgets before the focus is checked. Widgets that refuse
  // the focus are still expected to receive the mouse message.
  PumpUntil([&] { return label->Downs.size() == 1 && disabled->Downs.size() == 1; });
  EXPECT_EQ(Form->FActiveWidget, b);
  // Tab skips the hidden widget and wraps around.
  TypeAndExpect(XK_Tab, 0, a);
}

TEST_F(WidgetTest, ClickInsideAContainerMakesItTheActiveChildOfItsParent) {
  auto *x = NewWidget<TRecorder>(Form.get(), true);
  auto *panel = NewWidget<TRecorder>(Form.get(), true);
  auto *inner = NewWidget<TRecorder>(panel, true);
  x->SetDimensions(0, 0, 20, 20);
  panel->SetDimensions(30, 30, 100, 100);
  inner->SetDimensions(10, 10, 30, 30);
  ASSERT_TRUE(ShowAndFocus(Form.get()));
  ClickOn(inner);
  // One click sets two levels: inner becomes the active child of the panel, and the panel that of
  // the form. Without the second, later keys would start from x, which was focused on activation.
  ASSERT_TRUE(PumpUntil([&] { return Form->FActiveWidget == panel; }));
  EXPECT_EQ(panel->FActiveWidget, inner);
  EXPECT_TRUE(inner->FFocused);
  EXPECT_FALSE(x->FFocused);
}

TEST_F(WidgetTest, ConsumedKeyPressEventStopsTraversal) {
  auto *a = NewWidget<TRecorder>(Form.get(), true);
  // A second focusable widget gives Tab somewhere to go. With a alone, the focus would wrap back
  // to it and the test would pass even if the key were not stopped.
  NewWidget<TRecorder>(Form.get(), true);
  int seen = 0;
  a->OnKeyPress = [&](TWIDGET *sender, uint16_t &key, uint16_t &, bool &consumed) {
    EXPECT_EQ(sender, a);
    if (key == KEY_TAB) {
      ++seen;
      consumed = true;
    }
  };
  Form->SetActiveWidget(a);
  // The message is posted straight to the widget, so the form needs neither a window nor the X
  // focus.
  PostMessage(nullptr, a, EVT_KEYDOWN, KEY_TAB, 0);
  DeliverMessages();
  EXPECT_EQ(seen, 1);
  EXPECT_EQ(Form->FActiveWidget, a);
}

TEST_F(WidgetTest, KeyUpGoesOneStepUpOnly) {
  auto *outer = NewWidget<TRecorder>(Form.get());
  auto *middle = NewWidget<TRecorder>(outer);
  auto *inner = NewWidget<TRecorder>(middle);
  PostMessage(nullptr, inner, EVT_KEYUP, 'x', 0);
  DeliverMessages();
  EXPECT_EQ(inner->KeyUps.size(), 1u);
  // The key passes from inner to middle because inner did not consume it, but ends there although
  // middle did not consume it either.
  EXPECT_EQ(middle->KeyUps.size(), 1u);
  EXPECT_TRUE(outer->KeyUps.empty());
  inner->ConsumeKeyUp = true;
  PostMessage(nullptr, inner, EVT_KEYUP, 'y', 0);
  DeliverMessages();
  EXPECT_EQ(middle->KeyUps.size(), 1u);
}

TEST_F(WidgetTest, DestroyedActiveChildIsForgotten) {
  auto *a = NewWidget<TRecorder>(Form.get(), true);
  ASSERT_TRUE(ShowAndFocus(Form.get()));
  ASSERT_EQ(Form->FActiveWidget, a);
  // The child must leave both the form's active pointer and its list of components, or TearDown
  // would delete it a second time.
  delete a;
  EXPECT_EQ(Form->FActiveWidget, nullptr);
  TypeKey(XK_Tab);
  PumpEvents(50);
  EXPECT_EQ(Form->FActiveWidget, nullptr);
}

// A widget made with plain new never ran DoAfterCreate; showing it says so instead of showing a
// form without its children.
TEST_F(WidgetTest, WidgetMadeWithoutNewWidgetCannotBeShown) {
  std::unique_ptr<TGFXFORM> form(new TGFXFORM(nullptr));
  // Caught by hand because the message text is checked as well; it must name the actual class of
  // the widget.
  try {
    form->Show();
    ADD_FAILURE() << "no exception";
  } catch (const std::logic_error &e) {
    EXPECT_STREQ(e.what(), "TGFXFORM was made without NewWidget: DoAfterCreate has not run");
  }
  // The check has to come before any window is created, so a refused Show leaves nothing behind.
  EXPECT_EQ(form->FWindow, 0u);
  // The form itself was made properly here, so the exception can come only from the child. The
  // form owns that child and deletes it.
  new TRecorder(Form.get());
  EXPECT_THROW(Form->Show(), std::logic_error) << "also a child";
}

} // namespace
