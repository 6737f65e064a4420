// The query form's commands on the rows it shows: the filter line, the status bar's count of the
// rows and the copies in other formats, reached by their keys also while rows arrive; and the
// editing of the rows once they are all there.
#include <algorithm>
#include <string>
#include <vector>

#include "app/appsql.h"
#include "app/querystatus.h"
#include "app/sessionwait.h"
#include "app/valueform.h"
#include "db/catalog.h"
#include "db/exportresult.h"
#include "db/odbcconn.h"
#include "db/odbctext.h"
#include "db/rowedit.h"
#include "db/sqlresult.h"
#include "dialogs/gfxdialogs.h"
#include "display/clipboard.h"
#include "display/keycodes.h"
#include "grids/wgdbgrid.h"
#include "grids/wgfilterline.h"
#include "widgets/wgcompletion.h"
#include "widgets/wgedit.h"
#include "widgets/wgstatusbar.h"

namespace {

// Ctrl+Alt+C's formats, in the order the list shows them.
const struct {
  // The title is also how OpenCopyAs finds the format picked, so no two may be equal.
  const char *Title;
  TExportFormat Format;
} CopyFormats[] = {
    {"CSV", efCsv},
    {"TSV with titles", efTsv},
    {"JSON Lines", efJsonLines},
    {"Markdown table", efMarkdown},
    {"SQL INSERT statements", efInsert},
};

// The rows and columns a copy takes: the range of more than one cell, else everything shown.
void CopiedBounds(const TWGDBGRID &grid, int32_t &top, int32_t &left, int32_t &bottom,
                  int32_t &right) {
  grid.RangeBounds(top, left, bottom, right);
  // A range of a single cell counts as none: with top = bottom = 4 and left = right = 2 the copy
  // takes all rows and columns.
  if (grid.HasRange() && (top < bottom || left < right))
    return;
  top = 1;
  left = 1;
  bottom = grid.RowCount();
  right = grid.ColumnCount();
}

} // namespace

bool TSQLFORM::RowsKey(uint16_t key, uint16_t shift) {
  // The editing keys need the focus in the grid and no statement running. The commands below do
  // without both, except that Ctrl+Shift+S during a run is taken but does nothing.
  if (!Running() && FActiveWidget == Grid && EditKey(key, shift))
    return true;
  if (!(shift & SS_CHAR) || !(shift & SS_CONTROL))
    return false;
  if ((key == 's' || key == 'S') && (shift & SS_SHIFT) && !(shift & SS_ALT)) {
    if (!Running())
      ApplyEdits();
    return true;
  }
  if ((key == 'f' || key == 'F') && (shift & SS_SHIFT) && !(shift & SS_ALT)) {
    ShowFilterLine(true);
    FilterLine->Open();
    return true;
  }
  if ((key == 'c' || key == 'C') && (shift & SS_ALT) && !(shift & SS_SHIFT)) {
    OpenCopyAs();
    return true;
  }
  return false;
}

void TSQLFORM::ShowFilterLine(bool show) {
  // Without this test a second call with the same value would shift the grid once more.
  if (show == FilterLine->FVisible)
    return;
  const int32_t room = FilterLine->HEIGHT + 1;
  if (show) {
    // The line takes the grid's old top edge, so it is placed before the grid moves. With a height
    // of 20 the grid then starts 21 pixels lower and is 21 shorter, which leaves its bottom edge
    // where it was.
    FilterLine->SetDimensions(Grid->LEFT, Grid->TOP, Grid->WIDTH, FilterLine->HEIGHT);
    Grid->MoveAndResizeBy(0, room, 0, -room);
  } else {
    Grid->MoveAndResizeBy(0, -room, 0, room);
  }
  FilterLine->SetVisible(show);
}

void TSQLFORM::ShowRowsStatus() {
  const TROWVIEW &view = Grid->View();
  std::string text;
  // With a filter both counts appear, such as "12 of 120 rows" when 12 of the 120 rows taken are
  // shown.
  if (Tabs.MessagesShown() || !Grid->ResultSet || Grid->ResultSet->FieldCount == 0)
    text = "";
  else if (view.Filter())
    text = std::to_string(view.ShownRows()) + " of " + std::to_string(view.TakenRows()) + " rows";
  else
    text = RowsStatus(view.TakenRows());
  StatusBar->SetSection(STATUS_ROWS, text);
  FilterLine->ShowState();
}

