// Forms: top-level application windows managed by the window manager, shown modelessly or
// modally. The first form ever constructed is the main form; closing it ends the program.
#pragma once

#include <cstdint>
#include <string>

#include "core/text16.h"
#include "widgets/gfxwidget.h"

enum TWINDOWPOSITION : int32_t {
  WINPOS_AT_LEFT_TOP = 0,
  WINPOS_BY_WINDOW_MANAGER = 1,
  WINPOS_SCREEN_CENTER = 2,
};

class TGFXFORM : public TWIDGET {
public:
  explicit TGFXFORM(TCOMPONENT *owner);
  ~TGFXFORM() override;

  const char *ClassName() const override { return "TGFXFORM"; }
  void Dispatch(TMessageRec &msg) override;

  // Sets the title to the class name of the finished object.
  void DoAfterCreate() override;
  // Writes the window-manager properties: size hints, title, protocols, transient-for.
  void DoWindowCreated() override;
  // Reached by the window manager's close request.
  virtual void DoClose() { Close(); }
  // While another form is modal, pointer and close-request input of this one is dropped.
  bool IsInputBlockedByModal() const override;
  // Posts EVT_SIZE when the size differs from the form's and EVT_POS when the place of the window
  // manager's frame (or, unframed, the window's) differs from the form's.
  void DoConfigure(int x, int y, int width, int height) override;
  // With its window destroyed by another client the form closes as the window manager's close
  // request closes it (a query form frees itself, the main form ends the program); while another
  // form is modal, once that one has finished.
  void DoWindowDestroyed() override;

  void Show() { DoShow(); }
  // Shows the form and runs a nested event loop until the form has a modal result or is
  // invisible; returns the result. The form stays shown.
  int32_t ShowModal();
  // Hides the form (modal result -1 if it had none); halts the program for the main form.
  void Close();
  // Frees the form once the messages queued before have been delivered.
  void Release();
  void SetWindowTitle(const Text16 &title);
  void SetWindowTitle8(const std::string &title) { SetWindowTitle(Str8To16(title)); }

  // GfxModalForm as it was when this form started ShowModal. A freed form is never left here or
  // in FParentForm: when the form named is freed, this takes that form's own previous modal form
  // and FParentForm becomes nil.
  TGFXFORM *FPrevModalForm = nullptr;
  // False: the window manager gets minimum = maximum = the current size.
  bool FSizeable = true;
  int32_t FModalResult = 0;
  Text16 WINDOWTITLE;
  // The form a modal form is transient for: the active form at construction.
  TGFXFORM *FParentForm = nullptr;
  TWINDOWPOSITION FWindowPosition = WINPOS_SCREEN_CENTER;

private:
  // Set when another client destroyed the window, until the close request for it is posted.
  bool FWindowLost = false;

  void WriteTitle();
  // Posts the close request of a lost window unless a modal form still blocks this one.
  void CloseIfWindowLost();
};

// The first TGFXFORM ever constructed; closing it halts the program.
extern TGFXFORM *GfxMainForm;
// The form shown modally; while set, pointer and close-request input of other forms is dropped.
extern TGFXFORM *GfxModalForm;

// Paints every form on screen and all its widgets again (after the style's colours changed).
void RepaintEveryForm();
// The widget itself if it is a form, else its nearest form ancestor; nil for none (popups).
TGFXFORM *GetParentForm(TWIDGET *w);
