#include "app/batch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <pthread.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "app/pendingfile.h"
#include "core/sqlsplit.h"
#include "core/stringlist.h"
#include "db/exportresult.h"
#include "db/odbcconn.h"
#include "db/odbctext.h"
#include "db/sqlcancel.h"
#include "db/sqlresult.h"

namespace {

// After a signal, how long the statement's cancel may take before the program ends regardless
// (a driver call that does not come back, a connect that hangs).
constexpr auto CancelGrace = std::chrono::seconds(2);

// The signals that end batch mode, taken by a thread of their own (they are blocked in every
// other thread): the statement running is cancelled on the server, the run comes back from the
// driver and cleans up, and the program ends with the status shells expect (128 + the signal).
class TINTERRUPTS {
public:
  // Blocks the signals in this thread and every thread started after it (the drivers' too), and
  // starts the thread that waits for them. Once per process.
  static void Start() {
    sigset_t set = Signals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread(Wait).detach();
  }
  // The connection's cancel request, from when it exists.
  static void SetCanceller(std::shared_ptr<TSQLCANCEL> cancel) {
    std::lock_guard lock(FMutex);
    FCancel = std::move(cancel);
  }
  // The temporary file of the output while it is written, for the signal thread to remove when
  // the run does not come back from its cancel; "" for none.
  static void SetPendingFile(const std::string &path) {
    std::lock_guard lock(FMutex);
    FPendingFile = path;
  }
  // The signal that came; 0 for none.
  static int Signal() {
    std::lock_guard lock(FMutex);
    return FSignal;
  }
  // The run has come back; returns the signal that came, 0 for none.
  static int Finish() {
    std::lock_guard lock(FMutex);
    FFinished = true;
    FDone.notify_all();
    return FSignal;
  }

private:
  static inline std::mutex FMutex;
  static inline std::condition_variable FDone;
  static inline std::shared_ptr<TSQLCANCEL> FCancel;
  static inline std::string FPendingFile;
  static inline int FSignal = 0;
  static inline bool FFinished = false;

  static sigset_t Signals() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
      sigaddset(&set, sig);
    return set;
  }

  static void Wait() {
    const sigset_t set = Signals();
    int sig = 0;
    while (sigwait(&set, &sig) != 0)
      ;
    std::unique_lock lock(FMutex);
    FSignal = sig;
    if (std::shared_ptr<TSQLCANCEL> cancel = FCancel) {
      lock.unlock();
      cancel->Request();
      lock.lock();
    }
    if (FDone.wait_for(lock, CancelGrace, [] { return FFinished; }))
      return;
    if (!FPendingFile.empty())
      unlink(FPendingFile.c_str());
    _exit(128 + sig);
  }
};

// The driver's message as one line of UTF-8, after its SQLSTATE.
std::string DriverMessage(const std::string &sqlState, const std::string &message) {
  std::string line = sqlState.empty() ? "" : sqlState + " ";
  for (char c : ToUtf8(message))
    if (c != '\r' && c != '\n')
      line += c;
    else if (!line.empty() && line.back() != ' ')
      line += ' ';
  while (!line.empty() && line.back() == ' ')
    line.pop_back();
  return line;
}

std::string Trimmed(const std::string &s) {
  const size_t first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos)
    return "";
  return s.substr(first, s.find_last_not_of(" \t\r\n") + 1 - first);
}

