/*
 * Implements the tree of widgets, each with its own X window, canvas and place in the focus order.
 * Messages arrive in Dispatch, which unpacks them and calls the virtual Do methods; unconsumed
 * keys climb to the parents. Showing creates windows from the parent down, and hiding destroys
 * them from the children up. Each widget remembers one active child, and following these from
 * GfxActiveForm leads to the widget that gets the keys. A resize passes down the tree through the
 * anchors.
 */
#include "widgets/gfxwidget.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "display/keycodes.h"
#include "display/msgqueue.h"
#include "display/xdisplay.h"
#include "draw/gfxcanvas.h"
#include "widgets/popupwindow.h"

TWIDGET *GfxActiveForm = nullptr;

namespace {

bool CanTakeFocus(const TWIDGET *w) { return w->FVisible && w->FEnabled && w->FFocusable; }

bool IsBackwardKey(uint16_t key) { return key == KEY_SHIFTTAB || key == KEY_LEFT || key == KEY_UP; }

bool IsForwardKey(uint16_t key) {
  return key == KEY_TAB || key == KEY_RETURN || key == KEY_RIGHT || key == KEY_DOWN;
}

} // namespace

// Follows the active children down to the deepest one; nil while no form is active.
TWIDGET *FindFocusedWidget() {
  TWIDGET *w = GfxActiveForm;
  while (w && w->FActiveWidget)
    w = w->FActiveWidget;
  return w;
}

void InitWidgetModule() {
  SetFocusTargetLookup([]() -> TXWINDOWTARGET * { return FindFocusedWidget(); });
}

// Lists the widgets this one owns. Ownership and FParent can differ, which is why callers that
// deal with windows also compare FParent.
std::vector<TWIDGET *> ChildWidgets(const TWIDGET *widget) {
  std::vector<TWIDGET *> children;
  for (TCOMPONENT *c : widget->Components())
    if (auto *w = dynamic_cast<TWIDGET *>(c))
      children.push_back(w);
  return children;
}

TWIDGET::TWIDGET(TCOMPONENT *owner) : TCOMPONENT(owner) {
  FParent = dynamic_cast<TWIDGET *>(owner);
  RegisterMessageTarget(this);
}

TWIDGET::~TWIDGET() {
  FreeCanvas();
  // Needs the children's FParent still set, because DoHide passes over children that name another
  // parent.
  DoHide();
  UnregisterMessageTarget(this);
  // The children are destroyed after this body by the component base; they must not reach back
  // into a widget that is going away.
  for (TWIDGET *child : ChildWidgets(this))
    if (child->FParent == this)
      child->FParent = nullptr;
  // Otherwise FindFocusedWidget would follow a pointer to a freed widget.
  if (FParent && FParent->FActiveWidget == this)
    FParent->FActiveWidget = nullptr;
  if (GfxActiveForm == this)
    GfxActiveForm = nullptr;
}

void TWIDGET::AfterConstruction() {
  if (FAfterCreateDone)
    return;
  FAfterCreateDone = true;
  DoAfterCreate();
}

