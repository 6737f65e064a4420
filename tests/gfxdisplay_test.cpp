// The event translator on a real X server: input produced through the server (XTest, or
// XSendEvent where exact timestamps matter) and the messages captured as they are delivered.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <bit>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "display/keycodes.h"
#include "display/msgqueue.h"
#include "display/xdisplay.h"
#include "draw/gfxcanvas.h"
#include "draw/gfxstyle.h"
#include "support/xharness.h"
#include "widgets/gfxform.h"
#include "widgets/gfxwidget.h"
#include "widgets/popupwindow.h"

namespace {

// One captured message: the name given to the probe that received it, the message code and its
// three parameters. What the parameters mean depends on the code; for EVT_MOUSEDOWN they are x, y
// and the packed button and state.
struct TLogged {
  std::string Who;
  uint32_t Msg;
  int32_t P1, P2, P3;
};
// Shared by the probes and the tests, in order of delivery. It outlives a single test, so SetUp
// empties it, and tests clear it again just before the input they want to judge.
std::vector<TLogged> Delivered;

// Input messages only; structure and crossing notifications come and go with the window manager.
bool Recorded(uint32_t msg) {
  switch (msg) {
  case EVT_KEYDOWN:
  case EVT_KEYUP:
  case EVT_MOUSEDOWN:
  case EVT_MOUSEUP:
  case EVT_MOUSEMOVE:
  case EVT_WHEEL:
  case EVT_SIZE:
  case EVT_POS:
  case EVT_DBLCLICK:
  case EVT_POPUPDISMISS:
  case EVT_CLOSEREQUEST:
    return true;
  default:
    return false;
  }
}

// Wraps a widget class so that the messages reaching its Dispatch are logged under a name before
// the class handles them. The behaviour of Base is unchanged, so tests exercise the real form,
// widget and popup code.
template <class Base> class TProbeOf : public Base {
public:
  TProbeOf(TCOMPONENT *owner, std::string name) : Base(owner), FName(std::move(name)) {}
  void Dispatch(TMessageRec &msg) override {
    // Logging comes before the base call so that a message raised while Base handles this one
    // lands after it in Delivered; the tests that compare order rely on that.
    if (Recorded(msg.MsgCode))
      Delivered.push_back({FName, msg.MsgCode, msg.Param1, msg.Param2, msg.Param3});
    Base::Dispatch(msg);
  }
  std::string FName;
};
using TProbeForm = TProbeOf<TGFXFORM>;
using TProbeWidget = TProbeOf<TWIDGET>;
using TProbePopup = TProbeOf<TPOPUPWINDOW>;

// Returns copies, so a result stays valid after Delivered is cleared or grows. The order of
// delivery is kept, which makes back() the latest message of that code.
std::vector<TLogged> Of(uint32_t msg) {
  std::vector<TLogged> out;
  for (auto &m : Delivered)
    if (m.Msg == msg)
      out.push_back(m);
  return out;
}

// Text for failure output, one entry per message: a probe "b" receiving code N with parameters 97,
// 0, 0 is shown as "b:N(97,0,0) ".
std::string Dump() {
  std::string out;
  for (auto &m : Delivered)
    out += m.Who + ":" + std::to_string(m.Msg) + "(" + std::to_string(m.P1) + "," +
           std::to_string(m.P2) + "," + std::to_string(m.P3) + ") ";
  return out;
}

// Gives each test a fresh form "form" with two children side by side, "a" at x 10 and "b" at x
// 150, each 100 by 50. The form lies at 100,100 and is 300 wide, clear of the modal form that one
// test puts at x 600.
class Translator : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    OpenToolkitDisplay();
    // The first form is the main form; closing it would end the test program, so no test does.
    Main = NewWidget<TProbeForm>(nullptr, "main");
    Main->FWindowPosition = WINPOS_AT_LEFT_TOP;
    Main->SetDimensions(900, 650, 50, 50);
    Main->Show(); // popups grab the pointer on the main form's window
  }

  // Builds the widgets, waits until they are on screen and only then empties the log, so a test
  // starts without messages left from the window being mapped and placed.
  void SetUp() override {
    Form.reset(NewWidget<TProbeForm>(nullptr, "form"));
    Form->FWindowPosition = WINPOS_AT_LEFT_TOP;
    Form->SetDimensions(100, 100, 300, 200);
    // A and B are plain pointers to widgets created with the form as owner; the fixture itself
    // deletes only the form.
    A = NewWidget<TProbeWidget>(Form.get(), "a");
    A->SetDimensions(10, 10, 100, 50);
    B = NewWidget<TProbeWidget>(Form.get(), "b");
    B->SetDimensions(150, 10, 100, 50);
    Form->Show();
    ASSERT_TRUE(PumpUntil([&] { return Viewable(B->FWindow); }));
    // Being viewable does not mean the window manager has finished. Pumping on lets late position
    // and size messages arrive before the log is cleared.
    PumpEvents(150);
    Delivered.clear();
    // The double-click memory is global. Without this reset a press left over from an earlier test
    // could pair with the first press of this one.
    LastClickWindow = 0;
    LastClickTime = 0;
  }

  void TearDown() override {
    // Both globals may point at the form or one of its popups, so they are cleared before the form
    // is freed and the pump below runs.
    GfxModalForm = nullptr;
    GfxActiveForm = nullptr;
    Form.reset();
    // Handles what the destruction of the windows has queued, so that it does not spill into the
    // next test.
    PumpEvents(20);
  }

  // Turns a point in a widget's window into root coordinates, which XTest motion needs. If the
  // window starts at 110,110 on the root, the point 7,9 becomes 117,119.
  static void RootOf(TWIDGET *w, int x, int y, int &rx, int &ry) {
    WindowRootPosition(w->FWindow, rx, ry);
    rx += x;
    ry += y;
  }

  // Produces a real click: moves the pointer, lets that motion be delivered, then presses and
  // releases. Motion must be handled first, because the server sends the press to the window under
  // the pointer.
  static void ClickOn(TWIDGET *w, int x, int y, unsigned button = 1) {
    int rx, ry;
    RootOf(w, x, y, rx, ry);
    FakeMotion(rx, ry);
    SyncDisplays();
    PumpEvents(20);
    // Drops only the moves made by positioning the pointer; other messages already logged stay.
    // This lets callers check the whole log, as the wheel test does when it expects exactly one
    // entry.
    std::erase_if(Delivered, [](const TLogged &m) { return m.Msg == EVT_MOUSEMOVE; });
    FakeButton(button, true);
    FakeButton(button, false);
    SyncDisplays();
    PumpEvents(50);
  }

  // A button press with an exact server time, sent to the window as another client would.
  static void SendPress(Window w, Time time, int x = 5, int y = 6) {
    // Zeroed, so fields not set below, such as the modifier state, are 0.
    XEvent e{};
    e.xbutton.type = ButtonPress;
    e.xbutton.display = Peer();
    e.xbutton.window = w;
    e.xbutton.root = DefaultRootWindow(Peer());
    e.xbutton.time = time;
    e.xbutton.x = x;
    e.xbutton.y = y;
    e.xbutton.button = 1;
    e.xbutton.same_screen = True;
    // The server hands the event to clients that selected ButtonPressMask on this window. With
    // propagate False it does not climb to the parent if none did.
    XSendEvent(Peer(), w, False, ButtonPressMask, &e);
    XSync(Peer(), False);
  }

  // Created once for the whole suite and shared by its tests, unlike Form, which is rebuilt for
  // each.
  static TProbeForm *Main;
  std::unique_ptr<TProbeForm> Form;
  TProbeWidget *A = nullptr;
  TProbeWidget *B = nullptr;
};
TProbeForm *Translator::Main = nullptr;

