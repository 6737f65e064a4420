// The widget base: every widget has a rectangle relative to its parent, one X window while it is
// shown and visible, a canvas for that window, and a place in the keyboard-focus tree. The event
// translator reaches a widget through its window (TXWINDOWTARGET); messages reach it through
// Dispatch, which turns them into the virtual Do... handlers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "core/component.h"
#include "display/gfxdisplay.h"
#include "draw/gfxcolor.h"

class TGFXCANVAS;
class TWIDGET;

// The sides of the parent a widget keeps its distance to, one bit per TANCHOR.
using TANCHORS = uint32_t;
enum : TANCHORS { anleft = 1u << 0, anright = 1u << 1, antop = 1u << 2, anbottom = 1u << 3 };

enum TFOCUSMODE { FOCUS_FIRST = 0, FOCUS_LAST = 1, FOCUS_NEXT = 2, FOCUS_PREV = 3 };

// X cursor-font shapes.
constexpr unsigned CURSOR_LEFT_PTR = 68;
constexpr unsigned CURSOR_IBEAM = 152;

// The event mask of every widget window: keys, buttons, crossing, motion, exposure, structure and
// focus changes.
constexpr long WIDGET_EVENT_MASK = 0x22807F;

// An event handler that only learns which widget fired it (OnClick, OnChange...).
using TNotifyEvent = std::function<void(TWIDGET *sender)>;
using TKeyPressEvent =
    std::function<void(TWIDGET *sender, uint16_t &key, uint16_t &shift, bool &consumed)>;

class TWIDGET : public TCOMPONENT, public TXWINDOWTARGET {
public:
  explicit TWIDGET(TCOMPONENT *owner);
  ~TWIDGET() override;

  const char *ClassName() const override { return "TWIDGET"; }
  void Dispatch(TMessageRec &msg) override;

  // X input of the widget's window, posted to the widget itself.
  void PostWindowEvent(uint32_t msgCode, int32_t param1, int32_t param2, int32_t param3) override;
  // Asks the parent: a widget is blocked when its form is; one without a form (a popup's) never.
  bool IsInputBlockedByModal() const override;
  // A press or release outside every open popup, and not on the opener of one, closes them all
  // and posts EVT_POPUPDISMISS to this widget.
  void DoButtonEvent() override;
  // Only forms follow the configuration of their window.
  void DoConfigure(int, int, int, int) override {}

  // Runs DoAfterCreate, the last step of construction. C++ constructors only reach their own
  // class's overrides, so NewWidget calls this once the whole object exists.
  void AfterConstruction();

  // Called right after the X window is created and before it is mapped.
  virtual void DoWindowCreated() {}
  // Throws std::logic_error for a widget made without NewWidget, whose DoAfterCreate never ran
  // (a form would silently lack its children and title).
  virtual void DoShow();
  virtual void DoHide();
  virtual void DoKillFocus();
  virtual void DoSetFocus();
  virtual void DoKeyDown(uint16_t &key, uint16_t &shift, bool &consumed);
  virtual void DoKeyUp(uint16_t &, uint16_t &, bool &) {}
  // Buttons are X button numbers; shift is the low byte of the X modifier mask.
  virtual void DoMouseDown(int x, int y, int button, int shift);
  virtual void DoMouseUp(int, int, int, int) {}
  // buttons: the X button masks shifted right by 8.
  virtual void DoMouseMove(int, int, int, int) {}
  virtual void DoDoubleClick(int, int, int, int) {}
  // direction: 0 up, 1 down, 2 left, 3 right; step 3 vertically, 1 horizontally.
  virtual void DoMouseWheel(int, int) {}
  virtual void DoResize(int dw, int dh);
  virtual void DoMove(int, int) {}
  virtual void DoMouseEnter() {}
  virtual void DoMouseLeave() {}
  // Forms build their children here.
  virtual void DoAfterCreate() {}
  virtual void DoPaint();

  void SetDimensions(int x, int y, int w, int h);
  void MoveAndResizeBy(int dx, int dy, int dw, int dh);
  void UpdateWindowPosition();
  void SetVisible(bool visible);
  void SetAnchors(TANCHORS anchors) { ANCHORS = anchors; }
  bool HasWindow() const { return FWindow != 0; }
  // The canvas of the window, created on first use; nil while there is no window.
  TGFXCANVAS *GetCanvas();
  void FreeCanvas();
  void SetBackgroundColor(TCOLORVALUE color);
  void SetMouseCursor(unsigned shape);
  void AllocateWindow();
  void ReleaseWindow();
  // Another client destroyed the window: this widget and those inside it forget their windows
  // (and the canvases on them) without a request for what is gone.
  void DoWindowDestroyed() override;
  // A visible, enabled, focusable child chosen by mode relative to start (which may be nil).
  TWIDGET *FindFocusWidget(TWIDGET *start, TFOCUSMODE mode);
  void SetActiveWidget(TWIDGET *widget);
  void SetFocus() { DoSetFocus(); }
  void KillFocus() { DoKillFocus(); }

  TANCHORS ANCHORS = anleft | antop;
  // A disabled widget is skipped by focus traversal and click activation only.
  bool FEnabled = true;
  TXWindow FWindow = 0;
  // True from DoShow to DoHide, also while the widget itself is invisible.
  bool FShowing = false;
  TWIDGET *FParent = nullptr;
  bool FFocusable = false;
  bool FFocused = false;
  int32_t FTabOrder = 0;
  // The child that has, or last had, the focus inside this widget.
  TWIDGET *FActiveWidget = nullptr;
  int32_t TOP = 0;
  int32_t LEFT = 0;
  int32_t WIDTH = 16;
  int32_t HEIGHT = 16;
  TCOLORVALUE FBackgroundColor = 0x80000001;
  bool FVisible = true;
  unsigned FMouseCursor = CURSOR_LEFT_PTR;
  std::unique_ptr<TGFXCANVAS> FCanvas;
  // Size limits that forms pass to the window manager; 0 = no limit.
  int32_t FMinWidth = 0, FMaxWidth = 0, FMinHeight = 0, FMaxHeight = 0;
  bool FOverrideRedirect = false;
  TKeyPressEvent OnKeyPress;

private:
  bool FAfterCreateDone = false;

  // Unregisters and forgets the windows of this widget and those inside it, freeing their
  // canvases.
  void ForgetWindows();
};

// The form or popup that receives keyboard input.
extern TWIDGET *GfxActiveForm;

// Follows the active children from GfxActiveForm down; nil without an active form.
TWIDGET *FindFocusedWidget();

// The widget module's initialisation: keys go to FindFocusedWidget.
void InitWidgetModule();

// The owned components of the widget that are widgets, in creation order.
std::vector<TWIDGET *> ChildWidgets(const TWIDGET *widget);

// Constructs a widget and completes it with DoAfterCreate; every widget is made this way (showing
// a widget made with plain new throws, see DoShow).
template <class T, class... Args> T *NewWidget(Args &&...args) {
  T *widget = new T(std::forward<Args>(args)...);
  try {
    widget->AfterConstruction();
  } catch (...) {
    delete widget;
    throw;
  }
  return widget;
}