void TSQLFORM::OpenCopyAs() {
  if (!Grid->ResultSet || Grid->ColumnCount() == 0)
    return;
  if (!FCopyAsPopup)
    FCopyAsPopup.reset(NewWidget<TCOMPLETIONPOPUP>(nullptr));
  std::vector<Text16> titles;
  for (const auto &format : CopyFormats)
    titles.push_back(Str8To16(format.Title));
  // The popup hands back the text of the choice, not its index, so the format is found by
  // comparing titles.
  FCopyAsPopup->OnPick = [this](const Text16 &choice) {
    for (const auto &format : CopyFormats)
      if (Str8To16(format.Title) == choice)
        CopyRowsAs(format.Format);
  };
  // Under the focused row, where the eye is.
  const int32_t shown = std::clamp(Grid->FocusRow - Grid->FirstRow + 1, 1, Grid->VisibleLines());
  // With the focus on row 15 and row 11 on top, shown is 5, and the list opens 2 pixels below the
  // fifth line. The clamp keeps it within the grid's lines when the focused row is scrolled out of
  // view.
  FCopyAsPopup->Open(Grid, 8, Grid->HeaderHeight + shown * Grid->RowHeight + 2, titles);
}

bool TSQLFORM::CopyRowsAs(TExportFormat format) {
  if (!Grid->ResultSet)
    return false;
  int32_t top, left, bottom, right;
  CopiedBounds(*Grid, top, left, bottom, right);
  // Field numbers count from 1. A column without a field is left out, so there may be fewer fields
  // than columns in the range.
  std::vector<int32_t> fields;
  for (int32_t col = left; col <= right; ++col)
    if (const TDBCOLUMN *column = Grid->GetColumn(col - 1); column && column->FieldIndex > 0)
      fields.push_back(column->FieldIndex);
  const TSQLRESULT &rows = *Grid->ResultSet;
  // The INSERT case below sets columns[i] from fields[i], so the two must stay in the same order.
  std::vector<TExportColumn> columns = ExportColumns(rows, fields);
  TINSERTTARGET insert;
  if (format == efInsert) {
    // This is settled before the clipboard is written, so a refused copy leaves its content alone.
    const TBASETABLE table = CommonBaseTable(rows, fields);
    if (table.Table.empty()) {
      ShowMessageBox("INSERT statements need the rows of one table: these columns come from "
                     "several tables, or one of them from none (an expression).",
                     "Copy as INSERT");
      return false;
    }
    const TDRIVERTRAITS &traits = OwnSession().Connection().Traits();
    insert = {QuoteIdentifier(table.Table, traits), traits.Quote, traits.Family == sfMySQL,
              traits.Family != sfPostgreSQL};
    // The table's own names of the columns, which an alias in the statement hides.
    for (size_t i = 0; i < fields.size(); ++i)
      if (const std::string &base = rows.FieldByIndex(fields[i])->BaseColumn; !base.empty())
        columns[i].Name = ToUtf8(base);
  }
  // top and bottom count the rows as the view shows them, sorted and filtered, so the view goes
  // along to find the records.
  const std::string text =
      ExportedText(Grid->View(), fields, std::move(columns), top, bottom, format, insert);
  SetClipboardText(FromUtf8(text.data(), text.size()));
  return true;
}

// --- editing ------------------------------------------------------------------------------------

namespace {

// F2 (its X keysym) edits the focused cell while the grid has the focus.
constexpr uint16_t KEY_EDIT = 0xFFBF;

// Shift, Control, Alt and their kin (their X keysyms), which come as keys of their own.
bool IsModifierKey(uint16_t key) { return key >= 0xFFE1 && key <= 0xFFEE; }

} // namespace

