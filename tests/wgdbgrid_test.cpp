// The database grid on real SQLite and PostgreSQL results, on a real X server driven by XTest:
// automatic columns (widths, titles, alignments, binding), the painted cells with NULLs, carets
// and long values, columns of the owner bound by name, copying the focused cell through a real
// xclip peer, empty, detached results and results still being fetched on another thread, and
// attaching a new result while the view is scrolled or a column is being resized.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "display/clipboard.h"
#include "draw/gfxcanvas.h"
#include "draw/gfxstyle.h"
#include "grids/wgdbgrid.h"
#include "support/dbcases.h"
#include "support/griduser.h"
#include "support/xharness.h"
#include "widgets/gfxform.h"
#include "widgets/wgscrollbar.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Shift, Control, Alt and the other modifier keys arrive as keys of their own.
bool IsModifier(uint16_t key) {
  // Keys arrive as 16-bit values, so the keysym constants are cut to their low 16 bits before
  // comparing. The range runs from 0xFFE1 for the left Shift to 0xFFEE for the right Hyper key.
  return key >= (XK_Shift_L & 0xFFFF) && key <= (XK_Hyper_R & 0xFFFF);
}

unsigned long Rgb(TCOLORVALUE color) { return GetStyle()->GetColor(color); }

// Text that changes from one position to the next, so that a lost or shifted piece shows.
std::string Pattern(size_t n) {
  // Steps through the alphabet by 7 and shifts by one more letter after each 26: the text begins
  // "ahovc", and position 26 gives 'b' where position 0 gave 'a'. It repeats after 676 characters,
  // far more than a cell can show.
  std::string s;
  for (size_t i = 0; i < n; ++i)
    s += static_cast<char>('a' + (i * 7 + i / 26) % 26);
  return s;
}

class DbGrid : public TDbTest, protected TGridUser<TWGDBGRID> {
protected:
  static void SetUpTestSuite() { OpenToolkitDisplay(); }

  void SetUp() override {
    TDbTest::SetUp();
    MakeGrid(1010, 600, 700, 300);
  }
  void TearDown() override {
    FakeButton(1, false);
    // The order matters: first the form with the grid, then the results it was reading, then the
    // connection that the base class closes. Turned round, the grid could paint from a result that
    // no longer exists.
    Form.reset();
    Results.clear();
    SyncDisplays();
    TDbTest::TearDown();
  }

  // Runs the query, reads the whole result and keeps it for the test's lifetime.
  TSQLRESULT *Complete(const std::string &sql) {
    auto res = Query(sql);
    if (!res)
      return nullptr;
    res->FetchAll();
    Results.push_back(std::move(res));
    return Results.back().get();
  }
  TSQLRESULT *Attach(const std::string &sql, bool rebuild = true) {
    TSQLRESULT *res = Complete(sql);
    if (res)
      Grid->SetResultSet(res, rebuild);
    return res;
  }
  // What a cell of the column shows for the text with the alignment.
  std::vector<unsigned long> Expected(int col, const Text16 &text, int32_t alignment) {
    int w = Grid->ColumnWidth(col);
    int tw = Grid->Font->TextWidth(text);
    int x = CellTextX(Grid->CellPadding, w, tw, alignment);
    return RenderedText(Grid->Font.get(), text, w, Grid->RowHeight, x, 1, CLR_TEXT,
                        CLR_TEXT_BACKGROUND);
  }
  // What a cell of the column shows for a text wider than it: from the left inset, the longest
  // start that leaves room for the mark "…" within the padding, and the mark.
  std::vector<unsigned long> ExpectedCut(int col, const Text16 &text) {
    const int w = Grid->ColumnWidth(col);
    const int x = CellTextX(Grid->CellPadding, w, 0, ALIGN_LEFT);
    const int room = w - 2 * (x - 1) - 2;
    const Text16 mark = Str8To16("^8230");
    Text16 shown = mark;
    for (int n = 1; n <= Length16(text) && Grid->Font->TextWidth(Copy16(text, 1, n) + mark) <= room;
         ++n)
      shown = Copy16(text, 1, n) + mark;
    return RenderedText(Grid->Font.get(), shown, w, Grid->RowHeight, x, 1, CLR_TEXT,
                        CLR_TEXT_BACKGROUND);
  }
  // What a cell of the column shows for the text: whole when it fits within the padding, else
  // its start cut with the mark.
  std::vector<unsigned long> ExpectedShown(int col, const Text16 &text, int32_t alignment) {
    const int w = Grid->ColumnWidth(col);
    const int room = w - 2 * (CellTextX(Grid->CellPadding, w, 0, ALIGN_LEFT) - 1) - 2;
    return Grid->Font->TextWidth(text) <= room ? Expected(col, text, alignment)
                                               : ExpectedCut(col, text);
  }
  // The width that fits a value, as the grid fits its columns.
  int32_t ValueWidth(const std::string &value) const {
    return Grid->Font->TextWidth(Str8To16(value)) + 2 * Grid->CellPadding + 1;
  }
  int32_t TitleWidth(const std::string &title) const {
    return Grid->HeaderFont->TextWidth(Str8To16(title)) + 2 * Grid->CellPadding;
  }
  // What a NULL cell of the column shows: the muted mark in the NULL font, on the values'
  // baseline.
  std::vector<unsigned long> ExpectedNull(int col, int32_t alignment) {
    const Text16 mark = Str8To16("NULL");
    int w = Grid->ColumnWidth(col);
    int tw = Grid->NullFont->TextWidth(mark);
    int x = CellTextX(Grid->CellPadding, w, tw, alignment);
    int y = 1 + Grid->Font->Ascent() - Grid->NullFont->Ascent();
    return RenderedText(Grid->NullFont.get(), mark, w, Grid->RowHeight, x, y, CLR_GRID_NULL,
                        CLR_TEXT_BACKGROUND);
  }
  // Puts the focus on the cell with real clicks.
  void ClickCell(int row, int col) {
    MoveTo(CellLeft(col) + 3, CellTop(row) + 3);
    Button(true);
    Button(false);
    ASSERT_EQ(Grid->FocusRow, row);
    ASSERT_EQ(Grid->FocusCol, col);
  }

  std::vector<std::unique_ptr<TSQLRESULT>> Results;
};

TEST_P(DbGrid, AutomaticColumnsTakeWidthTitleAndAlignmentFromTheFields) {
  Exec("CREATE TABLE t (id INTEGER, name VARCHAR(255), c CHAR(1), price NUMERIC(10,2), "
       "ratio DOUBLE PRECISION, made DATE, big BIGINT, a_long_column_title CHAR(1))");
  TSQLRESULT *res = Attach("SELECT * FROM t");
  ASSERT_TRUE(res);
  ASSERT_EQ(Grid->ColumnCount(), 8);
  EXPECT_EQ(Grid->RowCount(), 0);
  ASSERT_EQ(res->FieldByIndex(1)->ColumnSize, 10u);
  int zero = Grid->Font->TextWidth(Str8To16("0"));
  Text16 longTitle = Str8To16("a_long_column_title");
  struct {
    const char *name;
    int32_t width, alignment;
  } expected[] = {
      {"id", 10 * zero + 2 * Grid->CellPadding, ALIGN_RIGHT},
      {"name", 300, ALIGN_LEFT},
      // One character wide, but room for the NULL mark.
      {"c", Grid->NullFont->TextWidth(Str8To16("NULL")) + 2 * Grid->CellPadding + 1, ALIGN_LEFT},
      {"price", 0, ALIGN_RIGHT},
      {"ratio", 0, ALIGN_RIGHT},
      {"made", 0, ALIGN_LEFT},
      {"big", 0, ALIGN_RIGHT},
      {"a_long_column_title", Grid->HeaderFont->TextWidth(longTitle) + 2 * Grid->CellPadding,
       ALIGN_LEFT},
  };
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(expected[i].name);
    const TDBCOLUMN *column = Grid->GetColumn(i);
    ASSERT_TRUE(column);
    EXPECT_EQ(Str16To8(column->Title), expected[i].name);
    EXPECT_EQ(column->FieldName, expected[i].name);
    EXPECT_EQ(column->FieldIndex, i + 1);
    EXPECT_EQ(column->Alignment, expected[i].alignment);
    if (expected[i].width) {
      EXPECT_EQ(column->Width, expected[i].width);
    }
    EXPECT_GE(column->Width, 16);
    EXPECT_LE(column->Width, 300);
  }
  EXPECT_GT(Grid->HeaderFont->TextWidth(Str8To16("id")) + 2, 0);
  EXPECT_LT(Grid->HeaderFont->TextWidth(Str8To16("id")) + 2, 10 * zero + 2)
      << "the title of id is narrower than its digits";
  EXPECT_EQ(Grid->GetColumn(8), nullptr);
  EXPECT_EQ(Grid->GetColumn(-1), nullptr);
}

