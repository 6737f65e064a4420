// The generic grid on a real X server, driven by XTest: the demonstration content and its pixels,
// keyboard, mouse and wheel navigation, column resizing at dividers and at the edge with the
// cursor zones, row selection, the scroll bars, the focus events, and a grid squeezed so small
// that no whole line fits.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <memory>
#include <string>
#include <vector>

#include "display/keycodes.h"
#include "draw/gfxstyle.h"
#include "grids/wggrid.h"
#include "support/griduser.h"
#include "support/xharness.h"
#include "widgets/gfxform.h"
#include "widgets/wgscrollbar.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// The shape number FMouseCursor holds while a divider can be grabbed or is being dragged; away
// from dividers the tests expect CURSOR_LEFT_PTR.
constexpr unsigned CursorSizeH = 108;

// Turns a style colour into the pixel value that ReadPixel returns, so that both sides of a
// comparison have the same form.
unsigned long Rgb(TCOLORVALUE color) { return GetStyle()->GetColor(color); }

// Builds a new form and grid for each test, so widths, focus and scroll positions changed by one
// test do not reach the next. The column widths 76, 50 and 108 and the 7 by 24 size that the tests
// use as plain numbers are pinned down in the first test.
class GridTest : public ::testing::Test, protected TGridUser<TWGGRID> {
protected:
  // The display is opened once for the whole suite; only the form and the grid are made anew.
  static void SetUpTestSuite() { OpenToolkitDisplay(); }

  // A form of 1010 by 700 with a grid of 400 by 200 in it. The anchor test computes its expected
  // sizes from these four numbers.
  void SetUp() override { MakeGrid(1010, 700, 400, 200); }
  void TearDown() override {
    // The button state lives in the X server and outlasts the form. A test that stops at a failed
    // ASSERT in the middle of a drag would otherwise leave button 1 down for the next one.
    FakeButton(1, false);
    Form.reset();
    SyncDisplays();
  }

  // The x of the one-pixel line that closes a column, which is the pixel just before the next
  // column. With a margin of 2 and a first column of 76, CellLeft(2) is 79 and DividerX(1) is 78.
  // For column 7 it asks for CellLeft(8), one past the last column.
  int DividerX(int col) const { return CellLeft(col + 1) - 1; }
};

TEST_F(GridTest, DemonstrationContentAndDefaults) {
  EXPECT_EQ(Grid->WIDTH, 400);
  EXPECT_TRUE(Grid->FFocusable);
  EXPECT_TRUE(Grid->ShowGridLines);
  EXPECT_TRUE(Grid->ShowHeader);
  EXPECT_FALSE(Grid->RowSelect);
  EXPECT_EQ(Grid->GetFontName(), "#Grid");
  EXPECT_EQ(Grid->GetHeaderFontName(), "#GridHeader");
  ASSERT_TRUE(Grid->Font && Grid->HeaderFont);
  // One pixel above and one below the text, which is why the painting test expects text at offset
  // 1, 1.
  EXPECT_EQ(Grid->RowHeight, Grid->Font->Height() + 2);
  EXPECT_EQ(Grid->HeaderHeight, Grid->HeaderFont->Height() + 2);
  EXPECT_EQ(Grid->ColumnCount(), 7);
  EXPECT_EQ(Grid->RowCount(), 24);
  EXPECT_EQ(Grid->ColumnWidth(1), 76);
  EXPECT_EQ(Grid->ColumnWidth(2), 50);
  EXPECT_EQ(Grid->ColumnWidth(3), 108);
  Grid->SetColumnWidth(3, 10);
  EXPECT_EQ(Grid->ColumnWidth(3), 108) << "only column 2 can be resized in the base grid";
  // This grid gets no size from MakeGrid, so it shows the defaults of the class.
  auto *plain = NewWidget<TWGGRID>(Form.get());
  EXPECT_EQ(plain->WIDTH, 120);
  EXPECT_EQ(plain->HEIGHT, 80);
  EXPECT_EQ(plain->FBackgroundColor, CLR_TEXT_BACKGROUND);
}

