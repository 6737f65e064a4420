// The font selection dialog: family, size, bold, italic and anti-aliasing picked from lists and
// check boxes, with a sample in the resulting font. It reads and writes font description strings
// ("Family-10:bold:antialias=true").
#pragma once

#include <array>
#include <string>

#include "widgets/gfxform.h"

class TWGBUTTON;
class TWGCHECKBOX;
class TWGEDIT;
class TWGLABEL;
class TWGTEXTLISTBOX;

// The sizes offered, in this order; the dialog starts on "10".
constexpr std::array<const char *, 19> FONT_SIZES = {"6",  "7",  "8",  "9",  "10", "11", "12",
                                                     "13", "14", "15", "16", "18", "20", "24",
                                                     "28", "32", "48", "64", "72"};

// Shows the dialog set to the description; true and the chosen description when the user
// accepted, else false and the description unchanged.
bool SelectFontDialog(std::string &desc);

// A font description taken apart the way the dialog reads it.
struct TFONTDESCPARTS {
  std::string Family;
  // Empty when the description has no "-" after the family.
  std::string Size;
  bool Bold = false;
  bool Italic = false;
  bool AntiAlias = true;
};

// Scans a description: the family, then "-" and the size, then ":name" or ":name=value" options
// (names and values without regard to case). Names, sizes and values are runs of blanks, digits,
// letters and underscores; any other character ends the scan, so "DejaVu Sans-10" reads whole
// but a family with a hyphen or a dot is cut there. Unknown options are ignored.
TFONTDESCPARTS ScanFontDesc(const std::string &desc);
// The description family-size, then ":bold", ":italic" as set, then ":antialias=true" or
// ":antialias=false".
std::string BuildFontDesc(const TFONTDESCPARTS &parts);

// The dialog. Every change the user makes writes the new description as a line on standard
// output and shows the sample in it.
class TFRMFONTSELECT : public TGFXFORM {
public:
  explicit TFRMFONTSELECT(TCOMPONENT *owner);

  const char *ClassName() const override { return "TFRMFONTSELECT"; }
  // Builds and fills the controls.
  void DoAfterCreate() override;

  // The description of the focused family and size and the three check boxes.
  std::string GetFontDesc() const;
  // Focuses the family and size the description names, when they are offered, and sets the
  // check boxes from its options; then updates the sample.
  void SetFontDesc(const std::string &desc);
  void UpdateSample(TWIDGET *sender);
  // Fills the family list with the installed scalable families; none when there are none.
  void LoadFaceList();
  void OkClick(TWIDGET *sender);
  void CancelClick(TWIDGET *sender);

  TWGLABEL *lblFace = nullptr;
  TWGTEXTLISTBOX *lstFace = nullptr;
  TWGTEXTLISTBOX *lstSize = nullptr;
  TWGLABEL *lblType = nullptr;
  TWGCHECKBOX *cbBold = nullptr;
  TWGCHECKBOX *cbItalic = nullptr;
  TWGCHECKBOX *cbAntiAlias = nullptr;
  TWGLABEL *lblSize = nullptr;
  TWGLABEL *lblSample = nullptr;
  TWGEDIT *edSample = nullptr;
  TWGBUTTON *btnOK = nullptr;
  TWGBUTTON *btnCancel = nullptr;
};