bool TSQLFORM::EditKey(uint16_t key, uint16_t shift) {
  // Modifier keys leave before FDropArmed is touched, so pressing Shift between two Escapes does
  // not disarm the drop.
  if ((shift & SS_CHAR) || !Grid->ResultSet || IsModifierKey(key))
    return false;
  // Any other key than a second Escape keeps the marks.
  const bool armed = std::exchange(FDropArmed, false);
  // A key with Ctrl or Alt has disarmed the drop by now; it is then left to RowsKey's other
  // commands.
  if (shift & (SS_CONTROL | SS_ALT))
    return false;
  switch (key) {
  case KEY_EDIT:
    EditFocusedCell();
    return true;
  case KEY_DELETE:
    DeleteFocusedRows();
    return true;
  case KEY_INSERT:
    InsertRow();
    return true;
  case KEY_ESCAPE:
    // With nothing marked Escape is not taken, so that it can act elsewhere.
    if (FEdits->Empty())
      return false;
    if (armed) {
      // Clearing also removes the rows added, so the scroll bars are set anew before the grid is
      // painted.
      FEdits->Clear();
      Grid->UpdateScrollBars();
      Grid->DoPaint();
      SetWindowTitle8("Edits dropped");
    } else {
      FDropArmed = true;
      SetWindowTitle8("Drop " + std::to_string(FEdits->Marks()) +
                      " marked edits? Escape again drops them, Ctrl+Shift+S applies them");
    }
    return true;
  default:
    return false;
  }
}

// Hides the cell's field without storing what was typed, unlike CloseCellEditor, and resets what
// belongs to the shown result: the marks, the edit target and the armed drop.
void TSQLFORM::ForgetEdits() {
  if (FCellEditor && FCellEditor->FVisible) {
    FCellEditor->SetVisible(false);
    Grid->SetActiveWidget(nullptr);
  }
  FEdits->Clear();
  FEditTarget.reset();
  FDropArmed = false;
}

bool TSQLFORM::EditableResult() {
  // While rows still arrive the answer is no, without a message.
  if (!Grid->ResultSet || !ResultSet->FetchIsOver())
    return false;
  // The database is asked once per result: the answer, a refusal included, is kept until
  // ForgetEdits resets it.
  if (!FEditTarget) {
    // The work shares ownership of what it writes to, and the form takes its own copy only after
    // the wait.
    auto target = std::make_shared<TEDITTARGET>();
    TSESSIONWAIT wait;
    wait.Form = this;
    const TSQLRESULT *rows = ResultSet.get();
    RunAndWait(
        OwnSession(), [target, rows](TSQLDBCONNECTION &c) { *target = FindEditTarget(c, *rows); },
        wait);
    FEditTarget = std::make_unique<TEDITTARGET>(*target);
  }
  if (!FEditTarget->Editable())
    ShowMessageBox("These rows cannot be edited: " + FEditTarget->Reason + ".", "Read-only rows");
  return FEditTarget->Editable();
}

void TSQLFORM::EditFocusedCell() {
  const TDBCOLUMN *column = Grid->GetColumn(Grid->FocusCol - 1);
  const int32_t record = Grid->EditRecordAt(Grid->FocusRow);
  // EditableResult stands last because it may query the database and show a message, which a cell
  // without a field or record should not cause.
  if (!column || column->FieldIndex < 1 || record == 0 || !EditableResult())
    return;
  // CloseCellEditor stores under these, not under the grid's focus, which may already be on
  // another cell by then.
  FEditRecord = record;
  FEditField = column->FieldIndex;
  const TSQLFIELD &field = *ResultSet->FieldByIndex(FEditField);
  std::string text;
  // An edit not yet applied goes before the stored value. New rows have negative record numbers
  // and nothing stored, so their untouched cells start empty, as NULL does.
  if (const TROWEDITS::TVALUE *edited = FEdits->Edited(record, FEditField))
    text = edited->value_or("");
  else if (record > 0)
    text = ReadEditValue(field, ResultSet->PackedRowAt(record)).value_or("");
  if (!FCellEditor) {
    FCellEditor = CreateEdit(Grid, 0, 0, 40, 0);
    FCellEditor->OnKeyPress = [this](TWIDGET *, uint16_t &key, uint16_t &shift, bool &consumed) {
      if (shift & SS_CHAR)
        return;
      // Return keeps the text and Escape drops it; both are marked consumed so that they end here.
      if (key == KEY_RETURN || key == KEY_ESCAPE) {
        consumed = true;
        CloseCellEditor(key == KEY_RETURN);
      }
    };
    // A move to another cell keeps what was typed, as Return does.
    Grid->OnFocusChange = [this](TWIDGET *, int32_t, int32_t) {
      if (FCellEditor->FVisible)
        CloseCellEditor(true);
    };
  }
  Grid->FollowFocus();
  const TGfxRect cell = Grid->CellRect(Grid->FocusRow, Grid->FocusCol);
  // At least 60 pixels wide, so that a narrow column still leaves room to type.
  FCellEditor->SetDimensions(cell.Left, cell.Top, std::max(cell.Width, 60), cell.Height);
  FCellEditor->SetText8(text);
  FCellEditor->SetVisible(true);
  Grid->SetActiveWidget(FCellEditor);
  FCellEditor->SelectAll();
}

