// The results side of the query window on every driver, driven through the real X server: a
// script's result sets each in a tab of their own and its statements in the Messages tab (with
// the error's place, a double click putting the editor's cursor there), tabs that keep their own
// sort and selection, pinned tabs over the next run, several result sets of one statement, the
// status bar's exact sum of a selection, the memory guard over all tabs, and where the focus goes.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <memory>
#include <string>
#include <vector>

#include "app/appsql.h"
#include "app/messagelist.h"
#include "app/querystatus.h"
#include "db/sqlresult.h"
#include "support/dbcases.h"
#include "support/dialoguser.h"
#include "support/queryformtest.h"
#include "support/xharness.h"
#include "widgets/wgmemo.h"
#include "widgets/wgstatusbar.h"
#include "widgets/wgtabrow.h"

namespace {

class ResultTabs : public TQueryFormTest {
protected:
  void SetUp() override {
    TDbTest::SetUp();
    Exec("CREATE TABLE results_a (n INTEGER)");
    Exec("INSERT INTO results_a VALUES (1), (2), (3)");
    Exec("CREATE TABLE results_b (label VARCHAR(10))");
    Exec("INSERT INTO results_b VALUES ('x'), ('y')");
    OpenForm("results");
  }

  std::string Title() const { return Str16To8(Form->WINDOWTITLE); }
  // The text in the editor, the key pressed there, and back when the run has ended (its boxes
  // answered by whoever the test set up).
  void Run(const std::string &text, KeySym key, unsigned mods = 0) {
    Form->Memo->SetText(text);
    Form->SetActiveWidget(Form->Memo);
    ASSERT_TRUE(PumpUntil([&] { return Form->Memo->FFocused; }));
    Form->SetWindowTitle8("before");
    testing::internal::CaptureStdout();
    Key(key, mods);
    const bool ended = PumpUntil([&] { return Title() != "before" && !Form->Running(); }, 30000);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(ended) << Title();
  }
  // The box of a failed statement, closed with Escape by another client when it shows.
  std::unique_ptr<TDialogUser> AnswerErrorBox(const std::string &failing) {
    EXPECT_FALSE(Conn->OpenQuery(failing)) << "the statement should fail";
    return std::make_unique<TDialogUser>("SQL error: " + std::to_string(Conn->LastError),
                                         [](TDialogUser &user) { user.Key(XK_Escape); });
  }

