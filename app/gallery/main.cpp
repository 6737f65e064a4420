// The widget gallery: every widget of the ORVA toolkit on one form, and buttons that open the
// message box and the font and colour dialogs and print what they return. It is how a developer
// using the toolkit sees what it offers. Closing the form ends the program.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/startup.h"
#include "core/halt.h"
#include "core/stringlist.h"
#include "dialogs/colordialog.h"
#include "dialogs/fontdialog.h"
#include "dialogs/gfxdialogs.h"
#include "display/gfxdisplay.h"
#include "grids/wggrid.h"
#include "widgets/gfxform.h"
#include "widgets/wgbutton.h"
#include "widgets/wgcheckbox.h"
#include "widgets/wgchoicelist.h"
#include "widgets/wgedit.h"
#include "widgets/wglabel.h"
#include "widgets/wglistbox.h"
#include "widgets/wgmemo.h"
#include "widgets/wgscrollbar.h"

namespace {

class TGALLERYFORM : public TGFXFORM {
public:
  using TGFXFORM::TGFXFORM;
  const char *ClassName() const override { return "TGALLERYFORM"; }
  void DoAfterCreate() override;

private:
  void AddDialogButtons();
  void AddLabels(int y);
  void AddButtons(int y);
  void AddEdits(int y);
  void AddLists(int y);
  void AddCheckBoxes(int y);
  void AddScrollBars(int y);
  void AddGrid(int x, int y);
  void AddSwatches(int x, int y);

  void ShowMessageClick();
  void FontDialogClick();
  void ColorDialogClick();

