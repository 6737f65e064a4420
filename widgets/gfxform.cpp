/*
 * Runs top-level windows, alone or in a nested modal loop, on top of the general widget code. X
 * events reach a form as posted messages, and Dispatch turns them into focus changes, resizes and
 * closing. Every living form is in one list, which serves repainting, the unlinking of a freed
 * form and the late closing of forms whose window was lost. GfxModalForm and the FPrevModalForm
 * pointers make a stack of modal forms that ShowModal, Close and the destructor must keep
 * consistent.
 */
#include "widgets/gfxform.h"

#include <X11/Xatom.h>

#include <vector>

#include "core/halt.h"
#include "display/msgqueue.h"
#include "display/xdisplay.h"
#include "widgets/popupwindow.h"

TGFXFORM *GfxMainForm = nullptr;
TGFXFORM *GfxModalForm = nullptr;

namespace {

void ReplaceProperty(Window w, Atom property, Atom type, const std::string &bytes) {
  XChangeProperty(GfxDisplay, w, property, type, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char *>(bytes.data()),
                  static_cast<int>(bytes.size()));
}

void SetClassHint(Window w) {
  char instance[] = "orva-sql";
  char name[] = "OrvaSql";
  XClassHint hint{instance, name};
  XSetClassHint(GfxDisplay, w, &hint);
}

// Every form alive, so that a freed form can be forgotten by the others that point at it.
std::vector<TGFXFORM *> &LiveForms() {
  static std::vector<TGFXFORM *> forms;
  return forms;
}

} // namespace

namespace {

// A widget without a window ends the walk there, as its children can have no windows either.
// Parents paint before their children.
void RepaintWithChildren(TWIDGET *widget) {
  if (!widget->HasWindow())
    return;
  widget->DoPaint();
  for (TWIDGET *child : ChildWidgets(widget))
    if (child->FParent == widget)
      RepaintWithChildren(child);
}

} // namespace

void RepaintEveryForm() {
  for (TGFXFORM *form : LiveForms())
    RepaintWithChildren(form);
}

TGFXFORM *GetParentForm(TWIDGET *w) {
  while (w && !dynamic_cast<TGFXFORM *>(w))
    w = w->FParent;
  return static_cast<TGFXFORM *>(w);
}

TGFXFORM::TGFXFORM(TCOMPONENT *owner) : TWIDGET(owner) {
  // Inside this constructor ClassName() still answers for TGFXFORM, so DoAfterCreate sets the
  // title again once the derived object is complete.
  WINDOWTITLE = Str8To16(ClassName());
  if (!GfxMainForm)
    GfxMainForm = this;
  FParentForm = dynamic_cast<TGFXFORM *>(GfxActiveForm);
  LiveForms().push_back(this);
}

TGFXFORM::~TGFXFORM() {
  // The last popup to close makes the form that was active before the popups active again; while
  // this form can still be that one, no popup may stay open.
  if (FirstOpenPopup())
    CloseAllPopups();
  if (GfxModalForm == this)
    GfxModalForm = FPrevModalForm;
  if (GfxMainForm == this)
    GfxMainForm = nullptr;
  std::vector<TGFXFORM *> &forms = LiveForms();
  std::erase(forms, this);
  // Takes this form out of the modal stack as out of a linked list: if B was opened over A and A
  // over M, freeing A makes B point at M.
  for (TGFXFORM *form : forms) {
    if (form->FParentForm == this)
      form->FParentForm = nullptr;
    if (form->FPrevModalForm == this)
      form->FPrevModalForm = FPrevModalForm;
  }
}

void TGFXFORM::DoAfterCreate() {
  TWIDGET::DoAfterCreate();
  WINDOWTITLE = Str8To16(ClassName());
}

void TGFXFORM::Dispatch(TMessageRec &msg) {
  switch (msg.MsgCode) {
  case EVT_ACTIVATE:
    // While another form is modal the activation is ignored, so GfxActiveForm and the keyboard
    // focus stay where they are.
    if (GfxModalForm && GfxModalForm != this)
      return;
    GfxActiveForm = this;
    if (!FActiveWidget)
      SetActiveWidget(FindFocusWidget(nullptr, FOCUS_FIRST));
    if (FActiveWidget)
      FActiveWidget->SetFocus();
    break;
  case EVT_DEACTIVATE:
    if (FActiveWidget)
      FActiveWidget->KillFocus();
    break;
  case EVT_CLOSEREQUEST:
    DoClose();
    break;
  default:
    TWIDGET::Dispatch(msg);
  }
}

bool TGFXFORM::IsInputBlockedByModal() const { return GfxModalForm && GfxModalForm != this; }