  std::vector<std::string> Captions() const {
    std::vector<std::string> captions;
    for (size_t i = 0; i < Form->Tabs.Row->Count(); ++i)
      captions.push_back(Form->Tabs.Row->Caption(i));
    return captions;
  }
  const std::vector<TSTATEMENTMESSAGE> &Messages() const { return Form->Tabs.Messages->Messages(); }
  // The first value of the result tab's grid.
  std::string FirstValue(size_t tab) const {
    return Form->Tabs.Tabs.at(tab).Grid->ResultSet->AsStringAt(1, 1);
  }
};

// Its last statement fails with a syntax error on the second of its lines, at "results_a".
const std::string FiveStatements = "SELECT n FROM results_a ORDER BY n;\n"
                                   "SELECT label FROM results_b ORDER BY label;\n"
                                   "UPDATE results_a SET n = n + 10 WHERE n < 3;\n"
                                   "SELECT n FROM results_a WHERE n > 10 ORDER BY n;\n"
                                   "SELECT n\n"
                                   "  FORM results_a;\n";

TEST_P(ResultTabs, AScriptGivesATabPerResultAndAMessagePerStatement) {
  auto box = AnswerErrorBox("SELECT n\n  FORM results_a");
  Run(FiveStatements, XK_F9, ShiftMask);
  EXPECT_TRUE(box->Finish()) << "the error's box";
  EXPECT_EQ(Title(), "4 of 5 statements run, 2 rows (results)");
  EXPECT_EQ(Captions(),
            (std::vector<std::string>{"1: results_a", "2: results_b", "3: results_a", "Messages"}));
  ASSERT_EQ(Form->Tabs.Tabs.size(), 3u);
  EXPECT_EQ(FirstValue(0), "1");
  EXPECT_EQ(FirstValue(1), "x");
  EXPECT_EQ(FirstValue(2), "11");
  // The last result with rows stays shown, and the editor keeps the focus.
  EXPECT_EQ(Form->Grid, Form->Tabs.Tabs[2].Grid);
  EXPECT_TRUE(Form->Grid->FVisible);
  EXPECT_TRUE(PumpUntil([&] { return Form->Memo->FFocused; }))
      << (Form->FActiveWidget ? Form->FActiveWidget->ClassName() : "none");

  ASSERT_EQ(Messages().size(), 5u);
  const char *outcomes[] = {"3 rows", "2 rows", "2 rows affected", "2 rows"};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(Messages()[i].Number, static_cast<int>(i) + 1);
    EXPECT_EQ(Messages()[i].Outcome, outcomes[i]) << i;
    EXPECT_FALSE(Messages()[i].Failed) << i;
  }
  const TSTATEMENTMESSAGE &error = Messages()[4];
  EXPECT_TRUE(error.Failed);
  EXPECT_NE(error.Outcome.find("results_a"), std::string::npos) << error.Outcome;
  EXPECT_EQ(Form->StatusBar->Section(STATUS_TIME), ElapsedStatus(error.Elapsed));
  if (!IsServer()) {
    EXPECT_EQ(error.Line, 0) << "SQLite names no place: " << error.Outcome;
    return;
  }
  EXPECT_EQ(error.Line, 6) << error.Outcome;
  EXPECT_EQ(error.Column, 8) << error.Outcome;

  // A double click on the error's line puts the editor's cursor there.
  Form->ShowTab(Form->Tabs.Count() - 1);
  TMESSAGELIST *list = Form->Tabs.Messages;
  ASSERT_TRUE(PumpUntil([&] { return list->HasWindow(); }));
  int x, y;
  WindowRootPosition(list->FWindow, x, y);
  const int itemY = y + list->FMargin + 4 * list->ItemHeight() + list->ItemHeight() / 2;
  FakeClick(x + 40, itemY);
  FakeClick(x + 40, itemY);
  ASSERT_TRUE(PumpUntil([&] { return Form->Memo->FCursorLine == 6; }))
      << "the cursor goes to the error's line";
  EXPECT_TRUE(Form->Memo->FFocused);
  EXPECT_EQ(Form->Memo->FCursorPos, 7);
}

