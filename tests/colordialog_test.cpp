// The colour selection dialog: its colour arithmetic, the swatch and the palette on the X server,
// and the dialog itself driven by a user in a child process while the test runs the modal loop.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dialogs/colordialog.h"
#include "support/dialoguser.h"
#include "support/widgetcheck.h"
#include "support/xharness.h"
#include "widgets/gfxform.h"
#include "widgets/wgbutton.h"
#include "widgets/wgedit.h"
#include "widgets/wglabel.h"

namespace {

// A character that is not a hex digit still takes a place, with value 0: "1G2" gives 0x102, not
// 0x12. Text longer than eight digits loses its leading ones, as "123456789" gives 0x23456789.
TEST(ColorArithmetic, HexTextCountsEveryCharacterAsADigit) {
  struct {
    std::string Text;
    uint32_t Value;
  } cases[] = {
      {"", 0},
      {"0", 0},
      {"123456", 0x123456},
      {"ff8000", 0xFF8000},
      {"Ab", 0xAB},
      {"1G2", 0x102},
      {"x", 0},
      {"80000000", 0x80000000u},
      {"123456789", 0x23456789},
      {"FFFFFFFFF", 0xFFFFFFFFu},
  };
  for (const auto &c : cases)
    EXPECT_EQ(HexToInt(c.Text), c.Value) << '"' << c.Text << '"';
}

// The expected values are those of R*65536 + G*256 + B cut to 24 bits, so a carry moves into the
// next component. The last row tells adding from or-ing: the shifted values add up to 0x7FFEFEFF
// modulo 2^32, which leaves 0xFEFEFF, whereas or-ing them would leave 0xFFFFFF.
TEST(ColorArithmetic, ComponentsSpillIntoTheirNeighboursButNeverAboveRgb) {
  struct {
    int32_t R, G, B;
    TCOLORVALUE Color;
  } cases[] = {
      {18, 52, 86, 0x123456},    {0, 0, 0, 0},
      {255, 255, 255, 0xFFFFFF}, {0, 0, 256, 0x000100},
      {0, 256, 0, 0x010000},     {256, 0, 0, 0},
      {32768, 0, 0, 0},          {-1, 0, 0, 0xFF0000},
      {0, 0, -1, 0xFFFFFF},      {2147483647, 2147483647, 2147483647, 0xFEFEFF},
  };
  for (const auto &c : cases)
    EXPECT_EQ(ComponentsToColor(c.R, c.G, c.B), c.Color) << c.R << ' ' << c.G << ' ' << c.B;
}

// Bits above the low 24 are dropped before formatting, so 0x1000000 prints as "000000", and small
// values are padded with leading zeros.
TEST(ColorArithmetic, HexDigitsAreSixUpperCaseOfTheLow24Bits) {
  EXPECT_EQ(ColorToHex(0x123456), "123456");
  EXPECT_EQ(ColorToHex(0xABCDEF), "ABCDEF");
  EXPECT_EQ(ColorToHex(0), "000000");
  EXPECT_EQ(ColorToHex(0x1000000), "000000");
  EXPECT_EQ(ColorToHex(0x80000102), "000102");
}

// One main form lives for the whole suite and is not deleted here; each test gets a fresh form of
// its own. Tests hold plain pointers to the widgets they put on it and must not use them after
// TearDown.
class SwatchTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    // The display has to be open before the first widget is made.
    OpenToolkitDisplay();
    Main = NewWidget<TGFXFORM>(nullptr);
  }
  void SetUp() override {
    Form.reset(NewWidget<TGFXFORM>(nullptr));
    Form->SetDimensions(100, 100, 300, 200);
    Form->SetBackgroundColor(0xFFFFFF);
  }
  void TearDown() override {
    // The form is destroyed before the sync, so that the sync also covers what its destruction
    // sends to the X server.
    Form.reset();
    SyncDisplays();
  }

  static TGFXFORM *Main;
  std::unique_ptr<TGFXFORM> Form;
};
TGFXFORM *SwatchTest::Main = nullptr;