TEST_F(GridTest, PaintedCellsHeaderLinesAndFocus) {
  Show();
  // Cells other than the focused one: the generated text on the background.
  for (auto [row, col] : {std::pair{1, 2}, std::pair{2, 1}, std::pair{3, 3}}) {
    SCOPED_TRACE("cell " + std::to_string(row) + "," + std::to_string(col));
    std::string text = "Cellg(" + std::to_string(row) + "," + std::to_string(col) + ")";
    // Compares the whole cell image with the same text drawn separately in the same font, so a
    // wrong offset, colour or font shows up as well as a wrong text.
    EXPECT_EQ(CellPixels(row, col),
              RenderedText(Grid->Font.get(), Str8To16(text), Grid->ColumnWidth(col),
                           Grid->RowHeight, 1, 1, CLR_TEXT, CLR_TEXT_BACKGROUND));
  }
  // The focused cell (1, 1) of the focused grid in the selection colours.
  EXPECT_EQ(CellPixels(1, 1),
            RenderedText(Grid->Font.get(), Str8To16("Cellg(1,1)"), 76, Grid->RowHeight, 1, 1,
                         CLR_SELECTION_TEXT, CLR_SELECTION));
  // Header cell 2: "Head 2" centred on the header colour.
  Text16 head = Str8To16("Head 2");
  // The halves are rounded separately, and the exact comparison needs the same rounding: a text 37
  // wide gives 25 - 18 = 7, whereas (50 - 37) / 2 would give 6.
  int hx = 50 / 2 - Grid->HeaderFont->TextWidth(head) / 2;
  EXPECT_EQ(ReadPixels(Grid->FWindow, CellLeft(2), Grid->Margin, 50, Grid->HeaderHeight),
            RenderedText(Grid->HeaderFont.get(), head, 50, Grid->HeaderHeight, hx, 1, CLR_TEXT,
                         CLR_GRID_HEADER));
  // One-pixel lines right of and below every cell; the sunken frame outside.
  EXPECT_EQ(ReadPixel(Grid->FWindow, DividerX(1), CellTop(2) + 3), Rgb(CLR_GRID_LINE));
  // The line under row 1, read 3 pixels into the column to stay off the vertical divider.
  EXPECT_EQ(ReadPixel(Grid->FWindow, CellLeft(2) + 3, CellTop(2) - 1), Rgb(CLR_GRID_LINE));
  EXPECT_EQ(ReadPixel(Grid->FWindow, DividerX(2), Grid->Margin + 2), Rgb(CLR_GRID_LINE));
  EXPECT_NE(ReadPixel(Grid->FWindow, 0, 0), Rgb(CLR_TEXT_BACKGROUND));

  // Without the keyboard focus the focused cell shows the inactive selection.
  Grid->DoKillFocus();
  // The repaint has to reach the server before the pixels are read back.
  SyncDisplays();
  EXPECT_EQ(CellPixels(1, 1),
            RenderedText(Grid->Font.get(), Str8To16("Cellg(1,1)"), 76, Grid->RowHeight, 1, 1,
                         CLR_INACTIVE_SELECTION_TEXT, CLR_INACTIVE_SELECTION));
  // Without grid lines the lines take the background colour.
  Grid->SetShowGridLines(false);
  SyncDisplays();
  // The same point had the line colour before.
  EXPECT_EQ(ReadPixel(Grid->FWindow, DividerX(1), CellTop(2) + 3), Rgb(CLR_TEXT_BACKGROUND));
  EXPECT_EQ(ReadPixel(Grid->FWindow, DividerX(1), Grid->Margin + 2), Rgb(CLR_GRID_LINE))
      << "the header keeps its lines";
}

TEST_F(GridTest, BackgroundBelowAndRightOfTheLastCells) {
  // Wide and tall enough for all columns and rows, so that neither bar covers the empty area to be
  // checked.
  Grid->SetDimensions(10, 10, 1000 - 10, 600);
  Show();
  ASSERT_FALSE(Grid->VScrollBar->FVisible) << "all 24 rows fit";
  ASSERT_FALSE(Grid->HScrollBar->FVisible);
  // The first pixels after the line of column 7 and after the line of row 24; row 25 does not
  // exist and only marks where it would start.
  int right = DividerX(7) + 1, bottom = CellTop(25);
  EXPECT_EQ(ReadPixel(Grid->FWindow, right + 5, CellTop(3) + 2), Rgb(CLR_TEXT_BACKGROUND));
  EXPECT_EQ(ReadPixel(Grid->FWindow, CellLeft(2) + 2, bottom + 5), Rgb(CLR_TEXT_BACKGROUND));
  // With a frame of 2 pixels this is the last corner pixel inside it.
  EXPECT_EQ(ReadPixel(Grid->FWindow, Grid->WIDTH - 3, Grid->HEIGHT - 3), Rgb(CLR_TEXT_BACKGROUND));
}

