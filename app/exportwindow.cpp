#include "app/exportwindow.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

#include "app/pendingfile.h"
#include "core/text16.h"
#include "db/exportresult.h"
#include "db/rowview.h"
#include "dialogs/gfxdialogs.h"
#include "dialogs/pathdialog.h"
#include "display/bgtask.h"
#include "display/gfxdisplay.h"
#include "display/keycodes.h"
#include "display/msgqueue.h"
#include "grids/wgdbgrid.h"
#include "widgets/gfxform.h"

namespace {

// While the rows are written the title counts them this often.
constexpr int PROGRESS_TICK_MS = 100;
// A write that cannot go on (a pipe whose reader does not read) looks at the stop request this
// often.
constexpr int STOP_CHECK_MS = 100;

// Paths cross the path dialog as UTF-8; messages and titles take the escaped 8-bit form.
std::string Shown(const std::string &utf8) { return Str16To8(Utf8ToText16(utf8)); }

std::string LowerCase(std::string text) {
  for (char &c : text)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return text;
}

bool EndsWith(const std::string &text, const std::string &end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The export's file (a temporary one renamed to the destination once complete, or a device or a
// pipe written in place), whose writes give up when stop is set.
class TEXPORTFILE {
public:
  TEXPORTFILE(std::string path, const std::atomic<bool> &stop)
      : FFile(std::move(path)), FStop(stop) {}

  // false with Error set when the file cannot be made.
  bool Open() {
    // The permissions any new file of the user gets. Not blocking: a reader that stops reading
    // must not keep Escape from ending the export.
    return FFile.Open(0666, O_NONBLOCK) || Fail();
  }

  bool Write(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = write(FFile.Fd(), bytes.data(), bytes.size());
      if (n > 0) {
        bytes.remove_prefix(static_cast<size_t>(n));
      } else if (n < 0 && errno == EAGAIN) {
        if (FStop.load())
          return false;
        pollfd fd{FFile.Fd(), POLLOUT, 0};
        poll(&fd, 1, STOP_CHECK_MS);
      } else if (n == 0 || errno != EINTR) {
        return Fail();
      }
    }
    return true;
  }

  // Makes the file complete under its name; false with Error set when that failed.
  bool Commit() { return FFile.Commit() || Fail(); }

  // The system's message of the first failure, in UTF-8.
  std::string Error;

private:
  TPENDINGFILE FFile;
  const std::atomic<bool> &FStop;

  bool Fail() {
    if (Error.empty())
      Error = std::strerror(errno);
    return false;
  }
};

// One export, shared by the window that waits and the worker thread that writes.
struct TEXPORTJOB {
  std::string Path;
  TExportFormat Format = efCsv;
  std::vector<int32_t> Fields;
  // The rows as the grid shows them, copied on the main thread: the grid's view may be read
  // only there, its copy stays as it was.
  TROWVIEW View;

  std::atomic<bool> Stop = false;
  std::atomic<int32_t> Written = 0;
  // Set on the main thread by the completion.
  bool Finished = false;
  std::exception_ptr Thrown;
  // How it ended, and the system's message of a failure.
  TExportEnd End = xeComplete;
  std::string Error;

  void Run() {
    // A pipe whose reader went away is a failed write, not the end of the program.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    TEXPORTFILE file(Path, Stop);
    if (!file.Open()) {
      End = xeWriteFailed;
      Error = file.Error;
      return;
    }
    TEXPORTWRITER writer(Format, ExportColumns(*View.Rows(), Fields),
                         [&](std::string_view bytes) { return file.Write(bytes); });
    End = ExportStoredRows(View, Fields, writer, Stop, Written);
    if (End == xeWriteFailed && Stop.load())
      End = xeStopped;
    if (End == xeComplete && !file.Commit())
      End = xeWriteFailed;
    Error = file.Error;
  }
};

// The fields of the grid's columns, in the grid's order.
std::vector<int32_t> ShownFields(const TWGDBGRID &grid) {
  std::vector<int32_t> fields;
  for (const auto &column : grid.Columns)
    if (column->FieldIndex > 0)
      fields.push_back(column->FieldIndex);
  return fields;
}

bool IsEscapeInto(const TMessageRec &msg, const TGFXFORM &form) {
  return msg.MsgCode == EVT_KEYDOWN && static_cast<uint16_t>(msg.Param1) == KEY_ESCAPE &&
         !(msg.Param2 & SS_CHAR) && GetParentForm(dynamic_cast<TWIDGET *>(msg.Dest)) == &form;
}

// Writes the rows on a worker thread and waits for it with the windows alive.
void RunExport(TGFXFORM &form, const std::shared_ptr<TEXPORTJOB> &job) {
  RunInBackground([job] { job->Run(); },
                  [job](std::exception_ptr thrown) {
                    job->Thrown = thrown;
                    job->Finished = true;
                  });
  SetMessageFilter([&form, job](const TMessageRec &msg) {
    if (IsEscapeInto(msg, form))
      job->Stop = true;
    return KeepsWindowsAlive(msg);
  });
  const Text16 title = form.WINDOWTITLE;
  const std::string total = std::to_string(job->View.ShownRows());
  ProcessEventsUntil([&] { return job->Finished; }, PROGRESS_TICK_MS,
                     [&] {
                       form.SetWindowTitle8("Exporting... " + std::to_string(job->Written.load()) +
                                            " of " + total + " rows");
                     });
  SetMessageFilter(nullptr);
  form.SetWindowTitle(title);
  if (job->Thrown)
    std::rethrow_exception(job->Thrown);
}

} // namespace

bool ExportFormatOfPath(const std::string &path, TExportFormat &format) {
  const std::string lower = LowerCase(path);
  for (const auto &[end, known] :
       {std::pair{".csv", efCsv}, std::pair{".tsv", efTsv}, std::pair{".jsonl", efJsonLines}})
    if (EndsWith(lower, end)) {
      format = known;
      return true;
    }
  return false;
}

void ExportShownResult(TGFXFORM &form, const TWGDBGRID &grid) {
  // A statement without a result set leaves nothing to export.
  const TSQLROWS *rows = grid.View().Rows();
  if (!rows || rows->FieldCount == 0)
    return;
  // The path of the last export is offered again, in this process.
  static std::string lastPath = "result.csv";
  auto job = std::make_shared<TEXPORTJOB>();
  job->Path = lastPath;
  if (!SelectPathDialog("Export the result", pdSave, job->Path))
    return;
  lastPath = job->Path;
  if (!ExportFormatOfPath(job->Path, job->Format)) {
    ShowMessageBox("The type of " + Shown(job->Path) +
                       " is unknown: the file name must end in .csv, .tsv or .jsonl.",
                   "Export");
    return;
  }
  job->Fields = ShownFields(grid);
  job->View = grid.View();
  RunExport(form, job);
  if (job->End == xeWriteFailed)
    ShowMessageBox("Cannot write " + Shown(job->Path) + ": " + Shown(job->Error),
                   "Export failed: " + Shown(job->Error));
}
