#include "app/appsql.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <utility>
#include <vector>

#include "app/history.h"
#include "app/messagelist.h"
#include "app/querykeys.h"
#include "app/querylayout.h"
#include "app/querystatus.h"
#include "app/sessionwait.h"
#include "app/settings.h"
#include "app/sqlrun.h"
#include "app/sqlzoom.h"
#include "app/structurepane.h"
#include "app/userfiles.h"
#include "app/valueform.h"
#include "core/sqlsplit.h"
#include "db/odbcconn.h"
#include "db/rowedit.h"
#include "db/sqlresult.h"
#include "db/sqlsession.h"
#include "dialogs/gfxdialogs.h"
#include "display/gfxdisplay.h"
#include "display/keycodes.h"
#include "display/msgqueue.h"
#include "grids/wgdbgrid.h"
#include "grids/wgfilterline.h"
#include "widgets/wgcompletion.h"
#include "widgets/wgedit.h"
#include "widgets/wgfindbar.h"
#include "widgets/wgmemo.h"
#include "widgets/wgstatusbar.h"
#include "widgets/wgtabrow.h"

namespace {

// X cursor-font shapes: the vertical double arrow that marks the splitter under the editor, the
// horizontal one the splitter right of the structure pane.
constexpr unsigned CURSOR_SB_V_DOUBLE_ARROW = 116;
constexpr unsigned CURSOR_SB_H_DOUBLE_ARROW = 108;

// Neither the memo nor the grid may be dragged down to this height or less.
constexpr int32_t MIN_PANE_HEIGHT = 10;
// F2 (its X keysym) shows and hides the structure pane, which starts this wide, or a third of the
// form when that is less, and is never dragged narrower than MIN_STRUCTURE_WIDTH; the editor
// and the grid keep at least that much too.
constexpr uint16_t KEY_STRUCTURE = 0xFFBF;
constexpr int32_t STRUCTURE_WIDTH = 220;
constexpr int32_t MIN_STRUCTURE_WIDTH = 60;

// While a job runs the form looks at it every JOB_TICK_MS. While rows arrive the grid and the
// title take them in every REFRESH_INTERVAL, and every FIRST_ROWS_TICK_MS until the grid's view
// is full, so that the first screen of rows shows at once.
constexpr int JOB_TICK_MS = 100;
constexpr int FIRST_ROWS_TICK_MS = 25;
constexpr auto REFRESH_INTERVAL = std::chrono::milliseconds(100);

void WriteLine(const char *line) {
  std::printf("%s\n", line);
  std::fflush(stdout);
}

// A second after Escape the form stops waiting for a job that has not returned; half-way there
// a fetch that is still in the driver is asked to cancel its call too.
constexpr auto GIVE_UP_AFTER = std::chrono::seconds(1);
constexpr auto CANCEL_FETCH_AFTER = std::chrono::milliseconds(500);

} // namespace

// --- TSQLFORM ---------------------------------------------------------------------------------

namespace {

// The query windows that exist, so that the texts of all of them are kept when the program ends.
std::vector<TSQLFORM *> &QueryWindows() {
  static std::vector<TSQLFORM *> windows;
  return windows;
}

} // namespace

void KeepEveryEditorText() {
  for (TSQLFORM *form : QueryWindows())
    form->KeepEditorTextAtExit();
}

bool SettleEveryTransaction() {
  // Windows closed before may be freed while a transaction's end is waited for.
  const std::vector<TSQLFORM *> windows = QueryWindows();
  for (TSQLFORM *form : windows)
    if (std::ranges::find(QueryWindows(), form) != QueryWindows().end() && form->FVisible &&
        !form->SettleTransaction())
      return false;
  return true;
}

TSQLFORM::TSQLFORM(TCOMPONENT *owner) : TGFXFORM(owner), FEdits(std::make_unique<TROWEDITS>()) {
  QueryWindows().push_back(this);
}

TSQLFORM::~TSQLFORM() {
  std::erase(QueryWindows(), this);
  // The grid reads the result set on every paint: detach it before the rows go. A fetch may
  // still be filling the result: it is stopped, and the result goes to the session's worker,
  // which frees it once the fetch has returned, then disconnects (a connection handed over and
  // never used gets its session here, so that this thread makes no driver call). So do the
  // results of the other tabs.
  if (Grid)
    Grid->SetResultSet(nullptr, true);
  if (ResultSet)
    ResultSet->RequestStop();
  if (Session || Connection) {
    OwnSession().Release(std::move(ResultSet));
    for (TRESULTTAB &tab : Tabs.Tabs) {
      tab.Grid->SetResultSet(nullptr, true);
      OwnSession().Release(std::move(tab.Parked));
    }
  }
  Session.reset();
}

TSQLSESSION &TSQLFORM::OwnSession() {
  // A form given no connection has one that is not connected: its statements say so.
  if (!Session)
    Session = NewSession(Connection ? std::move(Connection) : std::make_unique<TSQLDBCONNECTION>());
  return *Session;
}