TEST_F(GridTest, EndAndHomeScrollTheFocusedColumnIntoView) {
  Show();
  Key(XK_End);
  EXPECT_EQ(Grid->FocusCol, 7);
  // Column 7 ends inside the area and the one before FirstCol would not fit any more.
  int w = 0;
  for (int c = Grid->FirstCol; c <= 7; ++c)
    w += Grid->ColumnWidth(c) + 1;
  // Together the two checks allow one FirstCol only: a smaller one would cut off column 7, a
  // larger one would have scrolled further than needed.
  EXPECT_LE(w, Grid->VisibleWidth());
  EXPECT_GT(w + Grid->ColumnWidth(Grid->FirstCol - 1) + 1, Grid->VisibleWidth());
  Key(XK_Home);
  EXPECT_EQ(Grid->FocusCol, 1);
  EXPECT_EQ(Grid->FirstCol, 1);
}

TEST_F(GridTest, CtrlEndAndCtrlHomeReachTheLastAndTheFirstRow) {
  Show();
  // Starting from column 2 makes a column that is kept distinguishable from one reset to 1.
  Key(XK_Right);
  Key(XK_End, ControlMask);
  EXPECT_EQ(Grid->FocusRow, 24);
  EXPECT_EQ(Grid->FocusCol, 2) << "the column stays";
  // The last full page: with 10 visible lines FirstRow is 15, showing rows 15 to 24.
  EXPECT_EQ(Grid->FirstRow, 24 - Grid->VisibleLines() + 1);
  Key(XK_Home, ControlMask);
  EXPECT_EQ(Grid->FocusRow, 1);
  EXPECT_EQ(Grid->FirstRow, 1);
  EXPECT_EQ(Grid->FocusCol, 2);
}

// U+FF50 and U+FF57 (fullwidth p and w) have the codes of Home and End; typed, they move nothing.
TEST_F(GridTest, CharactersWithTheCodesOfNavigationKeysAreNotConsumed) {
  Show();
  Key(XK_Right);
  for (uint16_t code : {uint16_t(KEY_HOME), uint16_t(KEY_END), uint16_t(KEY_PGDN)}) {
    uint16_t key = code, shift = SS_CHAR;
    // Preset to true, so the check below passes only if DoKeyDown itself clears it.
    bool consumed = true;
    Grid->DoKeyDown(key, shift, consumed);
    EXPECT_FALSE(consumed) << code;
    EXPECT_EQ(Grid->FocusCol, 2) << code;
    EXPECT_EQ(Grid->FocusRow, 1) << code;
  }
}

TEST_F(GridTest, ArrowsAndPagesStopAtTheEnds) {
  Show();
  Key(XK_Up);
  Key(XK_Left);
  EXPECT_EQ(Grid->FocusRow, 1);
  EXPECT_EQ(Grid->FocusCol, 1);
  Key(XK_Page_Up);
  EXPECT_EQ(Grid->FocusRow, 1);
  int lines = Grid->VisibleLines();
  Key(XK_Page_Down);
  // Page Down moves the focus by a full page but scrolls only as far as needed: with 10 lines the
  // focus goes from 1 to 11 and the view shows rows 2 to 11.
  EXPECT_EQ(Grid->FocusRow, 1 + lines);
  EXPECT_EQ(Grid->FirstRow, 2) << "the focused row is the last visible one";
  // The limit of 30 presses makes a grid that stops advancing fail the test instead of hanging it;
  // 24 rows need fewer even at one row a page.
  for (int i = 0; i < 30 && Grid->FocusRow < 24; ++i)
    Key(XK_Page_Down);
  // One more press at the last row shows that the focus stays within the content.
  Key(XK_Page_Down);
  EXPECT_EQ(Grid->FocusRow, 24);
  EXPECT_EQ(Grid->FirstRow, 24 - lines + 1);
  Key(XK_Down);
  EXPECT_EQ(Grid->FocusRow, 24);
  Key(XK_Right);
  Key(XK_Right);
  EXPECT_EQ(Grid->FocusCol, 3);
}