std::string ReadStream(std::istream &in) {
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One run of batch mode; every step that fails reports on standard error and returns false.
class TBATCHRUN {
public:
  // rowsOut is where the rows go without --output.
  TBATCHRUN(const TBATCHOPTIONS &batch, const std::string &dataSource, const std::string &program,
            int rowsOut)
      : FBatch(batch), FDataSource(dataSource), FProgram(program), FRowsOut(rowsOut) {}
  ~TBATCHRUN() { RemovePending(); }

  bool Run() {
    std::vector<std::string> statements;
    std::string password;
    // The output first, while standard output is still the caller's (-o /dev/stdout).
    if (!ReadStatements(statements) || !ReadPassword(password) || !OpenOutput() ||
        !RouteDiagnostics())
      return false;
    const bool connected = Connect(password);
    password.assign(password.size(), '\0');
    if (!connected || !BeginSingleTransaction())
      return false;
    for (size_t i = 0; i < statements.size(); ++i)
      if (!RunStatement(statements[i], i + 1, statements.size()))
        return RollBackSingleTransaction();
    if (!CloseOutput())
      return RollBackSingleTransaction();
    return CommitSingleTransaction();
  }

private:
  const TBATCHOPTIONS &FBatch;
  const std::string &FDataSource;
  const std::string &FProgram;
  const int FRowsOut;
  std::unique_ptr<TSQLDBCONNECTION> FConnection;
  int FOutput = -1;
  // The file under --output.
  std::unique_ptr<TPENDINGFILE> FOutputFile;
  // The errno of the write that failed.
  int FWriteError = 0;

  // An interrupted run ends without a message: the driver's answer to the cancel is no news.
  bool Fail(const std::string &message) {
    if (!TINTERRUPTS::Signal())
      std::fprintf(stderr, "%s: %s\n", FProgram.c_str(), message.c_str());
    return false;
  }
  // The message in the escaped 8-bit form of the database layer, after its SQLSTATE.
  // " (Statement timed out after N s)" when the last failure was the statement timeout.
  std::string TimeoutNote() const {
    return FConnection->TimedOut()
               ? " (Statement timed out after " + std::to_string(FConnection->QueryTimeout) + " s)"
               : "";
  }

  bool FailDb(const std::string &what, const std::string &sqlState, const std::string &message) {
    return Fail(what + ": " + DriverMessage(sqlState, message));
  }

  bool ReadStatements(std::vector<std::string> &statements) {
    std::string text;
    if (!FBatch.ScriptFile.empty()) {
      std::ifstream in(FBatch.ScriptFile, std::ios::binary);
      if (!in)
        return Fail("cannot read the script '" + FBatch.ScriptFile + "': " + std::strerror(errno));
      statements = SplitSqlScript(ReadStream(in));
    } else {
      text = FBatch.Sql == "-" ? ReadStream(std::cin) : FBatch.Sql;
      if (!Trimmed(text).empty())
        statements.push_back(text);
    }
    if (statements.empty())
      return Fail("there is no statement to run");
    return true;
  }

  // The first line of the password file, which only its owner may read, else ORVA_PASSWORD,
  // which is then overwritten where it is (the process's initial environment, which
  // /proc/PID/environ shows, keeps it after unsetenv) and removed from the environment.
  bool ReadPassword(std::string &password) {
    if (FBatch.PasswordFile.empty()) {
      if (char *value = std::getenv("ORVA_PASSWORD")) {
        password = value;
        std::memset(value, 0, password.size());
      }
      unsetenv("ORVA_PASSWORD");
      return true;
    }
    const std::string &path = FBatch.PasswordFile;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status {};
    if (fd < 0 || fstat(fd, &status) != 0) {
      const int error = errno;
      if (fd >= 0)
        close(fd);
      return Fail("cannot read the password file '" + path + "': " + std::strerror(error));
    }
    if (status.st_mode & (S_IRGRP | S_IROTH)) {
      close(fd);
      return Fail("the password file '" + path +
                  "' is readable by other users: make it readable only by its owner "
                  "(chmod 600)");
    }
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) != 0)
      if (n > 0)
        password.append(buffer, static_cast<size_t>(n));
      else if (errno != EINTR)
        break;
    const int error = errno;
    close(fd);
    std::memset(buffer, 0, sizeof buffer);
    if (n < 0) {
      password.assign(password.size(), '\0');
      return Fail("cannot read the password file '" + path + "': " + std::strerror(error));
    }
    password.erase(std::min(password.find('\n'), password.size()));
    if (!password.empty() && password.back() == '\r')
      password.pop_back();
    return true;
  }

  bool Connect(const std::string &password) {
    InitDatabase();
    try {
      FConnection = std::make_unique<TSQLDBCONNECTION>();
    } catch (const EDatabaseError &error) {
      return Fail(error.what());
    }
    // The command line's texts are UTF-8; the database layer takes its escaped 8-bit form.
    auto text = [](const std::string &utf8) { return FromUtf8(utf8.data(), utf8.size()); };
    // Each row is written and dropped as it comes (read in blocks where the driver allows).
    FConnection->KeepFirstRow = false;
    FConnection->Role = FBatch.Role;
    FConnection->QueryTimeout = FBatch.Timeout;
    FConnection->LoginTimeout = FBatch.LoginTimeout;
    const bool connected =
        FBatch.Driver.empty()
            ? FConnection->Connect(text(FDataSource), text(FBatch.User), text(password))
            : FConnection->DriverConnect(text(FBatch.Driver), text(FBatch.Server),
                                         text(FBatch.Database), text(FBatch.User), text(password),
                                         text(FBatch.Options), text(FBatch.Port));
    if (!connected)
      return FailDb("cannot connect", FConnection->LastSqlState, FConnection->LastErrorMessage);
    TINTERRUPTS::SetCanceller(FConnection->Canceller());
    return true;
  }

  // --single-transaction: the statements join one transaction from here on.
  bool BeginSingleTransaction() {
    if (FBatch.SingleTransaction && !FConnection->SetAutoCommit(false))
      return FailDb("cannot start the transaction", FConnection->LastSqlState,
                    FConnection->LastErrorMessage);
    return true;
  }

  // After the failure that was reported: nothing of the transaction stays (a lost connection's
  // server has rolled it back already). Returns false.
  bool RollBackSingleTransaction() {
    if (FBatch.SingleTransaction && !FConnection->ConnectionLost() &&
        !FConnection->EndTransaction(false))
      FailDb("the rollback failed", FConnection->LastSqlState, FConnection->LastErrorMessage);
    return false;
  }

  bool CommitSingleTransaction() {
    if (FBatch.SingleTransaction && !FConnection->EndTransaction(true))
      return FailDb("the commit failed", FConnection->LastSqlState, FConnection->LastErrorMessage);
    return true;
  }

  // The database layer writes its diagnostic lines to standard output, which the rows have to
  // themselves: the lines go to standard error with --verbose, else nowhere.
  bool RouteDiagnostics() {
    const int fd = FBatch.Verbose ? dup(STDERR_FILENO) : open("/dev/null", O_WRONLY | O_CLOEXEC);
    const bool routed = fd >= 0 && dup2(fd, STDOUT_FILENO) >= 0;
    const int error = errno;
    if (fd >= 0)
      close(fd);
    return routed || Fail(std::string("cannot route the diagnostics: ") + std::strerror(error));
  }

  bool OpenOutput() {
    if (FBatch.OutputPath.empty()) {
      FOutput = FRowsOut;
      return true;
    }
    FOutputFile = std::make_unique<TPENDINGFILE>(FBatch.OutputPath);
    // The permissions a file created by the shell's redirection would have.
    if (!FOutputFile->Open(0666))
      return Fail("cannot write '" + FBatch.OutputPath + "': " + std::strerror(errno));
    FOutput = FOutputFile->Fd();
    TINTERRUPTS::SetPendingFile(FOutputFile->PendingPath());
    return true;
  }

  bool CloseOutput() {
    FOutput = -1;
    if (FOutputFile && !FOutputFile->Commit())
      return Fail("cannot write '" + FBatch.OutputPath + "': " + std::strerror(errno));
    TINTERRUPTS::SetPendingFile("");
    FOutputFile.reset();
    return true;
  }

  void RemovePending() {
    FOutputFile.reset();
    TINTERRUPTS::SetPendingFile("");
  }

  // Runs the statement and writes each of its result sets in turn, under the connection's cancel
  // request from its execution to its last row.
  bool RunStatement(const std::string &sql, size_t number, size_t count) {
    const std::string which = count > 1 ? "statement " + std::to_string(number) : "the statement";
    if (TINTERRUPTS::Signal())
      return false;
    std::unique_ptr<TSQLRESULT> result = FConnection->OpenQuery(FromUtf8(sql.data(), sql.size()));
    if (!result)
      return FailDb(which + " failed" + TimeoutNote(), FConnection->LastSqlState,
                    FConnection->LastErrorMessage);
    TSQLCANCELSCOPE running(*FConnection->Canceller(), result->StmtHandle.Get());
    if (!running.Entered())
      return false;
    while (result) {
      if (!WriteResult(*result, which))
        return false;
      std::unique_ptr<TSQLRESULT> next = result->NextResult();
      if (!next && result->FetchFailed())
        return FailDb(which + " failed", result->FetchError().SqlState,
                      result->FetchError().Message);
      result = std::move(next);
    }
    return true;
  }

  bool WriteResult(TSQLRESULT &result, const std::string &which) {
    if (result.FieldCount == 0) {
      // As the result set counts them: the driver's count, or the database's where the driver
      // counts none.
      if (result.AffectedRows >= 0)
        std::fprintf(stderr, "%lld rows affected\n", static_cast<long long>(result.AffectedRows));
      return true;
    }
    TEXPORTWRITER writer(
        FBatch.Format, ExportColumns(result),
        [this](std::string_view bytes) {
          // A signal stops the rows at the next piece.
          if (!TINTERRUPTS::Signal() && WriteAll(FOutput, bytes))
            return true;
          FWriteError = errno;
          return false;
        },
        FBatch.Export);
    int64_t rows = 0;
    switch (ExportRows(result, writer, rows)) {
    case xeComplete:
      return true;
    case xeFetchFailed:
      return FailDb("fetching the rows of " + which + " failed after " + std::to_string(rows) +
                        " rows",
                    result.FetchError().SqlState, result.FetchError().Message);
    case xeWriteFailed:
    case xeStopped: // nothing asks batch mode to stop
      break;
    }
    return Fail("cannot write " +
                (FBatch.OutputPath.empty() ? "standard output" : "'" + FBatch.OutputPath + "'") +
                ": " + std::strerror(FWriteError));
  }
};

} // namespace