TEST_P(DbGrid, AHugeColumnSizeGivesTheWidestColumn) {
  // A column size near 2^31 or 2^32 times the digit width does not fit in 32 bits.
  std::unique_ptr<TSQLDBCONNECTION> conn;
  // Declared after the connection, so it is destroyed before it; the result must not outlive the
  // connection that produced it.
  std::unique_ptr<TSQLRESULT> res;
  if (IsPg()) {
    Exec("CREATE TABLE t (v TEXT)");
    conn = ConnectAgain("MaxLongVarcharSize=2147483647");
    ASSERT_TRUE(conn);
    res = conn->OpenQuery("SELECT v FROM t");
  } else {
    // The middle choice is empty because this branch is not taken on PostgreSQL, where the size
    // comes from a connection option instead.
    Exec(Pick("CREATE TABLE t (v VARCHAR(4294967295))", "", "CREATE TABLE t (v LONGBLOB)"));
    res = Query("SELECT v FROM t");
  }
  ASSERT_TRUE(res);
  res->FetchAll();
  ASSERT_GE(res->FieldByIndex(1)->ColumnSize, 2147483647u);
  Grid->SetResultSet(res.get(), true);
  EXPECT_EQ(Grid->ColumnWidth(1), 300);
  // This result is a local and not in Results, so the grid has to let go of it before the function
  // ends and destroys it.
  Grid->SetResultSet(nullptr, true);
}

TEST_P(DbGrid, CellsShowTextsAlignedWithNullsEmptyAndCaretsDecoded) {
  // The last column, which takes the focus, is narrow: a table's INTEGER column (an expression's
  // has no type before SQLite's first row while the driver streams, and takes the widest text).
  Exec("CREATE TABLE t (id INTEGER, txt VARCHAR(40), made DATE, z INTEGER)");
  Exec("INSERT INTO t VALUES (1, 'abc', '2024-01-31', 0), (22, NULL, NULL, 0), "
       "(NULL, 'x^^y', '2023-12-01', 0), (4, 'a^337b', NULL, 0)");
  TSQLRESULT *res = Attach("SELECT id, txt, made, z FROM t ORDER BY 2");
  ASSERT_TRUE(res);
  Show();
  Grid->SetFocusCol(4); // away from the cells below
  SyncDisplays();
  auto text = [&](int row, int col) {
    res->GotoRecord(row);
    return res->AsString(col);
  };
  // ORDER BY puts NULL first on SQLite and last on PostgreSQL; find the rows by their id.
  int rowOf1 = 0, rowOf22 = 0, rowOfCarets = 0, rowOfEscape = 0;
  for (int r = 1; r <= 4; ++r) {
    std::string id = text(r, 1);
    (id == "1" ? rowOf1 : id == "22" ? rowOf22 : id == "4" ? rowOfEscape : rowOfCarets) = r;
  }
  ASSERT_TRUE(rowOf1 && rowOf22 && rowOfCarets && rowOfEscape);
  for (int r : {rowOf1, rowOf22, rowOfCarets}) {
    SCOPED_TRACE("row " + std::to_string(r));
    if (r != rowOfCarets) {
      EXPECT_EQ(CellPixels(r, 1), Expected(1, Str8To16(text(r, 1)), ALIGN_RIGHT));
    }
    if (r != rowOf22) {
      EXPECT_EQ(CellPixels(r, 3), Expected(3, Str8To16(text(r, 3)), ALIGN_LEFT));
    }
  }
  EXPECT_EQ(CellPixels(rowOf1, 2), Expected(2, Str8To16("abc"), ALIGN_LEFT));
  EXPECT_EQ(CellPixels(rowOf1, 3), Expected(3, Str8To16("2024-01-31"), ALIGN_LEFT));
  EXPECT_EQ(CellPixels(rowOf22, 2), ExpectedNull(2, ALIGN_LEFT));
  EXPECT_EQ(CellPixels(rowOfCarets, 1), ExpectedNull(1, ALIGN_RIGHT));
  // A value with carets shows the field's 8-bit text through the escape decoding ("^^" is one
  // caret, "^" and digits that character), whichever escapes the database layer wrote for it.
  for (int r : {rowOfCarets, rowOfEscape}) {
    SCOPED_TRACE(text(r, 2));
    Text16 decoded = Str8To16(text(r, 2));
    EXPECT_LT(Length16(decoded), static_cast<int>(text(r, 2).size()));
    EXPECT_EQ(CellPixels(r, 2), Expected(2, decoded, ALIGN_LEFT));
  }
}