void TSQLFORM::DoAfterCreate() {
  TGFXFORM::DoAfterCreate();
  DatabaseName = "";
  SetWindowTitle8("SQL query");
  SetDimensions(10, 10, 400, 300);
  FWindowPosition = WINPOS_BY_WINDOW_MANAGER;

  Memo = NewWidget<TWGMEMO>(this);
  Memo->SetDimensions(1, 1, WIDTH - 2, 70);
  Memo->SetAnchors(anleft | anright | antop);
  // Tab indents the SQL; Ctrl+Tab, which the memo leaves alone, moves the focus on.
  Memo->FWantTabs = true;
  Memo->FHint = Str8To16("F9 runs the SQL, F1 lists the keys");
  Memo->SetHighlighting(true);
  Memo->SetGutter(true);
  Memo->SetBracketMatching(true);
  Memo->FLineComment = Str8To16("--");
  Memo->OnChange = [this](TWIDGET *) { TextChanged(); };
  // The history's steps, which the memo would take as cursor movement.
  Memo->OnKeyPress = [this](TWIDGET *, uint16_t &key, uint16_t &shift, bool &consumed) {
    if ((key == KEY_UP || key == KEY_DOWN) && (shift & SS_CONTROL) && !(shift & SS_CHAR) &&
        !Running()) {
      consumed = true;
      StepHistory(key == KEY_UP);
    }
    // The result tabs' keys, which the memo would take as its own.
    if (!consumed && !Running() && TabKey(key, shift))
      consumed = true;
  };

  StatusBar = NewWidget<TWGSTATUSBAR>(this);
  StatusBar->SetDimensions(0, HEIGHT - StatusBar->HEIGHT, WIDTH, StatusBar->HEIGHT);
  StatusBar->SetAnchors(anleft | anright | anbottom);

  // The tab row under the editor, and under it the shown result or the messages.
  Tabs.Row = NewWidget<TWGTABROW>(this);
  Tabs.Row->SetDimensions(1, Memo->TOP + Memo->HEIGHT + SPLITTER_SIZE, WIDTH - 2, Tabs.Row->HEIGHT);
  Tabs.Row->SetAnchors(anleft | anright | antop);
  Tabs.Row->OnTabClick = [this](TWIDGET *, size_t index, int button) { TabClick(index, button); };
  Grid = NewResultGrid();
  const int32_t resultsTop = Tabs.Row->TOP + Tabs.Row->HEIGHT;
  Grid->SetDimensions(1, resultsTop, WIDTH - 2, StatusBar->TOP - 1 - resultsTop);
  Grid->SetVisible(true);
  Tabs.Messages = NewWidget<TMESSAGELIST>(this);
  Tabs.Messages->SetDimensions(Grid->LEFT, Grid->TOP, Grid->WIDTH, Grid->HEIGHT);
  Tabs.Messages->SetAnchors(anleft | anright | antop | anbottom);
  Tabs.Messages->SetVisible(false);
  Tabs.Messages->OnGoTo = [this](int line, int column) { PutCursorAt(line, column); };
  Tabs.Messages->OnKeyPress = [this](TWIDGET *, uint16_t &key, uint16_t &shift, bool &consumed) {
    consumed = !Running() && TabKey(key, shift);
  };
  FSplitPermille = SplitPermille(Memo->HEIGHT, Grid->HEIGHT);

  // The filter line takes the top of the grid's room while it is open (see ShowFilterLine); made
  // after the grid, it comes after it in the focus order, so that Ctrl+Tab goes from the editor
  // to the grid.
  FilterLine = NewWidget<TWGFILTERLINE>(this);
  FilterLine->SetDimensions(1, Grid->TOP, WIDTH - 2, FilterLine->HEIGHT);
  FilterLine->SetAnchors(anleft | anright | antop);
  FilterLine->SetVisible(false);
  FilterLine->Grid = Grid;
  FilterLine->OnClose = [this] { ShowFilterLine(false); };

  ResultSet.reset();
  SetMouseCursor(CURSOR_SB_V_DOUBLE_ARROW);
  std::string error;
  FZoom = LoadSettings(SettingsPath(), error).Zoom;
  if (!error.empty())
    FFileProblems.Report("The settings could not be read:\r" + error);
  ApplyZoom(*Memo, *Grid, FZoom);

  Structure = NewWidget<TSTRUCTUREPANE>(this, this);
  Structure->SetDimensions(1, 1, std::min(STRUCTURE_WIDTH, WIDTH / 3), StatusBar->TOP - 2);
  Structure->SetAnchors(anleft | antop | anbottom);
  Structure->SetVisible(false);
  ShowTransaction();

  // Made after the memo, so that it goes first.
  FindBar = NewWidget<TWGFINDBAR>(this);
  FindBar->SetAnchors(anleft | anright | antop);
  FindBar->OnClose = [this](TWIDGET *) {
    PlaceFindBar();
    SetActiveWidget(FindBar->OnMemo() ? static_cast<TWIDGET *>(Memo) : Grid);
  };
}

void TSQLFORM::OpenFindBar(TFINDMODE mode) {
  // Ctrl+F in the grid, or again in the bar that searches the grid, searches the grid.
  const bool grid = FActiveWidget == Grid || (FActiveWidget == FindBar && !FindBar->OnMemo());
  if (mode == TFINDMODE::Find && grid)
    FindBar->OpenOnOther([this](TTEXTSEARCH &search, bool backward, bool here) {
      return Grid->FindCell(search, backward, here);
    });
  else
    FindBar->OpenOnMemo(Memo, mode);
  PlaceFindBar();
}

void TSQLFORM::PlaceFindBar() {
  const int32_t room = FindBar->FVisible ? FindBar->WantedHeight() + 1 : 0;
  MoveResultsBy(0, room - FFindBarRoom, 0, FFindBarRoom - room);
  FFindBarRoom = room;
  FindBar->SetDimensions(Memo->LEFT, Memo->TOP + Memo->HEIGHT + 1, Memo->WIDTH,
                         std::max(1, room - 1));
}