void TWIDGET::Dispatch(TMessageRec &msg) {
  auto key = static_cast<uint16_t>(msg.Param1);
  auto shift = static_cast<uint16_t>(msg.Param2);
  bool consumed = false;
  // Param3 packs the button into bits 8 to 15 and the state into bits 0 to 7: 0x0104 is button 1
  // with state 4.
  int button = (msg.Param3 >> 8) & 0xFF;
  int state = msg.Param3 & 0xFF;
  switch (msg.MsgCode) {
  case EVT_KEYDOWN:
    DoKeyDown(key, shift, consumed);
    // A consumed key may have freed this widget: a paste waits in a nested event loop.
    if (!consumed)
      for (TWIDGET *p = FParent; p && !consumed; p = p->FParent)
        p->DoKeyDown(key, shift, consumed);
    break;
  case EVT_KEYUP:
    DoKeyUp(key, shift, consumed);
    // A key release is offered to the direct parent only, while a key press climbs until some
    // ancestor consumes it.
    if (!consumed && FParent)
      FParent->DoKeyUp(key, shift, consumed);
    break;
  case EVT_MOUSEDOWN:
    DoMouseDown(msg.Param1, msg.Param2, button, state);
    break;
  case EVT_MOUSEUP:
    DoMouseUp(msg.Param1, msg.Param2, button, state);
    break;
  case EVT_MOUSEMOVE:
    DoMouseMove(msg.Param1, msg.Param2, button, state);
    break;
  case EVT_MOUSEENTER:
    DoMouseEnter();
    break;
  case EVT_MOUSELEAVE:
    DoMouseLeave();
    break;
  case EVT_EXPOSE:
    DoPaint();
    break;
  case EVT_WHEEL:
    DoMouseWheel(msg.Param1, msg.Param2);
    break;
  case EVT_SIZE:
    // The stored size changes first, so that DoResize lays out and paints with the new one.
    WIDTH += msg.Param1;
    HEIGHT += msg.Param2;
    DoResize(msg.Param1, msg.Param2);
    break;
  case EVT_POS:
    LEFT = msg.Param1;
    TOP = msg.Param2;
    DoMove(msg.Param1, msg.Param2);
    break;
  case EVT_DBLCLICK:
    DoDoubleClick(msg.Param1, msg.Param2, button, state);
    break;
  default:
    TCOMPONENT::Dispatch(msg);
  }
}

void TWIDGET::PostWindowEvent(uint32_t msgCode, int32_t param1, int32_t param2, int32_t param3) {
  PostMessage(nullptr, this, msgCode, param1, param2, param3);
}

// The question climbs until a form answers it; a tree without a form at its top is not blocked.
bool TWIDGET::IsInputBlockedByModal() const { return FParent && FParent->IsInputBlockedByModal(); }

void TWIDGET::DoButtonEvent() {
  if (!FirstOpenPopup())
    return;
  const TWIDGET *top = this;
  while (top->FParent)
    top = top->FParent;
  // Popups are known by their top window, hence the climb above. A press inside a popup or on its
  // opener leaves the popups open; any other press closes them all and tells the pressed widget.
  if (!FindPopupByWindow(top->FWindow) && !IsPopupOpener(this)) {
    CloseAllPopups();
    PostMessage(nullptr, this, EVT_POPUPDISMISS);
  }
}

void TWIDGET::DoShow() {
  if (!FAfterCreateDone)
    throw std::logic_error(std::string(ClassName()) +
                           " was made without NewWidget: DoAfterCreate has not run");
  // Set even for an invisible widget, so that a later SetVisible(true) knows it has to show it.
  FShowing = true;
  if (!FVisible)
    return;
  AllocateWindow();
  for (TWIDGET *child : ChildWidgets(this))
    if (child->FParent == this)
      child->DoShow();
}

void TWIDGET::DoHide() {
  // Children go first, since destroying a window on the server also destroys the windows inside
  // it, and theirs must be unregistered and released before that.
  for (TWIDGET *child : ChildWidgets(this))
    if (child->FParent == this)
      child->DoHide();
  FShowing = false;
  ReleaseWindow();
}

void TWIDGET::AllocateWindow() {
  if (FWindow)
    return;
  // A child is only created inside its parent's window.
  if (FParent && !FParent->FWindow)
    return;
  Window parent = FParent ? FParent->FWindow : GfxRootWindow;
  XSetWindowAttributes attributes{};
  unsigned long mask = 0;
  if (FOverrideRedirect) {
    attributes.override_redirect = True;
    mask = CWOverrideRedirect;
  }
  // X refuses windows of size 0.
  Window w = XCreateWindow(GfxDisplay, parent, LEFT, TOP, std::max(1, WIDTH), std::max(1, HEIGHT),
                           0, CopyFromParent, InputOutput, GfxDefaultVisual, mask, &attributes);
  if (!FOverrideRedirect)
    XMoveWindow(GfxDisplay, w, LEFT, TOP);
  FWindow = w;
  DoWindowCreated();
  // Events are selected before mapping, or the first expose could be missed and the window stay
  // unpainted.
  XSelectInput(GfxDisplay, w, WIDGET_EVENT_MASK);
  XMapWindow(GfxDisplay, w);
  RegisterWindow(FWindow, this);
  SetWindowCursor(FWindow, FMouseCursor);
}