// With an active form set, its active widget gets the keys. X focus is put on A while B is the
// active widget, so a key logged for "b" cannot have been routed by X focus.
TEST_F(Translator, KeysGoToTheFocusedWidgetWithKeyCodeAndModifierState) {
  A->FFocusable = B->FFocusable = true;
  XSetInputFocus(Peer(), A->FWindow, RevertToParent, CurrentTime); // X focus elsewhere
  SyncDisplays();
  PumpEvents(50);
  GfxActiveForm = Form.get();
  Form->SetActiveWidget(B);
  // The expected code is not simply the keysym: Shift with Tab gives 0xFE20, and keypad Enter
  // gives 0xFF0D, the same as Return.
  struct Case {
    KeySym key;
    unsigned mods;
    int32_t code;
  } cases[] = {{XK_a, 0, 'a'},           {XK_a, ShiftMask, 'A'},      {XK_Return, 0, 0xFF0D},
               {XK_F9, 0, 0xFFC6},       {XK_Tab, ShiftMask, 0xFE20}, {XK_KP_Enter, 0, 0xFF0D},
               {XK_c, ControlMask, 'c'}, {XK_Delete, 0, 0xFFFF}};
  for (const auto &c : cases) {
    Form->SetActiveWidget(B); // Tab and Return move the focus on, so start each key from B
    Delivered.clear();
    TypeKey(c.key, c.mods);
    // The modifier keys arrive as key messages of their own; the last release is theirs.
    ASSERT_TRUE(PumpUntil([&] { return Of(EVT_KEYUP).size() == 1u + std::popcount(c.mods); }))
        << std::hex << c.key << " " << Dump();
    auto down = Of(EVT_KEYDOWN), up = Of(EVT_KEYUP);
    // Searched by code instead of taking the first entry, since with a modifier held the
    // modifier's own key-down comes earlier in the log.
    auto key = std::find_if(down.begin(), down.end(), [&](auto &m) { return m.P1 == c.code; });
    ASSERT_NE(key, down.end()) << std::hex << c.key << " " << Dump();
    EXPECT_EQ(key->Who, "b") << std::hex << c.key << " " << Dump();
    // Only these two bits are compared because the parameter also carries other flags, such as
    // SS_CHAR.
    EXPECT_EQ(key->P2 & (ShiftMask | ControlMask), static_cast<int32_t>(c.mods));
    EXPECT_EQ(key->P3, 0);
    EXPECT_TRUE(std::any_of(up.begin(), up.end(), [&](auto &m) { return m.P1 == c.code; }));
  }
}

