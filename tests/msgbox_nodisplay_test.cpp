// The message box in a process that has no display: showing one returns at once, and a box made
// anyway measures nothing and does not become the main form.
#include <gtest/gtest.h>

#include <memory>

#include "app/startup.h"
#include "dialogs/gfxdialogs.h"

namespace {

TEST(MessageBoxWithoutDisplay, ShowingReturnsAndLeavesNoForm) {
  InitModules();
  ASSERT_FALSE(DisplayIsOpen());
  ShowMessageBox("ERROR 1\nfetch failed", "Fetch error");
  ShowMessageBox("no title");
  EXPECT_EQ(GfxMainForm, nullptr);
  EXPECT_EQ(GfxModalForm, nullptr);

  testing::internal::CaptureStdout();
  std::unique_ptr<TMESSAGEBOX> box(NewWidget<TMESSAGEBOX>(nullptr));
  box->SetMessage(std::string(100000, 'x') + "\nsecond");
  testing::internal::GetCapturedStdout(); // the font cannot be opened without a display
  EXPECT_EQ(GfxMainForm, nullptr);
  EXPECT_FALSE(box->FLines.Empty());
}

} // namespace