TEST_F(SwatchTest, NewSwatchesStartWithTheirDefaults) {
  auto *swatch = NewWidget<TWGSHOWCOLOR>(Form.get());
  EXPECT_EQ(swatch->FColor, 0xAA2233u);
  EXPECT_FALSE(swatch->FOnClick);
  auto *palette = NewWidget<TWGPREDEFCOLORS>(Form.get());
  EXPECT_EQ(palette->FNextLeft, 0);
  EXPECT_EQ(palette->FNextTop, 0);
  // Cell size plus spacing gives the step from one swatch to the next, 36 across and 20 down, on
  // which the positions in the palette test rest.
  EXPECT_EQ(palette->FCellWidth, 32);
  EXPECT_EQ(palette->FCellHeight, 16);
  EXPECT_EQ(palette->FSpacing, 4);
  EXPECT_TRUE(palette->FColors.empty());
}

TEST_F(SwatchTest, SwatchIsItsColourInsideABlackOutline) {
  auto *swatch = NewWidget<TWGSHOWCOLOR>(Form.get());
  swatch->SetDimensions(10, 10, 40, 20);
  // The field is written directly while the window is not yet shown, so the first paint has to
  // pick it up.
  swatch->FColor = 0x3366CC;
  ASSERT_TRUE(ShowAndFocus(Form.get()));
  PumpEvents(50);
  // The swatch is 40 by 20, so its last pixel is (39, 19). These are the four corners and a point
  // on the top and left edges. Only the first pair names its type; the loop needs that to deduce
  // the type of the others.
  for (auto [x, y] : {std::pair{0, 0}, {39, 0}, {0, 19}, {39, 19}, {20, 0}, {0, 10}})
    EXPECT_EQ(ReadPixel(swatch->FWindow, x, y), 0x000000u) << x << ',' << y;
  // The points (1, 1) and (38, 18) touch the outline from inside, which shows that it is one pixel
  // wide.
  for (auto [x, y] : {std::pair{1, 1}, {38, 18}, {20, 10}})
    EXPECT_EQ(ReadPixel(swatch->FWindow, x, y), 0x3366CCu) << x << ',' << y;
  // No events are pumped between this call and the read, so SetColor has to paint by itself and
  // not wait for an expose event.
  swatch->SetColor(0xFF8000);
  EXPECT_EQ(ReadPixel(swatch->FWindow, 20, 10), 0xFF8000u) << "repainted at once";
}

TEST_F(SwatchTest, PaletteFlowsSixSwatchesPerRowAndEachReportsItsClick) {
  auto *palette = NewWidget<TWGPREDEFCOLORS>(Form.get());
  // Six cells and five gaps fit exactly in both directions: 6*32 + 5*4 = 212 across and 6*16 + 5*4
  // = 116 down.
  palette->SetDimensions(10, 10, 212, 116);
  TWIDGET *clicked = nullptr;
  int clicks = 0;
  palette->AddColor(0x111111); // added before the event is given: never reports
  palette->FOnColorClick = [&](TWIDGET *sender) {
    clicked = sender;
    ++clicks;
  };
  // Fourteen more colours, from 0x111111 for 2 up to 0x7FFFFF for 15, make fifteen swatches with
  // the one added before.
  for (TCOLORVALUE c = 2; c <= 15; ++c)
    palette->AddColor(c * 0x111111 / 2);
  auto swatches = ChildWidgets(palette);
  ASSERT_EQ(swatches.size(), 15u);
  ASSERT_EQ(palette->FColors.size(), 15u);
  for (size_t i = 0; i < swatches.size(); ++i) {
    auto *swatch = dynamic_cast<TWGSHOWCOLOR *>(swatches[i]);
    ASSERT_NE(swatch, nullptr);
    // Column is the index modulo 6 and row the index divided by 6: swatch 7 sits at 36, 20.
    EXPECT_EQ(swatch->LEFT, 36 * static_cast<int>(i % 6)) << i;
    EXPECT_EQ(swatch->TOP, 20 * static_cast<int>(i / 6)) << i;
    EXPECT_EQ(swatch->WIDTH, 32);
    EXPECT_EQ(swatch->HEIGHT, 16);
    EXPECT_EQ(swatch->FColor, palette->FColors[i]) << i;
    // A swatch gets its handler when it is added, so setting the palette's event later does
    // nothing for the first one.
    EXPECT_EQ(static_cast<bool>(swatch->FOnClick), i > 0) << i;
  }
  // Fifteen swatches fill two rows and three cells of the third, so the next one would go to 3*36
  // = 108, 2*20 = 40.
  EXPECT_EQ(palette->FNextLeft, 108);
  EXPECT_EQ(palette->FNextTop, 40);

  ASSERT_TRUE(ShowAndFocus(Form.get()));
  int x, y;
  WindowRootPosition(swatches[0]->FWindow, x, y);
  // The swatch without a handler is clicked first. If it did report, its click would be counted
  // along with the second one.
  FakeClick(x + 5, y + 5);
  WindowRootPosition(swatches[6]->FWindow, x, y);
  FakeClick(x + 5, y + 5);
  ASSERT_TRUE(PumpUntil([&] { return clicks > 0; }));
  // Waiting a little longer after the first report gives a surplus one time to arrive before the
  // count is checked.
  PumpEvents(50);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(clicked, swatches[6]);
  EXPECT_EQ(ReadPixel(swatches[6]->FWindow, 10, 8), palette->FColors[6]);
}