void TSQLFORM::ToggleStructure() {
  const bool show = !Structure->FVisible;
  if (show)
    Structure->WIDTH = std::min(STRUCTURE_WIDTH, WIDTH / 3);
  const int32_t room = Structure->WIDTH + SPLITTER_SIZE;
  const int32_t d = show ? room : -room;
  Structure->SetDimensions(1, 1, Structure->WIDTH, StatusBar->TOP - 2);
  if (!show)
    Structure->SetVisible(false);
  Memo->MoveAndResizeBy(d, 0, -d, 0);
  MoveResultsBy(d, 0, -d, 0);
  PlaceFindBar();
  if (!show) {
    SetActiveWidget(Memo);
    return;
  }
  Structure->SetVisible(true);
  SetActiveWidget(Structure);
  Structure->SetActiveWidget(Structure->FilterEdit);
  Structure->Load(false);
}

void TSQLFORM::DoKeyDown(uint16_t &key, uint16_t &shift, bool &consumed) {
  TGFXFORM::DoKeyDown(key, shift, consumed);
  if (!consumed && (!Running() || Fetching()) && RowsKey(key, shift)) {
    consumed = true;
    return;
  }
  if (!consumed && !Running() && CommandKey(key, shift)) {
    consumed = true;
    return;
  }
  // Ctrl+Space in the editor: the completion of the word before the cursor.
  if (key == ' ' && (shift & SS_CONTROL) && FActiveWidget == Memo && !Running()) {
    consumed = true;
    Structure->Complete();
    return;
  }
  // A typed character with one of these codes is text, not a function key.
  if (shift & SS_CHAR)
    return;
  switch (key) {
  case KEY_STRUCTURE:
    consumed = true;
    ToggleStructure();
    break;
  case KEY_F1:
    consumed = true;
    ShowQueryKeys();
    break;
  case KEY_FIND_NEXT:
    consumed = true;
    if (!Running() && !FindBar->FindNext(shift & SS_SHIFT))
      OpenFindBar(TFINDMODE::Find);
    break;
  case KEY_F4:
    consumed = true;
    if (Running() && !Fetching())
      break;
    if (shift & SS_SHIFT)
      ShowWholeValue();
    else
      ShowFieldValue();
    break;
  case KEY_F9:
    consumed = true;
    if (!Running()) {
      WriteLine("F9 pressed.");
      if (Memo->HasSelection())
        RunText(Memo->SelectedText(), SelectionStart());
      else
        RunText(Memo->Text(), 0);
    }
    break;
  case KEY_RETURN:
    if ((shift & SS_CONTROL) && !Running()) {
      consumed = true;
      RunStatementUnderCursor();
    }
    break;
  default:
    break;
  }
}

// F1: the keys; a status line of the structure pane too long for it comes first, whole.
void TSQLFORM::ShowQueryKeys() {
  std::vector<std::pair<std::string, std::string>> rows = QueryKeyRows();
  if (Structure->FVisible && Structure->StatusCut())
    rows.insert(rows.begin(), {"Tables:", Structure->StatusText()});
  // A screen too low for the box (a large font) gets the table in a window that scrolls.
  if (TableFitsScreen(rows))
    ShowTableBox(rows, "Short help");
  else if (std::unique_ptr<TGFXFONT> font = GetFont("#Edit1"))
    ShowValueWindow(TabbedKeyTable(rows, *font), "Short help");
}

// F4: the focused value in a box titled with its column's name. Without a record or a field at
// the focused position (an empty result, a statement without columns) there is nothing to show.
void TSQLFORM::ShowFieldValue() {
  if (TSQLFIELD *field = Grid->FocusedField())
    ShowMessageBox(Grid->FocusedText(),
                   "Field: " + field->Name + (Grid->FocusedIsNull() ? " is NULL" : ""));
}

// Shift+F4: the whole focused value, from the rows in memory, in a window titled with its column
// and its shown row.
void TSQLFORM::ShowWholeValue() {
  if (TSQLFIELD *field = Grid->FocusedField())
    ShowValueWindow(Grid->FocusedText(), "Value: " + field->Name + ", row " +
                                             std::to_string(Grid->FocusRow) +
                                             (Grid->FocusedIsNull() ? " is NULL" : ""));
}

size_t TSQLFORM::SelectionStart() const {
  // The cursor is at one end of the selection.
  const std::string text = Memo->Text(), selected = Memo->SelectedText();
  const size_t cursor = Memo->CursorOffset();
  if (cursor >= selected.size() &&
      text.compare(cursor - selected.size(), selected.size(), selected) == 0)
    return cursor - selected.size();
  return cursor;
}

void TSQLFORM::RunText(const std::string &text, size_t start) {
  const std::vector<TSQLSTATEMENT> statements = SplitStatements(text);
  if (statements.size() > 1)
    RunScript(text, start, false);
  else if (statements.empty())
    RunQuery(text, start);
  else
    // From its start: a client's command before it (DELIMITER) is no part of it.
    RunQuery(text.substr(statements[0].Start, statements[0].End - statements[0].Start),
             start + statements[0].Start);
}

void TSQLFORM::RunStatementUnderCursor() {
  const std::string text = Memo->Text();
  const std::vector<TSQLSTATEMENT> statements = SplitStatements(text);
  const int at = StatementAt(statements, Memo->CursorOffset());
  if (at < 0) {
    RunQuery("");
    return;
  }
  const TSQLSTATEMENT &statement = statements[at];
  // The statement stays selected in the editor, which keeps the focus for the next one (the
  // form's traversal took Return as a step to the next widget).
  SelectInEditor(statement.Start, statement.End);
  SetActiveWidget(Memo);
  RunQuery(text.substr(statement.Start, statement.End - statement.Start), statement.Start, true);
}

bool TSQLFORM::Running() const { return FRun != nullptr; }

bool TSQLFORM::Fetching() const { return FRun && FRun->State() == TRUNSTATE::Fetching; }