TEST_P(ResultTabs, EachTabKeepsItsSortAndSelectionAndPinnedTabsStay) {
  Run("SELECT n FROM results_a;\nSELECT label FROM results_b;\n", XK_F9, ShiftMask);
  ASSERT_EQ(Form->Tabs.Tabs.size(), 2u) << Title();
  // To the first tab with the keys, from the editor; sorted down by n, its first two rows
  // selected there.
  Key(XK_Page_Up, ControlMask);
  ASSERT_EQ(Form->Tabs.Active, 0u);
  TWGDBGRID *first = Form->Tabs.Tabs[0].Grid;
  ASSERT_EQ(Form->Grid, first);
  ASSERT_TRUE(first->SortByColumn(1, sdDescending));
  Form->SetActiveWidget(first);
  ASSERT_TRUE(PumpUntil([&] { return first->FFocused; }));
  Key(XK_Down, ShiftMask);
  EXPECT_EQ(Form->StatusBar->Section(STATUS_SELECTION), "2 cells, sum 5, avg 2.5, min 2, max 3");
  // Round the tabs (the second, the messages, back to the first), the grid keeps both.
  for (int i = 0; i < 3; ++i)
    Key(XK_Page_Down, ControlMask);
  ASSERT_EQ(Form->Tabs.Active, 0u);
  EXPECT_EQ(Form->Grid, first);
  EXPECT_EQ(first->SortDirectionOf(1), sdDescending);
  int32_t top, left, bottom, right;
  first->RangeBounds(top, left, bottom, right);
  EXPECT_TRUE(first->HasRange());
  EXPECT_EQ(top, 1);
  EXPECT_EQ(bottom, 2);
  EXPECT_EQ(first->RangeText(false), "3\n2");
  EXPECT_EQ(Form->StatusBar->Section(STATUS_ROWS), "3 rows");
  // A click on the second tab shows it, one on the first brings it back as it was.
  int rowX, rowY;
  WindowRootPosition(Form->Tabs.Row->FWindow, rowX, rowY);
  int second = 0;
  while (Form->Tabs.Row->TabAt(second) == 0)
    ++second;
  FakeClick(rowX + second + 4, rowY + 5);
  ASSERT_TRUE(PumpUntil([&] { return Form->Tabs.Active == 1; }));
  EXPECT_EQ(Form->Grid, Form->Tabs.Tabs[1].Grid);
  EXPECT_EQ(Form->StatusBar->Section(STATUS_ROWS), "2 rows");
  FakeClick(rowX + 4, rowY + 5);
  ASSERT_TRUE(PumpUntil([&] { return Form->Tabs.Active == 0; }));
  EXPECT_EQ(first->RangeText(false), "3\n2");

  // Pinned (Ctrl+Alt+P), it stays over the next run; the other goes.
  Key(XK_p, ControlMask | Mod1Mask);
  ASSERT_TRUE(Form->Tabs.Tabs[0].Pinned);
  Run("SELECT label FROM results_b WHERE label = 'y'", XK_F9);
  EXPECT_EQ(Captions(), (std::vector<std::string>{"1: results_a", "1: results_b", "Messages"}));
  EXPECT_EQ(Form->Tabs.Active, 1u);
  EXPECT_TRUE(Form->Grid->FFocused) << "F9 gives the grid the focus";
  EXPECT_EQ(Form->Tabs.Tabs[0].Grid, first);
  EXPECT_EQ(first->RangeText(false), "3\n2");

  // A right click on a tab pins it, a middle click closes it; Ctrl+W closes only a pinned tab.
  Key(XK_w, ControlMask);
  EXPECT_EQ(Form->Tabs.Tabs.size(), 2u) << "the shown tab is not pinned";
  FakeClick(rowX + 5, rowY + 5, 3);
  ASSERT_TRUE(PumpUntil([&] { return !Form->Tabs.Tabs[0].Pinned; }));
  FakeClick(rowX + 5, rowY + 5, 3);
  ASSERT_TRUE(PumpUntil([&] { return Form->Tabs.Tabs[0].Pinned; }));
  FakeClick(rowX + 5, rowY + 5, 2);
  ASSERT_TRUE(PumpUntil([&] { return Form->Tabs.Tabs.size() == 1; }));
  EXPECT_EQ(Captions(), (std::vector<std::string>{"1: results_b", "Messages"}));
  EXPECT_EQ(FirstValue(0), "y");
  Key(XK_p, ControlMask | Mod1Mask);
  Key(XK_w, ControlMask);
  EXPECT_EQ(Captions(), (std::vector<std::string>{"Messages"}));
}

TEST_P(ResultTabs, EveryResultSetOfOneStatementGetsATab) {
  const std::string two = "SELECT 1 AS a; SELECT 'x' AS b, 2 AS c";
  // PostgreSQL gets the two as one statement; SQLite's driver takes one statement at a time, so
  // there they are a script.
  std::string text = IsServer() ? "DELIMITER //\n" + two + " //\n" : two + ";\n";
  if (IsMaria()) {
    Exec("CREATE PROCEDURE results_two() BEGIN " + two + "; END");
    text = "CALL results_two()";
  }
  Run(text, XK_F9);
  EXPECT_EQ(Captions(), (std::vector<std::string>{"Result 1", "Result 2", "Messages"})) << Title();
  ASSERT_EQ(Form->Tabs.Tabs.size(), 2u);
  EXPECT_EQ(FirstValue(0), "1");
  EXPECT_EQ(FirstValue(1), "x");
  EXPECT_EQ(Form->Tabs.Tabs[1].Grid->ResultSet->FieldCount, 2);
  EXPECT_EQ(Messages().size(), IsServer() ? 1u : 2u);
  EXPECT_EQ(Title(), IsServer() ? "1 rows (results)" : "2 statements run, 1 rows (results)");
}