// Each case gives a spare key of the server one keysym (or none) and presses it: the key message
// carries the key code and says in SS_CHAR whether it is a character. Characters from U+8000 up
// share their codes with function keys; keys without a character (or without a keysym) give no
// SS_CHAR.
TEST_F(Translator, KeyMessagesSayWhetherTheyCarryACharacter) {
  int min = 0, max = 0, per = 0;
  XDisplayKeycodes(Peer(), &min, &max);
  KeySym *map = XGetKeyboardMapping(Peer(), min, max - min + 1, &per);
  int spare = 0;
  // Looks for a key with no symbols, from the highest code down. The map holds per keysyms for
  // each key, so with min 8 and per 7 the entries of code 10 are 14 to 20. Using an empty key
  // leaves the ordinary keys of the server alone.
  for (int code = max; code >= min && !spare; --code) {
    bool empty = true;
    for (int i = 0; i < per; ++i)
      empty = empty && map[(code - min) * per + i] == NoSymbol;
    if (empty)
      spare = code;
  }
  XFree(map);
  ASSERT_NE(spare, 0) << "the server has no key without symbols";
  GfxActiveForm = Form.get();
  // Keysyms from 0x1000000 up hold a Unicode code point in their low bits, so 0x100FF08 yields
  // 0xFF08, the very code BackSpace has. Only SS_CHAR tells the two apart. Keypad keys vary: KP_5
  // yields the character '5', while KP_Home yields code 0.
  const struct {
    KeySym Sym;
    int32_t Code;
    bool Character;
  } cases[] = {
      {0x100FF08, 0xFF08, true}, // fullwidth left parenthesis, not BackSpace
      {0x1004E2D, 0x4E2D, true}, {0x100AC00, 0xAC00, true},    {0x1008000, 0x8000, true},
      {XK_a, 'a', true},         {XK_KP_5, '5', true},         {XK_BackSpace, 0xFF08, false},
      {XK_F9, 0xFFC6, false},    {XK_KP_Enter, 0xFF0D, false}, {XK_KP_Home, 0, false},
      {XK_KP_F1, 0, false},      {NoSymbol, 0, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "keysym 0x" << std::hex << c.Sym);
    KeySym sym = c.Sym;
    XChangeKeyboardMapping(Peer(), spare, 1, &sym, 1);
    XSync(Peer(), False);
    PumpEvents(30); // the toolkit learns the new map
    // Focus is put back on B for each case, because the Return code, which keypad Enter also
    // yields, moves it on.
    Form->SetActiveWidget(B);
    Delivered.clear();
    XTestFakeKeyEvent(Peer(), spare, True, CurrentTime);
    XTestFakeKeyEvent(Peer(), spare, False, CurrentTime);
    XSync(Peer(), False);
    ASSERT_TRUE(PumpUntil([] { return !Of(EVT_KEYUP).empty(); })) << Dump();
    // A copy, since Of returns a temporary. at() throws if no key-down arrived, which fails the
    // test instead of reading past the end.
    const TLogged down = Of(EVT_KEYDOWN).at(0);
    EXPECT_EQ(down.P1, c.Code);
    EXPECT_EQ((down.P2 & SS_CHAR) != 0, c.Character);
    // The release must carry the same flag as its press, whichever value that is.
    EXPECT_EQ(Of(EVT_KEYUP).at(0).P2 & SS_CHAR, down.P2 & SS_CHAR);
  }
  // Empties the key again, so the server's keyboard map is as it was found and a later search can
  // pick the same key.
  KeySym none = NoSymbol;
  XChangeKeyboardMapping(Peer(), spare, 1, &none, 1);
  XSync(Peer(), False);
  PumpEvents(30);
}

// The fallback route: with no active form, the window holding X focus decides, so the key reaches
// "a" although no active widget was set.
TEST_F(Translator, WithoutAnActiveFormKeysGoToTheWidgetOfTheFocusWindow) {
  GfxActiveForm = nullptr;
  XSetInputFocus(Peer(), A->FWindow, RevertToParent, CurrentTime);
  TypeKey(XK_x);
  ASSERT_TRUE(PumpUntil([] { return Of(EVT_KEYUP).size() == 1; }));
  EXPECT_EQ(Of(EVT_KEYDOWN).at(0).Who, "a");
}