  TWGSHOWCOLOR *FPreview = nullptr;
  // The description the font dialog starts from; what it last returned.
  std::string FFontDesc = "Liberation Sans-10";
};

void TGALLERYFORM::DoAfterCreate() {
  TGFXFORM::DoAfterCreate();
  FWindowPosition = WINPOS_BY_WINDOW_MANAGER;
  SetWindowTitle8("ORVA widget gallery");
  SetDimensions(0, 0, 800, 580);
  AddDialogButtons();
  AddLabels(50);
  AddButtons(80);
  AddEdits(130);
  AddLists(200);
  AddCheckBoxes(400);
  AddScrollBars(440);
  AddGrid(420, 50);
  AddSwatches(420, 440);
}

// The dialogs, each opened modally from its button; what they return goes to standard output.
void TGALLERYFORM::AddDialogButtons() {
  CreateButton(this, 10, 10, 110, "Message box", [this](TWIDGET *) { ShowMessageClick(); });
  CreateButton(this, 130, 10, 110, "Font dialog", [this](TWIDGET *) { FontDialogClick(); });
  CreateButton(this, 250, 10, 110, "Colour dialog", [this](TWIDGET *) { ColorDialogClick(); });
}

void TGALLERYFORM::AddLabels(int y) {
  CreateLabel(this, 10, y, "Labels:");
  CreateLabel(this, 70, y, "plain text");
  TWGLABEL *bold = CreateLabel(this, 160, y, "in a named font");
  bold->SetFontName("#Label2");
  bold->WIDTH = bold->FFont ? bold->FFont->TextWidth(bold->TEXT) : bold->WIDTH;
  CreateLabel(this, 290, y, "coloured")->SetColor(0xC00000);
}

// A plain button, one with an icon and a toggle group in which one button stays down.
void TGALLERYFORM::AddButtons(int y) {
  CreateButton(this, 10, y, 80, "Button", nullptr);
  CreateButton(this, 100, y, 90, "Open", nullptr)->SetImageName("stdimg.open");
  const char *const toggles[] = {"Left", "Centre", "Right"};
  for (int i = 0; i < 3; ++i) {
    TWGBUTTON *toggle = CreateButton(this, 200 + 70 * i, y, 66, toggles[i], nullptr);
    toggle->GROUPINDEX = 1;
    toggle->FDown = i == 0;
  }
}

// A plain edit and one in password mode, which shows an asterisk per character.
void TGALLERYFORM::AddEdits(int y) {
  CreateLabel(this, 10, y, "Edit:");
  CreateEdit(this, 10, y + 18, 180, 0)->SetText8("Type here");
  CreateLabel(this, 200, y, "Password edit:");
  TWGEDIT *password = CreateEdit(this, 200, y + 18, 180, 0);
  password->FPasswordMode = true;
  password->SetText8("secret");
}

// A text list box with more items than fit, so that its scroll bar shows, and a memo.
void TGALLERYFORM::AddLists(int y) {
  CreateLabel(this, 10, y, "List box:");
  auto *list = NewWidget<TWGTEXTLISTBOX>(this);
  list->SetDimensions(10, y + 18, 180, 170);
  for (int i = 1; i <= 30; ++i)
    list->ITEMS->Add(Str8To16("List item " + std::to_string(i)));
  list->UpdateScrollBar();
  CreateLabel(this, 200, y, "Memo:");
  auto *memo = NewWidget<TWGMEMO>(this);
  memo->SetDimensions(200, y + 18, 200, 170);
  memo->SetText("The memo holds several lines of text.\r\nIt scrolls both ways, selects with "
                "Shift or the mouse\r\nand copies to and from the clipboard.\r\n\r\n"
                "Characters beyond Latin-1: ^337^369^336^368");
}

// Two check boxes and a choice list, whose drop-down opens below it.
void TGALLERYFORM::AddCheckBoxes(int y) {
  CreateCheckBox(this, 10, y, "Check box");
  CreateCheckBox(this, 110, y, "Checked box")->SetChecked(true);
  TStringList choices;
  for (const char *choice : {"First choice", "Second choice", "Third choice", "Fourth choice"})
    choices.Add(choice);
  CreateChoiceList(this, 230, y - 2, 170, &choices);
}

// Free-standing scroll bars in both orientations.
void TGALLERYFORM::AddScrollBars(int y) {
  CreateLabel(this, 10, y, "Scroll bars:");
  auto *horizontal = NewWidget<TWGSCROLLBAR>(this);
  horizontal->FOrientation = ORIENT_HORIZONTAL;
  horizontal->SetDimensions(10, y + 18, 300, 18);
  horizontal->FSliderSize = 0.2;
  horizontal->FPosition = 30;
  auto *vertical = NewWidget<TWGSCROLLBAR>(this);
  vertical->SetDimensions(330, y, 18, 120);
}

// The grid with its built-in demonstration content.
void TGALLERYFORM::AddGrid(int x, int y) {
  CreateLabel(this, x, y - 20, "Grid:");
  NewWidget<TWGGRID>(this)->SetDimensions(x, y, 370, 350);
}

// A palette of swatches; clicking one shows its colour in the large swatch beside it, which is
// also the colour the colour dialog starts from.
void TGALLERYFORM::AddSwatches(int x, int y) {
  CreateLabel(this, x, y - 20, "Colour swatches:");
  auto *palette = NewWidget<TWGPREDEFCOLORS>(this);
  palette->SetDimensions(x, y, 212, 60);
  palette->FOnColorClick = [this](TWIDGET *sender) {
    FPreview->SetColor(static_cast<TWGSHOWCOLOR *>(sender)->FColor);
  };
  for (TCOLORVALUE c : {0x000000u, 0x800000u, 0x008000u, 0x000080u, 0x808000u, 0x800080u, 0x008080u,
                        0xC0C0C0u, 0xFF0000u, 0x00FF00u, 0x0000FFu, 0xFFFFFFu})
    palette->AddColor(c);
  FPreview = NewWidget<TWGSHOWCOLOR>(this);
  FPreview->SetDimensions(x + 230, y, 130, 56);
}

void TGALLERYFORM::ShowMessageClick() {
  ShowMessageBox("This is the message box.\nIt shows one or more lines above an OK button.",
                 "ORVA gallery");
  std::printf("Message box closed\n");
}

void TGALLERYFORM::FontDialogClick() {
  if (SelectFontDialog(FFontDesc))
    std::printf("Font dialog: %s\n", FFontDesc.c_str());
  else
    std::printf("Font dialog: cancelled\n");
}

void TGALLERYFORM::ColorDialogClick() {
  TCOLORVALUE color = FPreview->FColor;
  if (SelectColorDialog(color)) {
    FPreview->SetColor(color);
    std::printf("Colour dialog: %s\n", ColorToHex(color).c_str());
  } else {
    std::printf("Colour dialog: cancelled\n");
  }
}

} // namespace

int main() {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  InitModules();
  if (!OpenDisplay("")) {
    const char *name = std::getenv("DISPLAY");
    std::fprintf(stderr, "cannot open display \"%s\"\n", name ? name : "");
    HaltProgram(1);
  }
  NewWidget<TGALLERYFORM>(nullptr)->Show();
  RunMessageLoop();
}
