// The program's two forms: the database selection form, the main form from which connections
// are made, and the SQL query form, one per connection, in which statements are run and their
// results browsed.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "app/historysteps.h"
#include "app/messagelist.h"
#include "app/resulttabs.h"
#include "app/sqlfiles.h"
#include "app/transaction.h"
#include "app/userfiles.h"
#include "db/exportformat.h"
#include "db/sqlsession.h"
#include "widgets/gfxform.h"

class TCOMPLETIONPOPUP;
class TROWEDITS;
class TWGEDIT;
struct TEDITTARGET;
class TSQLDBCONNECTION;
class TSQLRUN;
class TSQLRESULT;
class TSTRUCTUREPANE;
class TWGDBGRID;
class TWGFINDBAR;
enum class TFINDMODE;
class TWGFILTERLINE;
class TWGMEMO;
class TWGSTATUSBAR;

// The sections of the query window's status bar, left to right: the connection (data source or
// driver, server, database, user), the server actually reached and its role, the commit mode, an
// open transaction, the state of the run, the last statement's time, the rows of the shown
// result, and what the selected cells add up to.
enum TSTATUSSECTION : size_t {
  STATUS_CONNECTION,
  STATUS_SERVER,
  STATUS_COMMIT_MODE,
  STATUS_TRANSACTION,
  STATUS_RUN,
  STATUS_TIME,
  STATUS_ROWS,
  STATUS_SELECTION,
};

// The problems met with the program's own files in one window (a folder or file refused, a
// write that failed): each goes to standard error, the first also into a box ("File error") once
// the window is on screen, so that the user learns what is not kept without a box per statement.
class TFILEPROBLEMS {
public:
  void Report(const std::string &message);
  // The window is on screen: a problem met before is shown now.
  void Ready();
  // Shows the message in a box even when one was shown before.
  static void Show(const std::string &message);

private:
  bool FReady = false;
  bool FShown = false;
  std::string FPending;
};

// The SQL text above the result grid, with a three-pixel splitter between them that the user can
// drag. F9 runs the text, F4 shows the focused value (Shift+F4 the whole of it in a window of its
// own), F1 a short help. The window title follows
// the query: "Running query...", "Fetching records...", then the row count and the database.
// Between the editor and the grid the result tabs hold every result set of the last run and the
// run's messages; the status bar at the bottom says what the window is on and doing.
class TSQLFORM : public TGFXFORM {
public:
  explicit TSQLFORM(TCOMPONENT *owner);
  // Stops a fetch in progress and ends the session, which frees the result set and then the
  // connection once the driver has returned.
  ~TSQLFORM() override;

  const char *ClassName() const override { return "TSQLFORM"; }
  void DoAfterCreate() override;
  // F1, F4 and F9 are consumed; other keys only after the inherited focus traversal took them.
  void DoKeyDown(uint16_t &key, uint16_t &shift, bool &consumed) override;
  // The splitter: a press in the gap between memo and grid starts a drag, each move with the
  // button held gives the memo and the grid the pointer's step, the release ends it.
  void DoMouseDown(int x, int y, int button, int shift) override;
  void DoMouseUp(int x, int y, int button, int shift) override;
  void DoMouseMove(int x, int y, int buttons, int shift) override;
  // The editor keeps its part of the height shared with the grid as the window grows or shrinks.
  void DoResize(int dw, int dh) override;
  // The window manager's close request: keep the editor's text, hide, then free through the
  // message queue. A text that cannot be kept keeps the window open at the first close, with a
  // box that says so; the next close lets it go.
  void DoClose() override;
  // The editor's text of this data source, kept in a file of this window's in the state folder
  // at every F9 and when the window closes; the next query window opened on the source takes
  // the newest text that no open window holds. False (reported) when it cannot be written.
  bool SaveEditorText();
  void RestoreEditorText();
  // Keeps the text of a window still open when the program ends (the selection form closed).
  void KeepEditorTextAtExit();
  // Shows a problem with the program's files met before the window was on screen.
  void ShowFileProblems() { FFileProblems.Ready(); }