// Button and state share the third parameter: the button sits above the low byte, so button 3
// without modifiers is 3 << 8, or 768.
TEST_F(Translator, ButtonsCarryWindowCoordinatesAndPackedButtonAndState) {
  ClickOn(A, 7, 9, 3);
  auto down = Of(EVT_MOUSEDOWN), up = Of(EVT_MOUSEUP);
  ASSERT_EQ(down.size(), 1u);
  ASSERT_EQ(up.size(), 1u);
  EXPECT_EQ(down[0].Who, "a");
  EXPECT_EQ(down[0].P1, 7);
  EXPECT_EQ(down[0].P2, 9);
  EXPECT_EQ(down[0].P3, 3 << 8);
  // X reports a release with the released button still set in the state; for button 3 that bit is
  // 0x400. Were it let through, the value would be 0x700 and this shift would give 7 instead of 3.
  EXPECT_EQ(up[0].P3 >> 8, 3);
  EXPECT_EQ(up[0].P3 & 0xFF, 0); // the low byte holds the modifiers, none here
  EXPECT_TRUE(Of(EVT_DBLCLICK).empty());
}

// X delivers wheel movement as clicks of buttons 4 to 7. The direction is the button minus 4, and
// the step is 3 for buttons 4 and 5 but 1 for 6 and 7.
TEST_F(Translator, WheelButtonsGiveOneWheelMessageAndNothingForTheRelease) {
  struct Case {
    unsigned button;
    int32_t direction, step;
  } cases[] = {{4, 0, 3}, {5, 1, 3}, {6, 2, 1}, {7, 3, 1}};
  for (const auto &c : cases) {
    Delivered.clear();
    ClickOn(B, 20, 20, c.button);
    // One entry in the whole log also proves that no EVT_MOUSEDOWN or EVT_MOUSEUP was sent for the
    // wheel button.
    ASSERT_EQ(Delivered.size(), 1u) << c.button;
    EXPECT_EQ(Delivered[0].Who, "b");
    EXPECT_EQ(Delivered[0].Msg, EVT_WHEEL);
    EXPECT_EQ(Delivered[0].P1, c.direction);
    EXPECT_EQ(Delivered[0].P2, c.step);
  }
}

// Uses sent events because the limit is judged by the server time in the event, which XTest cannot
// set exactly. A gap of 199 pairs and 200 does not.
TEST_F(Translator, DoubleClickNeedsTheSameWindowAndLessThan200Milliseconds) {
  struct Case {
    const char *what;
    bool secondOnB;
    Time gap;
    size_t doubles;
  } cases[] = {{"199 ms", false, 199, 1},
               {"200 ms", false, 200, 0},
               {"other window", true, 10, 0},
               {"time wraps", false, 0, 1}};
  Time t = 100000;
  for (const auto &c : cases) {
    Delivered.clear();
    // Moves each case 10000 ms on, far beyond the limit, so its first press cannot pair with the
    // last press of the case before.
    t += 10000;
    // A gap of 0 marks the wrap case: the times are 0xFFFFFFF0 and 0x10, which in 32-bit
    // arithmetic lie 0x20, or 32 ms, apart, and so must count as a double click.
    Time first = c.gap == 0 ? 0xFFFFFFF0u : t;
    SendPress(A->FWindow, first);
    SendPress(c.secondOnB ? B->FWindow : A->FWindow, c.gap == 0 ? 0x00000010u : t + c.gap, 3, 4);
    SyncDisplays();
    PumpEvents(30);
    // Both presses still arrive as ordinary mouse-downs; the double click comes in addition to the
    // second one.
    EXPECT_EQ(Of(EVT_MOUSEDOWN).size(), 2u) << c.what;
    auto dbl = Of(EVT_DBLCLICK);
    ASSERT_EQ(dbl.size(), c.doubles) << c.what;
    if (!dbl.empty()) {
      // The first press was at 5,6 and the second at 3,4, so this shows that the message carries
      // the position of the second.
      EXPECT_EQ(dbl[0].P1, 3);
      EXPECT_EQ(dbl[0].P2, 4);
      EXPECT_EQ(dbl[0].P3 >> 8, 1);
    }
  }
  // A third quick press pairs again with the second.
  Delivered.clear();
  // Neighbouring presses are 100 ms apart, so presses 1 and 2 pair, then 2 and 3. If a double
  // click cleared the memory, there would be only one.
  SendPress(A->FWindow, 500000);
  SendPress(A->FWindow, 500100);
  SendPress(A->FWindow, 500200);
  SyncDisplays();
  PumpEvents(30);
  EXPECT_EQ(Of(EVT_DBLCLICK).size(), 2u);
}

