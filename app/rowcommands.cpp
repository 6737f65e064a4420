// The query form's commands on the rows it shows: the filter line, the status bar's count of the
// rows and the copies in other formats, reached by their keys also while rows arrive.
#include <algorithm>
#include <string>
#include <vector>

#include "app/appsql.h"
#include "db/exportresult.h"
#include "db/odbcconn.h"
#include "db/odbctext.h"
#include "db/sqlresult.h"
#include "dialogs/gfxdialogs.h"
#include "display/clipboard.h"
#include "display/keycodes.h"
#include "grids/wgdbgrid.h"
#include "grids/wgfilterline.h"
#include "widgets/wgcompletion.h"
#include "widgets/wgstatusbar.h"

namespace {

// Ctrl+Alt+C's formats, in the order the list shows them.
const struct {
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
  if (grid.HasRange() && (top < bottom || left < right))
    return;
  top = 1;
  left = 1;
  bottom = grid.RowCount();
  right = grid.ColumnCount();
}

// The name as a statement of the connection's server writes it.
std::string NameFor(const TDRIVERTRAITS &traits, const std::string &name) {
  return NeedsQuoting(name, traits.Family, traits.Keywords) ? QuoteName(name, traits.Quote) : name;
}

} // namespace

bool TSQLFORM::RowsKey(uint16_t key, uint16_t shift) {
  if (!(shift & SS_CHAR) || !(shift & SS_CONTROL))
    return false;
  if ((key == 'f' || key == 'F') && (shift & SS_SHIFT) && !(shift & SS_ALT)) {
    FilterLine->Open();
    return true;
  }
  if ((key == 'c' || key == 'C') && (shift & SS_ALT) && !(shift & SS_SHIFT)) {
    OpenCopyAs();
    return true;
  }
  return false;
}

void TSQLFORM::ShowRowsStatus() {
  const TROWVIEW &view = Grid->View();
  std::string text;
  if (view.Filter())
    text = std::to_string(view.ShownRows()) + " of " + std::to_string(view.TakenRows()) + " rows";
  else if (Grid->ResultSet && Grid->ResultSet->FieldCount > 0)
    text = std::to_string(view.TakenRows()) + " rows";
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
  FCopyAsPopup->OnPick = [this](const Text16 &choice) {
    for (const auto &format : CopyFormats)
      if (Str8To16(format.Title) == choice)
        CopyRowsAs(format.Format);
  };
  // Under the focused row, where the eye is.
  const int32_t shown = std::clamp(Grid->FocusRow - Grid->FirstRow + 1, 1, Grid->VisibleLines());
  FCopyAsPopup->Open(Grid, 8, Grid->HeaderHeight + shown * Grid->RowHeight + 2, titles);
}

bool TSQLFORM::CopyRowsAs(TExportFormat format) {
  if (!Grid->ResultSet)
    return false;
  int32_t top, left, bottom, right;
  CopiedBounds(*Grid, top, left, bottom, right);
  std::vector<int32_t> fields;
  for (int32_t col = left; col <= right; ++col)
    if (const TDBCOLUMN *column = Grid->GetColumn(col - 1); column && column->FieldIndex > 0)
      fields.push_back(column->FieldIndex);
  const TSQLRESULT &rows = *Grid->ResultSet;
  std::vector<TExportColumn> columns = ExportColumns(rows, fields);
  TINSERTTARGET insert;
  if (format == efInsert) {
    const TBASETABLE table = CommonBaseTable(rows, fields);
    if (table.Table.empty()) {
      ShowMessageBox("INSERT statements need the rows of one table: these columns come from "
                     "several tables, or one of them from none (an expression).",
                     "Copy as INSERT");
      return false;
    }
    const TDRIVERTRAITS &traits = OwnSession().Connection().Traits();
    insert = {NameFor(traits, table.Table), traits.Quote, traits.Family == sfMySQL,
              traits.Family != sfPostgreSQL};
    // The table's own names of the columns, which an alias in the statement hides.
    for (size_t i = 0; i < fields.size(); ++i)
      if (const std::string &base = rows.FieldByIndex(fields[i])->BaseColumn; !base.empty())
        columns[i].Name = ToUtf8(base);
  }
  const std::string text =
      ExportedText(Grid->View(), fields, std::move(columns), top, bottom, format, insert);
  SetClipboardText(FromUtf8(text.data(), text.size()));
  return true;
}