TEST_F(GridTest, WheelScrollsTheViewToTheLastPageOnly) {
  Show();
  int lines = Grid->VisibleLines();
  // X delivers wheel buttons to the window under the pointer, so the pointer must be over the grid
  // first.
  MoveTo(100, 100);
  FakeButton(5, true), FakeButton(5, false);
  SyncDisplays();
  // One notch of button 5 scrolls three rows, from 1 to 4.
  ASSERT_TRUE(PumpUntil([&] { return Grid->FirstRow == 4; }));
  EXPECT_EQ(Grid->FocusRow, 1) << "the wheel does not move the focus";
  // Twelve notches ask for 36 rows, more than the grid has, so the view must stop at the last
  // page.
  for (int i = 0; i < 12; ++i)
    FakeButton(5, true), FakeButton(5, false);
  SyncDisplays();
  // A fixed time rather than PumpUntil, which would return as soon as the limit is reached and
  // miss a view that scrolls past it.
  PumpEvents(100);
  EXPECT_EQ(Grid->FirstRow, 24 - lines + 1);
  EXPECT_EQ(Grid->VScrollBar->FPosition, Grid->FirstRow);
  FakeButton(4, true), FakeButton(4, false);
  SyncDisplays();
  EXPECT_TRUE(PumpUntil([&] { return Grid->FirstRow == 24 - lines + 1 - 3; }));
}

TEST_F(GridTest, WheelKeepsTheFirstRowWhenEverythingFits) {
  Grid->SetDimensions(10, 10, 600, 640);
  Show();
  // Depends on the font height; without room for all rows the test would prove nothing.
  ASSERT_GE(Grid->VisibleLines(), 24);
  EXPECT_FALSE(Grid->VScrollBar->FVisible);
  MoveTo(100, 100);
  FakeButton(5, true), FakeButton(5, false);
  SyncDisplays();
  PumpEvents(100);
  EXPECT_EQ(Grid->FirstRow, 1);
}

TEST_F(GridTest, VerticalBarAppearsWithItsSliderSize) {
  Show();
  int lines = Grid->VisibleLines();
  ASSERT_LT(lines, 24);
  EXPECT_TRUE(Viewable(Grid->VScrollBar->FWindow));
  // The slider takes the share of the rows that is visible, while the range runs over the possible
  // first rows: with 10 lines it is 10/24 and 1 to 15.
  EXPECT_DOUBLE_EQ(Grid->VScrollBar->FSliderSize, lines / 24.0);
  EXPECT_EQ(Grid->VScrollBar->FMin, 1);
  EXPECT_EQ(Grid->VScrollBar->FMax, 24 - lines + 1);
  EXPECT_EQ(Grid->VScrollBar->LEFT, Grid->WIDTH - 18);
  EXPECT_TRUE(Viewable(Grid->HScrollBar->FWindow)) << "the columns are wider than the area";
  EXPECT_EQ(Grid->HScrollBar->TOP, Grid->HEIGHT - 18);
  // At a width of 400 the vertical bar starts at 382 and the horizontal one is 381 wide, so the
  // corner belongs to the vertical bar.
  EXPECT_EQ(Grid->HScrollBar->WIDTH, Grid->WIDTH - 18 - 1);
  // A click on the bar's down arrow scrolls the view by one row.
  int rx, ry;
  // Faked pointer events take root window coordinates, so the position of the bar's window is
  // added to the point in the bar.
  WindowRootPosition(Grid->VScrollBar->FWindow, rx, ry);
  // Nine pixels from the end is the middle of the 18-pixel arrow.
  FakeClick(rx + 9, ry + Grid->VScrollBar->HEIGHT - 9);
  SyncDisplays();
  EXPECT_TRUE(PumpUntil([&] { return Grid->FirstRow == 2; }));
  EXPECT_EQ(Grid->FocusRow, 1);
  // Made tall enough, the grid hides the bar again.
  Grid->SetDimensions(10, 10, 400, 650);
  SyncDisplays();
  EXPECT_FALSE(Grid->VScrollBar->FVisible);
  EXPECT_EQ(Grid->FirstRow, 1) << "no rows past the end are shown";
}