// A modal form blocks presses, clicks and close requests aimed at another form, yet still gets its
// own clicks. Keys are not filtered: they go to the active form even while a different form is
// modal.
TEST_F(Translator, ModalFormDropsPointerAndCloseInputOfOtherFormsButNotKeys) {
  std::unique_ptr<TProbeForm> owner(NewWidget<TProbeForm>(nullptr, "modal"));
  TProbeForm &modal = *owner;
  modal.FWindowPosition = WINPOS_AT_LEFT_TOP;
  modal.SetDimensions(600, 100, 100, 100);
  modal.Show();
  ASSERT_TRUE(PumpUntil([&] { return Viewable(modal.FWindow); }));
  PumpEvents(100);
  GfxModalForm = &modal;
  Delivered.clear();
  SendPress(A->FWindow, 700000);
  ClickOn(A, 5, 5);
  // Builds the close request a window manager would send: a WM_PROTOCOLS message in 32-bit format
  // whose first item is the WM_DELETE_WINDOW atom.
  XEvent close{};
  close.xclient.type = ClientMessage;
  close.xclient.window = Form->FWindow;
  close.xclient.message_type = XInternAtom(Peer(), "WM_PROTOCOLS", False);
  close.xclient.format = 32;
  close.xclient.data.l[0] = XInternAtom(Peer(), "WM_DELETE_WINDOW", False);
  XSendEvent(Peer(), Form->FWindow, False, NoEventMask, &close);
  SyncDisplays();
  PumpEvents(50);
  EXPECT_TRUE(Delivered.empty());
  EXPECT_EQ(LastClickWindow, 0u) << "a dropped press must not update the double-click memory";
  ClickOn(&modal, 5, 5);
  EXPECT_EQ(Of(EVT_MOUSEDOWN).size(), 1u);
  GfxActiveForm = Form.get();
  Form->FActiveWidget = A;
  Delivered.clear();
  TypeKey(XK_b);
  ASSERT_TRUE(PumpUntil([] { return Of(EVT_KEYUP).size() == 1; }));
  EXPECT_EQ(Of(EVT_KEYDOWN).at(0).Who, "a");
  // The modal form is freed when owner leaves this scope, before TearDown runs, so the global must
  // let go of it here.
  GfxModalForm = nullptr;
}

// Fifty motions are sent with no pump in between, so they wait together and only the last may be
// delivered: i is 49, which gives x 49 and y 98 % 50, or 48.
TEST_F(Translator, MotionBurstIsCompressedToTheLastPosition) {
  for (int i = 0; i < 50; ++i) {
    XEvent e{};
    e.xmotion.type = MotionNotify;
    e.xmotion.window = A->FWindow;
    e.xmotion.root = DefaultRootWindow(Peer());
    e.xmotion.x = i;
    e.xmotion.y = 2 * i % 50;
    e.xmotion.same_screen = True;
    XSendEvent(Peer(), A->FWindow, False, PointerMotionMask, &e);
  }
  // Brings the whole burst into the toolkit's queue first. Pumping earlier could deliver a part of
  // it and give more than one move.
  SyncDisplays();
  PumpEvents(30);
  auto moves = Of(EVT_MOUSEMOVE);
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0].P1, 49);
  EXPECT_EQ(moves[0].P2, 48);
}

// A press followed by motion in the same burst: the motion stays behind the press, so that a drag
// sees its first movement once it has started; motion of another window does not split a burst.
TEST_F(Translator, MotionIsCompressedOnlyUpToTheNextOtherEventOfItsWindow) {
  auto send = [](Window w, int type, int x, int y) {
    XEvent e{};
    e.type = type;
    e.xany.window = w;
    if (type == MotionNotify) {
      e.xmotion.root = DefaultRootWindow(Peer());
      e.xmotion.x = x;
      e.xmotion.y = y;
      e.xmotion.same_screen = True;
    } else {
      e.xbutton.root = DefaultRootWindow(Peer());
      e.xbutton.x = x;
      e.xbutton.y = y;
      e.xbutton.button = 1;
      e.xbutton.same_screen = True;
    }
    // The mask must fit the event type, since the server passes a sent event only to clients that
    // selected that mask on the window.
    const long mask = type == MotionNotify  ? PointerMotionMask
                      : type == ButtonPress ? ButtonPressMask
                                            : ButtonReleaseMask;
    XSendEvent(Peer(), w, False, mask, &e);
  };
  send(A->FWindow, MotionNotify, 1, 1);
  send(A->FWindow, MotionNotify, 2, 2);
  send(A->FWindow, ButtonPress, 3, 3);
  send(A->FWindow, MotionNotify, 4, 4);
  send(B->FWindow, MotionNotify, 40, 40);
  send(A->FWindow, MotionNotify, 5, 5);
  send(A->FWindow, ButtonRelease, 6, 6);
  send(A->FWindow, MotionNotify, 7, 7);
  SyncDisplays();
  PumpEvents(30);
  std::string order;
  for (const auto &m : Delivered)
    order += m.Who +
             (m.Msg == EVT_MOUSEMOVE   ? " move "
              : m.Msg == EVT_MOUSEDOWN ? " down "
              : m.Msg == EVT_MOUSEUP   ? " up "
                                       : " other ") +
             std::to_string(m.P1) + ";";
  // For window a, 1 folds into 2 and stops at the press; 4 folds into 5 across b's motion and
  // stops at the release; 7 stands alone. The folded move 5 keeps the earlier place of 4, which is
  // why it comes before b's 40.
  EXPECT_EQ(order, "a move 2;a down 3;a move 5;b move 40;a up 6;a move 7;");
}