void TWIDGET::ReleaseWindow() {
  if (!FWindow)
    return;
  FreeCanvas();
  UnregisterWindow(FWindow);
  XDestroyWindow(GfxDisplay, FWindow);
  FWindow = 0;
}

void TWIDGET::DoWindowDestroyed() {
  // The server freed the back buffers and pictures with the windows; of the canvases only the
  // GCs are left, freed beside requests for what is gone.
  IgnoringXErrors([this] { ForgetWindows(); });
}

// Does the bookkeeping of ReleaseWindow for the whole subtree without XDestroyWindow, as the
// windows no longer exist. With FWindow at 0, a later DoShow can create new ones.
void TWIDGET::ForgetWindows() {
  for (TWIDGET *child : ChildWidgets(this))
    if (child->FParent == this)
      child->ForgetWindows();
  if (!FWindow)
    return;
  UnregisterWindow(FWindow);
  FreeCanvas();
  FWindow = 0;
}

void TWIDGET::SetVisible(bool visible) {
  if (FVisible == visible)
    return;
  FVisible = visible;
  if (!FShowing)
    return;
  if (visible) {
    DoShow();
  } else {
    DoHide();
    FShowing = true; // so that SetVisible(true) shows it again
  }
}

// A width or height of 0 or less keeps the present one. Without a window the anchored children are
// not adjusted, unlike in MoveAndResizeBy.
void TWIDGET::SetDimensions(int x, int y, int w, int h) {
  LEFT = x;
  TOP = y;
  int dw = 0, dh = 0;
  if (w > 0) {
    dw = w - WIDTH;
    WIDTH = w;
  }
  if (h > 0) {
    dh = h - HEIGHT;
    HEIGHT = h;
  }
  if (!HasWindow())
    return;
  DoResize(dw, dh);
  UpdateWindowPosition();
}

void TWIDGET::MoveAndResizeBy(int dx, int dy, int dw, int dh) {
  LEFT += dx;
  TOP += dy;
  WIDTH += dw;
  HEIGHT += dh;
  if (HasWindow())
    UpdateWindowPosition();
  if (dw != 0 || dh != 0)
    DoResize(dw, dh);
}

void TWIDGET::UpdateWindowPosition() {
  if (HasWindow())
    GetCanvas()->MoveResizeWindow(LEFT, TOP, WIDTH, HEIGHT);
}

// With a parent 20 pixels wider, a child anchored left and right grows by 20, one anchored only
// right moves by 20, and one anchored only left stays. Height works alike with top and bottom.
void TWIDGET::DoResize(int dw, int dh) {
  for (TWIDGET *child : ChildWidgets(this)) {
    TANCHORS a = child->ANCHORS;
    if (!(a & (anright | anbottom)))
      continue;
    int dx = 0, dy = 0, cw = 0, ch = 0;
    if ((a & anleft) && (a & anright))
      cw = dw;
    else if (a & anright)
      dx = dw;
    if ((a & antop) && (a & anbottom))
      ch = dh;
    else if (a & anbottom)
      dy = dh;
    child->MoveAndResizeBy(dx, dy, cw, ch);
  }
  if (HasWindow())
    DoPaint();
}

// Made on first use; nil without a window, which DoPaint relies on.
TGFXCANVAS *TWIDGET::GetCanvas() {
  if (!FCanvas && FWindow)
    FCanvas = std::make_unique<TGFXCANVAS>(FWindow);
  return FCanvas.get();
}

void TWIDGET::FreeCanvas() { FCanvas.reset(); }

void TWIDGET::SetBackgroundColor(TCOLORVALUE color) {
  FBackgroundColor = color;
  if (FWindow)
    XSetWindowBackground(GfxDisplay, FWindow, ColorToPixel(color));
}

void TWIDGET::SetMouseCursor(unsigned shape) {
  if (shape == FMouseCursor)
    return;
  FMouseCursor = shape;
  SetWindowCursor(FWindow, shape);
}

void TWIDGET::DoPaint() {
  if (TGFXCANVAS *canvas = GetCanvas())
    canvas->Clear(FBackgroundColor);
}