bool TSQLFORM::StartRun(bool anyStatement, bool &reconnecting) {
  if (!anyStatement) {
    SetWindowTitle8("Nothing to run");
    return false;
  }
  if (OwnSession().Busy()) {
    ShowMessageBox("The connection is still busy with the last statement: the driver has not "
                   "returned from it yet.",
                   "Connection busy");
    return false;
  }
  // Not started yet: the reconnect comes first.
  FRun = std::make_shared<TSQLRUN>("");
  ClearMessages();
  SaveEditorText();
  reconnecting = FReconnectDue;
  if (reconnecting && !Reconnect()) {
    FRun.reset();
    return false;
  }
  return true;
}

void TSQLFORM::StartStatement(const std::string &sql) {
  FRun = std::make_shared<TSQLRUN>(sql);
  FRun->Apply(TRUNEVENT::Start);
}

void TSQLFORM::RunQuery(const std::string &sql, size_t offset, bool keepEditorFocus) {
  bool reconnecting = false;
  if (!StartRun(!SplitStatements(sql).empty(), reconnecting))
    return;
  FKeepEditorFocus = keepEditorFocus;
  StartStatement(sql);
  try {
    ExecuteAndFetch();
  } catch (const std::exception &error) {
    ShowResultWidget(Tabs.MessagesShown() ? static_cast<TWIDGET *>(Tabs.Messages) : Grid);
    ShowRunException(error);
  }
  // Recorded already, unless it ended without a result (as failed then).
  RecordRun(nullptr);
  AddStatementMessage(PlaceOf(offset));
  EndRunTabs(FRun->State() == TRUNSTATE::Failed);
  if (reconnecting)
    Say(ReconnectedTitle() + Str16To8(WINDOWTITLE));
  FRun.reset();
}

std::string TSQLFORM::ReconnectedTitle() const {
  const std::string place = Session->Connection().Place.Summary();
  return place.empty() ? "Reconnected; " : "Reconnected to " + place + "; ";
}

void TSQLFORM::ShowServerPlace() {
  StatusBar->SetSection(STATUS_SERVER, OwnSession().Connection().Place.Text());
}

void TSQLFORM::ShowRunException(const std::exception &error) {
  if (RunTransition(FRun->State(), TRUNEVENT::Failed))
    FRun->Apply(TRUNEVENT::Failed);
  FRun->SetError({-1, error.what(), ""});
  RecordRun(nullptr);
  Say("Error has happened");
  ShowMessageBox(error.what(), "SQL error: -1");
}

bool TSQLFORM::Reconnect() {
  Say("Reconnecting...");
  FlushDisplay();
  auto connected = std::make_shared<bool>(false);
  // A new session starts in auto-commit: the window's manual mode is set again, and nothing of
  // the lost transaction is run again.
  const bool manual = FTransaction.Manual();
  // The results of the old link keep their rows but not their statements, which the link takes
  // with it: a statement handle freed after the disconnect could be one of the new link's.
  std::vector<TSQLRESULT *> shown;
  if (ResultSet)
    shown.push_back(ResultSet.get());
  for (TRESULTTAB &tab : Tabs.Tabs)
    if (tab.Parked)
      shown.push_back(tab.Parked.get());
  if (!RunJob(
          [connected, manual, shown](TSQLDBCONNECTION &c) {
            for (TSQLRESULT *result : shown)
              result->StmtHandle.Reset();
            *connected = c.Reconnect() && (!manual || c.SetAutoCommit(false));
          },
          JOB_TICK_MS, {})) {
    Say("Reconnect stopped, connection busy");
    return false;
  }
  if (!*connected) {
    // The next run tries again: the server may be back by then.
    const TSQLDBCONNECTION &connection = Session->Connection();
    SetWindowTitle8("Error has happened");
    ShowMessageBox("The connection was lost and could not be made again:\r" +
                       connection.LastErrorMessage,
                   "Reconnect error: " + std::to_string(connection.LastError));
    return false;
  }
  FReconnectDue = false;
  ShowServerPlace();
  return true;
}

void TSQLFORM::ShowStatementError(const std::string &where) {
  // The title says so while the box is open.
  Say("Error has happened");
  const TSQLDBCONNECTION &connection = Session->Connection();
  FRun->SetError({connection.LastError, connection.LastErrorMessage, connection.LastSqlState});
  std::string title = "SQL error: " + std::to_string(connection.LastError);
  std::string text = where + connection.LastErrorMessage;
  if (connection.TimedOut())
    text = where + "Statement timed out after " + std::to_string(connection.QueryTimeout) + " s\r" +
           connection.LastErrorMessage;
  if (connection.RetryAdvised())
    text += "\rThe server asks to run this transaction again";
  if (connection.ConnectionLost())
    MarkConnectionLost(title, text);
  ShowMessageBox(text, title);
}

void TSQLFORM::RecordRun(const TSQLRESULT *result) {
  if (FRun->State() == TRUNSTATE::Idle || !FRun->TakeRecord())
    return;
  FRun->Finish();
  THISTORYENTRY entry;
  entry.Time = HistoryTimeNow();
  entry.DataSource = DatabaseName;
  entry.ElapsedMs = FRun->Elapsed().count();
  entry.Sql = FRun->Sql();
  // A run that ends while the worker is still in the fetch (stopped, or given up with the
  // connection busy) counts the rows published so far: the worker goes on writing the rest of
  // the result's state until its fetch returns.
  const bool stillFetching = result && result->FieldCount > 0 && !result->FetchIsOver();
  entry.Failed = !result || (!stillFetching && result->FetchFailed());
  if (result) {
    entry.Affected = result->FieldCount == 0;
    entry.Rows = entry.Affected  ? result->AffectedRows
                 : stillFetching ? result->ReadableRows()
                                 : result->RowCount;
  }
  NoteStatementEnd(result, entry.Failed);
  // The history is a convenience: a state folder that cannot be written costs only it, said once.
  std::string error;
  if (!AppendHistory(HistoryPath(), entry, error))
    FFileProblems.Report("The statement could not be added to the history:\r" + error);
}