// Position messages carry the place of the window manager's frame, as absolute coordinates, while
// size messages carry the change in width and height. A pure move must give no size message.
TEST_F(Translator, WindowManagerMoveGivesPositionAndResizeGivesSize) {
  Window frame = FindTopLevelWindow(Form->FWindow);
  ASSERT_NE(frame, Form->FWindow) << "openbox should have framed the form";
  XMoveWindow(Peer(), Form->FWindow, 220, 140);
  XSync(Peer(), False);
  // The window manager moves the frame when it gets to the request, maybe in more than one
  // step: wait until the last position reported is where the frame is.
  XWindowAttributes fa;
  ASSERT_TRUE(PumpUntil([&] {
    XGetWindowAttributes(Peer(), frame, &fa);
    auto moves = Of(EVT_POS);
    return !moves.empty() && moves.back().P1 == fa.x && moves.back().P2 == fa.y;
  }));
  auto pos = Of(EVT_POS);
  EXPECT_EQ(pos.back().P1, fa.x);
  EXPECT_EQ(pos.back().P2, fa.y);
  // The form's own LEFT follows the frame, not the client window inside it.
  EXPECT_EQ(Form->LEFT, fa.x);
  EXPECT_TRUE(Of(EVT_SIZE).empty());
  Delivered.clear();
  XResizeWindow(Peer(), Form->FWindow, 310, 200);
  XSync(Peer(), False);
  ASSERT_TRUE(PumpUntil([] { return !Of(EVT_SIZE).empty(); }));
  // Pumps on after the first size message so that a second one, if the resize were reported twice,
  // would show up in the count below.
  PumpEvents(100);
  auto size = Of(EVT_SIZE);
  ASSERT_EQ(size.size(), 1u);
  // The form was 300 by 200 and became 310 by 200, so the change is 10 and 0.
  EXPECT_EQ(size[0].P1, 10);
  EXPECT_EQ(size[0].P2, 0);
  EXPECT_EQ(Form->WIDTH, 310);
}

// Five events shrink the height and grow the width by 1 to 5. The last one wins, giving a single
// message with 5 and -5, not one per event and not a sum.
TEST_F(Translator, QueuedConfigureEventsCollapseToTheLastAndOnlyFormsGetThem) {
  auto sendConfigure = [](TWIDGET *w, int width, int height) {
    XEvent e{};
    e.xconfigure.type = ConfigureNotify;
    e.xconfigure.event = e.xconfigure.window = w->FWindow;
    // These are the widget's current coordinates, so the events describe a change of size alone.
    e.xconfigure.x = w->LEFT;
    e.xconfigure.y = w->TOP;
    e.xconfigure.width = width;
    e.xconfigure.height = height;
    XSendEvent(Peer(), w->FWindow, False, StructureNotifyMask, &e);
  };
  for (int i = 1; i <= 5; ++i)
    sendConfigure(Form.get(), Form->WIDTH + i, Form->HEIGHT - i);
  sendConfigure(A, A->WIDTH + 7, A->HEIGHT); // not a form: ignored
  SyncDisplays();
  PumpEvents(30);
  auto size = Of(EVT_SIZE);
  ASSERT_EQ(size.size(), 1u) << Dump();
  EXPECT_EQ(size[0].Who, "form");
  EXPECT_EQ(size[0].P1, 5);
  EXPECT_EQ(size[0].P2, -5);
  EXPECT_TRUE(Of(EVT_POS).empty()) << "the frame has not moved";
}

TEST_F(Translator, WindowManagerCloseButtonGivesCloseRequest) {
  CloseThroughWindowManager(Form->FWindow); // openbox sends WM_DELETE_WINDOW
  ASSERT_TRUE(PumpUntil([] { return !Of(EVT_CLOSEREQUEST).empty(); }));
  EXPECT_EQ(Of(EVT_CLOSEREQUEST)[0].Who, "form");
}