// Painting, the focused value (F4) and copying read the rows in place: the result set's current
// record stays where its owner put it.
TEST_P(DbGrid, PaintingAndReadingTheFocusLeaveTheCurrentRecord) {
  Exec("CREATE TABLE t (id INTEGER, name VARCHAR(30))");
  Exec("INSERT INTO t VALUES (1, 'one'), (2, 'two'), (3, 'three'), (4, 'four'), (5, 'five')");
  TSQLRESULT *res = Attach("SELECT id, name FROM t ORDER BY id");
  ASSERT_TRUE(res);
  // Parks the record on row 2, away from both ends and from the cells clicked later, so that a
  // stray move shows as a different RecNo, Eof, Bof or text.
  res->GotoRecord(2);
  struct {
    // The steps build on one another and must keep their order: the focused value, the focused
    // field and the copy rely on the click on row 4, column 2 before them.
    const char *what;
    std::function<void()> act;
  } cases[] = {
      {"showing", [&] { Show(); }},
      {"repainting",
       [&] {
         Grid->DoPaint();
         SyncDisplays();
       }},
      {"focusing a cell", [&] { ClickCell(4, 2); }},
      {"the focused value", [&] { EXPECT_EQ(Grid->FocusedText(), "four"); }},
      {"the focused field", [&] { EXPECT_EQ(Grid->FocusedField()->ColumnNumber, 2); }},
      {"copying",
       [&] {
         CaptureStdout();
         Key(XK_c, ControlMask);
         GetCapturedStdout();
         EXPECT_EQ(PeerClipboard(), "four");
       }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    c.act();
    EXPECT_EQ(res->RecNo, 2);
    EXPECT_FALSE(res->Eof);
    EXPECT_FALSE(res->Bof);
    EXPECT_EQ(res->AsString(2), "two");
  }
  EXPECT_EQ(CellPixels(5, 2), Expected(2, Str8To16("five"), ALIGN_LEFT)) << "every row painted";
}

TEST_P(DbGrid, HeadersAreCentredAndTheFocusedCellHighlighted) {
  Exec("CREATE TABLE t (id INTEGER, name VARCHAR(30))");
  Exec("INSERT INTO t VALUES (7, 'seven')");
  ASSERT_TRUE(Attach("SELECT id, name FROM t"));
  Show();
  int w = Grid->ColumnWidth(2);
  Text16 title = Str8To16("name");
  EXPECT_EQ(ReadPixels(Grid->FWindow, CellLeft(2), Grid->Margin, w, Grid->HeaderHeight),
            RenderedText(
                Grid->HeaderFont.get(), title, w, Grid->HeaderHeight,
                CellTextX(Grid->CellPadding, w, Grid->HeaderFont->TextWidth(title), ALIGN_CENTER),
                1, CLR_TEXT, CLR_GRID_HEADER));
  EXPECT_EQ(ReadPixel(Grid->FWindow, CellLeft(1) + 1, CellTop(1) + 1), Rgb(CLR_SELECTION));
  EXPECT_EQ(ReadPixel(Grid->FWindow, CellLeft(3) - 1, CellTop(1) + 2), Rgb(CLR_GRID_LINE));
  EXPECT_EQ(ReadPixel(Grid->FWindow, CellLeft(3) + 5, CellTop(1) + 2), Rgb(CLR_TEXT_BACKGROUND))
      << "right of the last column";
  EXPECT_EQ(ReadPixel(Grid->FWindow, CellLeft(1) + 5, CellTop(3)), Rgb(CLR_TEXT_BACKGROUND))
      << "below the last row";
}

TEST_P(DbGrid, CtrlCCopiesTheFocusedCellAndPasteKeysPassOn) {
  Exec("CREATE TABLE t (id INTEGER, made DATE, stamp TIMESTAMP, note VARCHAR(20))");
  Exec("INSERT INTO t VALUES (1, '2024-01-31', '2024-01-31 13:45:07', NULL)");
  ASSERT_TRUE(Attach("SELECT id, made, stamp, note FROM t"));
  std::vector<uint16_t> reached;
  // The form's handler sees the keys that the grid hasn't consumed. The modifiers are left out
  // because pressing Ctrl or Shift sends a key of its own before the letter.
  Form->OnKeyPress = [&](TWIDGET *, uint16_t &key, uint16_t &, bool &) {
    if (!IsModifier(key))
      reached.push_back(key);
  };
  Show();
  struct {
    int col;
    KeySym key;
    unsigned modifiers;
    std::string text;
  } cases[] = {
      {2, XK_c, ControlMask, "2024-01-31"},
      {3, XK_Insert, ControlMask, "2024-01-31 13:45:07"},
      {1, XK_c, ControlMask, "1"},
      {4, XK_c, ControlMask, ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.col);
    // Puts a known text in the clipboard first, so that a copy which did nothing would leave
    // "before" and not a text that happens to match. The NULL case needs this most, since it
    // expects an empty clipboard.
    SetClipboardText("before");
    ClickCell(1, c.col);
    CaptureStdout();
    Key(c.key, c.modifiers);
    EXPECT_EQ(GetCapturedStdout(), "SetClipBoardText: " + c.text + "\n");
    EXPECT_EQ(PeerClipboard(), c.text);
  }
  EXPECT_TRUE(reached.empty()) << "the copy keys are consumed";
  Key(XK_v, ControlMask);
  Key(XK_x, ControlMask);
  // Shift+Insert is a paste key while Ctrl+Insert above copies, so the grid has to look at the
  // modifiers and not just at the key.
  Key(XK_Insert, ShiftMask);
  ASSERT_EQ(reached.size(), 3u) << "paste and cut go on to the form";
}

TEST_P(DbGrid, ColumnsOfTheSameNameShowTheirOwnFields) {
  Exec("CREATE TABLE a (id INTEGER)");
  Exec("CREATE TABLE b (id INTEGER)");
  Exec("INSERT INTO a VALUES (11)");
  Exec("INSERT INTO b VALUES (22)");
  // Both fields are called id, so a lookup by name would show 11 twice. The columns are made from
  // the result and must therefore keep the position of their field.
  ASSERT_TRUE(Attach("SELECT a.id, b.id FROM a, b"));
  ASSERT_EQ(Grid->ColumnCount(), 2);
  EXPECT_EQ(Grid->GetColumn(0)->FieldIndex, 1);
  EXPECT_EQ(Grid->GetColumn(1)->FieldIndex, 2);
  Show();
  EXPECT_EQ(CellPixels(1, 2), Expected(2, Str8To16("22"), ALIGN_RIGHT));
  ClickCell(1, 2);
  TSQLFIELD *field = Grid->FocusedField();
  ASSERT_TRUE(field);
  EXPECT_EQ(field->ColumnNumber, 2);
  EXPECT_EQ(Grid->FocusedText(), "22");
  CaptureStdout();
  Key(XK_c, ControlMask);
  GetCapturedStdout();
  EXPECT_EQ(PeerClipboard(), "22");
}

TEST_P(DbGrid, OwnColumnsAreBoundByNameAndAMissingFieldStaysEmpty) {
  Exec("CREATE TABLE t (id INTEGER, name VARCHAR(30))");
  Exec("INSERT INTO t VALUES (1, 'one'), (2, 'two'), (3, 'three')");
  Grid->AddColumn8("Name", "NAME", 120, ALIGN_CENTER);
  Grid->AddColumn8("Gone", "nope", 60, ALIGN_LEFT);
  Grid->AddColumn(Str8To16("Id"), "id", 40, ALIGN_RIGHT);
  EXPECT_EQ(Grid->GetColumn(0)->FieldIndex, 0) << "unbound before a result is attached";
  TSQLRESULT *res = Attach("SELECT id, name FROM t ORDER BY id", false);
  ASSERT_TRUE(res);
  ASSERT_EQ(Grid->ColumnCount(), 3);
  EXPECT_EQ(Grid->GetColumn(0)->FieldIndex, 2);
  EXPECT_EQ(Grid->GetColumn(1)->FieldIndex, -1);
  EXPECT_EQ(Grid->GetColumn(2)->FieldIndex, 1);
  EXPECT_EQ(Grid->ColumnWidth(1), 120) << "the owner's widths are kept";
  Show();
  EXPECT_EQ(CellPixels(2, 1), Expected(1, Str8To16("two"), ALIGN_CENTER));
  EXPECT_EQ(CellPixels(2, 2), Expected(2, Text16(), ALIGN_LEFT));
  EXPECT_EQ(CellPixels(3, 3), Expected(3, Str8To16("3"), ALIGN_RIGHT));
  Text16 gone = Str8To16("Gone");
  EXPECT_EQ(ReadPixels(Grid->FWindow, CellLeft(2), Grid->Margin, 60, Grid->HeaderHeight),
            RenderedText(
                Grid->HeaderFont.get(), gone, 60, Grid->HeaderHeight,
                CellTextX(Grid->CellPadding, 60, Grid->HeaderFont->TextWidth(gone), ALIGN_CENTER),
                1, CLR_TEXT, CLR_GRID_HEADER))
      << "the header of a missing field is still drawn";
  // The focused field comes from the column; a column without a field copies nothing.
  ClickCell(3, 1);
  ASSERT_TRUE(Grid->FocusedField());
  EXPECT_EQ(Grid->FocusedText(), "three");
  ASSERT_TRUE(Grid->CurrentField("Id"));
  EXPECT_EQ(Grid->CurrentField("Id")->AsString(), "3");
  EXPECT_EQ(Grid->CurrentField("nope"), nullptr);
  ClickCell(3, 2);
  EXPECT_EQ(Grid->FocusedField(), nullptr);
  SetClipboardText("before");
  Key(XK_c, ControlMask);
  EXPECT_EQ(PeerClipboard(), "before");

  // Rearranging the list.
  Grid->MoveColumn(0, 2);
  EXPECT_EQ(Grid->GetColumn(2)->FieldName, "NAME");
  EXPECT_THROW(Grid->MoveColumn(0, 3), std::out_of_range);
  EXPECT_THROW(Grid->SetColumnWidth(4, 50), std::out_of_range);
  Grid->DeleteColumn(7);
  EXPECT_EQ(Grid->ColumnCount(), 3);
  Grid->DeleteColumn(0);
  EXPECT_EQ(Grid->ColumnCount(), 2);
  EXPECT_EQ(Grid->GetColumn(0)->FieldName, "id");
  Grid->ClearColumns();
  EXPECT_EQ(Grid->ColumnCount(), 0);
}

TEST_P(DbGrid, AnEmptyResultKeepsTheFocusOnRowOneAndCopiesNothing) {
  Exec("CREATE TABLE t (id INTEGER, name VARCHAR(30))");
  ASSERT_TRUE(Attach("SELECT id, name FROM t"));
  std::vector<uint16_t> reached;
  Form->OnKeyPress = [&](TWIDGET *, uint16_t &key, uint16_t &, bool &) {
    if (!IsModifier(key))
      reached.push_back(key);
  };
  Show();
  EXPECT_EQ(ReadPixel(Grid->FWindow, CellLeft(1) + 2, Grid->Margin + 2), Rgb(CLR_GRID_HEADER))
      << "the header is painted";
  EXPECT_EQ(ReadPixel(Grid->FWindow, CellLeft(1) + 2, CellTop(1) + 2), Rgb(CLR_TEXT_BACKGROUND))
      << "the body stays empty";
  SetClipboardText("before");
  // The focus has to stay on row 1 although there is no such row. Ctrl+C follows each key, and the
  // clipboard check after the loop proves that none of those presses copied something.
  for (KeySym key : {XK_Home, XK_End, XK_Page_Up, XK_Page_Down, XK_Down}) {
    Key(key);
    EXPECT_EQ(Grid->FocusRow, 1);
    EXPECT_EQ(Grid->FocusedField(), nullptr);
    EXPECT_EQ(Grid->CurrentField("id"), nullptr);
    Key(XK_c, ControlMask);
  }
  EXPECT_EQ(PeerClipboard(), "before");
  EXPECT_TRUE(reached.empty());
}

// A result that a thread of its own fetches while the grid shows it, rows that never end: the
// rows published so far are painted as the grid takes them in, the bar grows, the focus and the
// view stay where they are, and the rows so far can be browsed and copied. The first screen of
// rows gives the columns their widths, but for one the user dragged before, and later rows change
// them no more: a wider label is cut.
// Only on the drivers that stream: MariaDB's reads every result whole before its first row, so
// rows without end never arrive there.
class DbGridLive : public DbGrid {};

TEST_P(DbGridLive, RowsArrivingFromTheFetchingThreadArePaintedAndBrowsed) {
  auto conn = ConnectAgain(Pick("StepAPI=1", "UseDeclareFetch=1"));
  ASSERT_TRUE(conn);
  auto res = conn->OpenQuery("WITH RECURSIVE n(i) AS (SELECT CAST(1 AS BIGINT) UNION ALL "
                             "SELECT i + 1 FROM n) SELECT i, 'row ' || i AS label FROM n");
  ASSERT_TRUE(res) << conn->LastErrorMessage;
  Grid->SetResultSet(res.get(), true);
  Show();
  ASSERT_EQ(Grid->RowCount(), 1);
  EXPECT_FALSE(Grid->VScrollBar->FVisible);
  std::thread fetching([&] { conn->FetchAll(*res); });
  auto waitRows = [&](int32_t rows) {
    return PumpUntil([&] { return res->ReadableRows() >= rows; }, 60000);
  };
  // The rows of the view from the first on, but for the focused one.
  auto expectRowsShown = [&](int32_t first) {
    for (int32_t r = 0; r < Grid->VisibleLines(); ++r) {
      if (first + r == Grid->FocusRow)
        continue;
      EXPECT_EQ(CellPixels(r + 1, 2), ExpectedShown(2, Str8To16("row " + std::to_string(first + r)),
                                                    Grid->GetColumn(1)->Alignment))
          << "row " << first + r;
    }
  };

  // The first column dragged wider while the first screen is still to come.
  const int32_t dragged = Grid->ColumnWidth(1) + 30;
  MoveTo(CellLeft(2) - 1, 5);
  Button(true);
  MoveTo(CellLeft(2) + 29, 5);
  Button(false);
  ASSERT_EQ(Grid->ColumnWidth(1), dragged);
  EXPECT_TRUE(waitRows(Grid->VisibleLines() + 1));
  Grid->ShowNewRows();
  EXPECT_EQ(Grid->ColumnWidth(1), dragged) << "the dragged width stays";
  int32_t fitted = TitleWidth("label");
  for (int32_t row = 1; row <= Grid->VisibleLines(); ++row)
    fitted = std::max(fitted, ValueWidth("row " + std::to_string(row)));
  EXPECT_EQ(Grid->ColumnWidth(2), fitted) << "the labels of the first screen";
  ClickCell(3, 2);
  const int32_t taken = Grid->RowCount();
  EXPECT_GT(taken, Grid->VisibleLines());
  ASSERT_TRUE(Grid->VScrollBar->FVisible);
  EXPECT_EQ(Grid->VScrollBar->FMax, taken - Grid->VisibleLines() + 1);
  expectRowsShown(1);

  // More rows below: the bar grows, the view and the focus stay.
  EXPECT_TRUE(waitRows(taken + 5000));
  Grid->ShowNewRows();
  EXPECT_GT(Grid->RowCount(), taken);
  EXPECT_EQ(Grid->VScrollBar->FMax, Grid->RowCount() - Grid->VisibleLines() + 1);
  EXPECT_EQ(Grid->FocusRow, 3);
  EXPECT_EQ(Grid->FirstRow, 1);
  EXPECT_EQ(Grid->FocusedText(), "row 3");
  EXPECT_EQ(Grid->ColumnWidth(1), dragged);
  EXPECT_EQ(Grid->ColumnWidth(2), fitted) << "later rows change no width";
  SyncDisplays();
  EXPECT_EQ(ReadPixel(Grid->FWindow, CellLeft(2) + Grid->ColumnWidth(2) - 2, CellTop(3) + 1),
            Rgb(CLR_SELECTION));

  // Browsing the rows so far: a page down, the last row taken in, copying it.
  Key(XK_Page_Down);
  EXPECT_EQ(Grid->FocusRow, 3 + Grid->VisibleLines());
  EXPECT_EQ(Grid->FocusedText(), "row " + std::to_string(3 + Grid->VisibleLines()));
  Key(XK_End, ControlMask);
  const int32_t last = Grid->RowCount();
  EXPECT_EQ(Grid->FocusRow, last);
  expectRowsShown(last - Grid->VisibleLines() + 1);
  Key(XK_c, ControlMask);
  EXPECT_EQ(PeerClipboard(), "row " + std::to_string(last));
  // Record movement waits for the end of the fetch, and so does sorting: the rows to come could
  // not be put in order.
  EXPECT_EQ(Grid->CurrentField("label"), nullptr);
  EXPECT_FALSE(Grid->SortByColumn(1, sdDescending));
  EXPECT_EQ(Grid->SortDirectionOf(1), sdNone);
  EXPECT_EQ(Grid->FocusedText(), "row " + std::to_string(last));

  res->RequestStop();
  fetching.join();
  Grid->ShowNewRows();
  EXPECT_EQ(Grid->RowCount(), res->RowCount);
  EXPECT_EQ(Grid->FocusRow, last);
  ASSERT_TRUE(Grid->CurrentField("label"));
  EXPECT_EQ(Grid->CurrentField("label")->AsString(), "row " + std::to_string(last));
  EXPECT_TRUE(Grid->SortByColumn(2, sdDescending));
  Key(XK_Home, ControlMask);
  EXPECT_EQ(Grid->FocusedText().substr(0, 5), "row 9") << "the labels as texts";
  Grid->SetResultSet(nullptr, true);
}

TEST_P(DbGrid, DetachingLeavesNoColumnsAndOnlyTheBackground) {
  Exec("CREATE TABLE t (id INTEGER)");
  Exec("INSERT INTO t VALUES (1)");
  ASSERT_TRUE(Attach("SELECT id FROM t"));
  Show();
  Grid->SetResultSet(nullptr, true);
  SyncDisplays();
  EXPECT_EQ(Grid->ColumnCount(), 0);
  EXPECT_EQ(Grid->RowCount(), 0);
  EXPECT_EQ(Grid->ResultSet, nullptr);
  // Leaves out 2 pixels on each side for the frame; the rest must be one colour, with no header,
  // line or scroll bar left behind.
  auto inside = ReadPixels(Grid->FWindow, 2, 2, Grid->WIDTH - 4, Grid->HEIGHT - 4);
  EXPECT_EQ(inside, std::vector<unsigned long>(inside.size(), Rgb(CLR_TEXT_BACKGROUND)));
  SetClipboardText("before");
  Key(XK_c, ControlMask);
  EXPECT_EQ(PeerClipboard(), "before");
}

TEST_P(DbGrid, DraggingAColumnStopsAtTheMinimumWidth) {
  Exec("CREATE TABLE t (id INTEGER, name VARCHAR(30))");
  Exec("INSERT INTO t VALUES (1, 'one')");
  ASSERT_TRUE(Attach("SELECT id, name FROM t"));
  Show();
  // The divider lies just right of the first column, so its place follows from the left margin and
  // that column's width.
  int divider = Grid->Margin + Grid->ColumnWidth(1) + 1;
  CaptureStdout();
  MoveTo(divider, 5);
  Button(true);
  ASSERT_TRUE(Grid->ColResizing);
  MoveTo(divider + 10, 5);
  int widened = Grid->ColumnWidth(1);
  // Moves far beyond the left edge, which would give a negative width if nothing held it at 16.
  // The width is printed once, at the release, although the pointer moved twice.
  MoveTo(divider - 200, 5);
  Button(false);
  EXPECT_EQ(Grid->ColumnWidth(1), 16);
  EXPECT_EQ(GetCapturedStdout(), "column resize...\nColumn 1 width = 16\n");
  EXPECT_GT(widened, 16);
}

TEST_P(DbGrid, DeletingTheColumnBeingResizedEndsTheResize) {
  Exec("CREATE TABLE t (id INTEGER, name VARCHAR(30))");
  Exec("INSERT INTO t VALUES (1, 'one')");
  ASSERT_TRUE(Attach("SELECT id, name FROM t"));
  Show();
  int divider = CellLeft(3);
  CaptureStdout();
  MoveTo(divider, 5);
  Button(true);
  ASSERT_TRUE(Grid->ColResizing);
  ASSERT_EQ(Grid->ResizeCol, 2);
  // DeleteColumn counts from 0 and ResizeCol from 1, so this removes the very column that is being
  // dragged. The move that follows would otherwise work on a column that is gone.
  Grid->DeleteColumn(1);
  MoveTo(divider + 20, 5);
  EXPECT_FALSE(Grid->ColResizing);
  Button(false);
  // The line with the new width is absent, which shows that the release no longer finishes a
  // resize.
  EXPECT_EQ(GetCapturedStdout(), "column resize...\n");
  EXPECT_EQ(Grid->ColumnCount(), 1);
}

TEST_P(DbGrid, ANewResultStartsAtTheFirstColumnAndEndsAResize) {
  std::string wide = "SELECT 1 AS c1";
  for (int i = 2; i <= 60; ++i)
    wide += ", " + std::to_string(i) + " AS c" + std::to_string(i);
  ASSERT_TRUE(Attach(wide));
  Show();
  Key(XK_End);
  ASSERT_GT(Grid->FirstCol, 1) << "the view scrolled to the last columns";
  // Hold a divider of the wide result while the new one arrives.
  MoveTo(Grid->Margin + Grid->ColumnWidth(Grid->FirstCol) + 1, 5);
  Button(true);
  ASSERT_TRUE(Grid->ColResizing);
  ASSERT_TRUE(Attach("SELECT 1 AS a, 2 AS b, 3 AS c"));
  EXPECT_EQ(Grid->FirstCol, 1);
  EXPECT_FALSE(Grid->ColResizing);
  EXPECT_EQ(Grid->FMouseCursor, CURSOR_LEFT_PTR);
  std::vector<int> widths = {Grid->ColumnWidth(1), Grid->ColumnWidth(2), Grid->ColumnWidth(3)};
  MoveTo(300, 6); // the drag goes on with the button held: nothing is resized
  Button(false);
  EXPECT_EQ(widths,
            (std::vector<int>{Grid->ColumnWidth(1), Grid->ColumnWidth(2), Grid->ColumnWidth(3)}));
  EXPECT_EQ(CellPixels(1, 2), Expected(2, Str8To16("2"), ALIGN_RIGHT)) << "the new columns show";
  // A press in the blank header right of the last column starts nothing.
  MoveTo(CellLeft(4) + 40, 5);
  Button(true);
  EXPECT_FALSE(Grid->ColResizing);
  Button(false);
}

// Records the column count at every paint.
class TPaintWatchGrid : public TWGDBGRID {
public:
  using TWGDBGRID::TWGDBGRID;
  void DoPaint() override {
    // Counts a paint just when there is a window to draw on, and notes the number of columns
    // before the base class paints. A paint between two added columns would leave a smaller number
    // in the list.
    if (HasWindow())
      PaintedCounts.push_back(ColumnCount());
    TWGDBGRID::DoPaint();
  }
  std::vector<int32_t> PaintedCounts;
};

TEST_P(DbGrid, ManyColumnsAreBuiltBeforeTheGridPaints) {
  std::string sql = "SELECT 1 AS c1";
  for (int i = 2; i <= 1500; ++i)
    sql += ", " + std::to_string(i) + " AS c" + std::to_string(i);
  TSQLRESULT *res = Complete(sql);
  ASSERT_TRUE(res);
  // Replaces the fixture's grid by the watching one. Grid has to be set to the new widget at once,
  // because the helpers and the rest of the test work through it.
  delete Grid;
  auto *grid = NewWidget<TPaintWatchGrid>(Form.get());
  Grid = grid;
  Grid->SetDimensions(10, 10, 700, 300);
  Show();
  // Forgets the paints from showing the still empty grid, so that the list covers the attaching
  // alone.
  grid->PaintedCounts.clear();
  Grid->SetResultSet(res, true);
  ASSERT_EQ(Grid->ColumnCount(), 1500);
  ASSERT_FALSE(grid->PaintedCounts.empty());
  // Compares with a list of the same length filled with 1500. The number of paints is left open;
  // what counts is that none of them saw fewer columns.
  EXPECT_EQ(grid->PaintedCounts, std::vector<int32_t>(grid->PaintedCounts.size(), 1500))
      << "no paint of a half-built column list";
  EXPECT_TRUE(Grid->HScrollBar->FVisible);
  EXPECT_EQ(Grid->HScrollBar->FMax, 1500);
}

// Whatever the alignment, a value wider than its cell shows its start and the mark that there is
// more, never its end alone.
TEST_P(DbGrid, AValueWiderThanItsCellShowsItsStartCutWithAMark) {
  const std::string value = Pattern(100000);
  Exec(Pick("CREATE TABLE t (v TEXT)", "CREATE TABLE t (v TEXT)", "CREATE TABLE t (v MEDIUMTEXT)"));
  Exec("INSERT INTO t VALUES ('" + value + "')");
  Exec("INSERT INTO t VALUES ('short')");
  Grid->AddColumn8("left", "v", 200, ALIGN_LEFT);
  Grid->AddColumn8("right", "v", 200, ALIGN_RIGHT);
  Grid->AddColumn8("centre", "v", 200, ALIGN_CENTER);
  TSQLRESULT *res = Attach("SELECT v FROM t ORDER BY length(v) DESC", false);
  ASSERT_TRUE(res);
  Show();
  Grid->SetFocusRow(2);
  SyncDisplays();
  // A 200-pixel cell shows well under 200 characters of the text.
  const Text16 head = Str8To16(value.substr(0, 200));
  for (int col = 1; col <= 3; ++col)
    EXPECT_EQ(CellPixels(1, col), ExpectedCut(col, head)) << "column " << col;
  Grid->SetFocusRow(1);
  SyncDisplays();
  EXPECT_EQ(CellPixels(2, 2), Expected(2, Str8To16("short"), ALIGN_RIGHT));
  EXPECT_EQ(CellPixels(2, 3), Expected(3, Str8To16("short"), ALIGN_CENTER));
}

// A right-aligned decimal too wide for its column shows its sign and its leading digits.
TEST_P(DbGrid, ANumberWiderThanItsCellShowsItsSignAndLeadingDigits) {
  Exec("CREATE TABLE t (d NUMERIC(30,15))");
  Exec("INSERT INTO t VALUES (-12345678.123456789012345)");
  Exec("INSERT INTO t VALUES (7)");
  ASSERT_TRUE(Attach("SELECT d FROM t ORDER BY d"));
  ASSERT_EQ(Grid->GetColumn(0)->Alignment, ALIGN_RIGHT);
  Grid->SetColumnWidth(1, 60);
  Show();
  const std::string wide = Grid->FocusedText();
  ASSERT_EQ(wide.substr(0, 9), "-12345678");
  ASSERT_GT(Grid->Font->TextWidth(Str8To16(wide)), 60) << wide;
  Grid->SetFocusRow(2);
  SyncDisplays();
  EXPECT_EQ(CellPixels(1, 1), ExpectedCut(1, Str8To16(wide))) << wide;
}

TEST_P(DbGrid, OnDrawCellCanTakeOverACell) {
  Exec("CREATE TABLE t (id INTEGER, name VARCHAR(30))");
  Exec("INSERT INTO t VALUES (5, 'five'), (6, 'six')");
  ASSERT_TRUE(Attach("SELECT id, name FROM t ORDER BY id"));
  std::vector<std::string> calls;
  Grid->OnDrawCell = [&](TWIDGET *sender, int32_t row, int32_t col, TGfxRect &rect, int flags,
                         bool &defaultDrawing) {
    EXPECT_EQ(sender, Grid);
    EXPECT_EQ(flags, 0);
    calls.push_back(std::to_string(row) + "," + std::to_string(col));
    // Row and column count from 1. Just this one cell is taken over, and switching defaultDrawing
    // off stops the grid from painting its text over the green.
    if (col == 2 && row == 2) {
      // The owner draws the cell in a colour of its own.
      TGFXCANVAS *canvas = static_cast<TWIDGET *>(sender)->GetCanvas();
      canvas->SetColor(0x00FF00);
      canvas->FillRect(rect);
      defaultDrawing = false;
    }
    // Changes the rectangle that was passed by reference. If the grid went on using it, the text
    // of cell 2,1 would start 50 pixels further right and the last comparison would fail.
    rect.Left += 50; // the grid keeps its own rectangle
  };
  Show();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "2,1"), calls.end());
  auto own = CellPixels(2, 2);
  EXPECT_EQ(own, std::vector<unsigned long>(own.size(), 0x00FF00));
  EXPECT_EQ(CellPixels(2, 1), Expected(1, Str8To16("6"), ALIGN_RIGHT));
}

