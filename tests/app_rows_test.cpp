// The query window's rows as a user works with them, on every driver, with real keys: the filter
// line (Ctrl+Shift+F, typing, the count in the status bar, the error of a condition that does
// not parse, Escape), which copies, F4 and the sort follow, and which keeps filtering rows that
// arrive while it is set.
#include <gtest/gtest.h>

#include <X11/XKBlib.h>
#include <X11/keysym.h>

#include <memory>
#include <string>

#include "app/appsql.h"
#include "db/sqlresult.h"
#include "grids/wgdbgrid.h"
#include "grids/wgfilterline.h"
#include "support/dbcases.h"
#include "support/xharness.h"
#include "widgets/wgedit.h"
#include "widgets/wglabel.h"
#include "widgets/wgmemo.h"
#include "widgets/wgstatusbar.h"

namespace {

class RowsWindow : public TDbTest {
protected:
  static void SetUpTestSuite() {
    OpenToolkitDisplay();
    // The main form: closing a query form must not look like closing the program.
    NewWidget<TGFXFORM>(nullptr);
  }
  void SetUp() override {
    TDbTest::SetUp();
    Exec("CREATE TABLE rowswindow_t (id INTEGER PRIMARY KEY, city VARCHAR(20), n BIGINT)");
    Exec("INSERT INTO rowswindow_t VALUES (1, 'Berlin', 10), (2, 'Paris', 20), "
         "(3, 'berlin', NULL), (4, 'Rome', 9223372036854775807)");
    Form.reset(NewWidget<TSQLFORM>(nullptr));
    Form->Connection = ConnectAgain("");
    ASSERT_TRUE(Form->Connection);
    Form->DatabaseName = "rows";
    Form->SetDimensions(10, 10, 600, 400);
    ASSERT_TRUE(ShowAndFocus(Form.get()));
    Form->SetActiveWidget(Form->Memo);
    ASSERT_TRUE(PumpUntil([&] { return Form->Memo->FFocused; }));
  }
  void TearDown() override {
    Form.reset();
    SyncDisplays();
    TDbTest::TearDown();
  }

  void Key(KeySym sym, unsigned mods = 0) {
    TypeKey(sym, mods);
    SyncDisplays();
  }
  void Type(const std::string &text) {
    for (char c : text) {
      char name[2] = {c, 0};
      KeySym sym = XStringToKeysym(name);
      switch (c) {
      case ' ':
        sym = XK_space;
        break;
      case '\'':
        sym = XK_apostrophe;
        break;
      case '>':
        sym = XK_greater;
        break;
      case '=':
        sym = XK_equal;
        break;
      default:
        break;
      }
      const KeyCode code = XKeysymToKeycode(Peer(), sym);
      Key(sym, XkbKeycodeToKeysym(Peer(), code, 0, 0) == sym ? 0 : ShiftMask);
    }
  }
  // Runs the statement with F9 and waits for its rows in the grid.
  void Run(const std::string &sql) {
    Form->Memo->SetText(sql);
    testing::internal::CaptureStdout();
    Key(XK_F9);
    ASSERT_TRUE(PumpUntil([&] { return Form->ResultSet && Form->Grid->FFocused && !Form->Running(); }));
    testing::internal::GetCapturedStdout();
  }
  std::string Rows() const { return Form->StatusBar->Section(STATUS_ROWS); }

  std::unique_ptr<TSQLFORM> Form;
};

TEST_P(RowsWindow, TheFilterLineNarrowsTheRowsAndEveryReaderFollows) {
  Run("SELECT id, city, n FROM rowswindow_t ORDER BY id");
  EXPECT_EQ(Rows(), "4 rows");
  Key(XK_f, ControlMask | ShiftMask);
  ASSERT_TRUE(PumpUntil([&] { return Form->FilterLine->Edit->FFocused; }));
  // A text, regardless of case.
  Type("BERL");
  ASSERT_TRUE(PumpUntil([&] { return Rows() == "2 of 4 rows"; })) << Rows();
  EXPECT_EQ(Form->Grid->RowCount(), 2);
  // Copies and F4 read the filtered rows.
  Form->SetActiveWidget(Form->Grid);
  Key(XK_a, ControlMask);
  Key(XK_c, ControlMask | ShiftMask);
  EXPECT_EQ(PeerClipboard(), "id\tcity\tn\n1\tBerlin\t10\n3\tberlin\t");
  Form->Grid->SetFocusRow(2);
  EXPECT_EQ(Form->Grid->RecordAt(2), 3);
  // The sort orders the filtered rows.
  ASSERT_TRUE(Form->Grid->SortByColumn(2, sdAscending));
  EXPECT_EQ(Form->Grid->RecordAt(1), 1) << "B before b";
  ASSERT_TRUE(Form->Grid->SortByColumn(2, sdNone));

  // A condition of the column's kind; then one that does not parse says where.
  Key(XK_f, ControlMask | ShiftMask);
  Type("n > 15");
  ASSERT_TRUE(PumpUntil([&] { return Rows() == "2 of 4 rows"; })) << Rows();
  EXPECT_EQ(Form->Grid->RecordAt(2), 4);
  Type(" AND");
  ASSERT_TRUE(PumpUntil([&] { return !Form->FilterLine->Note->GetText8().empty(); }));
  EXPECT_EQ(Form->FilterLine->Note->GetText8(), "a column's name expected at character 11");
  EXPECT_EQ(Rows(), "4 rows") << "a line that does not parse filters nothing";

  // Escape clears the line and shows every row; the grid has the focus again.
  Key(XK_Escape);
  ASSERT_TRUE(PumpUntil([&] { return Rows() == "4 rows"; })) << Rows();
  EXPECT_EQ(Form->FilterLine->Edit->GetText8(), "");
  EXPECT_TRUE(Form->Grid->FFocused);
  EXPECT_EQ(Form->FilterLine->Note->GetText8(), "");
}

TEST_P(RowsWindow, TheFilterStaysForTheNextResult) {
  Run("SELECT id, city FROM rowswindow_t ORDER BY id");
  Key(XK_f, ControlMask | ShiftMask);
  Type("id >= 3");
  ASSERT_TRUE(PumpUntil([&] { return Rows() == "2 of 4 rows"; })) << Rows();
  Form->SetActiveWidget(Form->Memo);
  Run("SELECT id, city FROM rowswindow_t WHERE id > 1 ORDER BY id");
  EXPECT_EQ(Rows(), "2 of 3 rows");
  Run("SELECT city FROM rowswindow_t");
  EXPECT_EQ(Form->FilterLine->Note->GetText8(), "no column \"id\" at character 1");
  EXPECT_EQ(Rows(), "4 rows");
}

INSTANTIATE_DB_TEST(RowsWindow);

} // namespace
