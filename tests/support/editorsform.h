// The form the editor tests drive: a memo, an edit and a password edit, one under the other.
#pragma once

#include <memory>

#include "widgets/gfxform.h"
#include "widgets/wgedit.h"
#include "widgets/wgmemo.h"

template <class FORM> class TEditorsForm {
protected:
  // Makes the form and its editors; the caller shows it.
  void MakeEditors() {
    Form.reset(NewWidget<FORM>(nullptr));
    Form->FWindowPosition = WINPOS_AT_LEFT_TOP;
    Form->SetDimensions(100, 100, 420, 260);
    Memo = NewWidget<TWGMEMO>(Form.get());
    Memo->SetDimensions(10, 10, 300, 120);
    Edit = CreateEdit(Form.get(), 10, 140, 300, 0);
    Password = CreateEdit(Form.get(), 10, 180, 300, 0);
    Password->FPasswordMode = true;
  }

  std::unique_ptr<FORM> Form;
  TWGMEMO *Memo = nullptr;
  TWGEDIT *Edit = nullptr;
  TWGEDIT *Password = nullptr;
};