TEST_P(DbGrid, NullDiffersFromEmptyAndBlanksAndBreaksShowAsMarks) {
  Exec("CREATE TABLE t (id INTEGER, v VARCHAR(40))");
  Exec("INSERT INTO t VALUES (1, NULL), (2, ''), (3, ' '), (4, 'a\nb'), (5, 'a\tb'), "
       "(6, '  x  '), (7, 'c\r\nd')");
  ASSERT_TRUE(Attach("SELECT id, v FROM t ORDER BY id"));
  Show();
  SyncDisplays();
  // The three cells look alike to a careless eye but differ in meaning. NULL gets its muted mark,
  // which must differ from both the empty text and the blank.
  const auto null = CellPixels(1, 2), empty = CellPixels(2, 2), blank = CellPixels(3, 2);
  EXPECT_EQ(null, ExpectedNull(2, ALIGN_LEFT));
  EXPECT_NE(null, empty);
  EXPECT_NE(null, blank);
  EXPECT_EQ(empty, Expected(2, Text16(), ALIGN_LEFT));
  // A line break is shown as the character U+21B5 and a tab as U+2192, so that a value with
  // several lines stays readable in one row. CR LF counts as a single break and gives one mark.
  const Text16 breakMark = Char16(0x21B5), tabMark = Char16(0x2192);
  EXPECT_EQ(CellPixels(4, 2), Expected(2, Str8To16("a") + breakMark + Str8To16("b"), ALIGN_LEFT))
      << "a line break draws in its one row";
  EXPECT_EQ(CellPixels(5, 2), Expected(2, Str8To16("a") + tabMark + Str8To16("b"), ALIGN_LEFT));
  EXPECT_NE(CellPixels(4, 2), Expected(2, Str8To16("ab"), ALIGN_LEFT)) << "the mark shows";
  EXPECT_NE(CellPixels(5, 2), Expected(2, Str8To16("ab"), ALIGN_LEFT)) << "the mark shows";
  EXPECT_EQ(CellPixels(6, 2), Expected(2, Str8To16("  x  "), ALIGN_LEFT)) << "blanks stay";
  EXPECT_EQ(CellPixels(7, 2), Expected(2, Str8To16("c") + breakMark + Str8To16("d"), ALIGN_LEFT))
      << "CR LF is one break";
  // The focused NULL cell still says NULL, in the selection's colours.
  ClickCell(1, 2);
  // FocusedText is empty for NULL as well as for '', so FocusedIsNull is what tells the two apart.
  EXPECT_TRUE(Grid->FocusedIsNull());
  EXPECT_EQ(Grid->FocusedText(), "");
  ClickCell(2, 2);
  EXPECT_FALSE(Grid->FocusedIsNull());
}