void TSQLFORM::ExecuteAndFetch() {
  // The shown result is hidden while the statement executes, and kept if it fails.
  TWIDGET *shown = Tabs.MessagesShown() ? static_cast<TWIDGET *>(Tabs.Messages) : Grid;
  const bool hadFocus = FActiveWidget == shown;
  shown->SetVisible(false);
  Say("Running query...");
  FlushDisplay();
  std::unique_ptr<TSQLRESULT> opened = Execute();
  shown->SetVisible(true);
  if (hadFocus)
    SetActiveWidget(shown);
  switch (FRun->State()) {
  case TRUNSTATE::Stopped:
    Say("Query cancelled");
    return;
  case TRUNSTATE::StoppedBusy:
    Say("Query cancelled, connection busy");
    return;
  case TRUNSTATE::Failed:
    if (!opened) {
      ShowStatementError("");
      return;
    }
    break;
  default:
    break;
  }
  Say("Fetching records...");
  FetchEveryResult(std::move(opened), true);
  if (!FKeepEditorFocus)
    SetActiveWidget(Tabs.MessagesShown() ? static_cast<TWIDGET *>(Tabs.Messages) : Grid);
  ShowMemoryStop();
}

bool TSQLFORM::ShowMemoryStop() {
  if (FRun->State() != TRUNSTATE::Showing || !ResultSet || ResultSet->FetchEnd() != feMemoryLimit)
    return false;
  const size_t others = Tabs.RowBytesBeside(Grid);
  ShowMessageBox("Only the first " + std::to_string(ResultSet->RowCount) +
                     " rows were kept: the next one would have taken the result past its "
                     "memory limit of " +
                     std::to_string((ResultSet->MemoryLimit() + others) >> 20) + " MiB." +
                     (others > 0 ? "\rThe rows of every tab count together; the tab stopped is \"" +
                                       Tabs.Tabs.back().Caption + "\"."
                                 : ""),
                 "Fetch stopped");
  return true;
}

std::unique_ptr<TSQLRESULT> TSQLFORM::Execute() {
  const auto start = std::chrono::steady_clock::now();
  long shownSeconds = 0;
  auto countSeconds = [&] {
    const long seconds = static_cast<long>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start)
            .count());
    if (seconds > shownSeconds) {
      shownSeconds = seconds;
      Say("Running query... " + std::to_string(seconds) + " s");
    }
  };
  auto opened = std::make_shared<std::unique_ptr<TSQLRESULT>>();
  if (!RunJob([opened, sql = FRun->Sql()](TSQLDBCONNECTION &c) { *opened = c.OpenQuery(sql); },
              JOB_TICK_MS, countSeconds)) {
    // What the statement opens when the driver returns at last is freed where it was made.
    OwnSession().Run([opened](TSQLDBCONNECTION &) { opened->reset(); }, nullptr);
    return nullptr;
  }
  std::unique_ptr<TSQLRESULT> result = std::move(*opened);
  const bool cancelled = FRun->State() == TRUNSTATE::Stopped;
  FRun->Apply(!result || result->FetchFailed() ? TRUNEVENT::Failed
              : result->FieldCount == 0        ? TRUNEVENT::Completed
                                               : TRUNEVENT::Opened);
  // A statement that failed has ended here, before its box. After a cancel what it brings back
  // is dropped.
  if (FRun->State() != TRUNSTATE::Fetching && FRun->State() != TRUNSTATE::Showing)
    RecordRun(result.get());
  if (cancelled) {
    OwnSession().Release(std::move(result));
    return nullptr;
  }
  // The first row was fetched by the job; its error is shown here, where the windows are.
  if (result)
    ShowFetchError(*result);
  return result;
}

std::unique_ptr<TSQLRESULT> TSQLFORM::Fetch() {
  ShareMemoryLimit();
  // An error on the first row was shown when the statement returned.
  const bool failedBefore = ResultSet->FetchFailed();
  int32_t shownRows = 0;
  bool viewFull = false;
  auto lastRefresh = std::chrono::steady_clock::now();
  auto refresh = [&] {
    const auto now = std::chrono::steady_clock::now();
    if (viewFull && now - lastRefresh < REFRESH_INTERVAL)
      return;
    lastRefresh = now;
    const int32_t rows = ResultSet->ReadableRows();
    if (rows == shownRows)
      return;
    // The grid takes the focus with the first rows it shows: keys typed before went to the memo.
    if (shownRows == 0 && !FKeepEditorFocus)
      SetActiveWidget(Grid);
    shownRows = rows;
    Say("Fetching records... " + std::to_string(rows) + " rows");
    StatusBar->SetSection(STATUS_ROWS, RowsStatus(rows));
    Grid->ShowNewRows();
    viewFull = rows >= Grid->FirstRow + Grid->VisibleLines() - 1;
  };
  TSQLRESULT *result = ResultSet.get();
  // The statement's next result set is asked for in the same job, so that the window is done
  // with the statement when the title says so.
  auto next = std::make_shared<std::unique_ptr<TSQLRESULT>>();
  const bool returned = RunJob(
      [result, next](TSQLDBCONNECTION &c) {
        c.FetchAll(*result);
        if (result->FetchEnd() == feComplete)
          *next = result->NextResult();
      },
      FIRST_ROWS_TICK_MS, refresh);
  if (FRun->State() == TRUNSTATE::Fetching)
    FRun->Apply(ResultSet->FetchFailed() && !failedBefore ? TRUNEVENT::Failed
                                                          : TRUNEVENT::Completed);
  if (!returned) {
    // The rows so far are the result's for good: the stop request keeps the job from adding
    // more while it waits in the driver. A result set it opens is freed where it was made.
    OwnSession().Run([next](TSQLDBCONNECTION &) { next->reset(); }, nullptr);
    Grid->ShowNewRows();
    Say(std::to_string(Grid->View().TakenRows()) + " rows (" + DatabaseName +
        "), stopped, connection busy");
    ShowResultStatus();
    return nullptr;
  }
  RecordRun(ResultSet.get());
  if (!failedBefore)
    ShowFetchError(*ResultSet);
  Grid->ShowNewRows();
  Say(ResultTitle());
  ShowResultStatus();
  return std::move(*next);
}

