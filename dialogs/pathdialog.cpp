/*
 * Asks the user for a file path in a modal form and completes what is typed from the names in its
 * folder. SelectPathDialog builds the form, fills the edit, and copies the path back only when the
 * modal result is positive. Text in the edit is in the shown form, so it passes through Shown on
 * the way in and OnDisk on the way out. Completion and the OK checks both report through the one
 * note label, each message replacing the last.
 */
#include "dialogs/pathdialog.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "core/text16.h"
#include "dialogs/dialogparts.h"
#include "display/keycodes.h"
#include "widgets/wgbutton.h"
#include "widgets/wgedit.h"
#include "widgets/wglabel.h"

namespace {

// stat follows symbolic links, so a link to a folder counts as one; a path that cannot be examined
// does not.
bool IsFolder(const std::string &path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const std::string &path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

// The names in the folder that start with the prefix, in order; "." and ".." only when asked for
// by a prefix that starts with a dot.
std::vector<std::string> EntriesStartingWith(const std::string &folder, const std::string &prefix) {
  std::vector<std::string> names;
  // An empty folder means the current one, which opendir needs spelled as ".". The pointer closes
  // the directory on every return.
  std::unique_ptr<DIR, int (*)(DIR *)> dir(opendir(folder.empty() ? "." : folder.c_str()),
                                           closedir);
  if (!dir)
    return names;
  while (dirent *entry = readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..")
      continue;
    // An empty prefix matches every name, so Tab after a "/" lists the whole folder.
    if (name.compare(0, prefix.size(), prefix) == 0)
      names.push_back(name);
  }
  // readdir promises no order.
  std::sort(names.begin(), names.end());
  return names;
}

// Needs at least one name. Each pass cuts the result to what it shares with the next name:
// "read.c" and "ready.h" leave "read".
std::string CommonStart(const std::vector<std::string> &names) {
  std::string common = names.front();
  for (const std::string &name : names)
    common.resize(std::mismatch(common.begin(), common.end(), name.begin(), name.end()).first -
                  common.begin());
  return common;
}

// The shown (escaped 8-bit) form of a path and back.
std::string Shown(const std::string &utf8) { return Str16To8(Utf8ToText16(utf8)); }
std::string OnDisk(const std::string &shown) { return Text16ToUtf8(Str8To16(shown)); }

} // namespace

std::string ExpandHome(const std::string &path) {
  const char *home = std::getenv("HOME");
  // "~name" stays as typed, as does everything when HOME is unset.
  if (home && (path == "~" || path.rfind("~/", 0) == 0))
    return home + path.substr(1);
  return path;
}

TPATHCOMPLETION CompletePath(const std::string &path) {
  const std::string full = ExpandHome(path);
  const size_t slash = full.rfind('/');
  // Keeps the slash, so that folder plus an entry's name is a usable path.
  const std::string folder = slash == std::string::npos ? "" : full.substr(0, slash + 1);
  const std::string part = slash == std::string::npos ? full : full.substr(slash + 1);
  TPATHCOMPLETION done{path, EntriesStartingWith(folder, part)};
  if (done.Candidates.empty())
    return done;
  // Appends to the path as typed, so "~/" survives. For "src/re" with "read.c" and "ready.h", the
  // common start "read" loses the 2 characters of "re" and "ad" gives "src/read".
  std::string completed = path + CommonStart(done.Candidates).substr(part.size());
  if (done.Candidates.size() == 1 && IsFolder(folder + done.Candidates.front()))
    completed += "/";
  done.Path = completed;
  return done;
}

bool SelectPathDialog(const std::string &title, TPATHDIALOGMODE mode, std::string &path) {
  std::unique_ptr<TPATHDIALOG> dialog(NewWidget<TPATHDIALOG>(nullptr));
  dialog->SetWindowTitle8(title);
  dialog->FMode = mode;
  // Must follow creation: the edit it fills is made in DoAfterCreate.
  dialog->SetPath(path);
  if (dialog->ShowModal() <= 0)
    return false;
  path = dialog->Path();
  return true;
}

TPATHDIALOG::TPATHDIALOG(TCOMPONENT *owner) : TGFXFORM(owner) {}

void TPATHDIALOG::DoAfterCreate() {
  TGFXFORM::DoAfterCreate();
  SetDimensions(300, 200, 460, 140);
  lblPath = PlaceLabel(this, 8, 8, 440, 16, "Path (Tab completes):");
  edPath = CreateEdit(this, 8, 28, 444, 0);
  edPath->SetAnchors(anleft | anright | antop);
  // Keys the edit leaves: Tab and Return act on the path while it has the focus (elsewhere Tab
  // moves the focus on), Escape cancels from anywhere.
  OnKeyPress = [this](TWIDGET *, uint16_t &key, uint16_t &shift, bool &consumed) {
    if (shift & SS_CHAR)
      return;
    const bool inPath = FActiveWidget == edPath;
    if (key == KEY_TAB && inPath) {
      consumed = true;
      Complete();
    } else if (key == KEY_RETURN && inPath) {
      consumed = true;
      OkClick(this);
    } else if (key == KEY_ESCAPE) {
      consumed = true;
      CancelClick(this);
    }
  };
  lblNote = PlaceLabel(this, 8, 58, 444, 16, "");
  lblNote->SetAnchors(anleft | anright | antop);
  btnOK = PlaceDialogButton(this, 8, 108, "OK", "stdimg.ok", [this](TWIDGET *s) { OkClick(s); });
  btnCancel = PlaceDialogButton(this, 347, 108, "Cancel", "stdimg.cancel",
                                [this](TWIDGET *s) { CancelClick(s); });
  btnCancel->SetAnchors(anright | antop);
  SetActiveWidget(edPath);
}

std::string TPATHDIALOG::Path() const { return ExpandHome(OnDisk(edPath->GetText8())); }

void TPATHDIALOG::SetPath(const std::string &path) { edPath->SetText8(Shown(path)); }

void TPATHDIALOG::SetNote(const std::string &text) { lblNote->SetText8(Shown(text)); }

void TPATHDIALOG::Complete() {
  // Reads the edit directly because Path() would replace a typed "~/" with the home folder.
  const TPATHCOMPLETION done = CompletePath(OnDisk(edPath->GetText8()));
  SetPath(done.Path);
  std::string note;
  // With one candidate or none the note stays empty, which clears an earlier message.
  if (done.Candidates.size() > 1)
    for (const std::string &name : done.Candidates)
      note += (note.empty() ? "" : "  ") + name;
  SetNote(note);
}

void TPATHDIALOG::OkClick(TWIDGET *) {
  const std::string path = Path();
  if (path.empty() || IsFolder(path)) {
    SetNote(path.empty() ? "Type the path of a file." : path + " is a folder.");
    return;
  }
  if (FMode == pdOpen && !Exists(path)) {
    SetNote("No such file: " + path);
    return;
  }
  // Only the last path asked about is remembered: OK on a, then b, then a again asks a third time.
  if (FMode == pdSave && Exists(path) && FConfirmedPath != path) {
    FConfirmedPath = path;
    SetNote(path + " exists: OK replaces it.");
    return;
  }
  FModalResult = 1;
  Close();
}

void TPATHDIALOG::CancelClick(TWIDGET *) {
  FModalResult = -1;
  Close();
}
