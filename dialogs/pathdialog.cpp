/*
 * Runs a modal dialog in which a file path is typed, completed with Tab or picked from a list of
 * the folder's entries. The path lives in the edit, in its shown form: typing relists the folder,
 * picking an entry rewrites the edit, and Path() converts the text to its on-disk form when OK is
 * tried. OK closes the dialog only once its checks pass; otherwise it leaves a note and the dialog
 * stays open. Mode and extension have to be set before the first listing and the first OK, which
 * depend on them.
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
#include "widgets/wglistbox.h"

namespace {

// stat follows symbolic links, so a link to a folder counts as a folder; a path that cannot be
// examined does not.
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
  // An empty folder means the current one. When opendir fails the pointer is null, closedir is not
  // called and the result is empty.
  std::unique_ptr<DIR, int (*)(DIR *)> dir(opendir(folder.empty() ? "." : folder.c_str()),
                                           closedir);
  if (!dir)
    return names;
  while (dirent *entry = readdir(dir.get())) {
    const std::string name = entry->d_name;
    // Both are skipped whatever the prefix is.
    if (name == "." || name == "..")
      continue;
    if (name.compare(0, prefix.size(), prefix) == 0)
      names.push_back(name);
  }
  // readdir returns names in no particular order.
  std::sort(names.begin(), names.end());
  return names;
}

// Needs at least one name. Each name can only shorten the result: "report" and "readme" leave
// "re".
std::string CommonStart(const std::vector<std::string> &names) {
  std::string common = names.front();
  for (const std::string &name : names)
    common.resize(std::mismatch(common.begin(), common.end(), name.begin(), name.end()).first -
                  common.begin());
  return common;
}

// The size test comes first because the subtraction would wrap around for a name shorter than the
// end.
bool EndsWith(const std::string &name, const std::string &end) {
  return name.size() >= end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0;
}

// The folder part of a path, up to and with its last "/" ("" for a bare name).
std::string FolderOf(const std::string &path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// The list shows this many entries at a time.
constexpr int ListedLines = 8;
constexpr int Gap = 4, Edge = 8;

// The shown (escaped 8-bit) form of a path and back.
std::string Shown(const std::string &utf8) { return Str16To8(Utf8ToText16(utf8)); }
std::string OnDisk(const std::string &shown) { return Text16ToUtf8(Str8To16(shown)); }

} // namespace

// Only "~" alone or before a "/" is expanded; "~name/x" stays as it is, as does everything when
// HOME is not set.
std::string ExpandHome(const std::string &path) {
  const char *home = std::getenv("HOME");
  if (home && (path == "~" || path.rfind("~/", 0) == 0))
    return home + path.substr(1);
  return path;
}

// Searches in the expanded path but extends the path as typed, so the "~" stays: with "docs" the
// only match and a folder, "~/do" gains "cs" and then "/", giving "~/docs/".
TPATHCOMPLETION CompletePath(const std::string &path) {
  const std::string full = ExpandHome(path);
  const size_t slash = full.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : full.substr(0, slash + 1);
  const std::string part = slash == std::string::npos ? full : full.substr(slash + 1);
  TPATHCOMPLETION done{path, EntriesStartingWith(folder, part)};
  if (done.Candidates.empty())
    return done;
  // Every candidate starts with part, so the common start is at least that long and substr stays
  // in range.
  std::string completed = path + CommonStart(done.Candidates).substr(part.size());
  if (done.Candidates.size() == 1 && IsFolder(folder + done.Candidates.front()))
    completed += "/";
  done.Path = completed;
  return done;
}

// The search for a dot starts at the second character, so with ".txt" the name ".notes" becomes
// ".notes.txt" while "a.md" is kept. The extension brings its own dot.
std::string WithExtension(const std::string &path, const std::string &extension) {
  const std::string name = path.substr(path.rfind('/') + 1);
  if (extension.empty() || name.empty() || name.find('.', 1) != std::string::npos)
    return path;
  return path + extension;
}

// Folders come first and ignore the extension, so they can still be entered. Their "/" is what
// TakeEntry recognises them by.
std::vector<std::string> FolderListing(const std::string &folder, const std::string &extension) {
  std::vector<std::string> folders, files;
  for (const std::string &name : EntriesStartingWith(folder, "")) {
    if (name[0] == '.')
      continue;
    if (IsFolder(folder + name))
      folders.push_back(name + "/");
    else if (extension.empty() || EndsWith(name, extension))
      files.push_back(name);
  }
  folders.insert(folders.end(), files.begin(), files.end());
  return folders;
}

bool SelectPathDialog(const std::string &title, TPATHDIALOGMODE mode, std::string &path,
                      const std::string &extension) {
  std::unique_ptr<TPATHDIALOG> dialog(NewWidget<TPATHDIALOG>(nullptr));
  dialog->SetWindowTitle8(title);
  dialog->FMode = mode;
  dialog->FExtension = extension;
  dialog->SetPath(path);
  dialog->ListFolder();
  // A path typed replaces the folder offered, which is kept by pressing End first.
  dialog->edPath->SelectAll();
  // OK sets 1 and Cancel -1; the caller's path is written only for a positive result.
  if (dialog->ShowModal() <= 0)
    return false;
  path = dialog->Path();
  return true;
}

TPATHDIALOG::TPATHDIALOG(TCOMPONENT *owner) : TGFXFORM(owner) {}

void TPATHDIALOG::DoAfterCreate() {
  TGFXFORM::DoAfterCreate();
  // Laid out from the font's height, top to bottom: label, field, note, list, buttons.
  SetDimensions(300, 200, 460, 140);
  // The width of 444 used below is the form's 460 less an Edge of 8 on both sides.
  lblPath = CreateLabel(this, Edge, Edge, "Path (Tab completes):");
  edPath = CreateEdit(this, Edge, lblPath->TOP + lblPath->HEIGHT + Gap, 444, 0);
  edPath->SetAnchors(anleft | anright | antop);
  edPath->OnChange = [this](TWIDGET *) { ListFolder(); };
  // Keys the edit leaves: Tab and Return act on the path while it has the focus (elsewhere Tab
  // moves the focus on), Escape cancels from anywhere.
  OnKeyPress = [this](TWIDGET *, uint16_t &key, uint16_t &shift, bool &consumed) {
    if (shift & SS_CHAR)
      return;
    const bool inPath = FActiveWidget == edPath;
    if (key == KEY_TAB && inPath) {
      consumed = true;
      Complete();
    } else if (key == KEY_DOWN && inPath && lstEntries->ItemCount() > 0) {
      // Moving into the list takes its focused entry at once, so the edit already shows it before
      // another arrow key is pressed.
      consumed = true;
      SetActiveWidget(lstEntries);
      TakeEntry(false);
    } else if (key == KEY_RETURN && FActiveWidget == lstEntries) {
      consumed = true;
      TakeEntry(true);
    } else if (key == KEY_RETURN && inPath) {
      consumed = true;
      OkClick(this);
    } else if (key == KEY_ESCAPE) {
      consumed = true;
      CancelClick(this);
    }
  };
  lblNote = CreateLabel(this, Edge, edPath->TOP + edPath->HEIGHT + Gap, "");
  lblNote->WIDTH = 444;
  lblNote->SetAnchors(anleft | anright | antop);
  lstEntries = NewWidget<TWGTEXTLISTBOX>(this);
  lstEntries->SetDimensions(Edge, lblNote->TOP + lblNote->HEIGHT + Gap, 444,
                            ListedLines * lstEntries->ItemHeight() + 2 * lstEntries->FMargin);
  lstEntries->SetAnchors(anleft | anright | antop | anbottom);
  lstEntries->OnChange = [this](TWIDGET *) { TakeEntry(false); };
  const int buttonsTop = lstEntries->TOP + lstEntries->HEIGHT + 2 * Gap;
  btnOK = PlaceDialogButton(this, Edge, buttonsTop, "OK", "stdimg.ok",
                            [this](TWIDGET *s) { OkClick(s); });
  btnOK->SetAnchors(anleft | anbottom);
  btnCancel = PlaceDialogButton(this, 0, buttonsTop, "Cancel", "stdimg.cancel",
                                [this](TWIDGET *s) { CancelClick(s); });
  // The button's width depends on its font and caption, so it can be aligned to the right only
  // after it is created.
  btnCancel->LEFT = WIDTH - Edge - btnCancel->WIDTH;
  btnCancel->SetAnchors(anright | anbottom);
  // Replaces the provisional 140 now that the position and height of the button row are known.
  HEIGHT = buttonsTop + btnOK->HEIGHT + Edge;
  SetActiveWidget(edPath);
}

// While the folder part is unchanged a filled list is kept, with its scroll position and focus; an
// empty one is read again each time.
void TPATHDIALOG::ListFolder() {
  const std::string folder = FolderOf(edPath->GetText8());
  if (folder == FListedFolder && lstEntries->ItemCount() > 0)
    return;
  FListedFolder = folder;
  TStringList *items = lstEntries->ITEMS;
  items->Clear();
  for (const std::string &name : FolderListing(ExpandHome(OnDisk(folder)), FExtension))
    items->Add(Str8To16(Shown(name)));
  // The old scroll position and focus belonged to the previous folder's entries.
  lstEntries->FFirstItem = 1;
  lstEntries->UpdateScrollBar();
  lstEntries->FFocusItem = 1;
  if (lstEntries->HasWindow())
    lstEntries->DoPaint();
}

// The name is joined to FListedFolder, not to the edit's text, so picking "b" after "a" gives
// "dir/b" whatever the edit held. With open set, a folder is listed and a file is accepted as if
// by OK.
void TPATHDIALOG::TakeEntry(bool open) {
  const std::string name = lstEntries->GetFocusText8();
  if (name.empty())
    return;
  edPath->SetText8(FListedFolder + name);
  SetNote("");
  if (!open)
    return;
  if (name.back() == '/') {
    ListFolder();
    SetActiveWidget(edPath);
  } else {
    OkClick(this);
  }
}

// The extension is added only when saving, so OkClick checks and reports the same name that the
// caller receives.
std::string TPATHDIALOG::Path() const {
  const std::string path = ExpandHome(OnDisk(edPath->GetText8()));
  return FMode == pdSave ? WithExtension(path, FExtension) : path;
}

void TPATHDIALOG::SetPath(const std::string &path) { edPath->SetText8(Shown(path)); }

void TPATHDIALOG::SetNote(const std::string &text) { lblNote->SetText8(Shown(text)); }

void TPATHDIALOG::Complete() {
  const TPATHCOMPLETION done = CompletePath(OnDisk(edPath->GetText8()));
  SetPath(done.Path);
  // Completion may have added a "/", which makes another folder the one to list.
  ListFolder();
  std::string note;
  if (done.Candidates.size() > 1)
    for (const std::string &name : done.Candidates)
      note += (note.empty() ? "" : "  ") + name;
  // With one candidate or none the note is empty, which also clears an older message.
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
  // The first OK on an existing file only records the path and warns; a second OK with the same
  // path goes through. Only the last path is remembered, so changing the name to another existing
  // file asks again.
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