void TGFXFORM::DoConfigure(int x, int y, int width, int height) {
  // The size message carries differences, which TWIDGET::Dispatch adds: a form 300 wide that
  // becomes 320 posts 20. The position message carries absolute coordinates.
  if (width != WIDTH || height != HEIGHT)
    PostMessage(nullptr, this, EVT_SIZE, width - WIDTH, height - HEIGHT);
  XWindowAttributes attributes;
  Window top = FindTopLevelWindow(FWindow);
  if (top && XGetWindowAttributes(GfxDisplay, top, &attributes)) {
    x = attributes.x;
    y = attributes.y;
  }
  if (x != LEFT || y != TOP)
    PostMessage(nullptr, this, EVT_POS, x, y);
}

void TGFXFORM::DoWindowDestroyed() {
  TWIDGET::DoWindowDestroyed();
  FWindowLost = true;
  CloseIfWindowLost();
}

void TGFXFORM::CloseIfWindowLost() {
  if (!FWindowLost || IsInputBlockedByModal())
    return;
  // Cleared before posting, so that one lost window gives one close request although ShowModal
  // calls this for each form.
  FWindowLost = false;
  PostMessage(nullptr, this, EVT_CLOSEREQUEST);
}

// AllocateWindow calls this before it maps the window, so the window manager finds the hints when
// it first handles the window.
void TGFXFORM::DoWindowCreated() {
  TWIDGET::DoWindowCreated();
  XSizeHints hints{};
  if (FWindowPosition != WINPOS_BY_WINDOW_MANAGER)
    hints.flags |= PPosition;
  if (FWindowPosition == WINPOS_SCREEN_CENTER) {
    LEFT = (GfxScreenWidth - WIDTH) / 2;
    TOP = (GfxScreenHeight - HEIGHT) / 2;
    XMoveWindow(GfxDisplay, FWindow, LEFT, TOP);
  }
  if (FSizeable) {
    if (FMinWidth > 0 || FMinHeight > 0) {
      hints.flags |= PMinSize;
      hints.min_width = FMinWidth;
      hints.min_height = FMinHeight;
    }
    if (FMaxWidth > 0 || FMaxHeight > 0) {
      hints.flags |= PMaxSize;
      hints.max_width = FMaxWidth;
      hints.max_height = FMaxHeight;
    }
  } else {
    hints.flags |= PMinSize | PMaxSize;
    hints.min_width = hints.max_width = WIDTH;
    hints.min_height = hints.max_height = HEIGHT;
  }
  XSetWMNormalHints(GfxDisplay, FWindow, &hints);
  SetClassHint(FWindow);
  WriteTitle();
  XSetWMProtocols(GfxDisplay, FWindow, &AtomWMDeleteWindow, 1);
  // True for a form first shown by ShowModal, which sets GfxModalForm before Show creates the
  // window.
  if (GfxModalForm == this && FParentForm && FParentForm->FWindow)
    XSetTransientForHint(GfxDisplay, FWindow, FParentForm->FWindow);
}

void TGFXFORM::WriteTitle() {
  std::string title = Str16ToWindowTitle(WINDOWTITLE);
  ReplaceProperty(FWindow, XA_WM_NAME, XA_STRING, title);
  ReplaceProperty(FWindow, XA_WM_ICON_NAME, XA_STRING, title);
  Atom netName = XInternAtom(GfxDisplay, "_NET_WM_NAME", False);
  Atom utf8 = XInternAtom(GfxDisplay, "UTF8_STRING", False);
  ReplaceProperty(FWindow, netName, utf8,
                  Text16ToUtf8(WINDOWTITLE)); // modern window managers prefer it
}

void TGFXFORM::SetWindowTitle(const Text16 &title) {
  if (title == WINDOWTITLE)
    return;
  WINDOWTITLE = title;
  if (HasWindow())
    WriteTitle();
}

int32_t TGFXFORM::ShowModal() {
  FPrevModalForm = GfxModalForm;
  GfxModalForm = this;
  FModalResult = 0;
  Show();
  DeliverMessages();
  // Close ends the loop through the modal result, since hiding alone leaves FVisible set;
  // SetVisible(false) ends it with result 0.
  do {
    HandleNextEvent();
    DeliverMessages();
  } while (FModalResult == 0 && FVisible);
  GfxModalForm = FPrevModalForm;
  // Has to follow the restoring of GfxModalForm, which CloseIfWindowLost checks before it posts
  // the delayed close request.
  for (TGFXFORM *form : LiveForms())
    form->CloseIfWindowLost();
  return FModalResult;
}

void TGFXFORM::Close() {
  if (GfxModalForm == this)
    GfxModalForm = FPrevModalForm;
  DoHide();
  // A result chosen before closing is kept; -1 only replaces 0, which would keep the modal loop
  // running.
  if (FModalResult == 0)
    FModalResult = -1;
  if (this == GfxMainForm)
    HaltProgram(0);
}

// Posted, not done at once, so that a handler of this form can call it and still return into a
// living object.
void TGFXFORM::Release() { PostMessage(this, this, EVT_FREE); }
