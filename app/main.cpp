// ORVA SQL: the program start. Reads the command line; in batch mode runs the SQL without a
// display, otherwise writes the title line, opens the display and shows the database selection
// form as the main form; the process ends when that form is closed.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/batch.h"
#include "app/cmdline.h"
#include "app/selectform.h"
#include "app/startup.h"
#include "core/halt.h"
#include "display/gfxdisplay.h"

namespace {

// The name the program was started by, without its folder, for messages.
std::string ProgramName(const char *argv0) {
  std::string name = argv0 ? argv0 : "orvasql";
  size_t slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

} // namespace

int main(int argc, char **argv) {
  // Beyond the file-size limit (ulimit -f) a write fails with EFBIG and takes the failure path
  // of its file, instead of the signal ending the program with a temporary file left behind.
  std::signal(SIGXFSZ, SIG_IGN);
  TCOMMANDLINE command = ParseCommandLine(argc, argv);
  switch (command.Action) {
  case caHelp:
    std::fputs(UsageText(ProgramName(argv[0])).c_str(), stdout);
    return 0;
  case caVersion:
    std::fputs(VersionLine().c_str(), stdout);
    return 0;
  case caError:
    std::fprintf(stderr, "%s: %s\n", ProgramName(argv[0]).c_str(), command.Error.c_str());
    return 2;
  case caBatch:
    // The finalisations (the ODBC environment) run on the way out.
    HaltProgram(RunBatch(command.Batch, command.DataSource, ProgramName(argv[0])));
  case caList:
    HaltProgram(ListSources());
  case caRun:
    break;
  }
  // Every line is one diagnostic that a reader of the pipe may be waiting for.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  InitModules();
  std::printf("ORVA SQL utility\n");
  if (!OpenDisplay("")) {
    const char *name = std::getenv("DISPLAY");
    std::fprintf(stderr, "cannot open display \"%s\"\n", name ? name : "");
    HaltProgram(1);
  }
  DbSelForm = NewWidget<TDBSELFORM>(nullptr);
  DbSelForm->FFetchMemoryLimit = command.FetchMemoryLimit;
  DbSelForm->FOpenAtStart = command.OpenFile;
  DbSelForm->Show();
  if (!command.DataSource.empty())
    DbSelForm->ConnectToDataSource(command.DataSource);
  RunMessageLoop();
}
