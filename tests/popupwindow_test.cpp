// Popup windows on a real X server: placement by coordinate translation, override-redirect, the
// pointer grab on the main form, closing on clicks outside (and not inside or on the opener), the
// keyboard going to the open popup, and the behaviour when the grab cannot be had.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <memory>
#include <string>
#include <vector>

#include "display/msgqueue.h"
#include "display/xdisplay.h"
#include "support/xharness.h"
#include "widgets/gfxform.h"
#include "widgets/popupwindow.h"

namespace {

// A form that notes the popup-dismiss messages it receives.
class TMainForm : public TGFXFORM {
public:
  using TGFXFORM::TGFXFORM;
  // Counts before passing the message on, so the form still behaves like its base class.
  void Dispatch(TMessageRec &msg) override {
    if (msg.MsgCode == EVT_POPUPDISMISS)
      ++Dismissals;
    TGFXFORM::Dispatch(msg);
  }
  int Dismissals = 0;
};

// Whether another client could grab the pointer now, that is, nobody holds a grab.
bool PointerIsFree() {
  // Grabs belong to the server, so the toolkit's own grab or release must have arrived there
  // before the second connection tries.
  XSync(GfxDisplay, False);
  int status = XGrabPointer(Peer(), DefaultRootWindow(Peer()), False, ButtonPressMask,
                            GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
  // A grab that succeeded is given back at once, and the sync after it makes sure the toolkit can
  // grab again when this returns.
  if (status == GrabSuccess)
    XUngrabPointer(Peer(), CurrentTime);
  XSync(Peer(), False);
  return status == GrabSuccess;
}

bool IsOpen(TPOPUPWINDOW *p) {
  // Walks the list of open popups; a popup can have a window without being in it.
  for (TPOPUPWINDOW *q = FirstOpenPopup(); q; q = NextOpenPopup(q))
    if (q == p)
      return true;
  return false;
}

class PopupTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    OpenToolkitDisplay();
    Main = NewWidget<TMainForm>(nullptr);
    Main->FWindowPosition = WINPOS_AT_LEFT_TOP;
    Main->SetDimensions(100, 100, 300, 200);
    Opener = NewWidget<TWIDGET>(Main);
    Opener->SetDimensions(10, 10, 50, 20);
    Main->Show();
    ASSERT_TRUE(PumpUntil([] { return Viewable(Main->FWindow) && Viewable(Opener->FWindow); }));
    // The focus is set directly and then awaited as GfxActiveForm, because later tests expect the
    // activity to return to Main when a popup closes.
    XSetInputFocus(Peer(), Main->FWindow, RevertToParent, CurrentTime);
    XSync(Peer(), False);
    ASSERT_TRUE(PumpUntil([] { return GfxActiveForm == Main; }));
  }

  void SetUp() override {
    // Main is shared by all tests here, so its count has to start from zero in each.
    Main->Dismissals = 0;
    Popup.reset(NewWidget<TPOPUPWINDOW>(Main));
    Popup->SetDimensions(0, 0, 80, 60);
  }

  void TearDown() override {
    // Also covers tests that end with the popup still open: destroying it takes it off the list
    // and releases the grab.
    Popup.reset();
    SyncDisplays();
  }

  void Open() {
    // The offsets count from the opener's corner. The opener is 20 high, so 25 puts the popup 5
    // pixels below it.
    Popup->ShowAt(Opener->FWindow, 5, 25);
    Popup->SetOpener(Opener);
    ASSERT_TRUE(PumpUntil([&] { return Viewable(Popup->FWindow); }));
  }

  static void ClickAt(TWIDGET *w, int dx, int dy) {
    int x, y;
    // Fake clicks need root coordinates, so the widget's current position is asked for each time.
    WindowRootPosition(w->FWindow, x, y);
    FakeClick(x + dx, y + dy);
  }

  static TMainForm *Main;
  static TWIDGET *Opener;
  std::unique_ptr<TPOPUPWINDOW> Popup;
};
TMainForm *PopupTest::Main = nullptr;
TWIDGET *PopupTest::Opener = nullptr;

