// The query form's commands beyond running one statement: the script, the history, the files and
// the zoom, reached by their keys.
#include <unistd.h>

#include <climits>
#include <string>

#include "app/appsql.h"
#include "app/exportwindow.h"
#include "app/history.h"
#include "app/historyform.h"
#include "app/settings.h"
#include "app/sqlzoom.h"
#include "dialogs/gfxdialogs.h"
#include "dialogs/pathdialog.h"
#include "display/keycodes.h"
#include "grids/wgdbgrid.h"
#include "widgets/wgfindbar.h"
#include "widgets/wgmemo.h"

namespace {

// The folder a path dialog starts in: the file's, else the working folder.
std::string StartFolder(const std::string &file) {
  // The slash is kept: "/home/a/q.sql" gives "/home/a/". A bare file name falls through to the
  // working folder, and if that cannot be told the result is empty.
  const size_t slash = file.rfind('/');
  if (slash != std::string::npos)
    return file.substr(0, slash + 1);
  char cwd[PATH_MAX];
  return getcwd(cwd, sizeof cwd) ? std::string(cwd) + "/" : "";
}

} // namespace

// True means the key was used up here.
bool TSQLFORM::CommandKey(uint16_t key, uint16_t shift) {
  if (key == KEY_F9 && !(shift & SS_CHAR) && (shift & SS_SHIFT)) {
    RunScript(Memo->Text());
    return true;
  }
  if (!(shift & SS_CHAR) || !(shift & SS_CONTROL) || (shift & SS_ALT))
    return false;
  // This comes before the plain Ctrl keys because Ctrl+Shift+R rolls back while Ctrl+R opens
  // Replace. A key that TransactionKey does not take goes on to the switch, so Ctrl+Shift+= still
  // zooms.
  if ((shift & SS_SHIFT) && TransactionKey(key))
    return true;
  // Both cases of a letter are listed because Shift or Caps Lock changes the character that
  // arrives.
  switch (key) {
  case 'h':
  case 'H':
    ShowHistoryWindow();
    return true;
  case 'o':
  case 'O':
    OpenSqlFile();
    return true;
  case 's':
  case 'S':
    SaveSqlFile();
    return true;
  case 'e':
  case 'E':
    ExportShownResult(*this, OwnSession(), *Grid);
    return true;
  case 'f':
  case 'F':
    OpenFindBar(TFINDMODE::Find);
    return true;
  // Replace is Ctrl+R: Ctrl+H opens the history.
  case 'r':
  case 'R':
    OpenFindBar(TFINDMODE::Replace);
    return true;
  case 'g':
  case 'G':
    OpenFindBar(TFINDMODE::GoToLine);
    return true;
  // Ctrl+Plus is Ctrl+Shift+= on most layouts, and the keypad's plus.
  case '+':
  case '=':
    SetZoom(FZoom + 1);
    return true;
  case '-':
    SetZoom(FZoom - 1);
    return true;
  case '0':
    SetZoom(0);
    return true;
  default:
    return false;
  }
}

// --- files ------------------------------------------------------------------------------------

bool TSQLFORM::LoadSqlFile(const std::string &path) {
  // Reading into a local leaves FFile and the editor as they were when the read fails.
  TSQLFILE file;
  file.Path = path;
  std::string text, error;
  if (!ReadSqlFile(file, text, error)) {
    ShowMessageBox(error, "Open error");
    return false;
  }
  // FFile now also holds the line ends found by the read, which SaveSqlFile needs to write the
  // file back in the same form.
  FFile = file;
  Memo->ReplaceAllText(text);
  SetActiveWidget(Memo);
  SetWindowTitle8("SQL query - " + FileName(path));
  return true;
}

void TSQLFORM::OpenSqlFile() {
  // The path goes into the dialog as the starting folder and comes out as the chosen file.
  std::string path = StartFolder(FFile.Path);
  if (SelectPathDialog("Open SQL file", pdOpen, path))
    LoadSqlFile(path);
}

void TSQLFORM::SaveSqlFile() {
  // The copy becomes FFile only after a successful write. If the dialog is cancelled or the write
  // fails, a new text still has no path and the next save asks again.
  TSQLFILE file = FFile;
  if (file.Path.empty()) {
    file.Path = StartFolder("");
    if (!SelectPathDialog("Save SQL file", pdSave, file.Path))
      return;
  }
  std::string error;
  if (!WriteSqlFile(file, Memo->Text(), error)) {
    ShowMessageBox(error, "Save error");
    return;
  }
  FFile = file;
  SetWindowTitle8("SQL query - " + FileName(file.Path) + " saved");
}

// --- history ----------------------------------------------------------------------------------

void TSQLFORM::StepHistory(bool older) {
  std::string text;
  // The editor's present text is handed to the step, and is replaced only when the step yields
  // one.
  if (FHistorySteps.Step(HistoryPath(), DatabaseName, Memo->Text(), older, text))
    Memo->ReplaceAllText(text);
}

void TSQLFORM::ShowHistoryWindow() {
  std::string sql;
  // Leaving the window without a choice keeps the editor's text.
  if (!ChooseFromHistory(ReadHistory(HistoryPath()), sql))
    return;
  Memo->ReplaceAllText(sql);
  SetActiveWidget(Memo);
}

// --- zoom -------------------------------------------------------------------------------------

void TSQLFORM::SetZoom(int zoom) {
  // Clamping before the comparison makes Ctrl+Plus at MaxZoom end at the next check, with no
  // repaint and no write of the settings.
  zoom = std::clamp(zoom, MinZoom, MaxZoom);
  if (zoom == FZoom)
    return;
  FZoom = zoom;
  ApplyZoom(*Memo, *Grid, FZoom);
  ZoomOtherGrids();
  std::string error;
  // The file is read again just before it is written, so that settings saved since by other
  // windows or the connection form are carried over and only the zoom changes.
  TSETTINGS settings = LoadSettings(SettingsPath(), error);
  settings.Zoom = FZoom;
  if (!SaveSettings(SettingsPath(), settings, error))
    FFileProblems.Report("The zoom could not be kept for the next windows:\r" + error);
}