TEST_F(GridTest, DraggingTheSlidersScrollsWithoutMovingTheFocus) {
  Show();
  int lines = Grid->VisibleLines();
  TWGSCROLLBAR *v = Grid->VScrollBar, *h = Grid->HScrollBar;
  // Presses at x, y inside the bar, moves by dx, dy in ten steps and releases. Events are pumped
  // after each step so that the bar sees a real drag and not a single jump.
  auto drag = [](TWGSCROLLBAR *bar, int x, int y, int dx, int dy) {
    int rx, ry;
    WindowRootPosition(bar->FWindow, rx, ry);
    FakeMotion(rx + x, ry + y);
    FakeButton(1, true);
    SyncDisplays();
    PumpEvents(30);
    for (int step = 1; step <= 10; ++step) {
      // Multiplying before dividing makes the tenth step land exactly on the full distance: 250
      // gives 25, 50 and so on up to 250.
      FakeMotion(rx + x + dx * step / 10, ry + y + dy * step / 10);
      SyncDisplays();
      PumpEvents(10);
    }
    FakeButton(1, false);
    SyncDisplays();
    PumpEvents(30);
  };
  // Grabs 3 pixels inside the slider, whose position counts from the end of the 18-pixel arrow.
  // The pull is longer than the bar, so the slider must stop at its end.
  drag(v, 9, 18 + v->FSliderPos + 3, 0, Grid->HEIGHT + 50);
  EXPECT_EQ(Grid->FirstRow, 24 - lines + 1);
  // FSliderPos is read again because the first drag has moved the slider.
  drag(v, 9, 18 + v->FSliderPos + 3, 0, -Grid->HEIGHT);
  EXPECT_EQ(Grid->FirstRow, 1);
  drag(h, 18 + h->FSliderPos + 3, 9, Grid->WIDTH, 0);
  // The bar scrolls until column 7 is the first one, while the End key stops as soon as column 7
  // fits into the view.
  EXPECT_EQ(Grid->FirstCol, 7);
  EXPECT_EQ(Grid->FocusRow, 1);
  EXPECT_EQ(Grid->FocusCol, 1);
}

TEST_F(GridTest, AnchoredGridFollowsItsFormAndKeepsTheBarAtTheRight) {
  Grid->SetAnchors(anleft | antop | anright | anbottom);
  Show();
  // The form shrinks by 110 and 100, and a grid anchored on all four sides loses the same amounts,
  // ending at 290 by 100.
  Form->SetDimensions(0, 0, 900, 600);
  SyncDisplays();
  PumpEvents(50);
  EXPECT_EQ(Grid->WIDTH, 400 - 110);
  EXPECT_EQ(Grid->HEIGHT, 200 - 100);
  EXPECT_EQ(Grid->VScrollBar->LEFT, Grid->WIDTH - 18);
  EXPECT_EQ(Grid->VScrollBar->HEIGHT, Grid->HEIGHT);
  XWindowAttributes attributes;
  // Asks the server as well, since the fields of the bar could be right while its window had
  // stayed behind.
  ASSERT_TRUE(XGetWindowAttributes(Peer(), Grid->VScrollBar->FWindow, &attributes));
  EXPECT_EQ(attributes.x, Grid->WIDTH - 18);
  EXPECT_EQ(attributes.height, Grid->HEIGHT);
}

