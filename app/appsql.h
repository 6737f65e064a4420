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
#include "app/sqlfiles.h"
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
  void RunQuery(const std::string &sql);
  // Shift+F9: the statements of the text one after the other on the connection, each run and
  // fetched as RunQuery runs one and kept in the history; the first error stops the script with
  // a box that names the statement and its line, and the cursor goes to its start; Escape stops
  // it. The grid keeps the last result that had rows; the title counts the statements. The text
  // starts at byte offset start of the editor's text (a selection), for the lines and the cursor.
  void RunScript(const std::string &text, size_t start = 0);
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
  // Ctrl+Plus, Ctrl+Minus, Ctrl+0: the font step of the editor and the grid, kept in the
  // configuration file for the next windows.
  void SetZoom(int zoom);

  TWGMEMO *Memo = nullptr;
  TWGDBGRID *Grid = nullptr;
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
  // The result of the last successful query, attached to the grid.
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
  TSQLHISTORYSTEPS FHistorySteps;
  // The font step of the editor and the grid (see SetZoom).
  int FZoom = 0;
  // The last statement failed because the connection was lost: the next run connects again.
  bool FReconnectDue = false;

private:
  // Detaches the result from the grid and hands it to the session's worker to free.
  void DropResult();
  // The steps before a run: "Nothing to run" without a statement, the box of a busy connection,
  // the editor's text kept, a reconnect that is due (reconnecting tells). false when the run
  // cannot start; otherwise the form is running (a run not started yet stands for it while the
  // reconnect goes on).
  bool StartRun(bool anyStatement, bool &reconnecting);
  void ShowFieldValue();
  void ShowWholeValue();
  // A new run of the statement, started: the run in progress from now on.
  void StartStatement(const std::string &sql);
  // The run's statement, recorded in the history once when it ends (RecordRun): its data
  // source, time, rows (or rows changed), time taken and whether it failed (also when it was
  // cancelled). It ends before any box about it opens, so the time is the statement's own.
  void RecordRun(const TSQLRESULT *result);
  // The keys of scripts, the history, files and the zoom; true when the key was one of them.
  bool CommandKey(uint16_t key, uint16_t shift);
  // The keys of the shown rows: the filter line, copy as; true when the key was one of them.
  // Also while rows arrive.
  bool RowsKey(uint16_t key, uint16_t shift);
  // The status bar's count of the shown result's rows: "N of M rows" while a filter is on.
  void ShowRowsStatus();
  // Connects again with the same parameters as a job; false after showing why it failed.
  bool Reconnect();
  // The failed statement's error in a box (where names it in a script); a lost connection is
  // said so, and the next run reconnects.
  void ShowStatementError(const std::string &where);
  // The statement of the editor's text that the cursor is in ("" when there is none).
  std::string StatementUnderCursor() const;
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
  // The opened result into the grid in place of the one shown, and its rows fetched; echo
  // writes the fetch's steps to standard output, as F9 does.
  void ShowAndFetch(std::unique_ptr<TSQLRESULT> opened, bool echo);
  // An exception that ended the run, in a box.
  void ShowRunException(const std::exception &error);
  // Fetches the rest of ResultSet, which the grid shows, as a job, and moves the run on by how
  // the fetch ended; the grid and the title take in the rows so far every 100 ms (sooner while
  // the grid's view is not yet full).
  void Fetch();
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

  // The run in progress while RunQuery or RunScript is on the stack (a script's current
  // statement), else none.
  std::shared_ptr<TSQLRUN> FRun;
  // The file of this window's editor text, and the problems with the program's files.
  TEDITORTEXTFILE FEditorFile;
  TFILEPROBLEMS FFileProblems;
  // The first close found that the text could not be kept and left the window open.
  bool FCloseRefused = false;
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
};

// Keeps the editor's text of every open query window, as when each is closed.
void KeepEveryEditorText();
