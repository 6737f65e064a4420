/*
 * Lets the user compose a font description from lists and check boxes in a modal form.
 * SelectFontDialog passes the caller's string to SetFontDesc, which splits it with ScanFontDesc
 * and sets the controls. From then on the controls hold the state: GetFontDesc reads them afresh
 * and joins them with BuildFontDesc, both for the sample and for the accepted result. The returned
 * string is therefore rebuilt, and options the dialog does not know are lost.
 */
#include "dialogs/fontdialog.h"

#include <cstdio>
#include <memory>

#include "core/stringlist.h"
#include "core/text16.h"
#include "dialogs/dialogparts.h"
#include "draw/gfxfont.h"
#include "widgets/wgbutton.h"
#include "widgets/wgcheckbox.h"
#include "widgets/wgedit.h"
#include "widgets/wglabel.h"
#include "widgets/wglistbox.h"

namespace {

const char *const SAMPLE_TEXT = "ABC abc gyjwstIl 123 ^337^369^336^368";

bool IsTokenChar(char c) {
  // The separators "-", ":" and "=" must stay out of this set, since they are what ends a token.
  // Bytes of non-ASCII letters are not in it either.
  return c == ' ' || c == '_' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
         (c >= 'a' && c <= 'z');
}

std::string UpperCase(std::string s) {
  for (char &c : s)
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// Walks a description one character at a time; past the end the current character is 0, which
// is neither a token character nor a separator.
class TDescScanner {
public:
  // Keeps a reference, so the string must outlive the scanner.
  explicit TDescScanner(const std::string &s) : FText(s) {}

  char Current() const { return FPos < FText.size() ? FText[FPos] : 0; }
  void Advance() { ++FPos; }
  std::string Token() {
    size_t start = FPos;
    while (IsTokenChar(Current()))
      Advance();
    // The token may be empty, and then the position does not move. substr throws if start lies
    // beyond the text; callers avoid that by advancing only over a character they have just
    // matched.
    return FText.substr(start, FPos - start);
  }

private:
  const std::string &FText;
  size_t FPos = 0;
};

TWGCHECKBOX *PlaceCheckBox(TWIDGET *owner, int y, int w, const std::string &text,
                           TNotifyEvent onChange) {
  TWGCHECKBOX *box = CreateCheckBox(owner, 308, y, text);
  box->WIDTH = w;
  box->HEIGHT = 20;
  box->OnChange = std::move(onChange);
  return box;
}

TWGTEXTLISTBOX *PlaceList(TWIDGET *owner, int x, int w, TNotifyEvent onChange) {
  auto *list = NewWidget<TWGTEXTLISTBOX>(owner);
  list->SetDimensions(x, 28, w, 236);
  list->OnChange = std::move(onChange);
  return list;
}

// Focuses the first item equal to the token without regard to ASCII case; a token that is not
// offered leaves the list as it is.
void FocusMatching(TWGTEXTLISTBOX *list, const std::string &token) {
  int index = list->ITEMS->IndexOf(Str8To16(token));
  // IndexOf counts from 0 and the list's focus from 1.
  if (index >= 0)
    list->SetFocusItem(index + 1);
}

} // namespace

TFONTDESCPARTS ScanFontDesc(const std::string &desc) {
  TFONTDESCPARTS parts;
  TDescScanner scan(desc);
  parts.Family = scan.Token();
  if (scan.Current() == '-') {
    scan.Advance();
    parts.Size = scan.Token();
  }
  // Each pass consumes at least the colon, so the loop ends even on "::". For
  // "Sans-10:bold:antialias=false" the family is "Sans" and the size "10"; the first pass sets
  // Bold, the second reads the value FALSE and clears AntiAlias.
  while (scan.Current() == ':') {
    scan.Advance();
    std::string name = UpperCase(scan.Token());
    std::string value;
    if (scan.Current() == '=') {
      scan.Advance();
      value = UpperCase(scan.Token());
    }
    if (name == "BOLD")
      parts.Bold = true;
    else if (name == "ITALIC")
      parts.Italic = true;
    else if (name == "ANTIALIAS" && value == "FALSE")
      parts.AntiAlias = false;
  }
  return parts;
}

std::string BuildFontDesc(const TFONTDESCPARTS &parts) {
  // The "-" is written even if a part is empty, so that ScanFontDesc still finds the size in its
  // place. Sans, 10 and bold give "Sans-10:bold:antialias=true".
  std::string desc = parts.Family + "-" + parts.Size;
  if (parts.Bold)
    desc += ":bold";
  if (parts.Italic)
    desc += ":italic";
  desc += parts.AntiAlias ? ":antialias=true" : ":antialias=false";
  return desc;
}

TFRMFONTSELECT::TFRMFONTSELECT(TCOMPONENT *owner) : TGFXFORM(owner) {}

void TFRMFONTSELECT::DoAfterCreate() {
  TGFXFORM::DoAfterCreate();
  SetDimensions(300, 100, 428, 380);
  SetWindowTitle8("Font Selection");
  auto update = [this](TWIDGET *sender) { UpdateSample(sender); };
  lblFace = PlaceLabel(this, 8, 8, 73, 16, "Font face:");
  lstFace = PlaceList(this, 8, 232, update);
  lstSize = PlaceList(this, 248, 52, update);
  for (const char *size : FONT_SIZES)
    lstSize->ITEMS->Add(Str8To16(size));
  // Counted from 1, the fifth entry of FONT_SIZES is "10"; inserting a smaller size means changing
  // this number.
  lstSize->SetFocusItem(5);
  lblType = PlaceLabel(this, 308, 8, 54, 16, "Type:");
  cbBold = PlaceCheckBox(this, 32, 87, "Bold", update);
  cbItalic = PlaceCheckBox(this, 56, 87, "Italic", update);
  cbAntiAlias = PlaceCheckBox(this, 124, 99, "Anti aliasing", update);
  cbAntiAlias->SetChecked(true);
  lblSize = PlaceLabel(this, 248, 8, 54, 16, "Size:");
  lblSample = PlaceLabel(this, 8, 268, 55, 16, "Sample:");
  edSample = CreateEdit(this, 8, 288, 414, 52);
  edSample->SetText8(SAMPLE_TEXT);
  btnOK = PlaceDialogButton(this, 8, 348, "OK", "stdimg.ok", [this](TWIDGET *s) { OkClick(s); });
  CancelOnEscape(this, [this](TWIDGET *s) { CancelClick(s); });
  btnCancel = PlaceDialogButton(this, 316, 348, "Cancel", "stdimg.cancel",
                                [this](TWIDGET *s) { CancelClick(s); });
  // Needs lstFace, so it must follow the creation of the lists.
  LoadFaceList();
}

void TFRMFONTSELECT::LoadFaceList() {
  // Emptied first, so that loading again does not list families twice.
  lstFace->ITEMS->Clear();
  // A server without scalable fonts lists none; the list box then simply stays empty.
  if (std::unique_ptr<TStringList> families = GetFontList())
    for (const auto &family : families->Items())
      lstFace->ITEMS->Add(Str8To16(family.Text));
  lstFace->UpdateScrollBar();
}

std::string TFRMFONTSELECT::GetFontDesc() const {
  TFONTDESCPARTS parts;
  parts.Family = lstFace->GetFocusText8();
  parts.Size = lstSize->GetFocusText8();
  parts.Bold = cbBold->FChecked;
  parts.Italic = cbItalic->FChecked;
  parts.AntiAlias = cbAntiAlias->FChecked;
  return BuildFontDesc(parts);
}

void TFRMFONTSELECT::SetFontDesc(const std::string &desc) {
  TFONTDESCPARTS parts = ScanFontDesc(desc);
  // A family or size that is not offered keeps the current focus. In a new dialog "Sans-17" leaves
  // the size on "10", and accepting then returns 10.
  FocusMatching(lstFace, parts.Family);
  FocusMatching(lstSize, parts.Size);
  cbBold->SetChecked(parts.Bold);
  cbItalic->SetChecked(parts.Italic);
  cbAntiAlias->SetChecked(parts.AntiAlias);
  // Brings the sample in line with all the controls at once, whatever the calls above changed.
  UpdateSample(this);
}

void TFRMFONTSELECT::UpdateSample(TWIDGET *) {
  std::string desc = GetFontDesc();
  std::printf("%s\n", desc.c_str());
  edSample->SetFontName(desc);
}

void TFRMFONTSELECT::OkClick(TWIDGET *) {
  FModalResult = 1;
  Close();
}

void TFRMFONTSELECT::CancelClick(TWIDGET *) {
  // Negative, so that SelectFontDialog, which accepts only results above 0, leaves the caller's
  // description alone.
  FModalResult = -1;
  Close();
}

bool SelectFontDialog(std::string &desc) {
  std::unique_ptr<TFRMFONTSELECT> dialog(NewWidget<TFRMFONTSELECT>(nullptr));
  // SetFontDesc uses the lists and check boxes, so DoAfterCreate must have run by now.
  dialog->SetFontDesc(desc);
  if (dialog->ShowModal() <= 0)
    return false;
  desc = dialog->GetFontDesc();
  return true;
}