// Finds the neighbour in one pass without sorting; equal tab orders rank by their place in the
// child list. With A and B at 1 and C at 2, FOCUS_NEXT goes from A to B to C, and FOCUS_PREV from
// C to B, because >= lets the later of two equals win. Past either end the result is nil.
TWIDGET *TWIDGET::FindFocusWidget(TWIDGET *start, TFOCUSMODE mode) {
  bool backward = mode == FOCUS_LAST || mode == FOCUS_PREV;
  int32_t best = backward ? -999999 : 999999;
  TWIDGET *result = nullptr;
  bool passed = false;
  for (TWIDGET *c : ChildWidgets(this)) {
    if (!CanTakeFocus(c))
      continue;
    int32_t order = c->FTabOrder;
    switch (mode) {
    case FOCUS_FIRST:
      if (order < best) {
        result = c;
        best = order;
      }
      break;
    case FOCUS_LAST:
      if (order >= best) {
        result = c;
        best = order;
      }
      break;
    case FOCUS_NEXT:
      if (c == start) {
        passed = true;
      } else if (order < best &&
                 (!start || order > start->FTabOrder || (passed && order == start->FTabOrder))) {
        result = c;
        best = order;
      }
      break;
    case FOCUS_PREV:
      if (c == start) {
        passed = true;
      } else if (order >= best &&
                 (!start || order < start->FTabOrder || (!passed && order == start->FTabOrder))) {
        result = c;
        best = order;
      }
      break;
    }
  }
  return result;
}

void TWIDGET::SetActiveWidget(TWIDGET *widget) {
  if (widget == FActiveWidget)
    return;
  if (FActiveWidget)
    FActiveWidget->DoKillFocus();
  // Changed between the two calls, so the new widget gets the focus when it is already the active
  // one.
  FActiveWidget = widget;
  if (widget)
    widget->DoSetFocus();
}

void TWIDGET::DoSetFocus() {
  FFocused = true;
  if (HasWindow())
    DoPaint();
  if (FActiveWidget) {
    FActiveWidget->SetFocus();
  } else if (TWIDGET *w = FindFocusWidget(nullptr, FOCUS_FIRST)) {
    SetActiveWidget(w);
  }
}

void TWIDGET::DoKillFocus() {
  FFocused = false;
  if (HasWindow())
    DoPaint();
  // FActiveWidget stays set, so DoSetFocus can later return the focus to the same child.
  if (FActiveWidget)
    FActiveWidget->KillFocus();
}

void TWIDGET::DoKeyDown(uint16_t &key, uint16_t &shift, bool &consumed) {
  if (OnKeyPress) {
    OnKeyPress(this, key, shift, consumed);
    if (consumed)
      return;
  }
  if (IsForwardKey(key)) {
    TWIDGET *w = FindFocusWidget(FActiveWidget, FOCUS_NEXT);
    // Past the last child this clears the active widget and leaves the key unconsumed, so Dispatch
    // offers it to the parent, which moves on to the next sibling. Only a widget without a parent
    // wraps round to its first child.
    SetActiveWidget(w);
    if (w) {
      consumed = true;
    } else if (!FParent) {
      SetActiveWidget(FindFocusWidget(nullptr, FOCUS_FIRST));
      consumed = true;
    }
  } else if (IsBackwardKey(key)) {
    TWIDGET *w = FindFocusWidget(FActiveWidget, FOCUS_PREV);
    SetActiveWidget(w);
    if (w) {
      consumed = true;
      // Going backward enters a container at its end: each level gets its last child, where
      // DoSetFocus alone would have picked the first.
      while (w) {
        w->SetActiveWidget(w->FindFocusWidget(nullptr, FOCUS_LAST));
        w = w->FActiveWidget;
      }
    } else if (!FParent) {
      SetActiveWidget(FindFocusWidget(nullptr, FOCUS_LAST));
      consumed = true;
    }
  }
}

void TWIDGET::DoMouseDown(int, int, int button, int) {
  if (button < 1 || button > 3)
    return;
  TWIDGET *w = this;
  // Works from the inside out, so that when an outer container gets the focus, its active child is
  // already the pressed one and DoSetFocus passes the focus on to it. A widget that cannot take
  // focus is skipped, but the climb goes on.
  for (TWIDGET *p = FParent; p; p = p->FParent) {
    if (CanTakeFocus(w))
      p->SetActiveWidget(w);
    w = p;
  }
}