TEST_F(GridTest, ClickFocusesTheCellAndFiresTheEvents) {
  std::vector<std::string> events;
  // Both handlers are set before Show, because showing the grid already reports the first cell.
  Grid->OnFocusChange = [&](TWIDGET *sender, int32_t row, int32_t col) {
    EXPECT_EQ(sender, Grid);
    events.push_back("focus " + std::to_string(row) + "," + std::to_string(col));
  };
  Grid->OnRowChange = [&](TWIDGET *, int32_t row) {
    events.push_back("row " + std::to_string(row));
  };
  Show();
  EXPECT_EQ(events, (std::vector<std::string>{"focus 1,1", "row 1"})) << "reported at the show";
  events.clear();
  MoveTo(CellLeft(2) + 5, CellTop(3) + 3);
  Button(true);
  Button(false);
  EXPECT_EQ(Grid->FocusRow, 3);
  EXPECT_EQ(Grid->FocusCol, 2);
  Key(XK_Right);
  // A new row fires the focus event and then the row event; a new column in the same row fires the
  // focus event alone.
  EXPECT_EQ(events, (std::vector<std::string>{"focus 3,2", "row 3", "focus 3,3"}));
  events.clear();
  Grid->RowSelect = true;
  Key(XK_Left);
  Key(XK_Down);
  // Left reports nothing, and the event for Down names column 1 although the focus stood in column
  // 3 before row selection was switched on.
  EXPECT_EQ(events, (std::vector<std::string>{"focus 4,1", "row 4"}))
      << "with row selection only row changes are focus changes";
  // A press right of the last column keeps the column.
  Grid->SetDimensions(10, 10, 1000 - 10, 300);
  // At this width there is empty space right of column 7 to press on.
  SyncDisplays();
  MoveTo(DividerX(7) + 20, CellTop(2) + 3);
  Button(true);
  Button(false);
  EXPECT_EQ(Grid->FocusRow, 2);
  EXPECT_EQ(Grid->FocusCol, 1);
}

TEST_F(GridTest, DoubleClickReachesItsEvent) {
  std::vector<int> seen;
  Grid->OnDoubleClick = [&](TWIDGET *, int x, int y, int &button, int &) { seen = {x, y, button}; };
  Show();
  MoveTo(40, 60);
  Button(true);
  Button(false);
  Button(true);
  Button(false);
  EXPECT_TRUE(PumpUntil([&] { return !seen.empty(); }));
  // The event gets the position in the grid's own coordinates, the same that MoveTo took.
  EXPECT_EQ(seen, (std::vector<int>{40, 60, 1}));
}

TEST_F(GridTest, DraggingADividerResizesAndReports) {
  Show();
  int w2 = Grid->Margin + 76 + 1 + 50 + 1; // the divider after column 2, as the press sees it
  // With a margin of 2 the divider is at 130, so the presses land at 126 and 134, one on each side
  // of it.
  for (int offset : {-4, 4}) {
    SCOPED_TRACE(offset);
    // The first pass leaves the column at 60, but w2 is computed for 50.
    Grid->Column2Width = 50;
    CaptureStdout();
    MoveTo(w2 + offset, 5);
    Button(true);
    EXPECT_TRUE(Grid->ColResizing);
    EXPECT_EQ(Grid->ResizeCol, 2);
    EXPECT_EQ(Grid->FMouseCursor, CursorSizeH);
    MoveTo(w2 + offset + 4, 6);
    // The width follows the distance from the press, not the sum of the motions: 4 and then 10
    // pixels give 60, not 64.
    MoveTo(w2 + offset + 10, 6);
    EXPECT_EQ(Grid->ColumnWidth(2), 60);
    Button(false);
    EXPECT_EQ(GetCapturedStdout(), "column resize...\nColumn 2 width = 60\n");
    EXPECT_FALSE(Grid->ColResizing);
    EXPECT_EQ(Grid->FMouseCursor, CURSOR_LEFT_PTR);
  }
  // The moved divider is painted where the new width puts it.
  EXPECT_EQ(ReadPixel(Grid->FWindow, DividerX(2), CellTop(2) + 3), Rgb(CLR_GRID_LINE));
  // Dragging far left stops at one pixel.
  CaptureStdout();
  MoveTo(DividerX(2) + 1, 5);
  Button(true);
  // From 140 to 5 is 135 to the left, which would make the width 60 - 135 = -75; it is held at 1.
  MoveTo(5, 6);
  Button(false);
  EXPECT_EQ(Grid->ColumnWidth(2), 1);
  EXPECT_EQ(GetCapturedStdout(), "column resize...\nColumn 2 width = 1\n");
  // A press in the header away from any divider changes nothing.
  MoveTo(CellLeft(3) + 30, 5);
  Button(true);
  EXPECT_FALSE(Grid->ColResizing);
  Button(false);
  // The press was over column 3, so a header press does not move the focus either.
  EXPECT_EQ(Grid->FocusCol, 1);
}

