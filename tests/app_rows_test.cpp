// The query window's rows as a user works with them, on every driver, with real keys: the filter
// line (Ctrl+Shift+F, typing, the count in the status bar, the error of a condition that does
// not parse, Escape), which copies, F4 and the sort follow; and the copies in other formats
// (Ctrl+Alt+C) read back by another program through the clipboard: Python's csv and json, and
// the INSERT statements run into an empty copy of the table, which then holds the same rows.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <string>

#include "app/appsql.h"
#include "core/sqlsplit.h"
#include "db/exportresult.h"
#include "db/rowedit.h"
#include "db/sqlresult.h"
#include "grids/wgdbgrid.h"
#include "grids/wgfilterline.h"
#include "support/queryformtest.h"
#include "support/xharness.h"
#include "widgets/wgedit.h"
#include "widgets/wglabel.h"
#include "widgets/wgmemo.h"
#include "widgets/wgstatusbar.h"

namespace {

class RowsWindow : public TQueryFormTest {
protected:
  void SetUp() override {
    TDbTest::SetUp();
    OpenFormAtEditor("editor");
    Exec("CREATE TABLE rowswindow_t (id INTEGER PRIMARY KEY, city VARCHAR(20), n BIGINT)");
    Exec("INSERT INTO rowswindow_t VALUES (1, 'Berlin', 10), (2, 'Paris', 20), "
         "(3, 'berlin', NULL), (4, 'Rome', 9223372036854775807)");
  }
  // Runs the statement with F9 and waits for its rows in the grid.
  void Run(const std::string &sql) {
    Form->Memo->SetText(sql);
    testing::internal::CaptureStdout();
    Key(XK_F9);
    ASSERT_TRUE(
        PumpUntil([&] { return Form->ResultSet && Form->Grid->FFocused && !Form->Running(); }));
    testing::internal::GetCapturedStdout();
  }
  std::string Rows() const { return Form->StatusBar->Section(STATUS_ROWS); }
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

// A filter set before a statement whose rows never end: the rows filtered as they arrive, the
// count in the status bar while they come, Escape stopping the fetch with the rows so far
// filtered. On the drivers that hand rows on as they come (SQLite with StepAPI, PostgreSQL with
// UseDeclareFetch); MariaDB's driver reads a whole result before its first row.
class LiveFilterWindow : public RowsWindow {};

TEST_P(LiveFilterWindow, RowsThatArriveAreFilteredAsTheyCome) {
  Form->Connection = ConnectAgain(IsPg() ? "UseDeclareFetch=1" : "StepAPI=1");
  ASSERT_TRUE(Form->Connection);
  Key(XK_f, ControlMask | ShiftMask);
  Type("77");
  // Each time rows are taken in while they arrive: the shown rows are those that hold the text,
  // of every row so far. Once enough have come, Escape stops the fetch.
  int checks = 0;
  bool escaped = false;
  const auto showRows = Form->Grid->OnViewChange;
  Form->Grid->OnViewChange = [&](TWIDGET *sender) {
    showRows(sender);
    const TROWVIEW &view = Form->Grid->View();
    if (!Form->Fetching() || view.TakenRows() == 0)
      return;
    ++checks;
    int32_t holding = 0;
    for (int32_t i = 1; i <= view.TakenRows(); ++i)
      holding += std::to_string(i).find("77") != std::string::npos;
    EXPECT_EQ(view.ShownRows(), holding);
    EXPECT_EQ(Rows(),
              std::to_string(holding) + " of " + std::to_string(view.TakenRows()) + " rows");
    if (view.TakenRows() > 5000 && !escaped) {
      escaped = true;
      TypeKey(XK_Escape);
    }
  };
  Form->SetActiveWidget(Form->Memo);
  Form->Memo->SetText("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) "
                      "SELECT i, 'row ' || i AS v FROM n");
  testing::internal::CaptureStdout();
  Key(XK_F9);
  ASSERT_TRUE(PumpUntil([&] { return !Form->Running(); }));
  testing::internal::GetCapturedStdout();
  Form->Grid->OnViewChange = showRows;
  EXPECT_TRUE(escaped);
  EXPECT_GT(checks, 0);
  const TROWVIEW &view = Form->Grid->View();
  EXPECT_EQ(Str16To8(Form->WINDOWTITLE),
            std::to_string(view.TakenRows()) + " rows (editor), stopped");
  for (int32_t row = 1; row <= view.ShownRows(); ++row)
    EXPECT_NE(std::to_string(view.RecordAt(row)).find("77"), std::string::npos) << row;
}

// What another program reads of the text: the file of it given to a Python program.
std::string ReadBack(const std::string &text, const std::string &python) {
  const std::string path = testing::TempDir() + "rowswindow_copy";
  std::ofstream(path, std::ios::binary) << text;
  return RunCommand("python3 -c '" + python + "' " + path);
}

class CopyAsWindow : public RowsWindow {
protected:
  void SetUp() override {
    RowsWindow::SetUp();
    Exec("CREATE TABLE copyas_t (id INTEGER PRIMARY KEY, s VARCHAR(40), n BIGINT, d " +
         WideDecimalType() + ", t " + MicrosecondTimestampType() + ", b " + BinaryType() + ")");
    const std::string blob = IsPg() ? "decode('00ff0a', 'hex')" : "X'00FF0A'";
    const std::string d = IsServer() ? "12345678901234567890.123456789012345678" : "2.5";
    const std::string backslash = IsMaria() ? "'back\\\\slash'" : "'back\\slash'";
    Exec("INSERT INTO copyas_t VALUES (1, NULL, NULL, NULL, NULL, NULL)");
    Exec("INSERT INTO copyas_t VALUES (2, '', 0, 0, '2024-06-01 12:00:00.123456', " + blob + ")");
    Exec("INSERT INTO copyas_t VALUES (3, 'NULL', -9223372036854775808, -0.5, "
         "'1999-12-31 23:59:59', NULL)");
    Exec("INSERT INTO copyas_t VALUES (4, 'it''s \"q\" | *x*, y', 9223372036854775807, " + d +
         ", '2024-02-29 08:30:00.000001', NULL)");
    Exec("INSERT INTO copyas_t VALUES (5, " + backslash + ", 1, 1, NULL, NULL)");
    Exec(Str16To8(Utf8ToText16("INSERT INTO copyas_t VALUES (6, '\xF0\x9F\x98\x80 \xC3\xA9', 2, "
                               "2, NULL, NULL)")));
  }
  // Copies the result's rows in the format and reads the clipboard as another client does.
  std::string CopyAs(TExportFormat format) {
    EXPECT_TRUE(Form->CopyRowsAs(format));
    return PeerClipboard();
  }
};

TEST_P(CopyAsWindow, EveryFormatKeepsNullEmptyAndTheTextNullApart) {
  Run("SELECT id, s FROM copyas_t ORDER BY id");
  ASSERT_EQ(Form->ResultSet->RowCount, 6);
  const std::string csv = CopyAs(efCsv);
  EXPECT_EQ(csv.substr(0, csv.find("\r\n4,")), "id,s\r\n1,\r\n2,\"\"\r\n3,NULL");
  EXPECT_EQ(ReadBack(csv, "import csv,sys; [print(repr(r)) for r in csv.reader(open(sys.argv[1], "
                          "newline=\"\"))]"),
            "['id', 's']\n['1', '']\n['2', '']\n['3', 'NULL']\n['4', 'it\\'s \"q\" | *x*, y']\n"
            "['5', 'back\\\\slash']\n['6', '\xF0\x9F\x98\x80 \xC3\xA9']\n");
  EXPECT_EQ(ReadBack(CopyAs(efTsv), "import csv,sys; [print(repr(r[1])) for r in "
                                    "csv.reader(open(sys.argv[1], newline=\"\"), "
                                    "delimiter=\"\\t\", quoting=csv.QUOTE_NONE)]"),
            "'s'\n'\\\\N'\n''\n'NULL'\n'it\\'s \"q\" | *x*, y'\n'back\\\\\\\\slash'\n"
            "'\xF0\x9F\x98\x80 \xC3\xA9'\n");
  EXPECT_EQ(ReadBack(CopyAs(efJsonLines), "import json,sys; [print(json.dumps(json.loads(l)), "
                                          "end=\"|\") for l in open(sys.argv[1])]"),
            "{\"id\": 1, \"s\": null}|{\"id\": 2, \"s\": \"\"}|{\"id\": 3, \"s\": \"NULL\"}|"
            "{\"id\": 4, \"s\": \"it's \\\"q\\\" | *x*, y\"}|{\"id\": 5, \"s\": \"back\\\\slash\"}|"
            "{\"id\": 6, \"s\": \"\\ud83d\\ude00 \\u00e9\"}|");
  EXPECT_EQ(CopyAs(efMarkdown), "| id | s |\n| ---: | --- |\n| 1 | *NULL* |\n| 2 |  |\n"
                                "| 3 | NULL |\n| 4 | it's \"q\" \\| \\*x\\*, y |\n"
                                "| 5 | back\\\\slash |\n| 6 | \xF0\x9F\x98\x80 \xC3\xA9 |\n");
}

TEST_P(CopyAsWindow, TheBytesAreTheExportsForTheSameRows) {
  Run("SELECT * FROM copyas_t ORDER BY id");
  Key(XK_f, ControlMask | ShiftMask);
  Type("id > 1");
  ASSERT_TRUE(PumpUntil([&] { return Form->Grid->RowCount() == 5; }));
  std::vector<int32_t> fields;
  for (int32_t i = 1; i <= Form->ResultSet->FieldCount; ++i)
    fields.push_back(i);
  for (TExportFormat format : {efCsv, efTsv, efJsonLines}) {
    SCOPED_TRACE(format);
    std::string exported;
    TEXPORTWRITER writer(format, ExportColumns(*Form->ResultSet, fields),
                         [&](std::string_view bytes) {
                           exported += bytes;
                           return true;
                         });
    const std::atomic<bool> stop = false;
    std::atomic<int32_t> written = 0;
    ASSERT_EQ(ExportStoredRows(Form->Grid->View(), fields, writer, stop, written), xeComplete);
    EXPECT_EQ(CopyAs(format), exported);
  }
}

TEST_P(CopyAsWindow, TheInsertsOfARangeRebuildItsRowsInAnEmptyCopyOfTheTable) {
  // The servers' drivers name a column's own name under its alias; SQLite's names the alias.
  Run("SELECT id, " + Pick("s", "s AS text") + ", n, d, t, b FROM copyas_t ORDER BY id");
  const std::string inserts = CopyAs(efInsert);
  EXPECT_EQ(inserts.substr(0, inserts.find('\n')),
            "INSERT INTO copyas_t (" +
                Pick("\"id\", \"s\", \"n\", \"d\", \"t\", \"b\"",
                     "\"id\", \"s\", \"n\", \"d\", \"t\", \"b\"", "`id`, `s`, `n`, `d`, `t`, `b`") +
                ") VALUES (1, NULL, NULL, NULL, NULL, NULL);")
      << "the table's own column names, not the alias";
  Exec("CREATE TABLE copyas_orig AS SELECT * FROM copyas_t");
  Exec("DELETE FROM copyas_t");
  for (const TSQLSTATEMENT &statement : SplitStatements(Str16To8(Utf8ToText16(inserts))))
    Exec(Str16To8(Utf8ToText16(inserts)).substr(statement.Start, statement.End - statement.Start));
  for (const char *difference : {"SELECT * FROM copyas_t EXCEPT SELECT * FROM copyas_orig",
                                 "SELECT * FROM copyas_orig EXCEPT SELECT * FROM copyas_t"}) {
    auto res = Query(difference);
    ASSERT_TRUE(res);
    res->FetchAll();
    EXPECT_EQ(res->RowCount, 0) << difference << "\n" << inserts;
  }
  auto count = Query("SELECT COUNT(*) FROM copyas_t");
  ASSERT_TRUE(count);
  EXPECT_EQ(count->AsStringAt(1, 1), "6");

  // A range: two rows of two columns, through the keys: Ctrl+Alt+C, then the fifth format.
  Form->Grid->SetFocusRow(2);
  Form->Grid->SetFocusCol(1);
  Form->SetActiveWidget(Form->Grid);
  Key(XK_Down, ShiftMask);
  Key(XK_Right, ShiftMask);
  Key(XK_c, ControlMask | Mod1Mask);
  for (int i = 0; i < 4; ++i)
    Key(XK_Down);
  Key(XK_Return);
  EXPECT_EQ(PeerClipboard(),
            "INSERT INTO copyas_t (" + Pick("\"id\", \"s\"", "\"id\", \"s\"", "`id`, `s`") +
                ") VALUES (2, '');\nINSERT INTO copyas_t (" +
                Pick("\"id\", \"s\"", "\"id\", \"s\"", "`id`, `s`") + ") VALUES (3, 'NULL');\n");
}

TEST_P(CopyAsWindow, AJoinOrAnExpressionHasNoTableToInsertInto) {
  Run("SELECT a.id, b.city FROM copyas_t a JOIN rowswindow_t b ON a.id = b.id");
  TBoxCloser closer("Copy as INSERT");
  EXPECT_FALSE(Form->CopyRowsAs(efInsert));
  Run("SELECT id, id + 1 AS e FROM copyas_t");
  EXPECT_FALSE(Form->CopyRowsAs(efInsert));
  EXPECT_EQ(closer.Titles().size(), 2u);
}

// Editing in the window with the keys: a cell in place, a row deleted, a new row, the statements
// shown and applied, the rows read again; a row changed meanwhile keeps the marks; Escape twice
// drops them; a result that cannot be edited says so.
class EditWindow : public RowsWindow {
protected:
  // Opens the focused cell's editor, types the text over its value and keeps it.
  void EditCell(int32_t row, int32_t col, const std::string &text) {
    Form->Grid->SetFocusRow(row);
    Form->Grid->SetFocusCol(col);
    Key(XK_F2);
    ASSERT_TRUE(PumpUntil([&] { return FocusedEdit() != nullptr; }));
    Type(text);
    Key(XK_Return);
    ASSERT_TRUE(PumpUntil([&] { return Form->Grid->FFocused; }));
  }
  TWGEDIT *FocusedEdit() const {
    auto *edit = dynamic_cast<TWGEDIT *>(Form->Grid->FActiveWidget);
    return edit && edit->FFocused ? edit : nullptr;
  }
  std::string Cities() {
    auto res = Query("SELECT city FROM rowswindow_t ORDER BY id");
    std::string text;
    if (!res)
      return text;
    res->FetchAll();
    for (int32_t r = 1; r <= res->RowCount; ++r)
      text += (res->IsNull(1) ? std::string("NULL") : res->AsStringAt(r, 1)) +
              (r < res->RowCount ? "," : "");
    return text;
  }
};

TEST_P(EditWindow, EditsAreMarkedShownAppliedAndReadBack) {
  Run("SELECT id, city FROM rowswindow_t ORDER BY id");
  EditCell(2, 2, "Lyon");
  Form->Grid->SetFocusRow(3);
  Key(XK_Delete);
  Key(XK_Insert);
  EXPECT_EQ(Form->Grid->RowCount(), 5);
  EditCell(5, 1, "9");
  EditCell(5, 2, "Oslo");
  // A changed cell, a row to delete, a new row and its two values.
  EXPECT_EQ(Form->Edits().Marks(), 5u);
  EXPECT_EQ(Cities(), "Berlin,Paris,berlin,Rome") << "nothing applied before Ctrl+Shift+S";
  TBoxCloser closer("Statements to apply");
  Key(XK_s, ControlMask | ShiftMask);
  ASSERT_TRUE(PumpUntil([&] { return Form->Edits().Empty() && !Form->Running(); }, 10000));
  EXPECT_EQ(closer.Titles(), std::vector<std::string>{"Statements to apply: 3"});
  EXPECT_EQ(Cities(), "Berlin,Lyon,Rome,Oslo");
  EXPECT_EQ(Form->ResultSet->RowCount, 4) << "the rows read again";
  EXPECT_EQ(Str16To8(Form->WINDOWTITLE), "Edits applied; 4 rows (editor)");
}

TEST_P(EditWindow, ARowChangedMeanwhileKeepsTheMarksAndEscapeTwiceDropsThem) {
  Run("SELECT id, city FROM rowswindow_t ORDER BY id");
  EditCell(1, 2, "Bonn");
  EditCell(2, 2, "Nice");
  auto other = ConnectAgain("");
  ASSERT_TRUE(other);
  ASSERT_TRUE(other->ExecSQL("UPDATE rowswindow_t SET city = 'Metz' WHERE id = 2"));
  {
    TBoxCloser statements("Statements to apply");
    TBoxCloser failure("Edits not applied");
    Key(XK_s, ControlMask | ShiftMask);
    ASSERT_TRUE(PumpUntil([&] { return !failure.Titles().empty(); }, 10000));
  }
  EXPECT_EQ(Form->Edits().Marks(), 2u) << "the marks stay";
  EXPECT_EQ(Cities(), "Berlin,Metz,berlin,Rome");
  Form->SetActiveWidget(Form->Grid);
  Key(XK_Escape);
  EXPECT_EQ(Form->Edits().Marks(), 2u) << "the first Escape asks";
  Key(XK_Escape);
  EXPECT_TRUE(Form->Edits().Empty());
}

TEST_P(EditWindow, AResultThatCannotBeEditedSaysWhy) {
  Run("SELECT id, id * 2 AS twice FROM rowswindow_t");
  TBoxCloser closer("Read-only rows");
  for (KeySym key : {XK_F2, XK_Delete, XK_Insert}) {
    const size_t before = closer.Titles().size();
    ASSERT_TRUE(ShowAndFocus(Form.get()));
    Form->SetActiveWidget(Form->Grid);
    Key(key);
    ASSERT_TRUE(PumpUntil([&] { return closer.Titles().size() == before + 1; })) << key;
  }
  EXPECT_TRUE(Form->Edits().Empty());
}

INSTANTIATE_DB_TEST(RowsWindow);
INSTANTIATE_DB_TEST(CopyAsWindow);
INSTANTIATE_DB_TEST(EditWindow);
INSTANTIATE_TEST_SUITE_P(Drivers, LiveFilterWindow,
                         ::testing::Values(TDbCase{TDbDriver::SQLite, true},
                                           TDbCase{TDbDriver::PostgreSQL, true}),
                         DriverLabel);

} // namespace
