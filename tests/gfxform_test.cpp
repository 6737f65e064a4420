// Forms under a real window manager (openbox on Xvfb): placement and size hints, the title and
// protocol properties as another client reads them, modal runs ended by the window manager's
// close request and by buttons, the modal input filter, activation and Release.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>

#include "display/gfxdisplay.h"
#include "display/msgqueue.h"
#include "display/xdisplay.h"
#include "support/xharness.h"
#include "widgets/gfxform.h"
#include "widgets/wgbutton.h"

namespace {

// A form that runs one action at its first paint, when its window is mapped and placed: the test
// steps inside a modal run happen there.
class TTestForm : public TGFXFORM {
public:
  using TGFXFORM::TGFXFORM;
  // The flag is how a test learns of the free: once the queue has deleted the form, its own fields
  // can no longer be read. The bool it points to has to outlive the form.
  ~TTestForm() override {
    if (Destroyed)
      *Destroyed = true;
  }
  // Doubles as the expected default title in the first test, so the two strings have to change
  // together.
  const char *ClassName() const override { return "TTESTFORM"; }
  // As a query form closes: hidden, and with ReleaseOnClose freed once the queue reaches it.
  void DoClose() override {
    // Counts the requests to close, not direct calls of Close(), which bypass this method.
    ++Closes;
    Close();
    // Release does not free at once but when the queue gets to it, so returning through this
    // method is still valid afterwards.
    if (ReleaseOnClose)
      Release();
  }
  void DoPaint() override {
    // The normal painting comes first, so the action finds the form already drawn and is free to
    // end the modal run or start another.
    TGFXFORM::DoPaint();
    ++Paints;
    if (OnFirstPaint) {
      // Taken out of the member before the call, because an action may pump events and so paint
      // this form again; with the member still set it would start itself a second time. The
      // explicit nullptr is needed since a moved-from std::function is not guaranteed to be empty.
      auto action = std::move(OnFirstPaint);
      OnFirstPaint = nullptr;
      action();
    }
  }
  std::function<void()> OnFirstPaint;
  int Paints = 0;
  int Closes = 0;
  bool ReleaseOnClose = false;
  // Null unless the test wants to know when the form is freed.
  bool *Destroyed = nullptr;
};

// Reads over the peer connection, so the result is what the server holds, not what the toolkit
// believes. The toolkit's requests must have reached the server before the call, which ShowNow
// ensures.
XSizeHints NormalHints(Window w) {
  XSizeHints hints{};
  long supplied = 0;
  EXPECT_TRUE(XGetWMNormalHints(Peer(), w, &hints, &supplied));
  return hints;
}

// Gives the form the input focus and waits until the toolkit has noticed. The wait for a viewable
// window comes first because XSetInputFocus fails with BadMatch on one that is not. A failed
// ASSERT leaves just this helper, not the calling test.
void Focus(TGFXFORM *form) {
  ASSERT_TRUE(PumpUntil([&] { return Viewable(form->FWindow); }));
  XSetInputFocus(Peer(), form->FWindow, RevertToParent, CurrentTime);
  XSync(Peer(), False);
  ASSERT_TRUE(PumpUntil([&] { return GfxActiveForm == form; }));
}

// Shows the form and makes sure the server has seen every request.
void ShowNow(TGFXFORM *form) {
  form->Show();
  // The peer reads properties over its own connection, and the server keeps no order between two
  // connections. Without this round trip it could look before the toolkit's buffered requests have
  // arrived.
  XSync(GfxDisplay, False);
}

// Clicks 5 pixels inside the widget's top left corner, in root coordinates, so the widget must
// have a window. The click is real server input: the toolkit sees it when events are next pumped
// or the modal loop goes on.
void ClickOn(TWIDGET *w) {
  int x, y;
  WindowRootPosition(w->FWindow, x, y);
  FakeClick(x + 5, y + 5);
}

// A modal run that hangs would otherwise stall the whole suite.
int32_t ShowModalGuarded(TGFXFORM *form) {
  // An expired alarm ends the process by SIGALRM; alarm(0) cancels it after a normal return. A
  // process has a single alarm, so a modal run nested in a guarded one calls ShowModal directly,
  // or its alarm(0) would remove the outer guard.
  alarm(60);
  int32_t result = form->ShowModal();
  alarm(0);
  return result;
}

// The suite shares one main form, made before any test creates a form of its own. Tests own their
// other forms and leave the main one alive.
class FormTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    OpenToolkitDisplay();
    // The first form is the main form: closing it would end the test program, so it stays.
    Main = NewWidget<TTestForm>(nullptr);
    Main->FWindowPosition = WINPOS_AT_LEFT_TOP;
    Main->SetDimensions(0, 0, 40, 40);
  }

  // A failure here skips the test body, which might otherwise close a form that has become the
  // main form and so end the program.
  void SetUp() override { ASSERT_EQ(GfxMainForm, Main); }
  // The forms local to the test body are already destroyed at this point, so the traffic from
  // removing their windows is settled before the next test starts.
  void TearDown() override { SyncDisplays(); }

  static TTestForm *Main;
};
TTestForm *FormTest::Main = nullptr;

