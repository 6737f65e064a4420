// The font selection dialog: reading and building descriptions, and the dialog itself driven by
// a user in a child process while the test runs the modal loop.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/startup.h"
#include "core/stringlist.h"
#include "dialogs/fontdialog.h"
#include "draw/gfxfont.h"
#include "support/dialoguser.h"
#include "support/widgetcheck.h"
#include "support/xharness.h"
#include "widgets/wgbutton.h"
#include "widgets/wgcheckbox.h"
#include "widgets/wgedit.h"
#include "widgets/wglabel.h"
#include "widgets/wglistbox.h"

namespace {

// The rows fix the scanner's rules. A family runs over letters, digits, blanks and underscores;
// "Sans.Mono-10:bold" stops at the dot and nothing after it is read. A hyphen starts the size, so
// "Noto-Sans-10:bold" gives the size "Sans" and loses the rest at the second hyphen. Unknown
// options such as "bolder" and "x=1" are skipped, but a non-ASCII byte ends the reading: "bold"
// before it counts, "italic" behind it does not.
TEST(FontDescScan, FamilySizeAndOptionsAreRead) {
  struct {
    std::string Desc;
    // Size stays text and is not checked as a number, so an absent size is "" and "Sans" can land
    // in it.
    std::string Family, Size;
    // Without options the text is neither bold nor italic but is anti-aliased; only a value of
    // false, in either case, turns that off.
    bool Bold, Italic, AntiAlias;
  } cases[] = {
      {"", "", "", false, false, true},
      {"DejaVu Sans-12:bold", "DejaVu Sans", "12", true, false, true},
      {"Nowhere Font-99:antialias=false", "Nowhere Font", "99", false, false, false},
      {"F-10:Bold:ITALIC", "F", "10", true, true, true},
      {"F:BOLD:antialias=False", "F", "", true, false, false},
      {"F:antialias=FALSE:bold", "F", "", true, false, false},
      {"F:antialias=true", "F", "", false, false, true},
      {"F:antialias", "F", "", false, false, true},
      {"F:bolder:x=1:italic", "F", "", false, true, true},
      {"Free_Mono 2-8", "Free_Mono 2", "8", false, false, true},
      {"Sans.Mono-10:bold", "Sans", "", false, false, true},
      {"Noto-Sans-10:bold", "Noto", "Sans", false, false, true},
      {"-10:italic", "", "10", false, true, true},
      {"F-10;bold", "F", "10", false, false, true},
      {"F:bold=\xc3\xa9:italic", "F", "", true, false, true},
  };
  for (const auto &c : cases) {
    TFONTDESCPARTS parts = ScanFontDesc(c.Desc);
    EXPECT_EQ(parts.Family, c.Family) << c.Desc;
    EXPECT_EQ(parts.Size, c.Size) << c.Desc;
    EXPECT_EQ(parts.Bold, c.Bold) << c.Desc;
    EXPECT_EQ(parts.Italic, c.Italic) << c.Desc;
    EXPECT_EQ(parts.AntiAlias, c.AntiAlias) << c.Desc;
  }
}

// Bold and italic are written only when set, while antialias is always written with its value.
// Options come out in a fixed order, whatever order they were read in.
TEST(FontDescBuild, OptionsFollowFamilyAndSize) {
  EXPECT_EQ(BuildFontDesc({"DejaVu Sans", "12", true, false, true}),
            "DejaVu Sans-12:bold:antialias=true");
  EXPECT_EQ(BuildFontDesc({"F", "7", true, true, false}), "F-7:bold:italic:antialias=false");
  // Empty parts still give the hyphen, and the default for anti-aliasing is on.
  EXPECT_EQ(BuildFontDesc({}), "-:antialias=true");
  // Reading and rebuilding normalises the spelling: "antialias=False" comes back as
  // "antialias=false".
  EXPECT_EQ(BuildFontDesc(ScanFontDesc("Mono-9:italic:antialias=False")),
            "Mono-9:italic:antialias=false");
}

// Places in the dialog's window where the user clicks.
constexpr int BOLD_X = 330, BOLD_Y = 42;
// These are window coordinates that must stay inside the controls' rectangles checked in
// EveryControlIsBuiltAtItsPlace: the box spans x 308 to 407 and y 124 to 144, so 330,134 hits it.
// Moving a control means moving its point too.
constexpr int ANTIALIAS_X = 330, ANTIALIAS_Y = 134;
// One height serves both buttons, which span y 348 to 372; OK covers x 8 to 113 and Cancel 316 to
// 421.
constexpr int OK_X = 60, CANCEL_X = 368, BUTTONS_Y = 360;

// What the dialog's controls show.
struct TState {
  // The texts of the focused rows in the two lists, not their row numbers.
  std::string Face, Size;
  bool Bold, Italic, AntiAlias;
  bool operator==(const TState &) const = default;
};

class FontDialogTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    OpenToolkitDisplay();
    Main = NewWidget<TGFXFORM>(nullptr);
    std::unique_ptr<TStringList> families = GetFontList();
    // Two families are the minimum because the tests use Families[1] and NameableFamily starts its
    // search there. The pointer is tested before Count is called on it.
    ASSERT_TRUE(families && families->Count() >= 2) << "the X server lists scalable fonts";
    for (const auto &item : families->Items())
      Families.push_back(item.Text);
  }
  // Also called directly by a test that wants a fresh dialog for each row; the new dialog is built
  // before reset destroys the old one.
  void SetUp() override { Dialog.reset(NewWidget<TFRMFONTSELECT>(nullptr)); }
  void TearDown() override {
    Dialog.reset();
    SyncDisplays();
  }

  // An installed family other than the first that the description syntax can name whole.
  static std::string NameableFamily() {
    // Starts at 1 because row 0 is focused by default, so finding the first family focused would
    // not prove that the description was read. The accepted characters are those the scanner takes
    // as a family name; a name with a hyphen would be cut there.
    for (size_t i = 1; i < Families.size(); ++i)
      if (Families[i].find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                        "0123456789 _") == std::string::npos)
        return Families[i];
    // ASSERT cannot be used in a function that returns a value, so the failure is recorded and the
    // caller goes on with an empty name.
    ADD_FAILURE() << "no installed family has a name of letters, digits and blanks only";
    return "";
  }

  // What SetFontDesc writes, and the state it leaves.
  std::string Set(const std::string &desc) {
    testing::internal::CaptureStdout();
    Dialog->SetFontDesc(desc);
    // Text still in the stdio buffer would be missing from the capture, so it is flushed before
    // the capture is read.
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
  }

  TState State() const {
    return {Dialog->lstFace->GetFocusText8(), Dialog->lstSize->GetFocusText8(),
            Dialog->cbBold->FChecked, Dialog->cbItalic->FChecked, Dialog->cbAntiAlias->FChecked};
  }

  // Runs the dialog modally while a user plays the steps; keeps what the dialog wrote.
  int32_t RunWithUser(TDialogUser::TSteps steps) {
    SyncDisplays();
    // GoogleTest allows one stdout capture at a time, so Set must not be called from within a
    // modal run.
    testing::internal::CaptureStdout();
    // The user process has to be started before ShowModal, which does not return until the dialog
    // has ended.
    TDialogUser user("Font Selection", std::move(steps));
    // If the user never closes the dialog, SIGALRM ends the whole test process after 60 seconds
    // instead of leaving it hanging; alarm(0) calls that off once the loop returns.
    alarm(60);
    int32_t result = Dialog->ShowModal();
    alarm(0);
    std::fflush(stdout);
    Output = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(user.Finish()) << "the user found the dialog and did every step";
    return result;
  }

  static TGFXFORM *Main;
  static std::vector<std::string> Families;
  std::unique_ptr<TFRMFONTSELECT> Dialog;
  // Holds the text of the latest modal run only; what Set captures is returned instead.
  std::string Output;
};
TGFXFORM *FontDialogTest::Main = nullptr;
std::vector<std::string> FontDialogTest::Families;

