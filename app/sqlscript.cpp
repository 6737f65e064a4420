// Shift+F9: the editor's text as a script, its statements run one after the other on the form's
// connection.
#include <algorithm>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "app/appsql.h"
#include "core/sqlsplit.h"
#include "db/odbcconn.h"
#include "db/sqlresult.h"
#include "dialogs/gfxdialogs.h"
#include "display/gfxdisplay.h"
#include "grids/wgdbgrid.h"
#include "widgets/wgmemo.h"

namespace {

// The cursor at a byte offset of the memo's text (lines joined by CR LF).
void PlaceCursor(TWGMEMO &memo, const std::string &text, size_t offset, int line) {
  const size_t lineStart = text.rfind('\n', offset == 0 ? 0 : offset - 1);
  const size_t from = lineStart == std::string::npos || offset == 0 ? 0 : lineStart + 1;
  memo.FCursorLine = line;
  memo.FCursorPos = Length16(Str8To16(text.substr(from, offset - from)));
  memo.ResetSelection();
  memo.KeepCursorVisible();
  if (memo.HasWindow())
    memo.DoPaint();
}

} // namespace

void TSQLFORM::RunScript(const std::string &text, size_t start) {
  const std::vector<TSQLSTATEMENT> statements = SplitStatements(text);
  // Where the text stands in the editor: its offset, and the lines before it.
  const std::string whole = start ? Memo->Text() : text;
  const int linesBefore = static_cast<int>(std::count(whole.begin(), whole.begin() + start, '\n'));
  auto placeCursor = [&](const TSQLSTATEMENT &statement) {
    PlaceCursor(*Memo, whole, start + statement.Start, linesBefore + statement.Line);
    SetActiveWidget(Memo);
  };
  bool reconnecting = false;
  if (!StartRun(!statements.empty(), reconnecting))
    return;
  const size_t total = statements.size();
  const std::string of = " of " + std::to_string(total);
  Grid->SetResultSet(nullptr, true);
  ResultSet.reset();
  // The last result with rows, which the grid keeps showing while later statements run.
  std::unique_ptr<TSQLRESULT> shown;
  size_t done = 0;
  bool stopped = false;
  for (const TSQLSTATEMENT &statement : statements) {
    const std::string sql = text.substr(statement.Start, statement.End - statement.Start);
    const std::string number = std::to_string(done + 1);
    SetWindowTitle8("Running statement " + number + of + "...");
    FlushDisplay();
    FCancel = Connection->Canceller();
    FCancel->Clear();
    FCancelRequested = false;
    BeginRecord(sql);
    std::unique_ptr<TSQLRESULT> opened;
    try {
      opened = Execute(sql);
    } catch (const std::exception &error) {
      RecordRun(nullptr);
      SetWindowTitle8("Error has happened");
      ShowMessageBox(error.what(), "SQL error: -1");
      break;
    }
    if (FCancelRequested || !Connection) {
      RecordRun(nullptr);
      stopped = true;
      break;
    }
    if (!opened) {
      ShowStatementError("Statement " + number + of + ", line " +
                         std::to_string(linesBefore + statement.Line) + ":\r");
      placeCursor(statement);
      break;
    }
    if (opened->FieldCount == 0) {
      RecordRun(opened.get());
      ++done;
      continue;
    }
    // A result with rows replaces the one shown: its rows arrive as F9's do.
    Grid->SetResultSet(nullptr, true);
    shown.reset();
    ResultSet = std::move(opened);
    Grid->SetResultSet(ResultSet.get(), true);
    Fetch();
    Grid->ShowNewRows();
    stopped = !Connection || ResultSet->FetchEnd() == feStopped;
    // A fetch error, shown in its box already, ends the script as a failed statement does.
    const bool failed = ResultSet->FetchFailed();
    shown = std::move(ResultSet);
    if (failed) {
      placeCursor(statement);
      break;
    }
    ++done;
    if (stopped)
      break;
  }
  ResultSet = std::move(shown);
  std::string title = done == total ? std::to_string(total) + " statements run"
                                    : std::to_string(done) + of + " statements run";
  if (ResultSet)
    title += ", " + std::to_string(Grid->View().ShownRows()) + " rows";
  title += " (" + DatabaseName + ")";
  if (stopped)
    title += ", stopped";
  SetWindowTitle8((reconnecting ? "Reconnected; " : "") + title);
  FQueryRunning = false;
}