TEST_F(PopupTest, ShowAtPlacesTheOverrideRedirectWindowInRootCoordinates) {
  EXPECT_EQ(Popup->FParent, nullptr) << "a popup has no parent whatever its owner";
  EXPECT_EQ(Popup->Owner(), Main);
  Open();
  int ox, oy;
  WindowRootPosition(Opener->FWindow, ox, oy);
  // LEFT and TOP of a popup hold root coordinates, not a position relative to its owner.
  EXPECT_EQ(Popup->LEFT, ox + 5);
  EXPECT_EQ(Popup->TOP, oy + 25);
  int px, py;
  // Asks the server as well, since the fields alone would not show where the window really is.
  WindowRootPosition(Popup->FWindow, px, py);
  EXPECT_EQ(px, ox + 5);
  EXPECT_EQ(py, oy + 25);
  XWindowAttributes a;
  XGetWindowAttributes(Peer(), Popup->FWindow, &a);
  EXPECT_TRUE(a.override_redirect);
  EXPECT_TRUE(IsOpen(Popup.get()));
  EXPECT_EQ(GfxActiveForm, Popup.get()) << "keys go to the open popup";
  EXPECT_FALSE(PointerIsFree()) << "the pointer is grabbed";
  Popup->DoClose();
  EXPECT_EQ(Popup->FWindow, 0u);
  EXPECT_FALSE(IsOpen(Popup.get()));
  EXPECT_EQ(GfxActiveForm, Main) << "keys go back to the form that was active";
  EXPECT_TRUE(PointerIsFree()) << "the last popup released the grab";
}

TEST_F(PopupTest, ClickOnTheDesktopClosesThePopupAndNotifiesTheMainForm) {
  Open();
  // Main covers about 100 to 400 by 100 to 300, so this point is on the bare desktop. The click
  // reaches the program because of the grab.
  FakeClick(900, 700);
  ASSERT_TRUE(PumpUntil([&] { return !IsOpen(Popup.get()); }));
  EXPECT_EQ(Popup->FWindow, 0u);
  // The popup can be closed before the main form has received its message, so this is waited for
  // separately.
  EXPECT_TRUE(PumpUntil([&] { return Main->Dismissals == 1; }));
  EXPECT_TRUE(PointerIsFree());
}

TEST_F(PopupTest, ClicksInsideThePopupOrOnItsOpenerKeepItOpen) {
  Open();
  ClickAt(Popup.get(), 20, 20);
  ClickAt(Opener, 5, 5);
  // Staying open gives no event to wait for, so events are pumped for a while before the popup is
  // checked.
  PumpEvents(200);
  EXPECT_TRUE(IsOpen(Popup.get()));
  EXPECT_NE(Popup->FWindow, 0u);
  EXPECT_EQ(Main->Dismissals, 0);
  // Within Main the popup covers about 15 to 95 by 35 to 95, so this point lies outside both the
  // popup and its opener.
  ClickAt(Main, 200, 150);
  ASSERT_TRUE(PumpUntil([&] { return !IsOpen(Popup.get()); }));
  EXPECT_TRUE(PumpUntil([&] { return Main->Dismissals == 1; }));
}

TEST_F(PopupTest, CloseRequestClosesThePopupAndItCanBeShownAgain) {
  Open();
  // Goes through the queue like a request from outside, instead of calling DoClose directly.
  PostMessage(nullptr, Popup.get(), EVT_CLOSEREQUEST);
  DeliverMessages();
  EXPECT_FALSE(IsOpen(Popup.get()));
  Open();
  EXPECT_TRUE(IsOpen(Popup.get()));
  Popup->DoClose();
}

