// The query window's transaction: whether its connection commits each statement at once
// (auto-commit, ODBC's default) or leaves them to the user's commit (manual), whether a
// transaction is open, since when and with how many changes, and whether the server aborted it.
// The state is pure logic over the statements the window reports and a clock that is given, so
// that it is tested without a display and without waiting; the window runs the statements and
// shows what the state says.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// What a statement does to the transaction, read from its first words (the statement splitter's
// lexer passes over comments; strings and quoted names end the words).
enum class TTRANSACTIONSTATEMENT {
  Other,
  // BEGIN [WORK | TRANSACTION | DEFERRED ...], START TRANSACTION: opens one.
  Begin,
  // COMMIT, END: commits it.
  Commit,
  // ROLLBACK [WORK | TRANSACTION]: rolls it back.
  Rollback,
  // ROLLBACK [WORK | TRANSACTION] TO [SAVEPOINT] name: the transaction goes on, usable again.
  RollbackToSavepoint,
};
TTRANSACTIONSTATEMENT TransactionStatement(const std::string &sql);
// Whether the statement's kind changes rows or structure (DML, DDL) whatever rows it reports.
bool ChangesByKind(const std::string &sql);

// A source of the wall-clock time.
using TWALLCLOCK = std::function<std::chrono::system_clock::time_point()>;
// The program's clock: the system's, or, when the environment variable ORVASQL_NOW_FILE names a
// file, the seconds since the epoch that the file holds (the tests' clock, which they move on).
TWALLCLOCK ProgramClock();

// What the window knows of a statement once it has ended.
struct TSTATEMENTEND {
  std::string Sql;
  // It failed or was cancelled.
  bool Failed = false;
  // The rows it changed as the driver counts them; -1 when unknown or it returned rows.
  int64_t ChangedRows = -1;
  // The SQLSTATE of its failure, where known.
  std::string SqlState;
};

class TTRANSACTION {
public:
  // A transaction open this long turns the status to the warning colour.
  static constexpr std::chrono::minutes WarnAfter{10};

  explicit TTRANSACTION(TWALLCLOCK clock);

  // The connection's commit mode, once the driver has taken it. A switch ends what was open:
  // ODBC commits the open transaction when auto-commit is switched on.
  void SetManual(bool manual);
  bool Manual() const { return FManual; }
  // The server aborts a transaction at its first error, after which it takes nothing but a
  // rollback (PostgreSQL).
  void SetAbortsOnError(bool aborts) { FAbortsOnError = aborts; }
  // A statement of the window's ended: in manual mode every statement opens the transaction,
  // in auto-commit mode only BEGIN (or START TRANSACTION) does, until COMMIT, END or ROLLBACK.
  void StatementEnded(const TSTATEMENTEND &end);
  // The transaction ended: committed, rolled back, or lost with the connection.
  void Ended();

  bool Open() const { return FOpen; }
  // The statements of the open transaction that changed rows or structure (reads never count).
  int Changes() const { return FChanges; }
  bool Aborted() const { return FAborted; }
  // Opened by BEGIN in auto-commit mode: it ends with a COMMIT or ROLLBACK statement, not through
  // the driver's end of transaction.
  bool Explicit() const { return FOpen && !FManual; }

  // The status bar's texts: "Auto-commit" or "Manual commit"; the open transaction ("" when none
  // is open), and whether it has been open WarnAfter or longer, or is aborted.
  std::string ModeText() const;
  std::string StateText() const;
  bool Warning() const;

private:
  TWALLCLOCK FClock;
  bool FManual = false;
  bool FAbortsOnError = false;
  bool FOpen = false;
  bool FAborted = false;
  int FChanges = 0;
  std::chrono::system_clock::time_point FSince;

  void Begin();
};

// Calls a function on the main thread about once a second while it lives (the wake-up that
// moves the open transaction's status to the warning colour while the window is idle).
class TSECONDTICKER {
public:
  explicit TSECONDTICKER(std::function<void()> tick);
  // Never waits: the thread ends on its own, and a tick handed over before is dropped.
  ~TSECONDTICKER();
  TSECONDTICKER(const TSECONDTICKER &) = delete;
  TSECONDTICKER &operator=(const TSECONDTICKER &) = delete;

private:
  struct TSHARED;
  std::shared_ptr<TSHARED> FShared;
};