  // Runs the SQL as one statement and shows its whole result in the grid (F9: the editor's
  // selection, else its whole text; Ctrl+Return: the statement under the cursor); a text of
  // only blanks and comments runs nothing ("Nothing to run"). The statement
  // and the fetch run as background jobs, each with the connection, while the windows stay
  // alive; the grid shows the rows as they arrive and can be browsed meanwhile. Refused with a
  // box while an earlier job still has the connection.
  // offset: where the statement starts in the editor's text (for the error's place), npos for a
  // statement that is not the editor's; with keepEditorFocus (Ctrl+Return) the editor keeps the
  // focus, else the grid takes it.
  void RunQuery(const std::string &sql, size_t offset = std::string::npos,
                bool keepEditorFocus = false);
  // Shift+F9: the statements of the text one after the other on the connection, each run and
  // fetched as RunQuery runs one and kept in the history; the first error stops the script with
  // a box that names the statement and its line, and the cursor goes to its start; Escape stops
  // it. Each result set gets a tab of its own, each statement a line in the Messages tab; the
  // title counts the statements. The text starts at byte offset start of the editor's text (a
  // selection), for the lines and the cursor. With keepEditorFocus (Shift+F9) the editor keeps
  // the focus; F9 on several statements gives it to the grid.
  void RunScript(const std::string &text, size_t start = 0, bool keepEditorFocus = true);
  // F9 on the text (the selection, else the whole text): a text of several statements runs as a
  // script, one statement as RunQuery runs it, without what follows its end (its ";" and the
  // blanks and comments after it).
  void RunText(const std::string &text, size_t start);
  // Ctrl+O: a file chosen in the path dialog into the editor; Ctrl+S: the editor's text into its
  // file, asking for one the first time. Failures are shown with the system's message.
  void OpenSqlFile();
  void SaveSqlFile();
  // Reads the file into the editor; false after showing why it could not.
  bool LoadSqlFile(const std::string &path);
  // Ctrl+Up (older) and Ctrl+Down (newer): the statements of this data source's history into
  // the editor, the text being edited kept as the newest. Ctrl+H: the history window.
  void StepHistory(bool older);
  void ShowHistoryWindow();
  // Ctrl+Shift+T: the connection between auto-commit and manual commit, as a job; an open
  // transaction is settled first (see SettleTransaction). Ctrl+Shift+M and Ctrl+Shift+R: commit
  // and roll back as a job, the driver's end of transaction (in auto-commit mode after BEGIN:
  // the COMMIT or ROLLBACK statement), titled "Committed N statements" or "Rolled back".
  void ToggleCommitMode();
  void EndTransaction(bool commit);
  // Before the window goes (or the program ends): an open transaction with changes asks
  // "Commit", "Roll back" or "Cancel" and does what the answer says; one of only reads is rolled
  // back without asking. False when the window stays: Cancel, or an end that failed (its box
  // shown).
  bool SettleTransaction();
  // The commit mode that the connect left the connection in, into the state and the status bar.
  void TakeCommitMode();
  // The window's transaction as the statements run so far left it.
  TTRANSACTION FTransaction{ProgramClock()};

  // The name the window goes by: the data source, or server/database in driver mode. The title
  // says "SQL query - " and it from now on, until a run or a file says more.
  void SetConnectionName(const std::string &name);
  // The window's title between runs: "SQL query - " and the file's name (" *" after it while
  // the text has changes that are not saved), or else the connection's name.
  std::string WindowName() const;
  // Ctrl+Plus, Ctrl+Minus, Ctrl+0: the font step of the editor and the grid, kept in the
  // configuration file for the next windows.
  void SetZoom(int zoom);
  // Ctrl+Shift+L: the dark colours, or the light ones again, in every window; kept in the
  // configuration file for the next start.
  void ToggleTheme();

