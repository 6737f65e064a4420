// Popup windows: override-redirect windows that the window manager leaves alone, opened at a
// point of another window while the pointer is grabbed, and closed by a click outside them (the
// drop-down list of a choice list is one); and the list of the popups that are open.
#pragma once

#include "widgets/gfxwidget.h"

class TPOPUPWINDOW : public TWIDGET {
public:
  explicit TPOPUPWINDOW(TCOMPONENT *owner);
  ~TPOPUPWINDOW() override;

  const char *ClassName() const override { return "TPOPUPWINDOW"; }
  void Dispatch(TMessageRec &msg) override;

  // Shows the popup at (x, y) of the X window (a popup already shown moves there), grabs the
  // pointer on the main form's window and registers the popup as open, which makes it receive
  // the keys.
  void ShowAt(TXWindow window, int x, int y);
  // Callers set the opener right after ShowAt.
  void SetOpener(TWIDGET *opener) { FOpener = opener; }
  // Hides and unregisters the popup; the last open popup releases the pointer grab.
  virtual void DoClose();

  // A click on the opener does not close the popups.
  TWIDGET *FOpener = nullptr;

private:
  bool IsOpen();
};

// The open popups, oldest first. Registering the first one saves GfxActiveForm; each registered
// popup becomes GfxActiveForm; when one is unregistered the newest still open becomes it, or the
// saved form when none is left.
void RegisterPopup(TPOPUPWINDOW *popup);
void UnregisterPopup(TPOPUPWINDOW *popup);
TPOPUPWINDOW *FirstOpenPopup();
TPOPUPWINDOW *NextOpenPopup(TPOPUPWINDOW *popup);
TPOPUPWINDOW *FindPopupByWindow(TXWindow window);
// Whether the widget opened one of the open popups; false for nil.
bool IsPopupOpener(TWIDGET *widget);
// Closes the open popups, oldest first, through their DoClose.
void CloseAllPopups();
