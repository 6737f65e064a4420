#include "app/batch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <utility>

#include "app/pendingfile.h"
#include "core/sqlsplit.h"
#include "db/exportresult.h"
#include "db/odbcconn.h"
#include "db/odbctext.h"
#include "db/sqlresult.h"

namespace {

// The temporary file of the output while it is written, for the signal handler to remove; an
// array, as the handler may only read memory that is not being changed under it.
char PendingOutput[4096];

extern "C" void RemovePendingOutputAndExit(int) {
  if (PendingOutput[0])
    unlink(PendingOutput);
  _exit(1);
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
    if (!ReadStatements(statements) || !ReadPassword(password) || !Connect(password))
      return false;
    password.assign(password.size(), '\0');
    if (!OpenOutput())
      return false;
    for (size_t i = 0; i < statements.size(); ++i)
      if (!RunStatement(statements[i], i + 1, statements.size()))
        return false;
    return CloseOutput();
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

  bool Fail(const std::string &message) {
    std::fprintf(stderr, "%s: %s\n", FProgram.c_str(), message.c_str());
    return false;
  }
  // The message in the escaped 8-bit form of the database layer, as UTF-8.
  bool FailDb(const std::string &what, const std::string &message) {
    return Fail(what + ": " + ToUtf8(message));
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
  // which is then removed from the environment.
  bool ReadPassword(std::string &password) {
    if (FBatch.PasswordFile.empty()) {
      const char *value = std::getenv("ORVA_PASSWORD");
      password = value ? value : "";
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
    while ((n = read(fd, buffer, sizeof buffer)) > 0)
      password.append(buffer, static_cast<size_t>(n));
    close(fd);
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
    // Row by row: each row is written and dropped as it comes.
    FConnection->BlockFetch = false;
    FConnection->KeepFirstRow = false;
    const bool connected =
        FBatch.Driver.empty()
            ? FConnection->Connect(text(FDataSource), text(FBatch.User), text(password))
            : FConnection->DriverConnect(text(FBatch.Driver), text(FBatch.Server),
                                         text(FBatch.Database), text(FBatch.User), text(password),
                                         text(FBatch.Options));
    if (!connected)
      return FailDb("cannot connect", FConnection->LastErrorMessage);
    return true;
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
    const std::string &pending = FOutputFile->PendingPath();
    if (pending.size() >= sizeof PendingOutput) {
      RemovePending();
      return Fail("the output path '" + FBatch.OutputPath + "' is too long");
    }
    std::memcpy(PendingOutput, pending.c_str(), pending.size() + 1);
    return true;
  }

  bool CloseOutput() {
    FOutput = -1;
    if (FOutputFile && !FOutputFile->Commit())
      return Fail("cannot write '" + FBatch.OutputPath + "': " + std::strerror(errno));
    PendingOutput[0] = '\0';
    FOutputFile.reset();
    return true;
  }

  void RemovePending() {
    FOutputFile.reset();
    PendingOutput[0] = '\0';
  }

  bool RunStatement(const std::string &sql, size_t number, size_t count) {
    const std::string which = count > 1 ? "statement " + std::to_string(number) : "the statement";
    std::unique_ptr<TSQLRESULT> result = FConnection->OpenQuery(FromUtf8(sql.data(), sql.size()));
    if (!result)
      return FailDb(which + " failed", FConnection->LastErrorMessage);
    if (result->FieldCount == 0) {
      const int64_t affected = AffectedRowCount(*result);
      if (affected >= 0)
        std::fprintf(stderr, "%lld rows affected\n", static_cast<long long>(affected));
      return true;
    }
    TEXPORTWRITER writer(
        FBatch.Format, ExportColumns(*result),
        [this](std::string_view bytes) {
          if (WriteAll(FOutput, bytes))
            return true;
          FWriteError = errno;
          return false;
        },
        FBatch.Crlf);
    int64_t rows = 0;
    switch (ExportRows(*result, writer, rows)) {
    case xeComplete:
      return true;
    case xeFetchFailed:
      return FailDb("fetching the rows of " + which + " failed after " + std::to_string(rows) +
                        " rows",
                    result->FetchError().Message);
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
  // The rows get standard output to themselves: the database layer's diagnostic lines, written
  // to standard output, go to standard error instead.
  const int rowsOut = dup(STDOUT_FILENO);
  if (rowsOut < 0 || dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
    std::fprintf(stderr, "%s: %s\n", program.c_str(), std::strerror(errno));
    return 1;
  }
  // A reader that goes away is a failed write, reported as such.
  std::signal(SIGPIPE, SIG_IGN);
  for (int sig : {SIGINT, SIGTERM, SIGHUP})
    std::signal(sig, RemovePendingOutputAndExit);
  const bool ok = TBATCHRUN(batch, dataSource, program, rowsOut).Run();
  close(rowsOut);
  return ok ? 0 : 1;
}