TEST_P(ResultTabs, TheSumOfASelectedDecimalColumnIsTheServers) {
  Exec("CREATE TABLE results_num (v NUMERIC(38,10))");
  const std::vector<std::string> values =
      IsServer() ? std::vector<std::string>{"12345678901234567890.1234567891",
                                            "-0.0000000001",
                                            "99999999999999999999.9999999999",
                                            "0.5",
                                            "NULL",
                                            "-7"}
                 : std::vector<std::string>{"1.5", "2.25", "-0.125", "NULL", "4"};
  for (const std::string &v : values)
    Exec("INSERT INTO results_num VALUES (" + v + ")");
  std::unique_ptr<TSQLRESULT> sum = Conn->OpenQuery("SELECT SUM(v) FROM results_num");
  ASSERT_TRUE(sum);
  sum->FetchAll();
  const std::string expected = sum->AsStringAt(1, 1);
  Run("SELECT v FROM results_num", XK_F9);
  ASSERT_TRUE(Form->Grid->FFocused) << Title();
  Key(XK_a, ControlMask);
  const std::string status = Form->StatusBar->Section(STATUS_SELECTION);
  EXPECT_NE(status.find(", sum " + expected + ", "), std::string::npos)
      << status << " against " << expected;
  EXPECT_EQ(status.rfind(std::to_string(values.size()) + " cells, ", 0), 0u) << status;
}

TEST_P(ResultTabs, TheMemoryGuardCountsTheRowsOfEveryTab) {
  const std::string rows =
      Pick("WITH RECURSIVE g(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM g "
           "WHERE i < 20000) SELECT i, 'row ' || i AS label FROM g",
           "SELECT i, 'row ' || i AS label FROM generate_series(1, 20000) AS i",
           "WITH RECURSIVE g(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM g "
           "WHERE i < 20000) SELECT i, CONCAT('row ', i) AS label FROM g");
  Run(rows, XK_F9);
  ASSERT_TRUE(Form->ResultSet) << Title();
  ASSERT_EQ(Form->ResultSet->RowCount, 20000);
  const size_t bytes = Form->ResultSet->RowBytes();
  // One result fits, two do not.
  Form->FFetchMemoryLimit = bytes * 3 / 2;
  TDialogUser box("Fetch stopped", [](TDialogUser &user) { user.Key(XK_Escape); });
  Run(rows + ";\n" + rows + ";\nSELECT 1 AS never;\n", XK_F9, ShiftMask);
  EXPECT_TRUE(box.Finish()) << "the box of the memory limit";
  ASSERT_EQ(Form->Tabs.Tabs.size(), 2u) << Title();
  EXPECT_EQ(Form->Tabs.Tabs[0].Grid->ResultSet->RowCount, 20000);
  const TSQLRESULT &stopped = *Form->Tabs.Tabs[1].Grid->ResultSet;
  EXPECT_EQ(stopped.FetchEnd(), feMemoryLimit);
  EXPECT_LT(stopped.RowCount, 20000);
  EXPECT_EQ(Messages().size(), 2u) << "the script stops there";
  EXPECT_NE(Messages().back().Outcome.find("stopped: memory (tab 2: "), std::string::npos)
      << Messages().back().Outcome;
  EXPECT_EQ(Title(), "2 of 3 statements run, " + std::to_string(stopped.RowCount) +
                         " rows (results), stopped");
}