// The popup stays open for clicks inside it and on its opener, and closes for a click anywhere
// else in the form, here on B.
TEST_F(Translator, ClickOutsideOpenPopupsClosesThemAndPostsDismiss) {
  TProbePopup &popup = *NewWidget<TProbePopup>(Form.get(), "popup");
  popup.SetDimensions(0, 0, 80, 60);
  popup.ShowAt(A->FWindow, 0, 60);
  popup.SetOpener(A);
  ASSERT_TRUE(PumpUntil([&] { return Viewable(popup.FWindow); }));
  PumpEvents(50);
  Delivered.clear();
  ClickOn(&popup, 10, 10);
  EXPECT_EQ(FirstOpenPopup(), &popup) << "a click inside the popup closes nothing";
  ClickOn(A, 5, 5);
  EXPECT_EQ(FirstOpenPopup(), &popup) << "a click on the opener closes nothing";
  EXPECT_TRUE(Of(EVT_POPUPDISMISS).empty());
  // Forgets the two harmless clicks, so the entries checked by index below come from the click on
  // B.
  Delivered.clear();
  ClickOn(B, 5, 5);
  EXPECT_EQ(FirstOpenPopup(), nullptr);
  // At least two, since the release may follow. The dismiss message must reach the clicked widget
  // ahead of the press, so that it learns of the closing before it acts on the click.
  ASSERT_GE(Delivered.size(), 2u);
  EXPECT_EQ(Delivered[0].Who, "b");
  EXPECT_EQ(Delivered[0].Msg, EVT_POPUPDISMISS);
  EXPECT_EQ(Delivered[1].Msg, EVT_MOUSEDOWN);
}

// Registers the popups without showing them, to test the bookkeeping alone. Each registration
// makes the new popup the active form; removing the newest hands activity to the one before, and
// removing the last returns it to the form.
TEST_F(Translator, KeysFollowTheNewestPopupAndReturnWhenTheLastCloses) {
  GfxActiveForm = Form.get();
  TProbePopup &first = *NewWidget<TProbePopup>(Form.get(), "p1");
  TProbePopup &second = *NewWidget<TProbePopup>(Form.get(), "p2");
  RegisterPopup(&first);
  RegisterPopup(&second);
  EXPECT_EQ(GfxActiveForm, &second);
  EXPECT_EQ(NextOpenPopup(&first), &second);
  EXPECT_EQ(NextOpenPopup(&second), nullptr);
  UnregisterPopup(&second);
  EXPECT_EQ(GfxActiveForm, &first);
  UnregisterPopup(&first);
  EXPECT_EQ(GfxActiveForm, Form.get());
  EXPECT_EQ(FirstOpenPopup(), nullptr);
  EXPECT_FALSE(IsPopupOpener(nullptr));
}

// Events already queued for a window whose widget has hidden it, or has been freed, reach nobody
// and touch nothing; a key among them still goes to the focused widget, which the key follows
// rather than the window under the pointer.
TEST_F(Translator, EventsQueuedForAWindowThatIsGoneReachNobodyButKeysFollowTheFocus) {
  // The freeing case has to come last, because each pass begins by using A.
  const struct {
    const char *What;
    bool Free;
  } cases[] = {{"window hidden", false}, {"widget freed", true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.What);
    A->SetVisible(true); // again, after the first case
    ASSERT_TRUE(PumpUntil([&] { return Viewable(A->FWindow); }));
    PumpEvents(50);
    GfxActiveForm = Form.get();
    B->FFocusable = true;
    Form->SetActiveWidget(B);
    // The id is kept apart because A may be hidden or freed before the queued events are handled.
    const Window gone = A->FWindow;
    const auto send = [&](int type, long mask, auto fill) {
      XEvent e{};
      e.type = type;
      e.xany.window = gone;
      fill(e);
      XSendEvent(Peer(), gone, False, mask, &e);
    };
    // Also used for the motion event: XMotionEvent and XButtonEvent have the same layout up to the
    // state field, so root lands in the right place.
    const auto pointer = [](XEvent &e) {
      e.xbutton.root = DefaultRootWindow(Peer());
      e.xbutton.button = 1;
      e.xbutton.same_screen = True;
    };
    send(ButtonPress, ButtonPressMask, pointer);
    send(ButtonRelease, ButtonReleaseMask, pointer);
    send(MotionNotify, PointerMotionMask, pointer);
    send(Expose, ExposureMask, [](XEvent &) {});
    send(ConfigureNotify, StructureNotifyMask, [&](XEvent &e) {
      e.xconfigure.event = gone;
      e.xconfigure.width = 77;
      e.xconfigure.height = 33;
    });
    send(ClientMessage, NoEventMask, [](XEvent &e) { e.xclient.format = 32; });
    send(KeyPress, KeyPressMask, [](XEvent &e) {
      e.xkey.root = DefaultRootWindow(Peer());
      e.xkey.keycode = XKeysymToKeycode(Peer(), XK_x);
      e.xkey.same_screen = True;
    });
    XSync(Peer(), False);
    XSync(GfxDisplay, False); // the events wait in the toolkit's queue now
    // Seven events were sent above. The check makes sure they are already queued before the widget
    // goes away, as otherwise the test would not cover the case it is about. Events from the
    // server itself may add to the number.
    ASSERT_GE(XEventsQueued(GfxDisplay, QueuedAlready), 7);
    if (c.Free) {
      delete A;
      A = nullptr;
    } else {
      A->SetVisible(false);
    }
    Delivered.clear();
    // Standard output is captured to show that the leftover events do not cause a complaint about
    // an invalid destination.
    testing::internal::CaptureStdout();
    PumpEvents(50);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("INVALID MESSAGE DESTINATION"), std::string::npos) << out;
    EXPECT_TRUE(std::none_of(Delivered.begin(), Delivered.end(), [](const TLogged &m) {
      return m.Who == "a";
    })) << Dump();
    const auto down = Of(EVT_KEYDOWN);
    ASSERT_EQ(down.size(), 1u) << Dump();
    EXPECT_EQ(down[0].Who, "b");
    EXPECT_EQ(down[0].P1, 'x');
  }
  // The widget's next window is registered afresh and gets its input.
  A = NewWidget<TProbeWidget>(Form.get(), "a");
  A->SetDimensions(10, 10, 100, 50);
  A->DoShow();
  ASSERT_TRUE(PumpUntil([&] { return Viewable(A->FWindow); }));
  PumpEvents(50);
  Delivered.clear();
  ClickOn(A, 3, 4);
  ASSERT_EQ(Of(EVT_MOUSEDOWN).size(), 1u) << Dump();
  EXPECT_EQ(Of(EVT_MOUSEDOWN)[0].Who, "a");
}