// GoogleTest prints states with this when a comparison fails.
std::ostream &operator<<(std::ostream &out, const TState &s) {
  return out << '"' << s.Face << "\" \"" << s.Size << "\" bold " << s.Bold << " italic " << s.Italic
             << " antialias " << s.AntiAlias;
}

TEST_F(FontDialogTest, EveryControlIsBuiltAtItsPlace) {
  EXPECT_EQ(Str16To8(Dialog->WINDOWTITLE), "Font Selection");
  EXPECT_EQ(Dialog->WIDTH, 428);
  EXPECT_EQ(Dialog->HEIGHT, 380);
  // Each row gives a control with its left, top, width and height.
  ExpectChildrenAt(Dialog.get(), {
                                     {Dialog->lblFace, 8, 8, 73, 16},
                                     {Dialog->lstFace, 8, 28, 232, 236},
                                     {Dialog->lstSize, 248, 28, 52, 236},
                                     {Dialog->lblType, 308, 8, 54, 16},
                                     {Dialog->cbBold, 308, 32, 87, 20},
                                     {Dialog->cbItalic, 308, 56, 87, 20},
                                     {Dialog->cbAntiAlias, 308, 124, 99, 20},
                                     {Dialog->lblSize, 248, 8, 54, 16},
                                     {Dialog->lblSample, 8, 268, 55, 16},
                                     {Dialog->edSample, 8, 288, 414, 52},
                                     {Dialog->btnOK, 8, 348, 105, 24},
                                     {Dialog->btnCancel, 316, 348, 105, 24},
                                 });
  EXPECT_EQ(Dialog->lblFace->GetText8(), "Font face:");
  EXPECT_EQ(Dialog->lblType->GetText8(), "Type:");
  EXPECT_EQ(Dialog->lblSize->GetText8(), "Size:");
  EXPECT_EQ(Dialog->lblSample->GetText8(), "Sample:");
  EXPECT_EQ(Dialog->cbBold->GetText8(), "Bold");
  EXPECT_EQ(Dialog->cbItalic->GetText8(), "Italic");
  EXPECT_EQ(Dialog->cbAntiAlias->GetText8(), "Anti aliasing");
  EXPECT_EQ(Dialog->btnOK->GetText8(), "OK");
  EXPECT_EQ(Dialog->btnOK->IMAGENAME, "stdimg.ok");
  EXPECT_EQ(Dialog->btnCancel->GetText8(), "Cancel");
  EXPECT_EQ(Dialog->btnCancel->IMAGENAME, "stdimg.cancel");
  const Text16 &sample = Dialog->edSample->TEXT;
  EXPECT_EQ(Str16To8(Copy16(sample, 1, 20)), "ABC abc gyjwstIl 123");
  // Stops the test before the reads at positions 22 to 25 if the sample is shorter. Positions
  // count from 1, and those last four characters are compared by code.
  ASSERT_EQ(Length16(sample), 25);
  EXPECT_EQ(CharAt16(sample, 22), 337);
  EXPECT_EQ(CharAt16(sample, 23), 369);
  EXPECT_EQ(CharAt16(sample, 24), 336);
  EXPECT_EQ(CharAt16(sample, 25), 368);

  std::vector<std::string> sizes, faces;
  for (const auto &item : Dialog->lstSize->ITEMS->Items())
    sizes.push_back(Str16To8(item.Text));
  for (const auto &item : Dialog->lstFace->ITEMS->Items())
    faces.push_back(Str16To8(item.Text));
  EXPECT_EQ(sizes, std::vector<std::string>(FONT_SIZES.begin(), FONT_SIZES.end()));
  EXPECT_EQ(faces, Families) << "the installed families, sorted";
  // This is the state of a dialog that has had no description set: first family, size 10 and only
  // anti-aliasing checked.
  EXPECT_EQ(State(), (TState{Families[0], "10", false, false, true}));
}

