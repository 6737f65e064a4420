// The path dialog: the path of a file to open or to save, typed in an edit and completed on Tab
// from the entries of its folder, with OK and Cancel (Return and Escape). Paths cross it as the
// file system holds them (UTF-8 bytes); the edit shows their characters.
#pragma once

#include <string>
#include <vector>

#include "widgets/gfxform.h"

class TWGBUTTON;
class TWGEDIT;
class TWGLABEL;
class TWGTEXTLISTBOX;

// Open wants an existing file; Save asks before it replaces one: the first OK on an existing
// file says so below the path, a second OK on the same path replaces it.
enum TPATHDIALOGMODE { pdOpen, pdSave };

// Shows the dialog with the title and the path to start from, selected so that a path typed
// replaces it; true and the chosen path when the user accepted, else false and the path
// unchanged. A name chosen without an extension gets the extension (".sql"), when one is given.
bool SelectPathDialog(const std::string &title, TPATHDIALOGMODE mode, std::string &path,
                      const std::string &extension = "");
// The path with the extension added when its last part has none (a leading dot is no extension).
std::string WithExtension(const std::string &path, const std::string &extension);
// What the dialog lists below its field for the folder: its folders (with "/" after the name),
// then its files that end in the extension (all files without one), each in order; hidden
// entries only when the prefix of the names asks for them with a dot.
std::vector<std::string> FolderListing(const std::string &folder, const std::string &extension);

// The path completed from its folder's entries: extended by the longest start that every entry
// beginning with its last part shares (a lone folder gets its "/"), and those entries in order.
// "~/" at the start stands for the home folder.
struct TPATHCOMPLETION {
  std::string Path;
  std::vector<std::string> Candidates;
};
TPATHCOMPLETION CompletePath(const std::string &path);
// The path with a leading "~/" replaced by the home folder.
std::string ExpandHome(const std::string &path);

class TPATHDIALOG : public TGFXFORM {
public:
  explicit TPATHDIALOG(TCOMPONENT *owner);

  const char *ClassName() const override { return "TPATHDIALOG"; }
  void DoAfterCreate() override;

  // The path in the edit, as the file system holds it (home folder expanded).
  std::string Path() const;
  void SetPath(const std::string &path);
  // Tab: completes the path; the candidates, when several, are listed in the note.
  void Complete();
  // The list below the field: the entries of the folder the path is in.
  void ListFolder();
  void OkClick(TWIDGET *sender);
  void CancelClick(TWIDGET *sender);

  TPATHDIALOGMODE FMode = pdOpen;
  // Added to a name chosen without one; listed files end in it.
  std::string FExtension;
  TWGLABEL *lblPath = nullptr;
  TWGEDIT *edPath = nullptr;
  // Candidates of a completion, the question before replacing a file, why OK was refused.
  TWGLABEL *lblNote = nullptr;
  // The folder's entries: the arrows or a click put one into the field, Return on a folder
  // opens it, on a file accepts it.
  TWGTEXTLISTBOX *lstEntries = nullptr;
  TWGBUTTON *btnOK = nullptr;
  TWGBUTTON *btnCancel = nullptr;

private:
  // The existing file that the last OK asked about replacing.
  std::string FConfirmedPath;
  // The folder lstEntries shows, as the field shows it.
  std::string FListedFolder;
  void SetNote(const std::string &text);
  // The list's focused entry into the field; a folder is opened when open is set.
  void TakeEntry(bool open);
};
