// The program's two forms: the database selection form, the main form from which connections
// are made, and the SQL query form, one per connection, in which statements are run and their
// results browsed.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/historysteps.h"
#include "app/sqlfiles.h"
#include "app/userfiles.h"
#include "widgets/gfxform.h"

struct TSETTINGS;
class TSQLCANCEL;
class TSQLDBCONNECTION;
class TSQLRESULT;
class TSTRUCTUREPANE;
class TWGBUTTON;
class TWGCHOICELIST;
class TWGDBGRID;
class TWGEDIT;
class TWGLABEL;
class TWGMEMO;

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
  // Frees the result set, then disconnects and frees the connection.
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
  // The tables and their columns, left of the editor and the grid while shown (F2), behind a
  // splitter of its own; it also serves the editor's completion (Ctrl+Space).
  TSTRUCTUREPANE *Structure = nullptr;
  // Shows or hides the structure pane; the editor and the grid make room for it.
  void ToggleStructure();
  // Handed over by the creator right after construction; the form disconnects it when freed.
  // Empty while a background job has it.
  std::unique_ptr<TSQLDBCONNECTION> Connection;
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
  // RunQuery is on the stack: message boxes shown meanwhile run a nested loop, and keys queued
  // before must not start a second query or read the result being replaced.
  bool FQueryRunning = false;
  // The rows are arriving: the grid takes input, and F4 reads the rows so far.
  bool FFetching = false;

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
  // The steps before a run: "Nothing to run" without a statement, the box of a busy connection,
  // the editor's text kept, a reconnect that is due (reconnecting tells). false when the run
  // cannot start; otherwise FQueryRunning is set.
  bool StartRun(bool anyStatement, bool &reconnecting);
  // One background job with the connection; shared by the form and the job's completion.
  struct TJOB;

  void ShowFieldValue();
  void ShowWholeValue();
  // The statement about to run, recorded in the history once when it ends (RecordRun): its data
  // source, time, rows (or rows changed), time taken and whether it failed (also when it was
  // cancelled). It ends before any box about it opens, so the time is the statement's own.
  void BeginRecord(const std::string &sql);
  void RecordRun(const TSQLRESULT *result);
  // The keys of scripts, the history, files and the zoom; true when the key was one of them.
  bool CommandKey(uint16_t key, uint16_t shift);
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
  void ExecuteAndFetch(const std::string &sql);
  // The statement as a job; the title counts the seconds after the first. Null when it failed,
  // was cancelled or the form stopped waiting for it.
  std::unique_ptr<TSQLRESULT> Execute(const std::string &sql);
  // Fetches the rest of ResultSet, which the grid shows, as a job; the grid and the title take
  // in the rows so far every 100 ms (sooner while the grid's view is not yet full).
  void Fetch();
  // Hands the connection to work, run on a worker thread, and waits until the job returns; the
  // job, with what it produced. tick runs every tickMs meanwhile. Null when the form stopped
  // waiting (Escape, and the job did not return within a second of it); the job then keeps the
  // connection until it returns. Rethrows what the job threw.
  std::shared_ptr<TJOB> RunJob(std::function<void(TJOB &)> work, int tickMs,
                               const std::function<void()> &tick);
  // The job's completion, on the main thread: the connection comes back.
  void JobReturned(TJOB &job);
  // While a job runs: repaints what is exposed and drops other input, except Escape, which
  // stops a fetch or cancels the executing statement, the grid's input while rows arrive, and
  // what goes to a message box opened meanwhile.
  bool PassWhileBusy(const TMessageRec &msg);
  // Whether the message is user input to the grid or its scroll bars.
  bool IsGridInput(const TMessageRec &msg) const;
  // A second after Escape a job that has not returned is stuck in the driver: ask the driver to
  // cancel its call half-way there, stop waiting at the end.
  void CancelStuckJob();
  bool GivesUpWaiting() const;
  // The error that ended the result's fetch, if any, in a box titled "SQL error: " and the
  // native error. Called on this thread once the fetch returned, wherever it ran.
  void ShowFetchError(const TSQLRESULT &result);
  // The title after the fetch: the row count, the database and how the fetch ended.
  std::string ResultTitle() const;

  // Escape was pressed while the statement executed.
  bool FCancelRequested = false;
  // The statement being run and when it started, until it is recorded.
  std::string FRecordSql;
  std::chrono::steady_clock::time_point FRecordStart;
  bool FRecordDue = false;
  // The file of this window's editor text, and the problems with the program's files.
  TEDITORTEXTFILE FEditorFile;
  TFILEPROBLEMS FFileProblems;
  // The first close found that the text could not be kept and left the window open.
  bool FCloseRefused = false;
  // The job that has the connection, while one has it, and whether this form waits for it.
  std::shared_ptr<TJOB> FJob;
  bool FWaiting = false;
  // Reaches the driver call of the job that has the connection.
  std::shared_ptr<TSQLCANCEL> FCancel;
  // When Escape asked the job to end, and whether the driver was asked too.
  std::optional<std::chrono::steady_clock::time_point> FEscapeTime;
  bool FDriverCancelSent = false;
};