void TSQLFORM::FetchEveryResult(std::unique_ptr<TSQLRESULT> opened, bool echo) {
  // Each result set of a text of several statements sent at once is named by its own statement.
  const std::string sql = FRun->Sql();
  const std::vector<TSQLSTATEMENT> parts = SplitStatements(sql);
  for (size_t n = 0; opened; ++n) {
    if (echo) {
      FlushDisplay();
      WriteLine("fetching...");
    }
    std::unique_ptr<TSQLRESULT> next;
    if (opened->FieldCount == 0) {
      ReplaceLastRun();
      RecordRun(opened.get());
      FRun->Finish();
      FRun->AddOutcome(ResultOutcome(*opened));
      next = NextResultOf(*opened);
      // A result set with rows before it keeps the title (a procedure's closing status).
      if (n == 0)
        Say(opened->AffectedRows >= 0
                ? std::to_string(opened->AffectedRows) + " rows affected (" + DatabaseName + ")"
                : std::to_string(opened->RowCount) + " rows (" + DatabaseName + ")");
      OwnSession().Release(std::move(opened));
    } else {
      const std::string part =
          n < parts.size() ? sql.substr(parts[n].Start, parts[n].End - parts[n].Start) : "";
      AddResultTab(std::move(opened), part);
      next = Fetch();
      FRun->Finish();
      FRun->AddOutcome(ResultOutcome(*ResultSet));
    }
    if (echo)
      WriteLine("displaying...");
    opened = MoveOn(std::move(next));
  }
}

std::unique_ptr<TSQLRESULT> TSQLFORM::NextResultOf(TSQLRESULT &result) {
  auto next = std::make_shared<std::unique_ptr<TSQLRESULT>>();
  TSQLRESULT *current = &result;
  if (!RunJob([current, next](TSQLDBCONNECTION &) { *next = current->NextResult(); }, JOB_TICK_MS,
              {})) {
    OwnSession().Run([next](TSQLDBCONNECTION &) { next->reset(); }, nullptr);
    return nullptr;
  }
  // Moving on failed: the statement did.
  if (!*next && result.FetchFailed() && FRun->State() == TRUNSTATE::Showing) {
    FRun->Apply(TRUNEVENT::Failed);
    ShowFetchError(result);
  }
  return std::move(*next);
}

std::unique_ptr<TSQLRESULT> TSQLFORM::MoveOn(std::unique_ptr<TSQLRESULT> next) {
  if (!next || FRun->State() != TRUNSTATE::Showing) {
    OwnSession().Release(std::move(next));
    return nullptr;
  }
  FRun->Apply(TRUNEVENT::Opened);
  if (next->FieldCount == 0)
    FRun->Apply(TRUNEVENT::Completed);
  return next;
}

void TSQLFORM::ShareMemoryLimit() {
  if (FFetchMemoryLimit > 0)
    ResultSet->LowerMemoryLimit(FFetchMemoryLimit);
  // The rows of every tab count together: this one gets what the others leave.
  const size_t limit = ResultSet->MemoryLimit(), others = Tabs.RowBytesBeside(Grid);
  ResultSet->LowerMemoryLimit(limit > others ? limit - others : 1);
}

std::string TSQLFORM::ResultOutcome(const TSQLRESULT &result) const {
  if (result.FieldCount == 0)
    return result.AffectedRows >= 0 ? std::to_string(result.AffectedRows) + " rows affected"
                                    : "done";
  // A fetch that the window gave up waiting for is still the worker's.
  if (!result.FetchIsOver())
    return std::to_string(result.ReadableRows()) + " rows, stopped, connection busy";
  std::string outcome = std::to_string(result.RowCount) + " rows";
  switch (result.FetchEnd()) {
  case feError:
    return outcome + ", incomplete";
  case feStopped:
    return outcome + ", stopped";
  case feMemoryLimit:
    return outcome + ", stopped: memory (tab " + Tabs.Tabs.back().Caption + ")";
  default:
    return outcome;
  }
}

