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

void TSQLFORM::RunScript(const std::string &text, size_t start, bool keepEditorFocus) {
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
  FKeepEditorFocus = keepEditorFocus;
  const size_t total = statements.size();
  const std::string of = " of " + std::to_string(total);
  size_t done = 0;
  bool stopped = false, failed = false;
  // Each statement is a run of its own on the session, as F9 runs one; each result set with rows
  // gets a tab, each statement a line in the messages.
  for (const TSQLSTATEMENT &statement : statements) {
    const std::string number = std::to_string(done + 1);
    Say("Running statement " + number + of + "...");
    FlushDisplay();
    StartStatement(text.substr(statement.Start, statement.End - statement.Start));
    const TSTATEMENTPLACE place = PlaceOf(start + statement.Start);
    bool executed = false;
    try {
      std::unique_ptr<TSQLRESULT> opened = Execute();
      executed = opened != nullptr;
      if (executed && FRun->State() != TRUNSTATE::Failed)
        FetchEveryResult(std::move(opened), false);
      else
        OwnSession().Release(std::move(opened));
    } catch (const std::exception &error) {
      ShowRunException(error);
      AddStatementMessage(place);
      failed = true;
      break;
    }
    const TRUNSTATE state = FRun->State();
    if (state == TRUNSTATE::Stopped || state == TRUNSTATE::StoppedBusy) {
      // Kept as failed, unless it was when it returned.
      RecordRun(nullptr);
      AddStatementMessage(place);
      stopped = true;
      break;
    }
    if (state == TRUNSTATE::Failed) {
      // A fetch error was shown in its box already.
      if (!executed)
        ShowStatementError("Statement " + number + of + ", line " +
                           std::to_string(linesBefore + statement.Line) + ":\r");
      AddStatementMessage(place);
      placeCursor(statement);
      failed = true;
      break;
    }
    AddStatementMessage(place);
    ++done;
    // The rows of all tabs reached the memory limit: the statements after it would find none.
    if (ShowMemoryStop()) {
      stopped = true;
      break;
    }
  }
  std::string title = done == total ? std::to_string(total) + " statements run"
                                    : std::to_string(done) + of + " statements run";
  if (Tabs.RunResults > 0)
    title += ", " + std::to_string(Grid->View().TakenRows()) + " rows";
  title += " (" + DatabaseName + ")";
  if (stopped)
    title += ", stopped";
  EndRunTabs(failed);
  if (!failed && !keepEditorFocus)
    SetActiveWidget(Tabs.MessagesShown() ? static_cast<TWIDGET *>(Tabs.Messages) : Grid);
  Say((reconnecting ? ReconnectedTitle() : "") + title);
  FRun.reset();
}

TSTATEMENTPLACE TSQLFORM::PlaceOf(size_t offset) const {
  if (offset == std::string::npos)
    return {0, 0};
  const std::string text = Memo->Text();
  offset = std::min(offset, text.size());
  TSTATEMENTPLACE place;
  place.Line = 1 + static_cast<int>(std::count(text.begin(), text.begin() + offset, '\n'));
  const size_t lineStart = text.rfind('\n', offset == 0 ? 0 : offset - 1);
  const size_t from = lineStart == std::string::npos || offset == 0 ? 0 : lineStart + 1;
  place.Column = Length16(Str8To16(text.substr(from, offset - from)));
  return place;
}

void TSQLFORM::PutCursorAt(int line, int column) {
  Memo->FCursorLine = std::clamp(line, 1, Memo->LineCount());
  Memo->FCursorPos = std::clamp(column - 1, 0, Length16(Memo->GetLine(Memo->FCursorLine)));
  Memo->ResetSelection();
  Memo->KeepCursorVisible();
  SetActiveWidget(Memo);
  if (Memo->HasWindow())
    Memo->DoPaint();
}

void TSQLFORM::SelectInEditor(size_t from, size_t to) {
  const TSTATEMENTPLACE start = PlaceOf(from), end = PlaceOf(to);
  Memo->FSelStartLine = start.Line;
  Memo->FSelStartPos = start.Column;
  Memo->FSelEndLine = end.Line;
  Memo->FSelEndPos = end.Column;
  Memo->FCursorLine = end.Line;
  Memo->FCursorPos = end.Column;
  Memo->KeepCursorVisible();
  if (Memo->HasWindow())
    Memo->DoPaint();
}