// A result with the values a copied table must carry through: NULL, '', a tab, a line break, a
// double quote, text beyond ASCII and a 64-bit integer.
class DbGridTable : public DbGrid {
protected:
  void SetUp() override {
    DbGrid::SetUp();
    Exec("CREATE TABLE t (id INTEGER, v VARCHAR(40), big BIGINT)");
    // The big values don't survive a trip through a double: 9007199254740993 is 2^53 + 1 and would
    // come back as an even neighbour. Copying them unchanged proves that they are handled as
    // integers or text.
    Exec("INSERT INTO t VALUES (1, NULL, 9223372036854775807), (2, '', -9007199254740993), "
         "(3, 'a\tb', NULL), (4, 'two\nlines', 0), (5, 'say \"hi\"', 1), (6, '" +
         Str16To8(Utf8ToText16("ünï €")) + "', 2)");
    Res = Attach("SELECT id, v, big FROM t ORDER BY id");
    ASSERT_TRUE(Res);
    Show();
  }
  // Copies with the keys and reads the clipboard back through xclip.
  std::string CopiedBy(unsigned modifiers) {
    // Copying prints a line to stdout, and the capture keeps it out of the test's output. The
    // captured text is dropped because the tests for single cells already check it.
    CaptureStdout();
    Key(XK_c, modifiers);
    GetCapturedStdout();
    return PeerClipboard();
  }
  void Drag(int fromRow, int fromCol, int toRow, int toCol) {
    MoveTo(CellLeft(fromCol) + 3, CellTop(fromRow) + 3);
    Button(true);
    MoveTo(CellLeft(toCol) + 3, CellTop(toRow) + 3);
    Button(false);
  }
  void ExpectRange(int top, int left, int bottom, int right) {
    int32_t t, l, b, r;
    // The bounds come back sorted, whichever corner the selection was started from, so callers
    // give the top left corner first even for a drag upwards.
    Grid->RangeBounds(t, l, b, r);
    EXPECT_TRUE(Grid->HasRange());
    EXPECT_EQ((std::vector<int32_t>{t, l, b, r}), (std::vector<int32_t>{top, left, bottom, right}));
  }
  TSQLRESULT *Res = nullptr;
};

