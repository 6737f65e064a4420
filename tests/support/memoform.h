// The fixture of the tests that type into a memo on a form of its own with real keys: the form at
// (100, 100), the memo at (10, 10) in it, shown with the focus in the memo.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "support/keytyper.h"
#include "support/xharness.h"
#include "widgets/gfxform.h"
#include "widgets/wgmemo.h"

template <class FORM> class TMemoFormTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { OpenToolkitDisplay(); }

  // Makes the form and its memo, then whatever more build adds before the form is shown.
  void ShowMemoForm(int width, int height, int memoWidth, int memoHeight,
                    const std::function<void()> &build = {}) {
    Form.reset(NewWidget<FORM>(nullptr));
    Form->FWindowPosition = WINPOS_AT_LEFT_TOP;
    Form->SetDimensions(100, 100, width, height);
    Memo = NewWidget<TWGMEMO>(Form.get());
    Memo->SetDimensions(10, 10, memoWidth, memoHeight);
    if (build)
      build();
    ASSERT_TRUE(ShowAndFocus(Form.get()));
    Form->SetActiveWidget(Memo);
    ASSERT_TRUE(PumpUntil([&] { return Memo->FFocused; }));
  }
  void TearDown() override {
    Form.reset();
    SyncDisplays();
  }

  void Keys(const std::string &keys) { TypeKeys(*Form, keys); }

  std::unique_ptr<FORM> Form;
  TWGMEMO *Memo = nullptr;
};
