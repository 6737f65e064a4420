// The query form's commands on the rows it shows: the filter line and the status bar's count of
// the rows, reached by their keys also while rows arrive.
#include <string>

#include "app/appsql.h"
#include "db/sqlresult.h"
#include "display/keycodes.h"
#include "grids/wgdbgrid.h"
#include "grids/wgfilterline.h"
#include "widgets/wgstatusbar.h"

bool TSQLFORM::RowsKey(uint16_t key, uint16_t shift) {
  if (!(shift & SS_CHAR) || !(shift & SS_CONTROL))
    return false;
  if ((key == 'f' || key == 'F') && (shift & SS_SHIFT) && !(shift & SS_ALT)) {
    FilterLine->Open();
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
