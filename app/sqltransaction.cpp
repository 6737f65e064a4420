// The query form's transaction control: the commit mode, commit and rollback, the open
// transaction in the status bar, and what becomes of it when the window closes or the connection
// is lost.
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "app/appsql.h"
#include "app/sqlrun.h"
#include "db/odbcconn.h"
#include "db/sqlresult.h"
#include "dialogs/gfxdialogs.h"
#include "widgets/wgstatusbar.h"

namespace {

// How often the form looks at a transaction job while it runs.
constexpr int TRANSACTION_TICK_MS = 100;

} // namespace

// CommandKey calls this with Ctrl and Shift held. False lets it try its own keys.
bool TSQLFORM::TransactionKey(uint16_t key) {
  switch (key) {
  case 't':
  case 'T':
    ToggleCommitMode();
    return true;
  case 'm':
  case 'M':
    EndTransaction(true);
    return true;
  case 'r':
  case 'R':
    EndTransaction(false);
    return true;
  default:
    return false;
  }
}

// The mode is read from the connection itself, so the display starts from what the driver has.
// PostgreSQL refuses further statements after an error in a transaction until it is rolled back,
// hence the flag.
void TSQLFORM::TakeCommitMode() {
  const TSQLDBCONNECTION &connection = OwnSession().Connection();
  FTransaction.SetAbortsOnError(connection.Traits().Family == sfPostgreSQL);
  FTransaction.SetManual(!connection.AutoCommit());
  ShowTransaction();
}

void TSQLFORM::ShowTransaction() {
  const std::string mode = FTransaction.ModeText(), state = FTransaction.StateText();
  const bool warning = FTransaction.Warning();
  StatusBar->SetSection(STATUS_COMMIT_MODE, mode);
  StatusBar->SetSection(STATUS_TRANSACTION, state, warning);
  const std::string line = "Transaction status: " + mode + (state.empty() ? "" : " | " + state) +
                           (warning ? " (warning)" : "");
  // The ticker calls this again and again, so the line is printed only when its text changed.
  if (line != FShownTransaction) {
    FShownTransaction = line;
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  }
  // The ticker exists only while a transaction is open. A running one is kept, not replaced at
  // each call.
  if (!FTransaction.Open())
    FTransactionTicker.reset();
  else if (!FTransactionTicker)
    FTransactionTicker = std::make_unique<TSECONDTICKER>([this] { ShowTransaction(); });
}

// The run must still exist here, as its text is read from FRun.
void TSQLFORM::NoteStatementEnd(const TSQLRESULT *result, bool failed) {
  TSTATEMENTEND end;
  end.Sql = FRun->Sql();
  end.Failed = failed;
  if (result && result->FieldCount == 0)
    end.ChangedRows = result->AffectedRows;
  // A fetch error carries its own state and goes first. The connection's last state is read only
  // when the session is not busy, because a job still running there may be using the connection.
  if (result && result->FetchFailed())
    end.SqlState = result->FetchError().SqlState;
  else if (failed && Session && !Session->Busy())
    end.SqlState = Session->Connection().LastSqlState;
  FTransaction.StatementEnded(end);
  ShowTransaction();
}

std::string TSQLFORM::LostTransactionNote() {
  if (!FTransaction.Open())
    return "";
  // The count is taken before Ended closes the transaction. The returned note begins with a line
  // break so that it can follow another message.
  const int changes = FTransaction.Changes();
  FTransaction.Ended();
  ShowTransaction();
  const std::string note = "The open transaction was lost: its " + std::to_string(changes) +
                           " changes were rolled back by the server";
  std::printf("%s\n", note.c_str());
  std::fflush(stdout);
  return "\r" + note;
}