bool TSQLFORM::RunJob(TSQLSESSION::TWORK work, int tickMs, std::function<void()> tick) {
  TSESSIONWAIT wait;
  wait.Form = this;
  wait.TickMs = tickMs;
  wait.Tick = std::move(tick);
  wait.Passes = [this](const TMessageRec &msg) { return Fetching() && IsGridInput(msg); };
  wait.OnEscape = [this] { EscapeWhileBusy(); };
  // An executing statement is asked again on every tick: a request that reaches the driver in
  // the moment before its call has begun is lost there.
  wait.WhileStopping = [this](std::chrono::steady_clock::duration since) {
    if (FRun->CancelledExecution() || since >= CANCEL_FETCH_AFTER)
      Session->Cancel();
  };
  wait.GiveUpAfter = GIVE_UP_AFTER;
  // The form stopped waiting for this job: now it has really ended.
  wait.ReturnedLate = [this, run = FRun] {
    if (run->State() == TRUNSTATE::StoppedBusy)
      run->Apply(TRUNEVENT::Returned);
    Grid->ShowNewRows();
    Say(ResultSet ? ResultTitle() : "Query cancelled");
  };
  const bool returned = RunAndWait(OwnSession(), std::move(work), wait);
  if (!returned && FRun->State() == TRUNSTATE::Stopped)
    FRun->Apply(TRUNEVENT::GaveUp);
  return returned;
}

void TSQLFORM::EscapeWhileBusy() {
  switch (FRun->State()) {
  case TRUNSTATE::Executing:
    FRun->Apply(TRUNEVENT::Escape);
    Session->Cancel();
    break;
  case TRUNSTATE::Fetching:
    // The rows so far stay; the driver is asked to cancel too if the fetch does not return.
    FRun->Apply(TRUNEVENT::Escape);
    ResultSet->RequestStop();
    break;
  case TRUNSTATE::Idle:
    // A reconnect before the statement, which cannot really be cancelled.
    Session->Cancel();
    break;
  default:
    break;
  }
}

std::string TSQLFORM::ResultTitle() const {
  // A statement without a result set says how many rows it changed, where the driver counts them.
  if (ResultSet->FieldCount == 0 && ResultSet->AffectedRows >= 0)
    return std::to_string(ResultSet->AffectedRows) + " rows affected (" + DatabaseName + ")";
  // The result's rows as the grid took them in, whether a filter shows them all or not (the
  // status bar counts those it shows).
  std::string title = std::to_string(Grid->View().TakenRows()) + " rows (" + DatabaseName + ")";
  switch (ResultSet->FetchEnd()) {
  case feError:
    return title + ", incomplete";
  case feStopped:
    return title + ", stopped";
  case feMemoryLimit:
    return title + ", stopped: memory";
  default:
    return title;
  }
}

void TSQLFORM::ShowFetchError(const TSQLRESULT &result) {
  if (!result.FetchFailed())
    return;
  Say("Error has happened");
  FRun->SetError(
      {result.FetchError().NativeError, result.FetchError().Message, result.FetchError().SqlState});
  std::string title = "SQL error: " + std::to_string(result.FetchError().NativeError);
  std::string text = result.FetchError().Message;
  if (ServerAsksToRetry(result.FetchError().SqlState, result.FetchError().NativeError, text))
    text += "\rThe server asks to run this transaction again";
  // The connection took the fetch's error as its own, and knows whether it is lost.
  if (!Session->Busy() && Session->Connection().ConnectionLost())
    MarkConnectionLost(title, text);
  ShowMessageBox(text, title);
}

void TSQLFORM::MarkConnectionLost(std::string &title, std::string &text) {
  FReconnectDue = true;
  title += " (connection lost)";
  text = "Connection lost: the next run connects again.\r" + text + LostTransactionNote();
}

bool TSQLFORM::IsGridInput(const TMessageRec &msg) const {
  switch (msg.MsgCode) {
  case EVT_KEYDOWN:
  case EVT_KEYUP:
  case EVT_MOUSEDOWN:
  case EVT_MOUSEUP:
  case EVT_MOUSEMOVE:
  case EVT_MOUSEENTER:
  case EVT_MOUSELEAVE:
  case EVT_WHEEL:
  case EVT_DBLCLICK:
    break;
  default:
    return false;
  }
  // The filter line filters the rows as they arrive.
  for (auto *w = dynamic_cast<TWIDGET *>(msg.Dest); w; w = w->FParent)
    if (w == Grid || w == FilterLine)
      return true;
  return false;
}

void TSQLFORM::DoMouseDown(int x, int y, int button, int shift) {
  TGFXFORM::DoMouseDown(x, y, button, shift);
  if (Structure->FVisible && Structure->LEFT + Structure->WIDTH <= x && x <= Memo->LEFT) {
    PaneSplitterDragging = true;
    PaneSplitterX = x;
    return;
  }
  if (Memo->TOP + Memo->HEIGHT <= y && y <= Tabs.Row->TOP) {
    SplitterDragging = true;
    SplitterY = y;
  }
}

void TSQLFORM::DoMouseMove(int x, int y, int buttons, int shift) {
  TGFXFORM::DoMouseMove(x, y, buttons, shift);
  // The form shows only in the splitters' strips: the cursor says which way each one drags.
  const bool paneStrip = Structure->FVisible && x < Memo->LEFT;
  SetMouseCursor(PaneSplitterDragging || (paneStrip && !SplitterDragging)
                     ? CURSOR_SB_H_DOUBLE_ARROW
                     : CURSOR_SB_V_DOUBLE_ARROW);
  if (PaneSplitterDragging) {
    const int32_t d = x - PaneSplitterX;
    if ((d < 0 && Structure->WIDTH + d >= MIN_STRUCTURE_WIDTH) ||
        (d > 0 && Memo->WIDTH - d >= MIN_STRUCTURE_WIDTH)) {
      Structure->MoveAndResizeBy(0, 0, d, 0);
      Memo->MoveAndResizeBy(d, 0, -d, 0);
      MoveResultsBy(d, 0, -d, 0);
      PlaceFindBar();
    }
    PaneSplitterX = x;
  }
  if (!SplitterDragging)
    return;
  int32_t d = y - SplitterY;
  if ((d < 0 && Memo->HEIGHT + d > MIN_PANE_HEIGHT) ||
      (d > 0 && Grid->HEIGHT - d > MIN_PANE_HEIGHT)) {
    Memo->MoveAndResizeBy(0, 0, 0, d);
    // The tab row and the grid's top follow the memo's bottom, so the gap stays where the
    // pointer is.
    MoveResultsBy(0, d, 0, -d);
    PlaceFindBar();
    FSplitPermille = SplitPermille(Memo->HEIGHT, Grid->HEIGHT);
  }
  SplitterY = y;
}