// The main form: how to reach a database (a configured data source, or a driver with server,
// database, user name and password), and Connect, which opens a query form per connection.
class TDBSELFORM : public TGFXFORM {
public:
  explicit TDBSELFORM(TCOMPONENT *owner);

  const char *ClassName() const override { return "TDBSELFORM"; }
  void DoAfterCreate() override;

  // Opens a query form on a new connection made from the form's inputs.
  void ConnectClick(TWIDGET *sender);
  // Ends the program (exit code 0), keeping the text of every query window still open.
  void CancelClick(TWIDGET *sender);
  // The window manager's close: ends the program as Cancel does.
  void DoClose() override;
  // Shows the inputs of the chosen mode: data source or driver.
  void ModeChange(TWIDGET *sender);
  // Connects to the named data source as if the user had picked it in data source mode and
  // pressed Connect, whatever mode the form was in.
  void ConnectToDataSource(const std::string &name);
  // The data source list's change: the user name becomes the one the source names (empty when
  // it names none, so that the driver takes its own).
  void DataSourceChange(TWIDGET *sender);

  TWGLABEL *ModeLabel = nullptr;
  TWGLABEL *SourceLabel = nullptr;
  TWGLABEL *ServerLabel = nullptr;
  TWGLABEL *PortLabel = nullptr;
  TWGLABEL *DatabaseLabel = nullptr;
  TWGLABEL *UserLabel = nullptr;
  TWGLABEL *PasswordLabel = nullptr;
  TWGCHOICELIST *ModeChoice = nullptr;
  TWGCHOICELIST *DriverChoice = nullptr;
  TWGCHOICELIST *DsnChoice = nullptr;
  TWGEDIT *ServerEdit = nullptr;
  // Driver mode's port, beside the server; empty for the driver's default (or the port of a
  // "host:port" server).
  TWGEDIT *PortEdit = nullptr;
  TWGEDIT *DatabaseEdit = nullptr;
  TWGEDIT *UserEdit = nullptr;
  TWGEDIT *PasswordEdit = nullptr;
  TWGBUTTON *ConnectButton = nullptr;
  TWGBUTTON *CancelButton = nullptr;
  // Handed to every query form (see TSQLFORM::FFetchMemoryLimit).
  size_t FFetchMemoryLimit = 0;
  // A file to open into the next query window, once (the command line's --open).
  std::string FOpenAtStart;

private:
  bool DriverMode() const;
  // Preselects the stored connection, when its source or driver is still there.
  void ApplySettings(const TSETTINGS &settings);
  // Stores the mode, the source or driver with server and database, and the user (never the
  // password) of a connection that succeeded.
  void RememberConnection(const std::string &dataSource);
  TFILEPROBLEMS FFileProblems;
  // Connect with the form's inputs, in data source mode to the given source.
  void OpenQueryForm(const std::string &dataSource);
  // Runs connect on a worker thread with the connection while the title says so and the
  // windows stay alive; true once it returned, false when Escape ended the wait (a connect
  // cannot be cancelled: the connection is freed when it returns).
  bool ConnectInBackground(std::unique_ptr<TSQLDBCONNECTION> &connection,
                           std::function<void(TSQLDBCONNECTION &)> connect);
};

// The one selection form of the program.
extern TDBSELFORM *DbSelForm;

// Keeps the editor's text of every open query window, as when each is closed.
void KeepEveryEditorText();
