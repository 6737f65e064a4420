// Shift+F9: the editor's text as a script, its statements run one after the other on the form's
// connection.
#include <algorithm>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "app/appsql.h"
#include "app/sqlrun.h"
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
  DropResult();
  // The last result with rows, which the grid keeps showing while later statements run.
  std::unique_ptr<TSQLRESULT> shown;
  size_t done = 0;
  bool stopped = false;
  // Each statement is a run of its own on the session, as F9 runs one.
  for (const TSQLSTATEMENT &statement : statements) {
    const std::string number = std::to_string(done + 1);
    SetWindowTitle8("Running statement " + number + of + "...");
    FlushDisplay();
    StartStatement(text.substr(statement.Start, statement.End - statement.Start));
    std::unique_ptr<TSQLRESULT> opened;
    try {
      opened = Execute();
    } catch (const std::exception &error) {
      ShowRunException(error);
      break;
    }
    const TRUNSTATE state = FRun->State();
    if (state == TRUNSTATE::Stopped || state == TRUNSTATE::StoppedBusy) {
      // Kept as failed, unless it was when it returned.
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
      Session->Release(std::move(opened));
      ++done;
      continue;
    }
    // A result with rows replaces the one shown: its rows arrive as F9's do.
    ResultSet = std::move(shown);
    ShowAndFetch(std::move(opened), false);
    shown = std::move(ResultSet);
    // A fetch error, shown in its box already, ends the script as a failed statement does.
    if (FRun->State() == TRUNSTATE::Failed) {
      placeCursor(statement);
      break;
    }
    ++done;
    stopped = FRun->State() != TRUNSTATE::Showing;
    if (stopped)
      break;
  }
  ResultSet = std::move(shown);
  std::string title = done == total ? std::to_string(total) + " statements run"
                                    : std::to_string(done) + of + " statements run";
  if (ResultSet)
    title += ", " + std::to_string(Grid->View().TakenRows()) + " rows";
  title += " (" + DatabaseName + ")";
  if (stopped)
    title += ", stopped";
  SetWindowTitle8((reconnecting ? "Reconnected; " : "") + title);
  FRun.reset();
}