void TSQLFORM::DoResize(int dw, int dh) {
  TGFXFORM::DoResize(dw, dh);
  if (Memo && Grid && dh != 0)
    PlaceEditorAndGrid();
}

void TSQLFORM::PlaceEditorAndGrid() {
  const int32_t bottom = Grid->TOP + Grid->HEIGHT;
  // The tab row, the find bar and the filter line keep their heights; the editor and the grid
  // share the rest.
  const int32_t filterRoom = FilterLine->FVisible ? FilterLine->HEIGHT + 1 : 0;
  const int32_t shared =
      bottom - Memo->TOP - SPLITTER_SIZE - Tabs.Row->HEIGHT - FFindBarRoom - filterRoom;
  const int32_t memoHeight = EditorHeight(shared, FSplitPermille, MIN_PANE_HEIGHT);
  const int32_t d = Memo->TOP + memoHeight - (Memo->TOP + Memo->HEIGHT);
  if (d == 0)
    return;
  Memo->MoveAndResizeBy(0, 0, 0, d);
  MoveResultsBy(0, d, 0, -d);
  PlaceFindBar();
}

void TSQLFORM::ApplyKeptLayout() {
  std::string error;
  const TSETTINGS settings = LoadSettings(SettingsPath(), error);
  const auto kept = settings.Layouts.find(FConnectionName);
  const TWINDOWLAYOUT layout =
      FittedWindowLayout(kept == settings.Layouts.end() ? TWINDOWLAYOUT{} : kept->second,
                         GfxScreenWidth, GfxScreenHeight);
  FSplitPermille = layout.SplitPermille;
  // Not on screen yet: the children follow as the window manager's resize would move them.
  const int dw = layout.Width - WIDTH, dh = layout.Height - HEIGHT;
  WIDTH = layout.Width;
  HEIGHT = layout.Height;
  DoResize(dw, dh);
  PlaceEditorAndGrid();
}

void TSQLFORM::KeepLayout() {
  if (FConnectionName.empty())
    return;
  std::string error;
  TSETTINGS settings = LoadSettings(SettingsPath(), error);
  settings.Layouts[FConnectionName] = {WIDTH, HEIGHT, FSplitPermille};
  if (!SaveSettings(SettingsPath(), settings, error))
    std::fprintf(stderr, "The window's size could not be kept:\n%s\n", error.c_str());
}

void TSQLFORM::DoMouseUp(int x, int y, int button, int shift) {
  TGFXFORM::DoMouseUp(x, y, button, shift);
  SplitterDragging = false;
  PaneSplitterDragging = false;
}

void TSQLFORM::DoClose() {
  if (!ConfirmUnsavedFile() || !SettleTransaction())
    return;
  KeepLayout();
  const std::string text = Memo->Text();
  std::string error;
  // An empty text is nothing to keep: its file goes, so that the next window takes a text.
  if (text.empty()) {
    FEditorFile.Discard();
  } else if (!FEditorFile.Save(Text16ToUtf8(Str8To16(text)), error) && !FCloseRefused) {
    FCloseRefused = true;
    std::fprintf(stderr, "%s\n", error.c_str());
    TFILEPROBLEMS::Show("The editor's text could not be kept for the next window:\r" + error +
                        "\rThe window stays open with it: Ctrl+S saves it to a file of your "
                        "choice. Close the window again to let the text go.");
    return;
  }
  Close();
  Release();
}

void TSQLFORM::KeepEditorTextAtExit() {
  // A window already closed kept its text then; nobody is left to see a box now.
  if (!FVisible)
    return;
  const std::string text = Memo->Text();
  std::string error;
  if (text.empty())
    FEditorFile.Discard();
  else if (!FEditorFile.Save(Text16ToUtf8(Str8To16(text)), error))
    std::fprintf(stderr, "%s\n", error.c_str());
}

bool TSQLFORM::SaveEditorText() {
  std::string error;
  if (FEditorFile.Save(Text16ToUtf8(Str8To16(Memo->Text())), error))
    return true;
  FFileProblems.Report("The editor's text could not be kept for the next window:\r" + error +
                       "\rIt stays in this window: Ctrl+S saves it to a file of your choice.");
  return false;
}

void TSQLFORM::RestoreEditorText() {
  // Each open window holds a text of its own: this one takes the newest that no other holds.
  std::string text, error;
  const bool taken = FEditorFile.Take(DatabaseName, text, error);
  if (!error.empty())
    FFileProblems.Report(
        (taken ? "A kept editor text was passed over:\r" : "The editor's text cannot be kept:\r") +
        error);
  Memo->SetText(Utf8ToStr8(text));
}

// --- TFILEPROBLEMS ------------------------------------------------------------------------------

void TFILEPROBLEMS::Report(const std::string &message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  if (FShown || !FPending.empty())
    return;
  FPending = message;
  if (FReady)
    Ready();
}

void TFILEPROBLEMS::Ready() {
  FReady = true;
  if (FShown || FPending.empty())
    return;
  FShown = true;
  Show(std::exchange(FPending, ""));
}

void TFILEPROBLEMS::Show(const std::string &message) { ShowMessageBox(message, "File error"); }