  TWGMEMO *Memo = nullptr;
  // The grid of the shown result tab (or of the last one shown while the Messages tab is); an
  // empty grid before any result.
  TRESULTGRID *Grid = nullptr;
  // The result tabs between the editor and the grid: each result set of the last run, pinned
  // ones of earlier runs, and the run's messages.
  TRESULTTABS Tabs;
  // Shows the tab (0-based as the row shows them: the results, then Messages).
  void ShowTab(size_t index);
  // Pins a result tab (or takes its pin away): a pinned tab stays over the next runs.
  void PinTab(size_t index);
  // Closes a result tab, freeing its result.
  void CloseTab(size_t index);
  // The connection in the status bar: the data source or driver, server, database and user.
  void ShowConnection(const std::string &source, const std::string &server,
                      const std::string &database, const std::string &user);
  // The filter line right above the grid while it is open (Ctrl+Shift+F; Escape there clears and
  // closes it).
  TWGFILTERLINE *FilterLine = nullptr;
  // Opens the filter line above the grid, which gives it the room, or closes it.
  void ShowFilterLine(bool show);
  // The line at the bottom of the window (see TSTATUSSECTION).
  TWGSTATUSBAR *StatusBar = nullptr;
  // The tables and their columns, left of the editor and the grid while shown (F2), behind a
  // splitter of its own; it also serves the editor's completion (Ctrl+Space).
  TSTRUCTUREPANE *Structure = nullptr;
  // Shows or hides the structure pane; the editor and the grid make room for it.
  void ToggleStructure();
  // The find bar between the editor and the grid (Ctrl+F, Ctrl+R, Ctrl+G; Ctrl+F in the grid
  // searches its values), and opening it: the grid gives it room.
  TWGFINDBAR *FindBar = nullptr;
  void OpenFindBar(TFINDMODE mode);
  // Keeps the find bar under the editor and the grid below it, after the editor moved.
  void PlaceFindBar();
  // The status bar's server section: the host and port connected to and the server's role
  // (see TSERVERPLACE::Text), from the connection while no job runs.
  void ShowServerPlace();
  // Ctrl+Alt+C: the list of formats at the grid's focused cell; the pick copies the selected
  // range (the whole view without one) in it (see CopyRowsAs).
  void OpenCopyAs();
  // The range of cells selected (every shown row and column without one) to the clipboard in
  // the format, as the export writes those rows (INSERT statements for the table the columns
  // come from, its names quoted as the server needs, values as literals of their kinds); false
  // after a box that says why not.
  bool CopyRowsAs(TExportFormat format);
  // Editing the rows of a result from one table with a key, the edits marked until applied:
  // the focused cell in place (F2, a double click; Return keeps the text, Escape drops it), the
  // focused or selected rows marked for deletion (Delete, again to unmark), a new empty row
  // (Insert). A result that cannot be edited says why. ApplyEdits (Ctrl+Shift+S) shows the
  // statements in a read-only window, then runs them in one transaction and reads the result
  // again; a failure keeps the marks and says why. Escape twice in the grid drops the marks.
  void EditFocusedCell();
  void DeleteFocusedRows();
  void InsertRow();
  void ApplyEdits();
  // The edits of the shown result (empty after every new result).
  const TROWEDITS &Edits() const { return *FEdits; }
  // The session on the form's connection, handed over by the creator right after construction;
  // or the connection itself, which the form's first job makes a session of.
  std::unique_ptr<TSQLSESSION> Session;
  std::unique_ptr<TSQLDBCONNECTION> Connection;
  // The form's session, made from Connection when there is none yet.
  TSQLSESSION &OwnSession();
  // The result of the shown tab, attached to the grid (the other tabs keep theirs).
  std::unique_ptr<TSQLRESULT> ResultSet;
  // Shown in the title after the row count.
  std::string DatabaseName;
  // Pointer y of the last splitter step.
  int32_t SplitterY = 0;
  bool SplitterDragging = false;
  // The same for the splitter right of the structure pane.
  int32_t PaneSplitterX = 0;
  bool PaneSplitterDragging = false;
  // A run is on the stack (RunQuery or RunScript, its boxes included): message boxes shown
  // meanwhile run a nested loop, and keys queued before must not start a second query or read
  // the result being replaced.
  bool Running() const;
  // The rows of the run are arriving: the grid takes input, and F4 reads the rows so far.
  bool Fetching() const;

