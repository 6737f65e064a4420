// The query form's editor as a user meets it, on both drivers: a Tab typed inside a string
// literal lands in the SQL and the statement runs with it, Ctrl+Tab moves the focus on to the
// grid, and the editor highlights SQL.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <memory>
#include <string>

#include "app/appsql.h"
#include "db/sqlresult.h"
#include "grids/wgdbgrid.h"
#include "support/queryformtest.h"
#include "support/xharness.h"
#include "widgets/wgmemo.h"

namespace {

using SqlEditor = TQueryFormTest;

TEST_P(SqlEditor, ATabInAStringLiteralLandsInTheSqlAndTheStatementRuns) {
  EXPECT_TRUE(Form->Memo->Highlighting());
  Type("select 'a");
  Key(XK_Tab);
  Type("b' as v");
  ASSERT_TRUE(Form->Memo->FFocused) << "Tab stayed in the editor";
  EXPECT_EQ(Form->Memo->Text(), "select 'a\tb' as v");
  testing::internal::CaptureStdout();
  Key(XK_F9);
  ASSERT_TRUE(PumpUntil([&] { return Form->ResultSet && Form->Grid->FFocused; }));
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(Form->ResultSet->RowCount, 1);
  EXPECT_EQ(Form->ResultSet->AsStringAt(1, 1), "a\tb");
}

TEST_P(SqlEditor, CtrlTabMovesTheFocusOnFromTheEditor) {
  Type("select 1");
  Key(XK_Tab, ControlMask);
  ASSERT_TRUE(PumpUntil([&] { return Form->Grid->FFocused; }));
  EXPECT_EQ(Form->Memo->Text(), "select 1");
}

INSTANTIATE_DB_TEST(SqlEditor);

} // namespace
