// The query form's editor as a user meets it, on both drivers: a Tab typed inside a string
// literal lands in the SQL and the statement runs with it, Ctrl+Tab moves the focus on to the
// grid, and the editor highlights SQL; the find bar between the editor and the grid, Ctrl+F in
// the grid going from match to match, Ctrl+G and Ctrl+/.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <memory>
#include <string>

#include "app/appsql.h"
#include "db/sqlresult.h"
#include "grids/wgdbgrid.h"
#include "support/dbcases.h"
#include "support/queryformtest.h"
#include "support/xharness.h"
#include "widgets/wgedit.h"
#include "widgets/wgfindbar.h"
#include "widgets/wgmemo.h"

namespace {

// Each test body starts with the form already opened by SetUp, so it can type and read Form at
// once. The tests are parameterized: the macro at the end of the file instantiates them, and a
// TEST_P added here runs with the same parameters.
class SqlEditor : public TQueryFormTest {
protected:
  void SetUp() override {
    TDbTest::SetUp();
    OpenFormAtEditor("editor");
  }
};

TEST_P(SqlEditor, ATabInAStringLiteralLandsInTheSqlAndTheStatementRuns) {
  EXPECT_TRUE(Form->Memo->Highlighting());
  Type("select 'a");
  Key(XK_Tab);
  Type("b' as v");
  ASSERT_TRUE(Form->Memo->FFocused) << "Tab stayed in the editor";
  EXPECT_EQ(Form->Memo->Text(), "select 'a\tb' as v");
  // What the run prints is kept out of the test's own output. GoogleTest allows one capture of
  // stdout at a time, so this one has to end before another starts.
  testing::internal::CaptureStdout();
  Key(XK_F9);
  // The run goes on while events are pumped, so the test waits for the result and the focus.
  // ResultSet is dereferenced below, which is why a timeout must end the test here.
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

TEST_P(SqlEditor, TheFindBarOpensBetweenTheEditorAndTheGrid) {
  Form->Memo->SetText("select 1 as a,\r\n  2 as b");
  const int32_t gridTop = Form->Grid->TOP, gridHeight = Form->Grid->HEIGHT;
  Key(XK_f, ControlMask);
  ASSERT_TRUE(PumpUntil([&] { return Form->FindBar->FindEdit->FFocused; }));
  // TOP + HEIGHT - 1 is the last pixel row of the editor, so the bar may touch it but not overlap:
  // an editor with TOP 0 and HEIGHT 100 ends at 99 and the bar may begin at 100.
  EXPECT_GT(Form->FindBar->TOP, Form->Memo->TOP + Form->Memo->HEIGHT - 1);
  EXPECT_GT(Form->Grid->TOP, Form->FindBar->TOP + Form->FindBar->HEIGHT - 1);
  EXPECT_EQ(Form->Grid->TOP + Form->Grid->HEIGHT, gridTop + gridHeight) << "the grid gave room";
  Type("as");
  ASSERT_TRUE(PumpUntil([&] { return Form->Memo->Found().size() == 2; }));
  Key(XK_F3);
  ASSERT_TRUE(PumpUntil([&] { return Form->Memo->FCursorLine == 2; }));
  Key(XK_Escape);
  ASSERT_TRUE(PumpUntil([&] { return Form->Memo->FFocused; }));
  EXPECT_FALSE(Form->FindBar->FVisible);
  EXPECT_EQ(Form->Grid->TOP, gridTop);
  EXPECT_EQ(Form->Grid->HEIGHT, gridHeight);
  EXPECT_EQ(Form->Memo->SelectedText(), "as");
  // Ctrl+R opens it with the replace row; Ctrl+G with the line field.
  Key(XK_r, ControlMask);
  ASSERT_TRUE(PumpUntil([&] { return Form->FindBar->ReplaceEdit->FVisible; }));
  EXPECT_GT(Form->FindBar->HEIGHT, Form->FindBar->ReplaceEdit->HEIGHT * 2) << "two rows";
  EXPECT_GT(Form->Grid->TOP, Form->FindBar->TOP + Form->FindBar->HEIGHT - 1);
  Key(XK_Escape);
  Key(XK_g, ControlMask);
  ASSERT_TRUE(PumpUntil([&] { return Form->FindBar->Mode() == TFINDMODE::GoToLine; }));
  // Selecting the field's content first makes the typed 1 replace it instead of being added to it.
  Key(XK_a, ControlMask);
  Type("1");
  Key(XK_Return);
  ASSERT_TRUE(PumpUntil([&] { return Form->Memo->FFocused && Form->Memo->FCursorLine == 1; }));
  Key(XK_slash, ControlMask);
  ASSERT_TRUE(PumpUntil([&] { return Form->Memo->Text() == "-- select 1 as a,\r\n  2 as b"; }));
}

TEST_P(SqlEditor, CtrlFInTheGridFocusesTheCellsThatMatch) {
  // Sorted by the first column the rows are (a1, b1), (a2, Needle) and (needle, b3). The matches
  // therefore lie at row 2, column 2 and row 3, column 1, both counted from 1.
  Form->Memo->SetText("select 'a1' as c1, 'b1' as c2 union all select 'a2', 'Needle' union all "
                      "select 'needle', 'b3' order by 1");
  testing::internal::CaptureStdout();
  Key(XK_F9);
  ASSERT_TRUE(PumpUntil([&] { return Form->ResultSet && Form->Grid->FFocused; }));
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(Form->ResultSet->RowCount, 3);
  Key(XK_f, ControlMask);
  ASSERT_TRUE(PumpUntil([&] { return Form->FindBar->FindEdit->FFocused; }));
  EXPECT_FALSE(Form->FindBar->OnMemo());
  Type("needle");
  auto focusIs = [&](int row, int col) {
    return PumpUntil([&] { return Form->Grid->FocusRow == row && Form->Grid->FocusCol == col; });
  };
  EXPECT_TRUE(focusIs(2, 2)) << "from the focused cell on, regardless of case";
  Key(XK_F3);
  EXPECT_TRUE(focusIs(3, 1));
  Key(XK_F3);
  EXPECT_TRUE(focusIs(2, 2)) << "around the end";
  // Backwards from the first match the search goes around the start to the last one.
  Key(XK_F3, ShiftMask);
  EXPECT_TRUE(focusIs(3, 1));
  Type("x");
  // Waiting for the status first makes sure that the search for "needlex" is over before the focus
  // is checked.
  ASSERT_TRUE(PumpUntil([&] { return Form->FindBar->StatusText() == "No matches"; }));
  EXPECT_TRUE(focusIs(3, 1)) << "without a match the focus stays";
  Key(XK_Escape);
  EXPECT_TRUE(PumpUntil([&] { return Form->Grid->FFocused; }));
}

INSTANTIATE_DB_TEST(SqlEditor);

} // namespace