// Checks the state a new form starts with. A second form must not take over the role of main form.
TEST_F(FormTest, FirstFormIsTheMainFormAndLaterOnesAreNot) {
  std::unique_ptr<TTestForm> other(NewWidget<TTestForm>(nullptr));
  EXPECT_EQ(GfxMainForm, Main);
  EXPECT_EQ(other->FWindowPosition, WINPOS_SCREEN_CENTER);
  EXPECT_TRUE(other->FSizeable);
  EXPECT_EQ(other->FModalResult, 0);
  EXPECT_EQ(Str16To8(other->WINDOWTITLE), "TTESTFORM") << "the default title is the class name";
}

TEST_F(FormTest, DefaultPositionCentresTheFormOnTheScreen) {
  std::unique_ptr<TTestForm> form(NewWidget<TTestForm>(nullptr));
  form->SetDimensions(5, 5, 300, 200);
  form->Show();
  ASSERT_TRUE(PumpUntil([&] { return Viewable(form->FWindow); }));
  // Centring replaces the 5, 5 given above. On a screen of 1024 by 768 the results are (1024 -
  // 300) / 2 = 362 and (768 - 200) / 2 = 284.
  EXPECT_EQ(form->LEFT, 362);
  EXPECT_EQ(form->TOP, 284);
  XSizeHints hints = NormalHints(form->FWindow);
  EXPECT_TRUE(hints.flags & PPosition);
  EXPECT_FALSE(hints.flags & (PMinSize | PMaxSize)) << "a sizeable form without limits";
  // The window manager places its frame at the requested position.
  Window frame = FindTopLevelWindow(form->FWindow);
  ASSERT_NE(frame, 0u);
  XWindowAttributes a;
  // The window manager moves its frame in its own time, so the position is polled. The attributes
  // are declared outside the lambda because the failure message prints the last ones read.
  ASSERT_TRUE(PumpUntil([&] {
    XGetWindowAttributes(Peer(), frame, &a);
    return a.x == 362 && a.y == 284;
  })) << "frame at "
      << a.x << "," << a.y;
}

TEST_F(FormTest, PlacementByWindowManagerSetsNoPositionFlag) {
  std::unique_ptr<TTestForm> form(NewWidget<TTestForm>(nullptr));
  form->FWindowPosition = WINPOS_BY_WINDOW_MANAGER;
  form->SetDimensions(5, 5, 300, 200);
  ShowNow(form.get());
  XSizeHints hints = NormalHints(form->FWindow);
  // With neither flag set the window manager is free to choose the place.
  EXPECT_FALSE(hints.flags & (PPosition | USPosition));
  // The given value stays; centring would have turned it into 362.
  EXPECT_EQ(form->LEFT, 5);
}