// Runs the call as a job of the session and tells the user of a failure as "what failed" or "what
// stopped". True only when the job returned and the call itself succeeded.
bool TSQLFORM::RunConnectionCall(std::function<bool(TSQLDBCONNECTION &)> call,
                                 const std::string &what) {
  bool reconnecting = false;
  if (!StartRun(true, reconnecting))
    return false;
  // The flag is shared with the job because a job that the wait gave up on goes on after this
  // function has returned. A plain local would then be written after its end.
  auto succeeded = std::make_shared<bool>(false);
  bool returned = false;
  try {
    returned =
        RunJob([succeeded, call = std::move(call)](TSQLDBCONNECTION &c) { *succeeded = call(c); },
               TRANSACTION_TICK_MS, {});
  } catch (const std::exception &error) {
    ShowRunException(error);
    FRun.reset();
    return false;
  }
  // returned is tested first, here and in the result: while the job is still running, its flag
  // must not be read.
  if (!returned)
    SetWindowTitle8(what + " stopped, connection busy");
  else if (!*succeeded)
    ShowStatementError(what + " failed:\r");
  FRun.reset();
  return returned && *succeeded;
}

bool TSQLFORM::RunTransactionEnd(bool commit) {
  // Taken before the job starts and copied into it, so the worker does not touch FTransaction. A
  // transaction begun by a statement is ended by one, any other through the driver's own call.
  const bool byStatement = FTransaction.Explicit();
  if (!RunConnectionCall(
          [commit, byStatement](TSQLDBCONNECTION &c) {
            return byStatement ? c.ExecSQL(commit ? "COMMIT" : "ROLLBACK")
                               : c.EndTransaction(commit);
          },
          commit ? "Commit" : "Rollback"))
    return false;
  // Reached only after success. After a failure the transaction still counts as open and stays in
  // the status bar.
  FTransaction.Ended();
  ShowTransaction();
  return true;
}

void TSQLFORM::EndTransaction(bool commit) {
  // In manual mode the request goes to the server even when no transaction is known to be open.
  if (!FTransaction.Manual() && !FTransaction.Open()) {
    SetWindowTitle8("No transaction is open: auto-commit commits every statement");
    return;
  }
  // An aborted transaction cannot be committed: the server would roll it back all the same.
  if (commit && FTransaction.Aborted()) {
    if (RunTransactionEnd(false))
      SetWindowTitle8("Rolled back: the aborted transaction cannot be committed");
    return;
  }
  // Read beforehand, because RunTransactionEnd marks the transaction as ended.
  const int changes = FTransaction.Changes();
  if (RunTransactionEnd(commit))
    SetWindowTitle8(commit ? "Committed " + std::to_string(changes) + " statements"
                           : "Rolled back");
}

void TSQLFORM::ToggleCommitMode() {
  // Switching on auto-commit would commit what is open, and switching it off would leave an
  // explicit transaction to the driver: it is settled first, as when the window closes.
  if (!SettleTransaction())
    return;
  // The target mode is worked out after settling. FTransaction takes it only once the driver has
  // accepted the switch, so the status bar does not show a mode the connection lacks.
  const bool manual = !FTransaction.Manual();
  if (!RunConnectionCall([manual](TSQLDBCONNECTION &c) { return c.SetAutoCommit(!manual); },
                         "Switching the commit mode"))
    return;
  FTransaction.SetManual(manual);
  ShowTransaction();
  SetWindowTitle8(FTransaction.ModeText());
}

// True lets the caller go on. False means the user cancelled or the commit or rollback did not
// succeed, and the caller must leave things as they are.
bool TSQLFORM::SettleTransaction() {
  if (!FTransaction.Open() || Running())
    return true;
  bool commit = false;
  // With no changes there is nothing to ask: commit stays false and the transaction is rolled
  // back.
  if (FTransaction.Changes() > 0) {
    const int answer = ShowQuestionBox(
        "The open transaction holds " + std::to_string(FTransaction.Changes()) +
            " changes that are not committed yet" +
            (FTransaction.Aborted() ? ", and an error aborted it: it can only be rolled back."
                                    : ".") +
            "\rCommit them, roll them back, or cancel and keep the window?",
        "Open transaction", {"Commit", "Roll back", "Cancel"});
    // The answers count from 0 in the order of the buttons. Anything but Commit (0) and Roll back
    // (1) counts as cancel.
    if (answer != 0 && answer != 1)
      return false;
    commit = answer == 0;
  }
  // Commit chosen for an aborted transaction becomes a rollback, as the question said.
  return RunTransactionEnd(commit && !FTransaction.Aborted());
}
