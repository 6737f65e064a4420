/*
 * Opens and closes popup windows and keeps the list of those open. ShowAt places the popup in
 * screen coordinates, grabs the pointer and registers it; DoClose hides and unregisters it and
 * ends the grab after the last one. Registration also redirects the keyboard by changing
 * GfxActiveForm, and SavedActiveForm holds the previous value from the first popup's opening until
 * the list is empty again.
 */
#include "widgets/popupwindow.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "display/msgqueue.h"
#include "display/xdisplay.h"
#include "widgets/gfxform.h"

namespace {

std::vector<TPOPUPWINDOW *> OpenPopups; // oldest first
TWIDGET *SavedActiveForm = nullptr;     // GfxActiveForm when the first of them opened

const char *GrabFailure(int status) {
  switch (status) {
  case AlreadyGrabbed:
    return "another client holds a grab";
  case GrabNotViewable:
    return "the main form is not viewable";
  case GrabFrozen:
    return "the pointer is frozen";
  default:
    return "invalid grab time";
  }
}

// Outside clicks reach the main form's window while the grab is held; without it, only clicks
// on the program's own windows close the popup.
void GrabPointer() {
  if (!GfxMainForm->FWindow) {
    std::printf("Popup pointer grab failed: the main form has no window.\n");
    return;
  }
  // With owner events on, clicks over the program's own windows still go to those windows, so the
  // widgets inside a popup keep working.
  int status =
      XGrabPointer(GfxDisplay, GfxMainForm->FWindow, True,
                   ButtonPressMask | ButtonReleaseMask | PointerMotionMask | ButtonMotionMask,
                   GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
  if (status != GrabSuccess)
    std::printf("Popup pointer grab failed: %s.\n", GrabFailure(status));
}

} // namespace

TPOPUPWINDOW::TPOPUPWINDOW(TCOMPONENT *owner) : TWIDGET(owner) {
  FOverrideRedirect = true;
  // The base constructor took a widget owner as the parent; without one the window is created on
  // the root window, and key and modal checks stop climbing here.
  FParent = nullptr;
}

TPOPUPWINDOW::~TPOPUPWINDOW() {
  // A popup destroyed while open must not stay in the list of open popups.
  if (IsOpen())
    DoClose();
}

void TPOPUPWINDOW::Dispatch(TMessageRec &msg) {
  if (msg.MsgCode == EVT_CLOSEREQUEST)
    DoClose();
  else
    TWIDGET::Dispatch(msg);
}

bool TPOPUPWINDOW::IsOpen() {
  for (TPOPUPWINDOW *p = FirstOpenPopup(); p; p = NextOpenPopup(p))
    if (p == this)
      return true;
  return false;
}

void TPOPUPWINDOW::ShowAt(TXWindow window, int x, int y) {
  int rootX = x, rootY = y;
  Window child;
  // The popup lies on the root window: point (0, 20) of a window at (300, 200) becomes (300, 220).
  XTranslateCoordinates(GfxDisplay, window, GfxRootWindow, x, y, &rootX, &rootY, &child);
  LEFT = rootX;
  TOP = rootY;
  if (HasWindow()) {
    // Shown already: only the place changes.
    UpdateWindowPosition();
    XRaiseWindow(GfxDisplay, FWindow);
  } else {
    DoShow();
  }
  if (!GfxMainForm) {
    std::printf("No popups available if mainform is not set.\n");
    return;
  }
  GrabPointer();
  // A second entry for the same popup would outlive its DoClose, which removes one.
  if (!IsOpen())
    RegisterPopup(this);
  // Forgets the opener of an earlier showing, and would also drop one set before this call.
  FOpener = nullptr;
}

void TPOPUPWINDOW::DoClose() {
  DoHide();
  if (IsOpen())
    UnregisterPopup(this);
  if (!FirstOpenPopup())
    XUngrabPointer(GfxDisplay, CurrentTime);
}

void RegisterPopup(TPOPUPWINDOW *popup) {
  // Just the first popup saves it; for later ones GfxActiveForm is itself a popup.
  if (OpenPopups.empty())
    SavedActiveForm = GfxActiveForm;
  GfxActiveForm = popup;
  OpenPopups.push_back(popup);
}

void UnregisterPopup(TPOPUPWINDOW *popup) {
  auto it = std::find(OpenPopups.begin(), OpenPopups.end(), popup);
  if (it == OpenPopups.end())
    return;
  OpenPopups.erase(it);
  // With A and B opened in that order, closing B makes A active, while closing A first leaves B
  // active.
  GfxActiveForm = OpenPopups.empty() ? SavedActiveForm : OpenPopups.back();
}

TPOPUPWINDOW *FirstOpenPopup() { return OpenPopups.empty() ? nullptr : OpenPopups.front(); }

TPOPUPWINDOW *NextOpenPopup(TPOPUPWINDOW *popup) {
  auto it = std::find(OpenPopups.begin(), OpenPopups.end(), popup);
  if (it == OpenPopups.end() || ++it == OpenPopups.end())
    return nullptr;
  return *it;
}

TPOPUPWINDOW *FindPopupByWindow(TXWindow window) {
  for (TPOPUPWINDOW *p : OpenPopups)
    if (p->FWindow == window)
      return p;
  return nullptr;
}

bool IsPopupOpener(TWIDGET *widget) {
  if (!widget)
    return false;
  for (TPOPUPWINDOW *p : OpenPopups)
    if (p->FOpener == widget)
      return true;
  return false;
}

void CloseAllPopups() {
  // The first popup is fetched anew each time, because DoClose changes the list.
  while (TPOPUPWINDOW *p = FirstOpenPopup()) {
    p->DoClose();
    if (FirstOpenPopup() == p) // a close handler that did not unregister must not loop forever
      UnregisterPopup(p);
  }
}