TEST_F(PopupTest, ShowAtOnAShownPopupMovesIt) {
  Open();
  Popup->ShowAt(Opener->FWindow, 40, 60);
  int ox, oy, px, py;
  WindowRootPosition(Opener->FWindow, ox, oy);
  // The move was sent on the toolkit's connection and must be handled before the position is read.
  XSync(GfxDisplay, False);
  WindowRootPosition(Popup->FWindow, px, py);
  EXPECT_EQ(px, ox + 40);
  EXPECT_EQ(py, oy + 60);
  EXPECT_EQ(Popup->LEFT, ox + 40);
  EXPECT_TRUE(IsOpen(Popup.get()));
  EXPECT_EQ(NextOpenPopup(Popup.get()), nullptr) << "registered once";
  Popup->DoClose();
  // One close empties the list, so the second ShowAt left no extra entry behind.
  EXPECT_EQ(FirstOpenPopup(), nullptr);
}

TEST_F(PopupTest, DestroyingAnOpenPopupUnregistersItAndReleasesTheGrab) {
  Open();
  Popup.reset();
  EXPECT_EQ(FirstOpenPopup(), nullptr);
  EXPECT_EQ(GfxActiveForm, Main);
  EXPECT_TRUE(PointerIsFree());
}

TEST_F(PopupTest, DestroyingTheActiveFormClosesItsPopupsAndLeavesNoActiveForm) {
  auto *form = NewWidget<TGFXFORM>(nullptr);
  // Owned by a widget inside the form, so deleting the form has to reach the popup through two
  // levels of ownership.
  auto *owned = NewWidget<TPOPUPWINDOW>(NewWidget<TWIDGET>(form));
  owned->SetDimensions(0, 0, 40, 30);
  // Set by hand because the form is never shown. The popup will remember it as the form to go back
  // to.
  GfxActiveForm = form;
  // Placed against Main's window, as the owning form has not been shown.
  owned->ShowAt(Main->FWindow, 5, 5);
  ASSERT_EQ(GfxActiveForm, owned);
  delete form;
  EXPECT_EQ(FirstOpenPopup(), nullptr);
  EXPECT_EQ(GfxActiveForm, nullptr) << "closing the popup must not reactivate the dead form";
  EXPECT_TRUE(PointerIsFree());
  // Later tests expect Main to be the active form.
  GfxActiveForm = Main;
}

TEST_F(PopupTest, FailedGrabIsReportedAndThePopupStillWorks) {
  ASSERT_EQ(XGrabPointer(Peer(), DefaultRootWindow(Peer()), False, ButtonPressMask, GrabModeAsync,
                         GrabModeAsync, None, None, CurrentTime),
            GrabSuccess);
  // The other client's grab must be in force at the server before the popup tries its own.
  XSync(Peer(), False);
  testing::internal::CaptureStdout();
  Popup->ShowAt(Opener->FWindow, 5, 25);
  std::fflush(stdout);
  std::string out = testing::internal::GetCapturedStdout();
  // Released before the click, or the button events would go to the other client.
  XUngrabPointer(Peer(), CurrentTime);
  XSync(Peer(), False);
  EXPECT_EQ(out, "Popup pointer grab failed: another client holds a grab.\n");
  EXPECT_TRUE(IsOpen(Popup.get()));
  ASSERT_TRUE(PumpUntil([&] { return Viewable(Popup->FWindow); }));
  // Without a grab the program hears only of clicks on its own windows, so the click goes to Main
  // and not to the desktop.
  ClickAt(Main, 200, 150);
  EXPECT_TRUE(PumpUntil([&] { return !IsOpen(Popup.get()); }))
      << "a click inside the program still closes it";
}

TEST_F(PopupTest, WithoutMainFormThePopupShowsButIsNotOpen) {
  // Without a main form the popup is shown but neither listed as open nor given the grab or the
  // keyboard.
  GfxMainForm = nullptr;
  testing::internal::CaptureStdout();
  Popup->ShowAt(Opener->FWindow, 5, 25);
  std::fflush(stdout);
  std::string out = testing::internal::GetCapturedStdout();
  // Put back before the checks, so the shared state is right again for the tests that follow.
  GfxMainForm = Main;
  EXPECT_EQ(out, "No popups available if mainform is not set.\n");
  EXPECT_NE(Popup->FWindow, 0u);
  EXPECT_FALSE(IsOpen(Popup.get()));
  EXPECT_TRUE(PointerIsFree());
  EXPECT_EQ(GfxActiveForm, Main);
}

} // namespace