  // When above 0, the fetch keeps the rows under this many bytes (instead of the result set's
  // own limit of half the memory available when it starts).
  size_t FFetchMemoryLimit = 0;
  // The file the editor's text was opened from or saved to, and how its lines end.
  TSQLFILE FFile;
  // The editor's text was changed after the file was read or saved.
  bool FFileModified = false;
  // See SetConnectionName.
  std::string FConnectionName;
  // The editor's part of the height it shares with the grid, in thousandths.
  int FSplitPermille = 0;
  TSQLHISTORYSTEPS FHistorySteps;
  // The font step of the editor and the grid (see SetZoom).
  int FZoom = 0;
  // The last statement failed because the connection was lost: the next run connects again.
  bool FReconnectDue = false;

private:
  // The tabs (see resulttabs.cpp). A grid for a new tab, from the pool of those that went.
  TRESULTGRID *NewResultGrid();
  // The zoom of the grids of the tabs not shown (and of those in the pool) follows the shown's.
  void ZoomOtherGrids();
  // The tab row, the grid and the messages list move and grow together.
  void MoveResultsBy(int dx, int dy, int dw, int dh);
  // The grid becomes the window's, its tab's result the shown one; the one before is parked.
  void SelectGrid(TRESULTGRID *grid);
  // Shows the widget in the results' place and hides the others there (and previous), the
  // focus going with it when one of them had it.
  void ShowResultWidget(TWIDGET *shown, TWIDGET *previous = nullptr);
  // ResultSet back into the tab of Grid, and out of it.
  void ParkShown();
  void UnparkShown();
  // The rows and the selection of the shown tab in the status bar.
  void ShowResultStatus();
  bool IsTabGrid(const TRESULTGRID *grid) const;
  // Frees the tab's result and gives its grid back to the pool.
  void FreeTab(size_t index);
  // The run's first result: the tabs of the last run that are not pinned go (once per run).
  void ReplaceLastRun();
  // The opened result in a new tab, shown; captionSql names it.
  void AddResultTab(std::unique_ptr<TSQLRESULT> opened, const std::string &captionSql);
  // Ctrl+PgUp, Ctrl+PgDn, Ctrl+Alt+P and Ctrl+W; true when the key was one of them.
  bool TabKey(uint16_t key, uint16_t shift);
  // Left: show; middle: close; right: pin.
  void TabClick(size_t index, int button);
  // The line of the run's statement that just ended, in the Messages tab, and its time in the
  // status bar; place: where the statement starts in the editor.
  void AddStatementMessage(const TSTATEMENTPLACE &place);
  // The run has ended: one that put no result into a tab shows its messages, unless it failed
  // and the tabs of the run before stay on screen.
  void EndRunTabs(bool failed);
  // A new run starts: the messages of the last go, its tabs stay until the first result.
  void ClearMessages();
  // Where the byte offset of the editor's text is, for the messages; line 0 for npos.
  TSTATEMENTPLACE PlaceOf(size_t offset) const;
  // The window title and the run's state in the status bar.
  void Say(const std::string &title);
  // Every result set of the opened statement in a tab of its own, each fetched as it comes.
  void FetchEveryResult(std::unique_ptr<TSQLRESULT> opened, bool echo);
  // The next result set of a statement's result without columns, from the worker; null when
  // there is none (or moving on failed: the run failed then).
  std::unique_ptr<TSQLRESULT> NextResultOf(TSQLRESULT &result);
  // The run moves on to the next result set, if there is one and the run is still showing;
  // otherwise it is freed and null returned.
  std::unique_ptr<TSQLRESULT> MoveOn(std::unique_ptr<TSQLRESULT> next);
  // The memory limit of the shown result's fetch, less what the other tabs' rows take.
  void ShareMemoryLimit();
  // The box of a fetch that the memory limit stopped, naming its tab; false for any other end.
  bool ShowMemoryStop();
  // The editor keeps the focus during this run (Ctrl+Return, Shift+F9).
  bool FKeepEditorFocus = false;
  // The steps before a run: "Nothing to run" without a statement, the box of a busy connection,
  // the editor's text kept, a reconnect that is due (reconnecting tells). false when the run
  // cannot start; otherwise the form is running (a run not started yet stands for it while the
  // reconnect goes on).
  bool StartRun(bool anyStatement, bool &reconnecting);
  void ShowFieldValue();
  void ShowWholeValue();
  void ShowQueryKeys();
  // A new run of the statement, started: the run in progress from now on.
  void StartStatement(const std::string &sql);
  // The run's statement, recorded in the history once when it ends (RecordRun): its data
  // source, time, rows (or rows changed), time taken and whether it failed (also when it was
  // cancelled). It ends before any box about it opens, so the time is the statement's own.
  void RecordRun(const TSQLRESULT *result);
  // The keys of scripts, the history, files and the zoom; true when the key was one of them.
  bool CommandKey(uint16_t key, uint16_t shift);
  // Ctrl+Shift+T, M and R (the key's character); true when the key was one of them.
  bool TransactionKey(uint16_t key);
  // The mode and the open transaction into the status bar, and as a line on standard output
  // when they changed ("Transaction status: ..."); while a transaction is open a ticker calls it
  // every second, so that the status turns to the warning colour once it has been open too long.
  void ShowTransaction();
  // A statement of the window ended (failed: as the history records it): the transaction
  // follows.
  void NoteStatementEnd(const TSQLRESULT *result, bool failed);
  // The driver's end of the transaction (or the statement's, see TTRANSACTION::Explicit) as a
  // job; false after showing why it failed.
  bool RunTransactionEnd(bool commit);
  // The call as a job, started as a statement is (the box of a busy connection, a reconnect
  // that is due); false after showing why it failed (what + " failed"), or that the form stopped
  // waiting for it (what + " stopped, connection busy").
  bool RunConnectionCall(std::function<bool(TSQLDBCONNECTION &)> call, const std::string &what);
  // For the box of a lost connection: what became of the open transaction ("" when none was
  // open), which is over now.
  std::string LostTransactionNote();
  // The keys of the shown rows: the filter line, copy as; true when the key was one of them.
  // Also while rows arrive.
  bool RowsKey(uint16_t key, uint16_t shift);
  // The status bar's count of the shown result's rows: "N of M rows" while a filter is on.
  void ShowRowsStatus();
  // Connects again with the same parameters as a job; false after showing why it failed.
  bool Reconnect();
  // The title's start after a run that reconnected: where the connection went, when the server
  // tells ("Reconnected to 127.0.0.1:5433, primary; "), else "Reconnected; ".
  std::string ReconnectedTitle() const;
  // The failed statement's error in a box (where names it in a script); a lost connection is
  // said so, and the next run reconnects.
  void ShowStatementError(const std::string &where);
  // Ctrl+Return: the statement of the editor's text that the cursor is in, selected there and
  // run with the focus kept in the editor.
  void RunStatementUnderCursor();
  // Selects bytes [from, to) of the editor's text, the cursor at the end.
  void SelectInEditor(size_t from, size_t to);
  // The editor's cursor at the 1-based line and character, focused (a message's error).
  void PutCursorAt(int line, int column);
  // The byte offset in the editor's text where its selection starts.
  size_t SelectionStart() const;
  // The box of a failed statement or fetch on a lost connection says so; the next run
  // reconnects.
  void MarkConnectionLost(std::string &title, std::string &text);
  // RunQuery's steps once the connection is at hand; a job that throws ends them.
  void ExecuteAndFetch();
  // The run's statement as a job; the title counts the seconds after the first. The run's state
  // tells how it returned: the result it opened (Fetching, or Showing without columns, or Failed
  // on its first row), or null when it failed, was cancelled or the form stopped waiting for it.
  std::unique_ptr<TSQLRESULT> Execute();
  // An exception that ended the run, in a box.
  void ShowRunException(const std::exception &error);
  // Fetches the rest of ResultSet, which the grid shows, as a job, and moves the run on by how
  // the fetch ended; the grid and the title take in the rows so far every 100 ms (sooner while
  // the grid's view is not yet full).
  // Returns the statement's next result set, which the same job opened once every row had come;
  // null when there is none.
  std::unique_ptr<TSQLRESULT> Fetch();
  // Runs work as the session's next job and waits for it (see RunAndWait); tick runs every
  // tickMs meanwhile. False when the form stopped waiting (Escape, and the job did not return
  // within a second of it); the job then keeps the session until it returns. Rethrows what the
  // job threw.
  bool RunJob(TSQLSESSION::TWORK work, int tickMs, std::function<void()> tick);
  // Escape while a job runs: stops a fetch, or cancels the executing statement.
  void EscapeWhileBusy();
  // Whether the message is user input to the grid or its scroll bars.
  bool IsGridInput(const TMessageRec &msg) const;
  // The error that ended the result's fetch, if any, in a box titled "SQL error: " and the
  // native error. Called on this thread once the fetch returned, wherever it ran.
  void ShowFetchError(const TSQLRESULT &result);
  // The title after the fetch: the row count, the database and how the fetch ended.
  std::string ResultTitle() const;
  // The run's outcome of a result: "N rows" and how its fetch ended, or the rows it changed.
  std::string ResultOutcome(const TSQLRESULT &result) const;