TEST_F(FontDialogTest, InstalledFamilyAndSizeAreFocusedAndOptionsChecked) {
  const std::string family = NameableFamily();
  const std::string desc = family + "-12:bold:antialias=true";
  // Family, size and bold all change in this one call, yet exactly one line may be written; a line
  // per control would fail the comparison.
  EXPECT_EQ(Set(family + "-12:bold"), desc + "\n") << "the sample is updated once";
  EXPECT_EQ(State(), (TState{family, "12", true, false, true}));
  EXPECT_EQ(Dialog->GetFontDesc(), desc);
  EXPECT_EQ(Dialog->edSample->GetFontName(), desc);
}

TEST_F(FontDialogTest, DescriptionsAreReadWithoutRegardToCase) {
  const std::string family = NameableFamily();
  std::string upper = family;
  // toupper is undefined for negative values, so bytes above 127 must pass through unsigned char
  // first.
  for (char &c : upper)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // A part that is absent or not in the lists leaves its list alone: without a size the row stays
  // at 10, and "Nowhere Font-99" keeps the first family and 10 although its antialias=false still
  // takes effect.
  struct {
    std::string Desc;
    TState Expected;
  } cases[] = {
      {upper + "-14:bold", {family, "14", true, false, true}},
      {family + ":Bold", {family, "10", true, false, true}},
      {family + ":BOLD:italic", {family, "10", true, true, true}},
      {family + ":antialias=false", {family, "10", false, false, false}},
      {family + "-8:antialias=False:ITALIC", {family, "8", false, true, false}},
      {"Nowhere Font-99:antialias=false", {Families[0], "10", false, false, false}},
      {"", {Families[0], "10", false, false, true}},
  };
  for (const auto &c : cases) {
    // A fresh dialog for each row, since the lists would otherwise keep the family and size
    // focused by the row before.
    SetUp();
    Set(c.Desc);
    EXPECT_EQ(State(), c.Expected) << c.Desc;
  }
}