TEST_P(DbGridTable, RangesComeFromShiftKeysShiftClicksDragsAndCtrlA) {
  struct {
    const char *what;
    std::function<void()> make;
    int top, left, bottom, right;
  } cases[] = {
      {"Shift with arrows",
       [&] {
         ClickCell(2, 1);
         Key(XK_Down, ShiftMask);
         Key(XK_Down, ShiftMask);
         Key(XK_Right, ShiftMask);
       },
       2, 1, 4, 2},
      {"Shift with Ctrl+End",
       [&] {
         ClickCell(5, 2);
         Key(XK_End, ShiftMask | ControlMask);
       },
       5, 2, 6, 2},
      {"Shift with End and Page Up",
       [&] {
         ClickCell(3, 1);
         Key(XK_End, ShiftMask);
         Key(XK_Page_Up, ShiftMask);
       },
       1, 1, 3, 3},
      {"Shift+click",
       [&] {
         ClickCell(1, 3);
         MoveTo(CellLeft(2) + 3, CellTop(4) + 3);
         // Shift is held down by hand because the Key helper has no way to wrap a mouse press. It
         // has to be released again, or the clicks of the following cases would extend a range
         // too.
         FakeKey(XK_Shift_L, true);
         Button(true);
         Button(false);
         FakeKey(XK_Shift_L, false);
         SyncDisplays();
         PumpEvents(30);
       },
       1, 2, 4, 3},
      {"a drag", [&] { Drag(5, 3, 2, 2); }, 2, 2, 5, 3},
      {"Ctrl+A", [&] { Key(XK_a, ControlMask); }, 1, 1, 6, 3},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    c.make();
    ExpectRange(c.top, c.left, c.bottom, c.right);
    SyncDisplays();
    // Every cell of the range, and only those, in the selection colour.
    for (int row = 1; row <= 6; ++row)
      for (int col = 1; col <= 3; ++col) {
        const bool inside = row >= c.top && row <= c.bottom && col >= c.left && col <= c.right;
        // Compares two truths, so a cell wrongly coloured fails just like one wrongly left plain.
        // The focused cell is accepted as well, because it has the selection colour of its own.
        EXPECT_EQ(ReadPixel(Grid->FWindow, CellLeft(col) + 1, CellTop(row) + 1) ==
                      Rgb(CLR_SELECTION),
                  inside || (row == Grid->FocusRow && col == Grid->FocusCol))
            << row << "," << col;
      }
  }
  // A plain move clears the range, and so does a plain click.
  Key(XK_Down);
  EXPECT_FALSE(Grid->HasRange());
  Key(XK_a, ControlMask);
  ClickCell(2, 2);
  EXPECT_FALSE(Grid->HasRange());
  SyncDisplays();
  EXPECT_EQ(ReadPixel(Grid->FWindow, CellLeft(1) + 1, CellTop(1) + 1), Rgb(CLR_TEXT_BACKGROUND));
  // With whole-row selection a range is a run of rows.
  Grid->RowSelect = true;
  ClickCell(2, 2);
  Key(XK_Down, ShiftMask);
  ExpectRange(2, 1, 3, 3);
  Grid->RowSelect = false;
}