// Places in the dialog's window where the user clicks and looks.
constexpr int HEX_X = 40, HEX_Y = 115;
// These points must stay inside the rectangles that EveryControlIsBuiltAtItsPlace checks: OK spans
// 8 to 113 and Cancel 212 to 317 across, both 228 to 252 down. Move them if the layout changes.
constexpr int OK_X = 60, CANCEL_X = 264, BUTTONS_Y = 240;
constexpr int PREVIEW_X = 160, PREVIEW_Y = 186;
constexpr int EDIT_X = 50;
// Each is the middle of an edit 22 pixels high: the red one starts at 8, so 8 + 11 = 19, and the
// next two follow 24 pixels apart.
constexpr int R_Y = 19, G_Y = 43, B_Y = 67;

// Replaces the text of the edit at (x, y) by typing.
void TypeInto(TDialogUser &user, int x, int y, const std::string &text) {
  // The click gives the edit the focus; Home and then Shift+End select all its text, so the first
  // character typed replaces it. Empty text types nothing, hence the Delete key.
  user.Click(x, y);
  user.Key(XK_Home);
  user.Key(XK_End, ShiftMask);
  if (text.empty())
    user.Key(XK_Delete);
  user.Type(text);
}

class ColorDialogTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    OpenToolkitDisplay();
    Main = NewWidget<TGFXFORM>(nullptr);
  }
  // Replaces and deletes any earlier dialog, which lets ExpectTyped call it again for a new dialog
  // in the middle of a test.
  void SetUp() override { Dialog.reset(NewWidget<TFRMSELECTCOLOR>(nullptr)); }
  void TearDown() override {
    Dialog.reset();
    SyncDisplays();
  }

  // Runs the dialog modally while a user plays the steps; returns the modal result and keeps
  // what the user noted and what the dialog wrote to standard output.
  int32_t RunWithUser(TDialogUser::TSteps steps) {
    SyncDisplays();
    testing::internal::CaptureStdout();
    // The steps run in the child process, so a variable they change there stays unchanged in the
    // test. What the user sees comes back only as text, through Note and Report.
    TDialogUser user("Select Color", std::move(steps));
    // ShowModal returns only once the dialog is closed. If the user never gets that far, the alarm
    // signal ends the test program after 60 seconds instead of letting it hang; alarm(0) cancels
    // it.
    alarm(60);
    int32_t result = Dialog->ShowModal();
    alarm(0);
    // Text still in the stdio buffer has to reach the capture before it is read.
    std::fflush(stdout);
    Output = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(user.Finish()) << "the user found the dialog and did every step";
    Report = user.Report();
    return result;
  }

  // The order is red, green, blue, hex, as in the expected lists of the tests.
  std::vector<std::string> Components() const {
    return {Dialog->edR->GetText8(), Dialog->edG->GetText8(), Dialog->edB->GetText8(),
            Dialog->edHex->GetText8()};
  }

  // On a new dialog showing 0x123456, types the text into the edit at (x, y), sees the preview
  // become the colour and presses OK: the dialog gives the colour and the edits the components.
  void ExpectTyped(int x, int y, const std::string &typed, TCOLORVALUE color,
                   const std::vector<std::string> &components) {
    SetUp();
    Dialog->SetSelectedColor(0x123456);
    int32_t result = RunWithUser([&](TDialogUser &user) {
      TypeInto(user, x, y, typed);
      // The user waits for the preview to change before pressing OK, so the note proves that the
      // colour was shown while the dialog was still open.
      user.Note(Hex(user.PixelOnceIs(PREVIEW_X, PREVIEW_Y, color)));
      user.Click(OK_X, BUTTONS_Y);
    });
    EXPECT_EQ(result, 1) << typed;
    EXPECT_EQ(Dialog->GetSelectedColor(), color) << typed;
    EXPECT_EQ(Components(), components) << typed;
    EXPECT_EQ(Report, Hex(color) + "\n") << "the preview shows it: " << typed;
  }

  static TGFXFORM *Main;
  std::unique_ptr<TFRMSELECTCOLOR> Dialog;
  std::string Report, Output;
};
TGFXFORM *ColorDialogTest::Main = nullptr;