TEST_F(FontDialogTest, SetFontDescResetsTheOptionsButNotTheLists) {
  const std::string family = NameableFamily();
  Set(family + "-20:bold:italic:antialias=false");
  // An empty description names no family or size, so both lists stay where the first call put
  // them, while bold, italic and anti-aliasing go back to off, off and on.
  EXPECT_EQ(Set(""), family + "-20:antialias=true\n") << "the boxes are back at their defaults";
  EXPECT_EQ(State(), (TState{family, "20", false, false, true}));
  // Neither 99 nor the family has a row to move to, so only the anti-aliasing box changes.
  Set("Nowhere Font-99:antialias=false");
  EXPECT_EQ(State(), (TState{family, "20", false, false, false}));
}

TEST_F(FontDialogTest, EveryChangeByTheUserWritesOneDescription) {
  const std::string first = Families[0], second = Families[1];
  // Its output goes into a capture of its own, so Output below starts with the user's first
  // change.
  Set("");
  // Ten actions give seven lines: the two Tabs and the click on Cancel change no setting and write
  // nothing. The first Down relies on the face list having the focus when the dialog opens.
  int32_t result = RunWithUser([&](TDialogUser &user) {
    user.Key(XK_Down);                    // the second family
    user.Key(XK_Tab);                     // to the sizes
    user.Key(XK_Down);                    // 11
    user.Key(XK_Up);                      // 10
    user.Click(BOLD_X, BOLD_Y);           // bold
    user.Key(XK_space);                   // not bold
    user.Key(XK_Tab);                     // to italic
    user.Key(XK_Return);                  // italic, and on to anti-aliasing
    user.Click(ANTIALIAS_X, ANTIALIAS_Y); // no anti-aliasing
    user.Click(CANCEL_X, BUTTONS_Y);
  });
  EXPECT_EQ(result, -1);
  EXPECT_EQ(Output, second + "-10:antialias=true\n" + second + "-11:antialias=true\n" + second +
                        "-10:antialias=true\n" + second + "-10:bold:antialias=true\n" + second +
                        "-10:antialias=true\n" + second + "-10:italic:antialias=true\n" + second +
                        "-10:italic:antialias=false\n");
  // Cancel does not undo the choices inside the dialog; the sample keeps the last font.
  EXPECT_EQ(Dialog->edSample->GetFontName(), second + "-10:italic:antialias=false");
}

TEST_F(FontDialogTest, OnlyOkGivesTheCallerTheDescription) {
  const std::string family = NameableFamily();
  enum TEnd { ok, cancel, close, escape };
  // Bold is clicked in each case, so a refused dialog has a change to discard: the caller's text
  // must stay "-12" without options.
  struct {
    TEnd End;
    bool Accepted;
    std::string Desc;
  } cases[] = {
      {ok, true, family + "-12:bold:antialias=true"},
      {cancel, false, family + "-12"},
      {close, false, family + "-12"},
      {escape, false, family + "-12"},
  };
  for (const auto &c : cases) {
    SyncDisplays();
    TDialogUser user("Font Selection", [&](TDialogUser &u) {
      u.Click(BOLD_X, BOLD_Y);
      if (c.End == close)
        u.CloseWindow();
      else if (c.End == escape)
        u.Key(XK_Escape);
      else
        u.Click(c.End == ok ? OK_X : CANCEL_X, BUTTONS_Y);
    });
    // Passed in as the starting font and overwritten only on OK, when it comes back in full form
    // with the antialias option added.
    std::string desc = family + "-12";
    // Swallows the descriptions that the dialog writes; here only the result counts.
    testing::internal::CaptureStdout();
    alarm(60);
    bool accepted = SelectFontDialog(desc);
    alarm(0);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(user.Finish());
    EXPECT_EQ(accepted, c.Accepted) << c.End;
    EXPECT_EQ(desc, c.Desc) << c.End;
    // Each way of ending must clear the modal form.
    EXPECT_EQ(GfxModalForm, nullptr);
  }
}

// A server without scalable fonts lists none at all; the dialog then offers no family. Run in a
// process of its own that opens no display, so that nothing can be listed.
TEST(FontDialogWithoutFonts, NoFamilyListGivesAnEmptyFaceList) {
  // The threadsafe style starts the test program anew for the child instead of only forking, so
  // the child does not inherit a display opened by earlier tests.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child reports through its exit code: 0 only if the face list is empty and the description
  // has lost "Anything" but kept size 12 and bold. It calls InitModules itself because no fixture
  // has set anything up for it.
  EXPECT_EXIT(
      {
        InitModules();
        std::unique_ptr<TFRMFONTSELECT> dialog(NewWidget<TFRMFONTSELECT>(nullptr));
        dialog->SetFontDesc("Anything-12:bold");
        bool empty = dialog->lstFace->ITEMS->Count() == 0 &&
                     dialog->GetFontDesc() == "-12:bold:antialias=true";
        std::exit(empty ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

} // namespace