TEST_P(ResultTabs, CtrlReturnKeepsTheStatementSelectedAndTheFocusInTheEditor) {
  const std::string text = "SELECT n FROM results_a;\nSELECT label FROM results_b;\n";
  Form->Memo->SetText(text);
  Form->SetActiveWidget(Form->Memo);
  ASSERT_TRUE(PumpUntil([&] { return Form->Memo->FFocused; }));
  // The cursor on the second line.
  Key(XK_Down);
  Form->SetWindowTitle8("before");
  testing::internal::CaptureStdout();
  Key(XK_Return, ControlMask);
  ASSERT_TRUE(PumpUntil([&] { return Title() != "before" && !Form->Running(); }, 30000));
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(Title(), "2 rows (results)");
  EXPECT_TRUE(PumpUntil([&] { return Form->Memo->FFocused; }))
      << (Form->FActiveWidget ? Form->FActiveWidget->ClassName() : "none");
  EXPECT_EQ(Form->Memo->SelectedText(), "SELECT label FROM results_b");
  EXPECT_EQ(Captions(), (std::vector<std::string>{"1: results_b", "Messages"}));
  EXPECT_EQ(Form->StatusBar->Section(STATUS_RUN), "2 rows (results)");
  EXPECT_EQ(Form->StatusBar->Section(STATUS_ROWS), "2 rows");
}

// Forty result sets get forty tabs; the row starts at a later tab so that the shown one is on
// screen.
TEST_P(ResultTabs, ThereIsNoLimitOnTabsAndTheRowShowsTheActiveOne) {
  std::string script;
  for (int i = 0; i < 40; ++i)
    script += "SELECT n FROM results_a;\n";
  Run(script, XK_F9, ShiftMask);
  ASSERT_EQ(Form->Tabs.Tabs.size(), 40u) << Title();
  EXPECT_EQ(Messages().size(), 40u);
  EXPECT_EQ(Form->Tabs.Row->Caption(39), "40: results_a");
  TWGTABROW &row = *Form->Tabs.Row;
  EXPECT_EQ(row.Active(), 39u);
  EXPECT_GT(row.TabAt(1), 0u) << "the first tabs are scrolled out";
  EXPECT_GT(row.TabAt(row.WIDTH - 1), 39u) << "the active tab ends within the row";
  Key(XK_Page_Down, ControlMask);
  EXPECT_EQ(row.Active(), 40u);
  EXPECT_TRUE(Form->Tabs.MessagesShown());
  Key(XK_Page_Down, ControlMask);
  EXPECT_EQ(row.Active(), 0u);
  EXPECT_EQ(row.TabAt(1), 0u);
}

// A failed F9 keeps the tabs of the run before on screen, with its error in the messages; a
// statement without rows replaces them and shows its messages.
TEST_P(ResultTabs, AFailedF9KeepsTheLastTabsAndAnUpdateShowsItsMessage) {
  Run("SELECT n FROM results_a", XK_F9);
  ASSERT_EQ(Captions(), (std::vector<std::string>{"1: results_a", "Messages"}));
  const std::string failing = "SELECT n FROM no_such_results";
  auto box = AnswerErrorBox(failing);
  Run(failing, XK_F9);
  EXPECT_TRUE(box->Finish()) << "the error's box";
  EXPECT_EQ(Title(), "Error has happened");
  EXPECT_EQ(Captions(), (std::vector<std::string>{"1: results_a", "Messages"}));
  EXPECT_FALSE(Form->Tabs.MessagesShown());
  EXPECT_EQ(FirstValue(0), "1");
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_TRUE(Messages()[0].Failed);
  EXPECT_NE(Messages()[0].Outcome.find("no_such_results"), std::string::npos)
      << Messages()[0].Outcome;

  Run("UPDATE results_a SET n = n + 1", XK_F9);
  EXPECT_EQ(Title(), "3 rows affected (results)");
  EXPECT_EQ(Captions(), (std::vector<std::string>{"Messages"}));
  EXPECT_TRUE(Form->Tabs.MessagesShown());
  EXPECT_TRUE(Form->Tabs.Messages->FVisible);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].Outcome, "3 rows affected");
}

INSTANTIATE_DB_TEST(ResultTabs);

} // namespace