TEST_P(DbGridTable, CopyingARangeGivesTabSeparatedTextWithAndWithoutTitles) {
  // Fields with a tab, a line break or a double quote are put in quotes, and inner quotes are
  // doubled. NULL and the empty text both give an empty field, and there is no line break after
  // the last row.
  const std::string rows = "1\t\t9223372036854775807\n"
                           "2\t\t-9007199254740993\n"
                           "3\t\"a\tb\"\t\n"
                           "4\t\"two\nlines\"\t0\n"
                           "5\t\"say \"\"hi\"\"\"\t1\n"
                           "6\tünï €\t2";
  Key(XK_a, ControlMask);
  EXPECT_EQ(CopiedBy(ControlMask), rows);
  EXPECT_EQ(CopiedBy(ControlMask | ShiftMask), "id\tv\tbig\n" + rows);
  // A part of it, dragged from its bottom right corner.
  Drag(4, 3, 3, 2);
  EXPECT_EQ(CopiedBy(ControlMask), "\"a\tb\"\t\n\"two\nlines\"\t0");
  EXPECT_EQ(CopiedBy(ControlMask | ShiftMask), "v\tbig\n\"a\tb\"\t\n\"two\nlines\"\t0");
  // Without a range the focused cell is copied as it is.
  ClickCell(5, 2);
  // A single cell is copied raw, without quoting. With Shift the title is added and the same value
  // becomes a table of one column, so the quoting rules apply again.
  EXPECT_EQ(CopiedBy(ControlMask), "say \"hi\"");
  EXPECT_EQ(CopiedBy(ControlMask | ShiftMask), "v\n\"say \"\"hi\"\"\"");
}

// The title's look: the arrow at its right, pointing up or down.
std::vector<unsigned long> ArrowPixels(TWGDBGRID *grid, int left, int col) {
  // Reads the last 10 pixels of the title, where the arrow stands. The caller passes the left
  // edge, since the cell geometry belongs to the fixture and this is a free function.
  return ReadPixels(grid->FWindow, left + grid->ColumnWidth(col) - 10, grid->Margin, 10,
                    grid->HeaderHeight);
}

TEST_P(DbGrid, TitleClicksSortUpDownAndBackAndEverythingFollowsTheShownOrder) {
  Exec("CREATE TABLE t (id INTEGER, price NUMERIC(20,2), made DATE, name VARCHAR(20), "
       "note VARCHAR(20))");
  const std::string e = Str16To8(Utf8ToText16("é"));
  Exec("INSERT INTO t VALUES (3, 10.75, '2024-03-01', 'b', NULL), (1, -2.25, '1999-12-31', 'C', "
       "'x'), (5, 9.99, '2024-01-15', 'a', NULL), (2, 100.25, '2001-07-04', '" +
       e + "', 'y'), (4, 0.10, '2024-03-02', 'B', 'z')");
  TSQLRESULT *res = Attach("SELECT id, price, made, name, note FROM t ORDER BY id");
  ASSERT_TRUE(res);
  Grid->SetDimensions(10, 10, 900, 300);
  Show();
  // The first, the middle and the last shown value of each column, up and down.
  struct {
    int col;
    std::vector<std::string> up, down;
  } cases[] = {
      {1, {"1", "3", "5"}, {"5", "3", "1"}},
      {2, {"-2.25", "9.99", "100.25"}, {"100.25", "9.99", "-2.25"}},
      {3, {"1999-12-31", "2024-01-15", "2024-03-02"}, {"2024-03-02", "2024-01-15", "1999-12-31"}},
      {4, {"B", "a", e}, {e, "a", "B"}},
      {5, {"", "x", "z"}, {"z", "x", ""}},
  };
  auto shown = [&](int col) {
    std::vector<std::string> texts;
    // Reads through the focus, so the values come from the same mapping of shown rows to records
    // that F4 and copying use.
    for (int row : {1, 3, 5}) {
      Grid->SetFocusRow(row);
      Grid->SetFocusCol(col);
      texts.push_back(Grid->FocusedText());
    }
    return texts;
  };
  auto clickTitle = [&](int col) {
    MoveTo(CellLeft(col) + Grid->ColumnWidth(col) / 2, Grid->Margin + 3);
    Button(true);
    Button(false);
    SyncDisplays();
  };
  const std::vector<std::string> original{"1", "3", "5"};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.col);
    // Taken before the first click as the look of a title without an arrow; after the third click
    // the pixels must match it exactly.
    const auto plain = ArrowPixels(Grid, CellLeft(c.col), c.col);
    clickTitle(c.col);
    EXPECT_EQ(Grid->SortDirectionOf(c.col), sdAscending);
    EXPECT_EQ(shown(c.col), c.up);
    const auto up = ArrowPixels(Grid, CellLeft(c.col), c.col);
    EXPECT_NE(up, plain) << "an arrow shows";
    clickTitle(c.col);
    EXPECT_EQ(Grid->SortDirectionOf(c.col), sdDescending);
    EXPECT_EQ(shown(c.col), c.down);
    EXPECT_NE(ArrowPixels(Grid, CellLeft(c.col), c.col), up) << "the arrow turns";
    clickTitle(c.col);
    EXPECT_EQ(Grid->SortDirectionOf(c.col), sdNone);
    EXPECT_EQ(shown(1), original);
    EXPECT_EQ(ArrowPixels(Grid, CellLeft(c.col), c.col), plain);
  }
  // Sorted by name descending: the painted rows, F4's value, the record and a copied range all
  // follow the shown order; the result's rows stay where they were.
  clickTitle(4);
  clickTitle(4);
  SyncDisplays();
  EXPECT_EQ(CellPixels(1, 4), Expected(4, Str8To16(e), ALIGN_LEFT));
  EXPECT_EQ(CellPixels(1, 5), Expected(5, Str8To16("y"), ALIGN_LEFT));
  EXPECT_EQ(CellPixels(2, 5), ExpectedNull(5, ALIGN_LEFT));
  // Descending by name the ids run 2, 3, 5, 1, 4. RecordAt turns a shown row into the row of the
  // result, so row 1 gives 2 and row 5 gives 4.
  EXPECT_EQ(Grid->RecordAt(1), 2);
  EXPECT_EQ(Grid->RecordAt(5), 4);
  ClickCell(1, 1);
  EXPECT_EQ(Grid->FocusedText(), "2");
  ASSERT_TRUE(Grid->CurrentField("name"));
  EXPECT_EQ(Grid->CurrentField("name")->AsString(), e);
  Key(XK_Down, ShiftMask);
  Key(XK_Right, ShiftMask);
  CaptureStdout();
  Key(XK_c, ControlMask);
  GetCapturedStdout();
  // The range covers the first two shown rows, which are records 2 and 3 and not the first two of
  // the result.
  EXPECT_EQ(PeerClipboard(), "2\t100.25\n3\t10.75");
  EXPECT_EQ(res->AsStringAt(1, 1), "1");
  // A drag at a divider resizes and does not sort.
  clickTitle(4);
  ASSERT_EQ(Grid->SortDirectionOf(4), sdNone);
  const int divider = CellLeft(5) - 1;
  MoveTo(divider, 5);
  Button(true);
  MoveTo(divider + 15, 5);
  CaptureStdout();
  Button(false);
  GetCapturedStdout();
  EXPECT_EQ(Grid->SortDirectionOf(4), sdNone);
  EXPECT_EQ(Grid->SortDirectionOf(5), sdNone);
}