// The window belongs to the peer connection and is already destroyed, so mapping it from the
// toolkit's connection fails with BadWindow. The error must be printed as one line and not end the
// program.
TEST_F(Translator, ALateRequestOnADestroyedWindowIsReportedAndTheProgramGoesOn) {
  Window gone = XCreateSimpleWindow(Peer(), DefaultRootWindow(Peer()), 0, 0, 5, 5, 0, 0, 0);
  XDestroyWindow(Peer(), gone);
  XSync(Peer(), False);
  testing::internal::CaptureStdout();
  XMapWindow(GfxDisplay, gone);
  // X errors arrive asynchronously. The round trip makes the error come in while output is still
  // captured.
  XSync(GfxDisplay, False);
  std::fflush(stdout);
  std::string out = testing::internal::GetCapturedStdout();
  // rfind with position 0 can match only at the start, so this checks that the output begins with
  // the text.
  EXPECT_EQ(out.rfind("X error: BadWindow", 0), 0u) << out;
  EXPECT_NE(out.find("request 8"), std::string::npos) << out; // X_MapWindow
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1);
  ClickOn(A, 1, 1);
  EXPECT_EQ(Of(EVT_MOUSEDOWN).size(), 1u);
}

// Another client destroyed the form's window (xdotool windowclose): until its DestroyNotify is
// handled, whatever is drawn into the widgets fails request after request, and one paint of a
// wide grid asks hundreds. Each resource is reported once, so that a program whose output is read
// only now and then never waits on a full pipe; then the form forgets its windows and closes.
TEST_F(Translator, DrawingIntoAWindowAnotherClientDestroyedIsReportedOncePerResource) {
  TGFXCANVAS *canvas = A->GetCanvas();
  ASSERT_NE(canvas, nullptr);
  // Saved now because the form sets FWindow to 0 once it learns of the destruction.
  const Window gone = Form->FWindow;
  XDestroyWindow(Peer(), gone);
  XSync(Peer(), False);
  testing::internal::CaptureStdout();
  // Makes 500 passes without pumping, so the toolkit does not yet know the window is gone and goes
  // on drawing into it.
  for (int i = 0; i < 500; ++i) {
    canvas->SetColor(i % 2 ? CLR_TEXT : CLR_WINDOW_BACKGROUND);
    canvas->DrawLine(0, i % 50, 100, i % 50);
    canvas->FillRectangle(i % 50, 0, 10, 10);
  }
  XSync(GfxDisplay, False); // the DestroyNotify events wait in the toolkit's queue
  std::fflush(stdout);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.rfind("X error: Bad", 0), 0u) << out;
  std::istringstream lines(out);
  std::set<std::string> reported;
  for (std::string line; std::getline(lines, line);) {
    const size_t at = line.find("resource ");
    // The text from "resource " to the end of the line serves as the key, so two lines about the
    // same resource count as a repeat even if their beginnings differ.
    ASSERT_NE(at, std::string::npos) << line;
    EXPECT_TRUE(reported.insert(line.substr(at)).second) << "reported again: " << line;
  }
  // Destroying the form's window destroys its child windows too, so both the form and A must end
  // up with no window.
  ASSERT_TRUE(PumpUntil([&] { return Form->FWindow == 0 && A->FWindow == 0; }));
  EXPECT_EQ(FindWindowTarget(gone), nullptr);
  PumpEvents(50);
  const auto closes = Of(EVT_CLOSEREQUEST);
  // One close request, addressed to the form, although the windows of its children were destroyed
  // as well.
  ASSERT_EQ(closes.size(), 1u) << Dump();
  EXPECT_EQ(closes[0].Who, "form");
}

} // namespace