TEST_F(GridTest, ReleasingTheButtonOutsideEndsTheResizeAtTheNextMotion) {
  Show();
  CaptureStdout();
  MoveTo(DividerX(2) + 1, 5);
  Button(true);
  ASSERT_TRUE(Grid->ColResizing);
  // Called directly because the faked button is still down on the server, and a real motion would
  // carry its state.
  Grid->DoMouseMove(DividerX(2) + 30, 5, 0, 0); // a motion without button 1
  EXPECT_FALSE(Grid->ColResizing);
  // The motion that ends the drag is not applied, or the width would have grown.
  EXPECT_EQ(Grid->ColumnWidth(2), 50);
  Button(false);
  EXPECT_EQ(GetCapturedStdout(), "column resize...\n") << "no width line after the drag ended";
}

TEST_F(GridTest, AColumnPastTheEdgeIsGrabbedAtTheEdge) {
  // The area ends inside column 2: VisibleWidth 100 with the vertical bar shown.
  Grid->SetDimensions(10, 10, 100 + 4 + 17, 200);
  Show();
  ASSERT_TRUE(Grid->VScrollBar->FVisible);
  // 121 less the two margins of 2 and the 17 taken by the bar. Column 2 starts at 79 and would end
  // at 129, beyond the area.
  ASSERT_EQ(Grid->VisibleWidth(), 100);
  CaptureStdout();
  MoveTo(100, 5);
  Button(true);
  EXPECT_TRUE(Grid->ColResizing);
  // 2 + 77 + 20 + 1 = 100, the x of the press. From here the drag goes on as usual, and 95 gives
  // 15.
  EXPECT_EQ(Grid->ResizeCol, 2);
  // Shrunk so that its divider (at 2 + 77 + width + 1) is under the pointer.
  EXPECT_EQ(Grid->ColumnWidth(2), 20);
  MoveTo(95, 5);
  EXPECT_EQ(Grid->ColumnWidth(2), 15);
  Button(false);
  // Grabbing at the edge prints no "column resize..." line, unlike grabbing a divider.
  EXPECT_EQ(GetCapturedStdout(), "Column 2 width = 15\n");
}

TEST_F(GridTest, HoverZoneEndsAboveThePressZone) {
  Show();
  // The first y where hovering and pressing differ: the resize cursor ends one pixel above it, yet
  // a press here still starts a resize.
  int x = DividerX(2) + 1, lineBelow = Grid->Margin + Grid->HeaderHeight + 1;
  MoveTo(x, Grid->Margin + Grid->HeaderHeight);
  EXPECT_EQ(Grid->FMouseCursor, CursorSizeH);
  MoveTo(x, lineBelow);
  EXPECT_EQ(Grid->FMouseCursor, CURSOR_LEFT_PTR) << "hovering on the line below the header";
  MoveTo(CellLeft(3) + 30, 5);
  EXPECT_EQ(Grid->FMouseCursor, CURSOR_LEFT_PTR);
  MoveTo(x, lineBelow);
  CaptureStdout();
  Button(true);
  EXPECT_TRUE(Grid->ColResizing) << "a press on the line below the header is a header press";
  Button(false);
  // The width line printed at the release is of no interest here, but the capture must be ended
  // because gtest allows only one at a time.
  GetCapturedStdout();
  EXPECT_EQ(Grid->FocusRow, 1);
}

TEST_F(GridTest, RowSelectHighlightsTheRowAndArrowsScroll) {
  Grid->RowSelect = true;
  Show();
  unsigned long selection = Rgb(CLR_SELECTION);
  // Read in the top pixel row of the cell, which holds no text since the text starts one pixel
  // lower.
  EXPECT_EQ(ReadPixel(Grid->FWindow, CellLeft(2) + 1, CellTop(1)), selection);
  EXPECT_EQ(ReadPixel(Grid->FWindow, CellLeft(3) + 1, CellTop(1)), selection);
  EXPECT_EQ(ReadPixel(Grid->FWindow, CellLeft(3) + 1, CellTop(2)), Rgb(CLR_TEXT_BACKGROUND));
  Key(XK_Right);
  // Remembered instead of a fixed number, so that Left can be measured against wherever Right has
  // scrolled to.
  int first = Grid->FirstCol;
  EXPECT_GT(first, 1) << "Right scrolls the view";
  Key(XK_Left);
  EXPECT_EQ(Grid->FirstCol, first - 1) << "Left scrolls back by one column";
  Key(XK_Down);
  EXPECT_EQ(Grid->FocusRow, 2);
}