// A limit of 0 means none. A form that is not sizeable announces its current size as both minimum
// and maximum, so limits of 10 and 900 still give 300 by 200. One nonzero side is enough to set a
// flag: a minimum width of 100 sets PMinSize and leaves the height hint at 0.
TEST_F(FormTest, SizeHintsAnnounceLimitsOrTheFixedSize) {
  struct {
    const char *Name;
    bool Sizeable;
    int MinW, MinH, MaxW, MaxH;
    long Flags;
    int HintMinW, HintMinH, HintMaxW, HintMaxH;
  } cases[] = {
      {"fixed", false, 0, 0, 0, 0, PMinSize | PMaxSize, 300, 200, 300, 200},
      {"fixed ignores limits", false, 10, 10, 900, 900, PMinSize | PMaxSize, 300, 200, 300, 200},
      {"free", true, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {"minimum only", true, 100, 0, 0, 0, PMinSize, 100, 0, 0, 0},
      {"maximum only", true, 0, 0, 0, 400, PMaxSize, 0, 0, 0, 400},
  };
  for (const auto &c : cases) {
    std::unique_ptr<TTestForm> form(NewWidget<TTestForm>(nullptr));
    form->SetDimensions(0, 0, 300, 200);
    form->FSizeable = c.Sizeable;
    form->FMinWidth = c.MinW;
    form->FMinHeight = c.MinH;
    form->FMaxWidth = c.MaxW;
    form->FMaxHeight = c.MaxH;
    ShowNow(form.get());
    XSizeHints hints = NormalHints(form->FWindow);
    // Masked, because the hints also carry position flags that do not matter here.
    EXPECT_EQ(hints.flags & (PMinSize | PMaxSize), c.Flags) << c.Name;
    // Without its flag a pair of hint fields has no meaning, so it is compared just where the flag
    // is expected.
    if (c.Flags & PMinSize) {
      EXPECT_EQ(hints.min_width, c.HintMinW) << c.Name;
      EXPECT_EQ(hints.min_height, c.HintMinH) << c.Name;
    }
    if (c.Flags & PMaxSize) {
      EXPECT_EQ(hints.max_width, c.HintMaxW) << c.Name;
      EXPECT_EQ(hints.max_height, c.HintMaxH) << c.Name;
    }
  }
}

TEST_F(FormTest, TitleClassAndProtocolPropertiesAreWritten) {
  std::unique_ptr<TTestForm> form(NewWidget<TTestForm>(nullptr));
  // The number in the escape is the decimal code point: 337 is 0x151. The same character is
  // expected as the single byte F5 in WM_NAME and WM_ICON_NAME, and as the two UTF-8 bytes C5 91
  // in _NET_WM_NAME.
  form->SetWindowTitle8("SQL ^337 query"); // U+0151, o with double acute
  ShowNow(form.get());
  Atom type;
  int format;
  EXPECT_EQ(ReadProperty(form->FWindow, "WM_NAME", &type, &format), "SQL \xF5 query");
  EXPECT_EQ(type, XA_STRING);
  EXPECT_EQ(format, 8);
  EXPECT_EQ(ReadProperty(form->FWindow, "WM_ICON_NAME", &type), "SQL \xF5 query");
  EXPECT_EQ(type, XA_STRING);
  EXPECT_EQ(ReadProperty(form->FWindow, "_NET_WM_NAME", &type), "SQL \xC5\x91 query");
  EXPECT_EQ(type, XInternAtom(Peer(), "UTF8_STRING", False));
  // WM_CLASS is two strings, each with its closing NUL: 9 + 8 = 17 bytes. The length is passed
  // because std::string would otherwise stop at the first NUL.
  EXPECT_EQ(ReadProperty(form->FWindow, "WM_CLASS"), std::string("orva-sql\0OrvaSql\0", 17));
  Atom *protocols = nullptr;
  int count = 0;
  // Announcing WM_DELETE_WINDOW is what makes a window manager send a close request instead of
  // cutting the client's connection. Xlib allocates the array, hence the XFree below.
  ASSERT_TRUE(XGetWMProtocols(Peer(), form->FWindow, &protocols, &count));
  ASSERT_EQ(count, 1);
  EXPECT_EQ(protocols[0], XInternAtom(Peer(), "WM_DELETE_WINDOW", False));
  XFree(protocols);
}

TEST_F(FormTest, EmptyTitleWritesAnEmptyProperty) {
  std::unique_ptr<TTestForm> form(NewWidget<TTestForm>(nullptr));
  form->SetWindowTitle8("");
  ShowNow(form.get());
  // An empty string alone would not prove that the property exists, so the type is checked too;
  // starting from None keeps a stale value from passing as XA_STRING.
  Atom type = None;
  EXPECT_EQ(ReadProperty(form->FWindow, "WM_NAME", &type), "");
  EXPECT_EQ(type, XA_STRING);
}

TEST_F(FormTest, UnchangedTitleIsNotWrittenAgain) {
  std::unique_ptr<TTestForm> form(NewWidget<TTestForm>(nullptr));
  form->SetWindowTitle8("SQL query");
  ShowNow(form.get());
  // Event masks are kept per client, so this does not change what the toolkit receives. The sync
  // puts the selection in force before the next title is set; the writes made by showing the form
  // came earlier and are not counted.
  XSelectInput(Peer(), form->FWindow, PropertyChangeMask);
  XSync(Peer(), False);
  // The order of the two syncs matters: the first brings the toolkit's writes to the server, the
  // second brings the resulting events into the peer's queue. Reading removes the events, so a
  // call counts just the writes since the one before.
  auto titleWrites = [&] {
    XSync(GfxDisplay, False);
    XSync(Peer(), False);
    int writes = 0;
    XEvent e;
    while (XCheckTypedWindowEvent(Peer(), form->FWindow, PropertyNotify, &e))
      if (e.xproperty.atom == XA_WM_NAME || e.xproperty.atom == XA_WM_ICON_NAME)
        ++writes;
    return writes;
  };
  form->SetWindowTitle8("SQL query");
  EXPECT_EQ(titleWrites(), 0);
  form->SetWindowTitle8("fetching...");
  // One write of WM_NAME and one of WM_ICON_NAME; changes of other properties are filtered out by
  // the atom.
  EXPECT_EQ(titleWrites(), 2);
  EXPECT_EQ(ReadProperty(form->FWindow, "WM_NAME"), "fetching...");
  EXPECT_EQ(ReadProperty(form->FWindow, "WM_ICON_NAME"), "fetching...");
}

TEST_F(FormTest, ModalFormIsTransientForTheActiveFormAndModelessIsNot) {
  std::unique_ptr<TTestForm> parent(NewWidget<TTestForm>(nullptr));
  parent->SetDimensions(0, 0, 200, 150);
  parent->Show();
  // Must come before the next two forms are made: a new form takes the form active at that moment
  // as its FParentForm.
  Focus(parent.get());
  std::unique_ptr<TTestForm> modeless(NewWidget<TTestForm>(nullptr));
  std::unique_ptr<TTestForm> modal(NewWidget<TTestForm>(nullptr));
  // Apart from each other: a window that another one covers completely gets no exposure, and
  // the modal run waits for the modal form's first paint.
  modeless->FWindowPosition = modal->FWindowPosition = WINPOS_AT_LEFT_TOP;
  modeless->SetDimensions(700, 50, 60, 40);
  modal->SetDimensions(700, 300, 60, 40);
  EXPECT_EQ(modeless->FParentForm, parent.get());
  EXPECT_EQ(modal->FParentForm, parent.get());
  ShowNow(modeless.get());
  Window transientFor = 0;
  // Having a parent form is not enough for the hint; it appears when the form is shown modally.
  EXPECT_FALSE(XGetTransientForHint(Peer(), modeless->FWindow, &transientFor));
  // Runs inside ShowModal, while the modal form has its window. A nonzero FModalResult ends the
  // run and becomes its return value.
  modal->OnFirstPaint = [&] {
    EXPECT_TRUE(XGetTransientForHint(Peer(), modal->FWindow, &transientFor));
    EXPECT_EQ(GfxModalForm, modal.get());
    modal->FModalResult = 7;
  };
  EXPECT_EQ(ShowModalGuarded(modal.get()), 7);
  EXPECT_EQ(transientFor, parent->FWindow);
  EXPECT_EQ(GfxModalForm, nullptr);
}

TEST_F(FormTest, WindowManagerCloseEndsTheModalRunWithMinusOne) {
  std::unique_ptr<TTestForm> form(NewWidget<TTestForm>(nullptr));
  form->SetDimensions(0, 0, 200, 100);
  form->OnFirstPaint = [&] { CloseThroughWindowManager(form->FWindow); };
  // Close sets -1 when no result has been set, which tells a dismissed form from one ended by a
  // button.
  EXPECT_EQ(ShowModalGuarded(form.get()), -1);
  EXPECT_EQ(form->FWindow, 0u) << "closing hides the form";
  // FVisible does not follow the closing; a window of 0 is the sign that the form is hidden.
  EXPECT_TRUE(form->FVisible);
  EXPECT_EQ(GfxModalForm, nullptr);
}

TEST_F(FormTest, ButtonModalResultEndsTheRunOnlyWhenNotZero) {
  std::unique_ptr<TTestForm> form(NewWidget<TTestForm>(nullptr));
  form->SetDimensions(0, 0, 250, 100);
  int zeroClicks = 0;
  auto *zero = CreateButton(form.get(), 10, 10, 100, "Zero", [&](TWIDGET *) { ++zeroClicks; });
  auto *one = CreateButton(form.get(), 120, 10, 100, "One", nullptr);
  // The other button keeps its default result, so its click runs the handler but leaves the modal
  // run going.
  one->MODALRESULT = 1;
  form->OnFirstPaint = [&] {
    form->FModalResult = 0;
    ClickOn(zero);
    // Pumps events from within the paint, so the first click is fully handled before the result is
    // checked. The second click is just sent here and is handled after the action has returned.
    ASSERT_TRUE(PumpUntil([&] { return zeroClicks == 1; }));
    EXPECT_EQ(form->FModalResult, 0) << "the run goes on after a button with result 0";
    ClickOn(one);
  };
  EXPECT_EQ(ShowModalGuarded(form.get()), 1);
  EXPECT_EQ(zeroClicks, 1);
  EXPECT_NE(form->FWindow, 0u) << "the form stays shown until its caller closes it";
  form->Close();
  EXPECT_EQ(form->FWindow, 0u);
  EXPECT_EQ(form->FModalResult, 1) << "Close keeps a result that is already set";
}

TEST_F(FormTest, WhileModalClicksOnOtherFormsAreDroppedButKeysStillArrive) {
  std::unique_ptr<TTestForm> other(NewWidget<TTestForm>(nullptr));
  other->FWindowPosition = WINPOS_AT_LEFT_TOP;
  other->SetDimensions(500, 50, 200, 100);
  int otherClicks = 0;
  NewWidget<TWGBUTTON>(other.get()); // takes the focus in the other form
  auto *otherButton =
      CreateButton(other.get(), 10, 50, 100, "Other", [&](TWIDGET *) { ++otherClicks; });
  other->Show();
  Focus(other.get());
  // Remembered to prove below that the click had no effect: the target is deliberately not the
  // focused widget, so a click that got through would move the focus.
  TWIDGET *otherFocus = other->FActiveWidget;
  ASSERT_NE(otherFocus, otherButton);

  std::unique_ptr<TTestForm> modal(NewWidget<TTestForm>(nullptr));
  modal->FWindowPosition = WINPOS_AT_LEFT_TOP;
  modal->SetDimensions(50, 400, 200, 100);
  auto *ok = CreateButton(modal.get(), 10, 10, 100, "OK", nullptr);
  ok->MODALRESULT = 1;
  modal->OnFirstPaint = [&] {
    // Typed keys go to the window with the input focus, so the modal form must have it before
    // Return is sent.
    Focus(modal.get());
    ASSERT_EQ(FindFocusedWidget(), ok);
    ClickOn(otherButton);
    // A dropped click leaves nothing to wait for, so events are pumped for a fixed while to give a
    // wrongly delivered one the chance to show.
    PumpEvents(200);
    EXPECT_EQ(GfxActiveForm, modal.get());
    // Return presses the focused OK button, whose result of 1 ends the run.
    TypeKey(XK_Return);
  };
  EXPECT_EQ(ShowModalGuarded(modal.get()), 1);
  EXPECT_EQ(otherClicks, 0);
  EXPECT_EQ(other->FActiveWidget, otherFocus) << "the dropped click moved no focus";
  EXPECT_FALSE(otherButton->FDown);
}

TEST_F(FormTest, ModalRunsNestAndRestoreTheModalForm) {
  std::unique_ptr<TTestForm> outer(NewWidget<TTestForm>(nullptr));
  std::unique_ptr<TTestForm> inner(NewWidget<TTestForm>(nullptr));
  // Apart from each other, so that neither can cover the other and swallow its first paint.
  outer->FWindowPosition = inner->FWindowPosition = WINPOS_AT_LEFT_TOP;
  outer->SetDimensions(600, 50, 200, 100);
  inner->SetDimensions(600, 300, 100, 50);
  int32_t innerResult = 0;
  TGFXFORM *modalAfterInner = nullptr;
  // Closing without a result gives the inner run -1, while the outer run ends with its own 3.
  inner->OnFirstPaint = [&] { inner->Close(); };
  outer->OnFirstPaint = [&] {
    // A modal loop inside the outer form's paint. By the time it returns, GfxModalForm must be the
    // outer form again, or the outer run would go on without its input filter.
    innerResult = inner->ShowModal();
    modalAfterInner = GfxModalForm;
    outer->FModalResult = 3;
  };
  EXPECT_EQ(ShowModalGuarded(outer.get()), 3);
  EXPECT_EQ(innerResult, -1);
  EXPECT_EQ(modalAfterInner, outer.get());
  EXPECT_EQ(inner->FPrevModalForm, outer.get());
  EXPECT_EQ(GfxModalForm, nullptr);
}

// An invisible form gets no window and so no first paint that could run an action; the run has to
// end by itself. The result stays 0 because nobody set one and Close, which would make it -1, was
// not called.
TEST_F(FormTest, ModalRunOfAnInvisibleFormEndsAfterOneEvent) {
  std::unique_ptr<TTestForm> form(NewWidget<TTestForm>(nullptr));
  form->SetVisible(false);
  // Any event will do: one sent to the main form's window.
  ShowNow(Main);
  XEvent e{};
  e.xexpose.type = Expose;
  e.xexpose.window = Main->FWindow;
  // Sent with ExposureMask, the event goes to the clients that selected exposures on that window,
  // here the toolkit.
  XSendEvent(Peer(), Main->FWindow, False, ExposureMask, &e);
  XSync(Peer(), False);
  EXPECT_EQ(ShowModalGuarded(form.get()), 0);
  EXPECT_EQ(form->FWindow, 0u);
  // Hidden directly, since closing the main form would end the program.
  Main->DoHide();
}

// Posts the messages by hand and sets the globals directly, so no window is shown and the window
// manager has no part in it.
TEST_F(FormTest, ActivationFocusesTheFirstWidgetAndIsIgnoredForNonModalForms) {
  std::unique_ptr<TTestForm> form(NewWidget<TTestForm>(nullptr));
  auto *a = NewWidget<TWGBUTTON>(form.get());
  std::unique_ptr<TTestForm> modal(NewWidget<TTestForm>(nullptr));
  GfxActiveForm = nullptr;
  // While another form is modal the activation must change neither the active form nor the focus;
  // the same message takes effect once this is cleared.
  GfxModalForm = modal.get();
  PostMessage(nullptr, form.get(), EVT_ACTIVATE);
  DeliverMessages();
  EXPECT_EQ(GfxActiveForm, nullptr);
  EXPECT_FALSE(a->FFocused);
  GfxModalForm = nullptr;
  PostMessage(nullptr, form.get(), EVT_ACTIVATE);
  DeliverMessages();
  EXPECT_EQ(GfxActiveForm, form.get());
  EXPECT_EQ(form->FActiveWidget, a);
  EXPECT_TRUE(a->FFocused);
  PostMessage(nullptr, form.get(), EVT_DEACTIVATE);
  DeliverMessages();
  EXPECT_FALSE(a->FFocused);
  // Deactivation clears just the focus mark. The active child and GfxActiveForm stay, so the form
  // remembers where the focus was.
  EXPECT_EQ(form->FActiveWidget, a) << "the active child is kept";
  EXPECT_EQ(GfxActiveForm, form.get());
}

TEST_F(FormTest, ReleaseFreesTheFormWhenTheQueueReachesIt) {
  bool destroyed = false;
  // A plain pointer, because the queue deletes this form and a unique_ptr would delete it again.
  auto *form = NewWidget<TTestForm>(nullptr);
  form->Destroyed = &destroyed;
  form->Show();
  form->Close();
  EXPECT_FALSE(destroyed) << "closing a form other than the main form only hides it";
  form->Release();
  EXPECT_FALSE(destroyed);
  PostMessage(nullptr, form, EVT_EXPOSE); // after the free: dropped
  testing::internal::CaptureStdout();
  DeliverMessages();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(destroyed);
  EXPECT_NE(out.find("Killing..."), std::string::npos);
  // The exposure was posted behind the release, so its target is gone when its turn comes. 12 is
  // the number of EVT_EXPOSE, and the parameters are 0 because none were given.
  EXPECT_NE(out.find("INVALID MESSAGE DESTINATION! (msg=12 p1=0 p2=0 p3=0)"), std::string::npos);
}

// Another client (xdotool windowclose, here the peer) destroys the form's window: the form
// forgets it and every window inside it and closes as the window manager's close request closes
// it, freed when it frees itself.
TEST_F(FormTest, AWindowDestroyedByAnotherClientClosesTheForm) {
  bool destroyed = false;
  auto *form = NewWidget<TTestForm>(nullptr);
  form->Destroyed = &destroyed;
  form->ReleaseOnClose = true;
  form->FWindowPosition = WINPOS_AT_LEFT_TOP;
  form->SetDimensions(300, 300, 200, 100);
  auto *button = NewWidget<TWGBUTTON>(form);
  button->SetDimensions(10, 10, 80, 24);
  ShowNow(form);
  ASSERT_TRUE(PumpUntil([&] { return Viewable(button->FWindow) && form->Paints > 0; }));
  button->DoPaint(); // a canvas to free
  SyncDisplays();
  // Copied beforehand, since the form and its button are freed before the ids are looked up again.
  const Window window = form->FWindow, inside = button->FWindow;
  testing::internal::CaptureStdout();
  // Destroying a window takes its subwindows with it, so the button's window goes too although
  // just the form's is named.
  XDestroyWindow(Peer(), window);
  XSync(Peer(), False);
  const bool freed = PumpUntil([&] { return destroyed; });
  SyncDisplays();
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(freed);
  EXPECT_EQ(FindWindowTarget(window), nullptr);
  EXPECT_EQ(FindWindowTarget(inside), nullptr);
  // A paint still queued before the destruction may meet the window gone, but the form never
  // destroys what is gone (X_DestroyWindow is request 4).
  EXPECT_EQ(out.find("(request 4,"), std::string::npos) << out;
}

// While another form is modal, a form whose window went closes once the modal run has ended, as
// its close request would be dropped meanwhile.
TEST_F(FormTest, AFormWhoseWindowWentWhileAnotherIsModalClosesAfterTheModalRun) {
  std::unique_ptr<TTestForm> modal(NewWidget<TTestForm>(nullptr));
  std::unique_ptr<TTestForm> other(NewWidget<TTestForm>(nullptr));
  modal->FWindowPosition = other->FWindowPosition = WINPOS_AT_LEFT_TOP;
  modal->SetDimensions(600, 50, 200, 100);
  other->SetDimensions(600, 300, 100, 50);
  ShowNow(other.get());
  ASSERT_TRUE(PumpUntil([&] { return Viewable(other->FWindow); }));
  // Starts at -1 so that an action that never ran cannot pass for zero closes.
  int closesDuringRun = -1;
  modal->OnFirstPaint = [&] {
    XDestroyWindow(Peer(), other->FWindow);
    XSync(Peer(), False);
    EXPECT_TRUE(PumpUntil([&] { return other->FWindow == 0; }));
    // The form has already forgotten its window; the extra pumping would reveal a close that comes
    // too early.
    PumpEvents(50);
    closesDuringRun = other->Closes;
    modal->FModalResult = 1;
  };
  EXPECT_EQ(ShowModalGuarded(modal.get()), 1);
  EXPECT_EQ(closesDuringRun, 0);
  // The modal run is over, so the close that was held back can now be carried out, exactly once.
  DeliverMessages();
  EXPECT_EQ(other->Closes, 1);
  // A run ended by its result does not go through DoClose.
  EXPECT_EQ(modal->Closes, 0);
}

// A form counts as its own nearest form, the search climbs through several levels of widgets, and
// a widget outside any form gives null, as null itself does.
TEST_F(FormTest, GetParentFormFindsTheNearestForm) {
  std::unique_ptr<TTestForm> form(NewWidget<TTestForm>(nullptr));
  auto *panel = NewWidget<TWIDGET>(form.get());
  auto *inner = NewWidget<TWIDGET>(panel);
  TWIDGET loose(nullptr);
  EXPECT_EQ(GetParentForm(form.get()), form.get());
  EXPECT_EQ(GetParentForm(inner), form.get());
  EXPECT_EQ(GetParentForm(&loose), nullptr);
  EXPECT_EQ(GetParentForm(nullptr), nullptr);
}

// Neither global owns the form, so the destructor has to clear them; later activation or input
// filtering would otherwise use freed memory.
TEST_F(FormTest, DestroyedFormLeavesNoDanglingActiveOrModalForm) {
  auto *form = NewWidget<TTestForm>(nullptr);
  GfxActiveForm = form;
  GfxModalForm = form;
  delete form;
  EXPECT_EQ(GfxActiveForm, nullptr);
  EXPECT_EQ(GfxModalForm, nullptr);
}

// The form a modal form is transient for, or that was modal before it, may be freed first: the
// message box that replaces another is built while the old one still exists.
TEST_F(FormTest, FreedParentOrPreviousModalFormIsForgotten) {
  auto *parent = NewWidget<TTestForm>(nullptr);
  // Both forms made below take this one as their FParentForm, as it is the active form when they
  // are constructed.
  GfxActiveForm = parent;
  std::unique_ptr<TTestForm> child(NewWidget<TTestForm>(nullptr));
  std::unique_ptr<TTestForm> grandchild(NewWidget<TTestForm>(nullptr));
  ASSERT_EQ(child->FParentForm, parent);
  child->FPrevModalForm = parent;
  grandchild->FPrevModalForm = child.get();
  parent->FPrevModalForm = nullptr;
  // One deletion has to clear references of different kinds: the active form, the parent of both
  // later forms and the child's previous modal form.
  delete parent;
  EXPECT_EQ(GfxActiveForm, nullptr);
  EXPECT_EQ(child->FParentForm, nullptr);
  EXPECT_EQ(child->FPrevModalForm, nullptr);
  // The second link of the chain: the grandchild must forget the child as well, though the child
  // was never shown.
  child.reset();
  EXPECT_EQ(grandchild->FParentForm, nullptr);
  EXPECT_EQ(grandchild->FPrevModalForm, nullptr);
  // A complete modal run with both links null shows that starting and ending it copes without a
  // parent or an earlier modal form.
  grandchild->OnFirstPaint = [&] { grandchild->Close(); };
  EXPECT_EQ(ShowModalGuarded(grandchild.get()), -1);
  EXPECT_EQ(GfxModalForm, nullptr);
  EXPECT_EQ(ReadProperty(grandchild->FWindow, "WM_TRANSIENT_FOR"), "");
}

} // namespace