  // The run in progress while RunQuery or RunScript is on the stack (a script's current
  // statement), else none.
  std::shared_ptr<TSQLRUN> FRun;
  // The file of this window's editor text, and the problems with the program's files.
  TEDITORTEXTFILE FEditorFile;
  TFILEPROBLEMS FFileProblems;
  // The first close found that the text could not be kept and left the window open.
  bool FCloseRefused = false;
  // The last line ShowTransaction wrote (a new window's auto-commit goes without one), and its
  // ticker while a transaction is open.
  std::string FShownTransaction = "Transaction status: Auto-commit";
  std::unique_ptr<TSECONDTICKER> FTransactionTicker;
  // The height the grid gave the find bar.
  int32_t FFindBarRoom = 0;
  // The window at the size and split last kept for its connection (or the defaults).
  void ApplyKeptLayout();
  // Keeps the window's size and split for the next window on its connection.
  void KeepLayout();
  // The editor and the grid share the height between the editor's top and the grid's bottom.
  void PlaceEditorAndGrid();
  // The editor's text changed: a file's text is marked modified in the title.
  void TextChanged();
  // Closing with changes to a file that are not saved asks "Save", "Discard" or "Cancel"; true
  // when the window may close (saved, or the changes let go).
  bool ConfirmUnsavedFile();
  // The list of Ctrl+Alt+C's formats, made when first opened.
  std::unique_ptr<TCOMPLETIONPOPUP> FCopyAsPopup;
  // The edits, where they go (found when first needed) and the field that edits a cell.
  std::unique_ptr<TROWEDITS> FEdits;
  std::unique_ptr<TEDITTARGET> FEditTarget;
  TWGEDIT *FCellEditor = nullptr;
  // The record and field the cell editor edits.
  int32_t FEditRecord = 0, FEditField = 0;
  // Escape was pressed once in the grid with marks: the next Escape drops them.
  bool FDropArmed = false;
  // The statement of the shown result, run again to read the applied edits back.
  std::string FShownSql;
  // The target of the shown result's edits, found with the catalog once; false after a box
  // saying why the result cannot be edited.
  bool EditableResult();
  // The edit keys while the grid has the focus; true when the key was one of them.
  bool EditKey(uint16_t key, uint16_t shift);
  // The cell editor's text into the edits, or dropped; the focus back to the grid.
  void CloseCellEditor(bool keep);
  // Drops the edits and their target, as a new result does.
  void ForgetEdits();
  // Whether the shown result has no edits that are not applied; false after a box saying so,
  // which keeps another tab from taking its place.
  bool KeepsNoEdits();
};

// Keeps the editor's text of every open query window, as when each is closed.
void KeepEveryEditorText();
// Settles the open transaction of every query window on screen before the program ends (see
// TSQLFORM::SettleTransaction); false when one of them stays (the program goes on).
bool SettleEveryTransaction();
