#include "app/transaction.h"

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

#include "core/sqlsplit.h"
#include "display/bgtask.h"

namespace {

bool IsOneOf(const std::string &word, std::initializer_list<const char *> words) {
  return std::any_of(words.begin(), words.end(), [&](const char *w) { return word == w; });
}

// The seconds since the epoch at the start of the file; false when it holds none.
bool ReadSeconds(const char *path, int64_t &seconds) {
  std::ifstream in(path);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return std::from_chars(text.data(), text.data() + text.size(), seconds).ec == std::errc();
}

// "HH:MM" of the time in the local time zone.
std::string LocalHoursMinutes(std::chrono::system_clock::time_point time) {
  const std::time_t t = std::chrono::system_clock::to_time_t(time);
  std::tm local{};
  localtime_r(&t, &local);
  char text[8];
  std::strftime(text, sizeof text, "%H:%M", &local);
  return text;
}

} // namespace

TTRANSACTIONSTATEMENT TransactionStatement(const std::string &sql) {
  const std::vector<std::string> words = LeadingWords(sql, 5);
  if (words.empty())
    return TTRANSACTIONSTATEMENT::Other;
  const std::string &first = words[0];
  const std::string second = words.size() > 1 ? words[1] : "";
  // MariaDB's BEGIN NOT ATOMIC opens a compound statement, no transaction.
  if (first == "BEGIN" && second != "NOT")
    return TTRANSACTIONSTATEMENT::Begin;
  if (first == "START" && second == "TRANSACTION")
    return TTRANSACTIONSTATEMENT::Begin;
  // COMMIT PREPARED and ROLLBACK PREPARED end another, prepared transaction.
  if (second == "PREPARED")
    return TTRANSACTIONSTATEMENT::Other;
  if (first == "COMMIT" || first == "END")
    return TTRANSACTIONSTATEMENT::Commit;
  if (first != "ROLLBACK")
    return TTRANSACTIONSTATEMENT::Other;
  const bool toSavepoint = std::find(words.begin(), words.end(), "TO") != words.end();
  return toSavepoint ? TTRANSACTIONSTATEMENT::RollbackToSavepoint : TTRANSACTIONSTATEMENT::Rollback;
}

bool ChangesByKind(const std::string &sql) {
  const std::vector<std::string> words = LeadingWords(sql, 1);
  return !words.empty() && IsOneOf(words[0], {"INSERT", "UPDATE", "DELETE", "MERGE", "REPLACE",
                                              "UPSERT", "TRUNCATE", "CREATE", "ALTER", "DROP",
                                              "RENAME", "COMMENT", "GRANT", "REVOKE", "LOAD"});
}

TWALLCLOCK ProgramClock() {
  const char *file = std::getenv("ORVASQL_NOW_FILE");
  if (!file || !*file)
    return [] { return std::chrono::system_clock::now(); };
  return [path = std::string(file)] {
    int64_t seconds = 0;
    if (!ReadSeconds(path.c_str(), seconds))
      return std::chrono::system_clock::now();
    return std::chrono::system_clock::time_point(std::chrono::seconds(seconds));
  };
}

// --- TTRANSACTION -------------------------------------------------------------------------------

TTRANSACTION::TTRANSACTION(TWALLCLOCK clock) : FClock(std::move(clock)) {}

void TTRANSACTION::SetManual(bool manual) {
  if (manual != FManual)
    Ended();
  FManual = manual;
}

void TTRANSACTION::Begin() {
  if (FOpen)
    return;
  FOpen = true;
  FAborted = false;
  FChanges = 0;
  FSince = FClock();
}

void TTRANSACTION::Ended() {
  FOpen = false;
  FAborted = false;
  FChanges = 0;
}

void TTRANSACTION::StatementEnded(const TSTATEMENTEND &end) {
  const TTRANSACTIONSTATEMENT kind = TransactionStatement(end.Sql);
  if (end.Failed) {
    // In manual mode the failed statement was in a transaction of its own making.
    if (FManual)
      Begin();
    // 25P02: the transaction was aborted before; any error aborts one on such a server.
    if (end.SqlState == "25P02" || (FOpen && FAbortsOnError)) {
      Begin();
      FAborted = true;
    }
    return;
  }
  switch (kind) {
  case TTRANSACTIONSTATEMENT::Begin:
    Begin();
    return;
  case TTRANSACTIONSTATEMENT::Commit:
  case TTRANSACTIONSTATEMENT::Rollback:
    Ended();
    return;
  case TTRANSACTIONSTATEMENT::RollbackToSavepoint:
    FAborted = false;
    return;
  case TTRANSACTIONSTATEMENT::Other:
    break;
  }
  if (FManual)
    Begin();
  if (FOpen && (end.ChangedRows > 0 || ChangesByKind(end.Sql)))
    ++FChanges;
}

std::string TTRANSACTION::ModeText() const { return FManual ? "Manual commit" : "Auto-commit"; }

std::string TTRANSACTION::StateText() const {
  if (!FOpen)
    return "";
  if (FAborted)
    return "Transaction aborted: roll back to go on";
  return "In transaction: " + std::to_string(FChanges) + " changes, since " +
         LocalHoursMinutes(FSince);
}

bool TTRANSACTION::Warning() const { return FOpen && (FAborted || FClock() - FSince >= WarnAfter); }

// --- TSECONDTICKER ------------------------------------------------------------------------------

struct TSECONDTICKER::TSHARED {
  std::mutex Mutex;
  std::condition_variable Wake;
  bool Stopped = false;
  // The main thread's: false once the ticker is gone, so that a tick handed over before is
  // dropped.
  bool Alive = true;
  std::function<void()> Tick;
};

TSECONDTICKER::TSECONDTICKER(std::function<void()> tick) : FShared(std::make_shared<TSHARED>()) {
  FShared->Tick = std::move(tick);
  std::thread([shared = FShared] {
    std::unique_lock lock(shared->Mutex);
    while (!shared->Wake.wait_for(lock, std::chrono::seconds(1), [&] { return shared->Stopped; })) {
      // The hand-over is made without the lock, which the ticker's end takes on the main thread.
      lock.unlock();
      RunOnMainThread([shared] {
        if (shared->Alive)
          shared->Tick();
      });
      lock.lock();
    }
  }).detach();
}

TSECONDTICKER::~TSECONDTICKER() {
  FShared->Alive = false;
  std::lock_guard lock(FShared->Mutex);
  FShared->Stopped = true;
  FShared->Wake.notify_all();
}
