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

// Open wants an existing file; Save asks before it replaces one: the first OK on an existing
// file says so below the path, a second OK on the same path replaces it.
enum TPATHDIALOGMODE { pdOpen, pdSave };

// Shows the dialog with the title and the path to start from; true and the chosen path when the
// user accepted, else false and the path unchanged.
bool SelectPathDialog(const std::string &title, TPATHDIALOGMODE mode, std::string &path);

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
  void OkClick(TWIDGET *sender);
  void CancelClick(TWIDGET *sender);

  TPATHDIALOGMODE FMode = pdOpen;
  TWGLABEL *lblPath = nullptr;
  TWGEDIT *edPath = nullptr;
  // Candidates of a completion, the question before replacing a file, why OK was refused.
  TWGLABEL *lblNote = nullptr;
  TWGBUTTON *btnOK = nullptr;
  TWGBUTTON *btnCancel = nullptr;

private:
  // The existing file that the last OK asked about replacing.
  std::string FConfirmedPath;
  void SetNote(const std::string &text);
};