void TSQLFORM::CloseCellEditor(bool keep) {
  if (keep)
    FEdits->SetValue(FEditRecord, FEditField, FCellEditor->GetText8());
  FCellEditor->SetVisible(false);
  // Keys go to the grid again, not to the hidden field.
  Grid->SetActiveWidget(nullptr);
  SetActiveWidget(Grid);
  Grid->DoPaint();
}

void TSQLFORM::DeleteFocusedRows() {
  if (!EditableResult())
    return;
  int32_t top, left, bottom, right;
  Grid->RangeBounds(top, left, bottom, right);
  // Marks are toggled row by row: Delete on a marked row unmarks it, and a range with mixed marks
  // has them swapped. A row without a record gives 0 and is skipped.
  for (int32_t row = top; row <= bottom; ++row)
    if (const int32_t record = Grid->EditRecordAt(row))
      FEdits->ToggleDeleted(record);
  Grid->DoPaint();
}

void TSQLFORM::InsertRow() {
  if (!EditableResult())
    return;
  // The row is added first, because the focus then goes to the last row RowCount reports.
  FEdits->AddRow();
  Grid->UpdateScrollBars();
  Grid->SetFocusRow(Grid->RowCount());
  Grid->SetFocusCol(1);
  Grid->DoPaint();
}

void TSQLFORM::ApplyEdits() {
  // EditableResult also fills FEditTarget, which is dereferenced below, so this test cannot be
  // moved down.
  if (Running() || FEdits->Empty() || !EditableResult())
    return;
  const TROWVIEW &view = Grid->View();
  // The rows as the grid numbers them, for the messages.
  auto rowName = [&view](int32_t record) {
    // Record -2 reads "new row 2". Other records are looked up in the view, where sorting may put
    // record 7 in row 3; one the filter hides is named by its record number.
    if (record < 0)
      return "new row " + std::to_string(-record);
    for (int32_t row = 1; row <= view.ShownRows(); ++row)
      if (view.RecordAt(row) == record)
        return "row " + std::to_string(row);
    return "record " + std::to_string(record);
  };
  auto statements = std::make_shared<std::vector<TEDITSTATEMENT>>(
      FEdits->Statements(*ResultSet, *FEditTarget, OwnSession().Connection().Traits()));
  std::string text;
  for (const TEDITSTATEMENT &statement : *statements)
    text += StatementText(statement) + "\n";
  ShowValueWindow(text, "Statements to apply: " + std::to_string(statements->size()));
  auto error = std::make_shared<std::string>();
  TSESSIONWAIT wait;
  wait.Form = this;
  // Without the :: the name would mean this method. The list and the error text are shared with
  // the work, but rowName refers to the grid's view, which has to stay as it is until the wait
  // ends.
  RunAndWait(
      OwnSession(),
      [statements, error, rowName](TSQLDBCONNECTION &c) {
        ::ApplyEdits(c, *statements, rowName, *error);
      },
      wait);
  // The marks are kept on an error, so they can be corrected and applied again.
  if (!error->empty()) {
    ShowMessageBox(*error, "Edits not applied");
    return;
  }
  // The rows again, as the database now holds them.
  FEdits->Clear();
  // The marks name records of the old result, so they are cleared before new rows come in.
  RunQuery(FShownSql);
  SetWindowTitle8("Edits applied; " + Str16To8(WINDOWTITLE));
}