TEST_F(ColorDialogTest, EveryControlIsBuiltAtItsPlace) {
  EXPECT_EQ(Str16To8(Dialog->WINDOWTITLE), "Select Color");
  EXPECT_EQ(Dialog->WIDTH, 328);
  EXPECT_EQ(Dialog->HEIGHT, 262);
  ExpectChildrenAt(Dialog.get(), {
                                     {Dialog->lblR, 8, 10, 22, 16},
                                     {Dialog->lblG, 8, 34, 22, 16},
                                     {Dialog->lblB, 8, 58, 22, 16},
                                     {Dialog->edR, 24, 8, 62, 22},
                                     {Dialog->edG, 24, 32, 62, 22},
                                     {Dialog->edB, 24, 56, 62, 22},
                                     {Dialog->lblHex, 8, 84, 54, 16},
                                     {Dialog->edHex, 8, 104, 78, 22},
                                     {Dialog->lblPreview, 8, 136, 57, 16},
                                     {Dialog->ShowColor, 8, 156, 308, 60},
                                     {Dialog->PredefColors, 104, 8, 212, 116},
                                     {Dialog->btnOK, 8, 228, 105, 24},
                                     {Dialog->btnCancel, 212, 228, 105, 24},
                                 });
  EXPECT_EQ(Dialog->lblR->GetText8(), "R:");
  EXPECT_EQ(Dialog->lblHex->GetText8(), "Hex:");
  EXPECT_EQ(Dialog->lblPreview->GetText8(), "Preview:");
  EXPECT_EQ(Dialog->btnOK->GetText8(), "OK");
  EXPECT_EQ(Dialog->btnOK->IMAGENAME, "stdimg.ok");
  EXPECT_EQ(Dialog->btnCancel->GetText8(), "Cancel");
  EXPECT_EQ(Dialog->btnCancel->IMAGENAME, "stdimg.cancel");
  // The order matters to ClickedSwatchIsSelectedAndReported, which clicks the seventh entry,
  // 0x808000.
  EXPECT_EQ(Dialog->PredefColors->FColors,
            (std::vector<TCOLORVALUE>{0x000000, 0x000080, 0x008000, 0x800000, 0x008080, 0x800080,
                                      0x808000, 0x808080, 0x8080FF, 0x80FF80, 0xFF8080, 0x80FFFF,
                                      0xFF80FF, 0xFFFF80, 0xFFFFFF}));
  EXPECT_FALSE(Dialog->ShowColor->FOnClick) << "the preview reports no clicks";
}

TEST_F(ColorDialogTest, SelectedColourIsShownInEveryEdit) {
  EXPECT_EQ(Dialog->GetSelectedColor(), INITIAL_DIALOG_COLOR);
  // The components are decimal and the hex edit is padded to six digits: 0x30 is 48 and 0x39 is
  // 57.
  EXPECT_EQ(Components(), (std::vector<std::string>{"0", "48", "57", "003039"}));
  Dialog->SetSelectedColor(0x123456);
  EXPECT_EQ(Components(), (std::vector<std::string>{"18", "52", "86", "123456"}));
  EXPECT_EQ(Dialog->ShowColor->FColor, 0x123456u);
  Dialog->SetSelectedColor(0x80000001);
  EXPECT_EQ(Dialog->GetSelectedColor(), 0x000001u) << "a style colour is not a plain colour";
}