std::vector<std::string> SplitSqlScript(const std::string &script) {
  std::vector<std::string> statements;
  for (const TSQLSTATEMENT &statement : SplitStatements(script))
    statements.push_back(script.substr(statement.Start, statement.End - statement.Start));
  return statements;
}

int RunBatch(const TBATCHOPTIONS &batch, const std::string &dataSource,
             const std::string &program) {
  TINTERRUPTS::Start();
  // A reader that goes away ends the program at once and silently, as it ends cat.
  std::signal(SIGPIPE, SIG_DFL);
  const int rowsOut = dup(STDOUT_FILENO);
  if (rowsOut < 0) {
    std::fprintf(stderr, "%s: %s\n", program.c_str(), std::strerror(errno));
    return 1;
  }
  const bool ok = TBATCHRUN(batch, dataSource, program, rowsOut).Run();
  close(rowsOut);
  if (const int sig = TINTERRUPTS::Finish())
    return 128 + sig;
  return ok ? 0 : 1;
}

int ListSources() {
  InitDatabase();
  for (const auto &[kind, names] :
       {std::pair{"dsn", GetDataSourceNames()}, std::pair{"driver", GetDriverNames()}})
    for (int i = 0; i < names->Count(); ++i)
      std::printf("%s\t%s\n", kind, ToUtf8((*names)[i]).c_str());
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}