TEST_P(DbGrid, TheBarsFollowAWideningAndADividerDoubleClickFitsTheColumn) {
  Exec("CREATE TABLE t (id INTEGER, name VARCHAR(200))");
  Exec("INSERT INTO t VALUES (1, 'short'), (2, 'a rather longer name'), (3, NULL)");
  Grid->AddColumn8("n", "name", 40, ALIGN_LEFT);
  Grid->AddColumn8("identifier", "id", 20, ALIGN_RIGHT);
  ASSERT_TRUE(Attach("SELECT id, name FROM t ORDER BY id", false));
  Show();
  auto doubleClickDivider = [&](int col) {
    MoveTo(CellLeft(col + 1) - 1, 5);
    CaptureStdout();
    FakeButton(1, true);
    FakeButton(1, false);
    FakeButton(1, true);
    FakeButton(1, false);
    SyncDisplays();
    PumpEvents(50);
    GetCapturedStdout();
  };
  auto width = [&](TGFXFONT *font, const std::string &text) {
    return font->TextWidth(Str8To16(text));
  };
  // Dragging a divider past the view shows the horizontal bar at once, and narrowing hides it.
  ASSERT_FALSE(Grid->HScrollBar->FVisible);
  const int divider = CellLeft(2) - 1;
  MoveTo(divider, 5);
  CaptureStdout();
  Button(true);
  MoveTo(Grid->WIDTH - 5, 5);
  const bool widened = Grid->HScrollBar->FVisible;
  MoveTo(divider, 5);
  const bool narrowed = Grid->HScrollBar->FVisible;
  Button(false);
  GetCapturedStdout();
  EXPECT_TRUE(widened) << "while the button is still held";
  EXPECT_FALSE(narrowed);
  doubleClickDivider(1);
  EXPECT_EQ(Grid->ColumnWidth(1),
            width(Grid->Font.get(), "a rather longer name") + 2 * Grid->CellPadding + 1)
      << "the widest value";
  doubleClickDivider(2);
  EXPECT_EQ(Grid->ColumnWidth(2),
            width(Grid->HeaderFont.get(), "identifier") + 2 * Grid->CellPadding)
      << "the title is wider than the values";
  // Within the bounds.
  Grid->MaxColumnWidth = 50;
  doubleClickDivider(1);
  EXPECT_EQ(Grid->ColumnWidth(1), 50);
  Grid->MaxColumnWidth = 300;
  EXPECT_EQ(Grid->SortDirectionOf(1), sdNone) << "a double click on a divider is no title click";
}

// A new result's columns are as wide as the widest of their title and their values on the first
// screen, within MinColumnWidth and MaxColumnWidth, rather than as their declared sizes: rows
// below the first screen do not count, also when every row came with the statement.
TEST_P(DbGrid, FirstWidthsFollowTheTitleAndTheValuesOfTheFirstScreen) {
  Exec("CREATE TABLE t (n INTEGER, name VARCHAR(40), note VARCHAR(400), "
       "a_rather_long_title CHAR(2), c CHAR(1))");
  const std::string longNote(120, 'w');
  for (int n = 1; n <= 3 * Grid->VisibleLines(); ++n) {
    const bool last = n == 3 * Grid->VisibleLines() - 1; // above the focused last row
    Exec("INSERT INTO t VALUES (" + std::to_string(n) + ", '" +
         (last    ? std::string("Abercrombie-Zimmermannen")
          : n % 2 ? "Abercrombies"
                  : "Zimmermannen") +
         "', '" + (n == 2 ? longNote : "short") + "', 'ab', 'x')");
  }
  ASSERT_TRUE(Attach("SELECT name, note, a_rather_long_title, c FROM t ORDER BY n"));
  Show();
  const int32_t declared40 = Grid->Font->TextWidth(Str8To16("0")) * 40 + 2 * Grid->CellPadding;
  const struct {
    const char *What;
    int32_t Width;
  } cases[] = {
      {"the longest name on the first screen, not the declared 40 characters",
       std::max(ValueWidth("Abercrombies"), ValueWidth("Zimmermannen"))},
      {"a long value, bounded by MaxColumnWidth", Grid->MaxColumnWidth},
      {"the title, wider than the values", TitleWidth("a_rather_long_title")},
      {"a one-character column, at least MinColumnWidth",
       std::max(Grid->MinColumnWidth, std::max(TitleWidth("c"), ValueWidth("x")))},
  };
  for (int col = 1; col <= 4; ++col) {
    SCOPED_TRACE(cases[col - 1].What);
    EXPECT_EQ(Grid->ColumnWidth(col), cases[col - 1].Width);
  }
  EXPECT_LT(Grid->ColumnWidth(1), declared40);
  EXPECT_EQ(CellPixels(2, 1), Expected(1, Str8To16("Zimmermannen"), ALIGN_LEFT));
  // Further down, the widths stay; a wider name is cut.
  Key(XK_End, ControlMask);
  Grid->ShowNewRows();
  EXPECT_EQ(Grid->ColumnWidth(1), cases[0].Width);
  EXPECT_EQ(CellPixels(Grid->FocusRow - Grid->FirstRow, 1),
            ExpectedShown(1, Str8To16("Abercrombie-Zimmermannen"), ALIGN_LEFT));
}

// Cells keep their padding, NULL shows whole in a one-character column, and the title of a column
// that goes on past the view is centred in the part that shows.
TEST_P(DbGrid, CellsArePaddedAndAPartlyShownTitleStaysReadable) {
  Exec("CREATE TABLE t (name VARCHAR(40), c VARCHAR(1))");
  Exec("INSERT INTO t VALUES ('Abercrombies', NULL), ('Zimmermannen', 'x')");
  ASSERT_TRUE(Attach("SELECT name, c FROM t ORDER BY name"));
  Show();
  const int pad = Grid->CellPadding;
  EXPECT_EQ(CellPixels(2, 1), Expected(1, Str8To16("Zimmermannen"), ALIGN_LEFT));
  EXPECT_GE(CellTextX(pad, Grid->ColumnWidth(1), 0, ALIGN_LEFT), pad) << "off the grid line";
  EXPECT_EQ(Grid->ColumnWidth(2),
            Grid->NullFont->TextWidth(Str8To16("NULL")) + 2 * Grid->CellPadding + 1);
  EXPECT_EQ(CellPixels(1, 2), ExpectedNull(2, ALIGN_LEFT)) << "NULL whole, not NUL";

  // Wider than the view: the title in the middle of what shows of the column.
  Grid->SetColumnWidth(1, Grid->VisibleWidth() + 200);
  SyncDisplays();
  const int shown = Grid->Margin + Grid->VisibleWidth() - CellLeft(1);
  const Text16 title = Str8To16("name");
  EXPECT_EQ(ReadPixels(Grid->FWindow, CellLeft(1), Grid->Margin, shown, Grid->HeaderHeight),
            RenderedText(Grid->HeaderFont.get(), title, shown, Grid->HeaderHeight,
                         CellTextX(pad, shown, Grid->HeaderFont->TextWidth(title), ALIGN_CENTER), 1,
                         CLR_TEXT, CLR_GRID_HEADER));
}

INSTANTIATE_DB_TEST(DbGrid);
INSTANTIATE_DB_TEST(DbGridTable);
// Listed by hand for the two drivers that can hand over rows one at a time, in place of the macro
// that the other fixtures use.
INSTANTIATE_TEST_SUITE_P(Drivers, DbGridLive,
                         ::testing::Values(TDbCase{TDbDriver::SQLite, true},
                                           TDbCase{TDbDriver::PostgreSQL, true}),
                         DriverLabel);

} // namespace