// The hex edit keeps the text as typed, in lower case or with a stray letter, and is not rewritten
// in the form ColorToHex gives. "80000000" sets only bit 31, so all three components become 0.
TEST_F(ColorDialogTest, TypingInTheHexEditSetsTheComponents) {
  struct {
    std::string Typed;
    TCOLORVALUE Color;
    std::vector<std::string> Components;
  } cases[] = {
      {"ff8000", 0xFF8000, {"255", "128", "0", "ff8000"}},
      {"1g2", 0x102, {"0", "1", "2", "1g2"}},
      {"80000000", 0, {"0", "0", "0", "80000000"}},
      {"", 0, {"0", "0", "0", ""}},
  };
  for (const auto &c : cases)
    ExpectTyped(HEX_X, HEX_Y, c.Typed, c.Color, c.Components);
}

// The edit typed into keeps its text and the other two components stay as they were. Empty text
// and "x7" count as 0. A blue of 256 carries into green: 0x123400 + 0x100 = 0x123500.
TEST_F(ColorDialogTest, TypingAComponentSetsTheHexEditOnly) {
  struct {
    int EditY;
    std::string Typed;
    TCOLORVALUE Color;
    std::vector<std::string> Components;
  } cases[] = {
      {R_Y, "255", 0xFF3456, {"255", "52", "86", "FF3456"}},
      {G_Y, "", 0x120056, {"18", "", "86", "120056"}},
      {R_Y, "256", 0x003456, {"256", "52", "86", "003456"}}, // bit 24 never reaches the colour
      {B_Y, "256", 0x123500, {"18", "52", "256", "123500"}},
      {R_Y, "-1", 0xFF3456, {"-1", "52", "86", "FF3456"}},
      {G_Y, "x7", 0x120056, {"18", "x7", "86", "120056"}},
  };
  for (const auto &c : cases)
    ExpectTyped(EDIT_X, c.EditY, c.Typed, c.Color, c.Components);
}

TEST_F(ColorDialogTest, ClickedSwatchIsSelectedAndReported) {
  int32_t result = RunWithUser([&](TDialogUser &user) {
    // The palette starts at (104, 8); a row is 20 down, and 16 and 8 are half a cell, which gives
    // (120, 36).
    user.Click(104 + 16, 8 + 20 + 8); // the seventh swatch: first of the second row
    user.Note(Hex(user.PixelOnceIs(PREVIEW_X, PREVIEW_Y, 0x808000)));
    user.Click(OK_X, BUTTONS_Y);
  });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(Output, "color clicked: 808000\n");
  EXPECT_EQ(Dialog->GetSelectedColor(), 0x808000u);
  EXPECT_EQ(Components(), (std::vector<std::string>{"128", "128", "0", "808000"}));
  EXPECT_EQ(Report, "808000\n");
}

// SelectColorDialog makes and runs its own dialog, so RunWithUser, which shows the fixture's,
// cannot be used, and the user and the alarm are set up here.
TEST_F(ColorDialogTest, OnlyOkGivesTheCallerTheColour) {
  // Failure messages print the ending as a number, from 0 for ok to 3 for escape.
  enum TEnd { ok, cancel, close, escape };
  struct {
    TEnd End;
    bool Accepted;
    TCOLORVALUE Color;
  } cases[] = {{ok, true, 0xFF8000},
               {cancel, false, 0x123456},
               {close, false, 0x123456},
               {escape, false, 0x123456}};
  for (const auto &c : cases) {
    SyncDisplays();
    TDialogUser user("Select Color", [&](TDialogUser &u) {
      // The same colour is typed whatever the ending, so a caller's colour still at 0x123456 shows
      // that the typed one was discarded.
      TypeInto(u, HEX_X, HEX_Y, "ff8000");
      if (c.End == close)
        u.CloseWindow();
      else if (c.End == escape)
        u.Key(XK_Escape);
      else
        u.Click(c.End == ok ? OK_X : CANCEL_X, BUTTONS_Y);
    });
    TCOLORVALUE color = 0x123456;
    alarm(60);
    bool accepted = SelectColorDialog(color);
    alarm(0);
    EXPECT_TRUE(user.Finish());
    EXPECT_EQ(accepted, c.Accepted) << c.End;
    EXPECT_EQ(color, c.Color) << c.End;
    // However the dialog ends, no form may remain registered as the modal one.
    EXPECT_EQ(GfxModalForm, nullptr);
  }
}

} // namespace