TEST_F(GridTest, ASqueezedGridStillCountsOneLineAndPagesForward) {
  // Room for the frame, the header and part of a row only.
  Grid->SetDimensions(10, 10, 400, 2 * Grid->Margin + Grid->HeaderHeight + 1 + 18 + 3);
  Show();
  // Only 3 pixels are left for rows, but the count never drops to 0 here; Page Down moves by this
  // count and would otherwise stand still.
  EXPECT_EQ(Grid->VisibleLines(), 1);
  Key(XK_Page_Down);
  EXPECT_EQ(Grid->FocusRow, 2);
  EXPECT_EQ(Grid->FirstRow, 2);
  MoveTo(100, 10);
  for (int i = 0; i < 12; ++i)
    FakeButton(5, true), FakeButton(5, false);
  SyncDisplays();
  PumpEvents(100);
  // With one visible line the last first row is 24 - 1 + 1 = 24, which the 36 rows of wheel
  // movement more than reach.
  EXPECT_EQ(Grid->FirstRow, 24) << "the last row is the last first row";
  // The bar reports positions that the view then keeps within the rows.
  Grid->VScrollBar->OnScroll(Grid->VScrollBar, 1000);
  EXPECT_EQ(Grid->FirstRow, 24);
  Grid->VScrollBar->OnScroll(Grid->VScrollBar, -5);
  EXPECT_EQ(Grid->FirstRow, 1);
}

TEST_F(GridTest, SetFocusRowAndColKeepToTheContent) {
  Show();
  Grid->SetFocusRow(100);
  EXPECT_EQ(Grid->FocusRow, 24);
  // Setting the focus from code scrolls the row into view just as the keys do.
  EXPECT_EQ(Grid->FirstRow, 24 - Grid->VisibleLines() + 1);
  Grid->SetFocusRow(-3);
  EXPECT_EQ(Grid->FocusRow, 1);
  EXPECT_EQ(Grid->FirstRow, 1);
  Grid->SetFocusCol(9);
  EXPECT_EQ(Grid->FocusCol, 7);
  Grid->SetFocusCol(0);
  EXPECT_EQ(Grid->FocusCol, 1);
  EXPECT_EQ(Grid->FirstCol, 1);
}

TEST_F(GridTest, UnconsumedKeysReachTheForm) {
  std::vector<uint16_t> reached;
  Form->OnKeyPress = [&](TWIDGET *, uint16_t &key, uint16_t &, bool &) { reached.push_back(key); };
  Show();
  Key(XK_F4);
  Key(XK_Down);
  // Only F4 arrives; Down is consumed by the grid and must not show up at the form.
  EXPECT_EQ(reached, (std::vector<uint16_t>{KEY_F4}));
}

// Neither font of the grid is lost to a description that cannot be opened.
TEST_F(GridTest, AFontThatCannotBeOpenedKeepsTheOldOne) {
  Show();
  // Plain pointers for comparing identity: the grid must keep the very same font objects, not open
  // equal ones again.
  TGFXFONT *font = Grid->Font.get(), *header = Grid->HeaderFont.get();
  const auto pixels = ReadPixels(Grid->FWindow, 0, 0, Grid->WIDTH, Grid->HEIGHT);
  CaptureStdout();
  Grid->SetFontName("Arial-10:weight=bogus");
  Grid->SetHeaderFontName("Arial-10:weight=bogus");
  EXPECT_EQ(GetCapturedStdout(), "error opening font.\nerror opening font.\n");
  EXPECT_EQ(Grid->Font.get(), font);
  EXPECT_EQ(Grid->HeaderFont.get(), header);
  EXPECT_EQ(Grid->GetFontName(), "#Grid");
  EXPECT_EQ(Grid->GetHeaderFontName(), "#GridHeader");
  // Painting again shows that the kept fonts still work; pixels left from the first painting would
  // prove nothing.
  Grid->DoPaint();
  SyncDisplays();
  EXPECT_EQ(ReadPixels(Grid->FWindow, 0, 0, Grid->WIDTH, Grid->HEIGHT), pixels);
}

} // namespace
