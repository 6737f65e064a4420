// ORVA SQL: the program start. Opens the display and shows the main form; the process ends when
// that form is closed.
#include <cstdio>
#include <cstdlib>

#include "app/cmdline.h"
#include "core/halt.h"
#include "core/stringlist.h"
#include "db/odbcconn.h"
#include "display/gfxdisplay.h"
#include "widgets/gfxform.h"
#include "widgets/wgbutton.h"
#include "widgets/wglabel.h"

namespace {

// The configured data sources, as one line for the start window.
std::string DataSourceLine() {
  std::string line = "Data sources:";
  auto names = GetDataSourceNames();
  if (names->Empty())
    return line + " none configured";
  for (int i = 0; i < names->Count(); ++i)
    line += (i ? ", " : " ") + (*names)[i];
  return line;
}

// The start window while the database forms are not part of the program yet: it says so, and
// its button (or the window manager's close button) ends the program.
class TSTARTFORM : public TGFXFORM {
public:
  using TGFXFORM::TGFXFORM;
  const char *ClassName() const override { return "TSTARTFORM"; }
  void DoAfterCreate() override {
    TGFXFORM::DoAfterCreate();
    FWindowPosition = WINPOS_BY_WINDOW_MANAGER;
    SetWindowTitle8("ORVA SQL");
    SetDimensions(0, 0, 360, 110);
    CreateLabel(this, 10, 10, "ORVA SQL toolkit is running.");
    CreateLabel(this, 10, 30, "The database selection form is not built yet.");
    CreateLabel(this, 10, 50, DataSourceLine());
    auto *close = CreateButton(this, 260, 75, 90, "Close", [this](TWIDGET *) { Close(); });
    close->SetAnchors(anright | antop);
  }
};

// The name the program was started by, without its folder, for messages.
std::string ProgramName(const char *argv0) {
  std::string name = argv0 ? argv0 : "orvasql";
  size_t slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

} // namespace

int main(int argc, char **argv) {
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
  case caRun:
    break;
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::printf("ORVA SQL utility\n");
  InitModules();
  if (!OpenDisplay("")) {
    const char *name = std::getenv("DISPLAY");
    std::fprintf(stderr, "cannot open display \"%s\"\n", name ? name : "");
    HaltProgram(1);
  }
  NewWidget<TSTARTFORM>(nullptr)->Show();
  RunMessageLoop();
}
