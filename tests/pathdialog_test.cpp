// The path dialog: completion from a folder's entries without a display, and the dialog driven by
// a user in a child process while the test runs its modal loop.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "dialogs/pathdialog.h"
#include "support/dialoguser.h"
#include "support/shell.h"
#include "support/xharness.h"
#include "widgets/wglabel.h"

namespace {

namespace fs = std::filesystem;

// A folder with a few entries to complete from, removed at the end.
struct TFolder : TTempDir {
  TFolder() {
    std::ofstream(Path / "alpha.sql") << "SELECT 1;\n";
    fs::create_directory(Path / "alpine");
    std::ofstream(Path / "beta.txt") << "";
    std::ofstream(Path / "caf\xC3\xA9.sql") << "";
  }
  std::string operator/(const std::string &name) const { return (Path / name).string(); }
};

TEST(PathCompletion, TheFoldersEntriesExtendThePath) {
  TFolder dir;
  const struct {
    std::string Typed, Completed;
    std::vector<std::string> Candidates;
  } cases[] = {
      {dir / "al", dir / "alp", {"alpha.sql", "alpine"}},
      {dir / "alph", dir / "alpha.sql", {"alpha.sql"}},
      {dir / "alpi", dir / "alpine/", {"alpine"}},
      {dir / "b", dir / "beta.txt", {"beta.txt"}},
      {dir / "caf", dir / "caf\xC3\xA9.sql", {"caf\xC3\xA9.sql"}},
      {dir / "zz", dir / "zz", {}},
      {dir / "", dir / "", {"alpha.sql", "alpine", "beta.txt", "caf\xC3\xA9.sql"}},
      {dir / "nowhere/x", dir / "nowhere/x", {}},
  };
  for (const auto &c : cases) {
    const TPATHCOMPLETION done = CompletePath(c.Typed);
    EXPECT_EQ(done.Path, c.Completed) << c.Typed;
    EXPECT_EQ(done.Candidates, c.Candidates) << c.Typed;
  }
  setenv("HOME", dir.Path.c_str(), 1);
  EXPECT_EQ(CompletePath("~/alph").Path, "~/alpha.sql") << "the ~ stays as typed";
  EXPECT_EQ(ExpandHome("~/alpha.sql"), dir / "alpha.sql");
  EXPECT_EQ(ExpandHome("a~/b"), "a~/b");
}

class PathDialogTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    OpenToolkitDisplay();
    NewWidget<TGFXFORM>(nullptr); // the main form, so that the dialog is not the one that ends all
  }
  // Runs the dialog modally while the user plays the steps; the dialog's note at the end.
  bool Run(TPATHDIALOGMODE mode, std::string &path, TDialogUser::TSteps steps) {
    std::unique_ptr<TPATHDIALOG> dialog(NewWidget<TPATHDIALOG>(nullptr));
    dialog->SetWindowTitle8("Save SQL");
    dialog->FMode = mode;
    dialog->SetPath(path);
    SyncDisplays();
    TDialogUser user("Save SQL", std::move(steps));
    alarm(60);
    const bool accepted = dialog->ShowModal() > 0;
    alarm(0);
    EXPECT_TRUE(user.Finish()) << "the user found the dialog and did every step";
    Note = dialog->lblNote->GetText8();
    if (accepted)
      path = dialog->Path();
    return accepted;
  }
  std::string Note;
};

TEST_F(PathDialogTest, TabCompletesAndReturnAccepts) {
  TFolder dir;
  std::string path = dir / "al";
  EXPECT_TRUE(Run(pdOpen, path, [](TDialogUser &u) {
    u.Key(XK_Tab); // "alp": two candidates
    u.Type("h");
    u.Key(XK_Tab); // "alpha.sql"
    u.Key(XK_Return);
  }));
  EXPECT_EQ(path, dir / "alpha.sql");
}

TEST_F(PathDialogTest, OpenRefusesWhatIsNoFileAndEscapeCancels) {
  TFolder dir;
  std::string path = dir / "missing.sql";
  EXPECT_FALSE(Run(pdOpen, path, [](TDialogUser &u) {
    u.Key(XK_Return); // refused: no such file; the dialog stays
    u.Key(XK_Escape);
  }));
  EXPECT_EQ(path, dir / "missing.sql");
  EXPECT_EQ(Note, "No such file: " + dir / "missing.sql");
  path = dir / "alpine";
  EXPECT_FALSE(Run(pdOpen, path, [](TDialogUser &u) {
    u.Key(XK_Return);
    u.Key(XK_Escape);
  }));
  EXPECT_EQ(Note, dir / "alpine" + " is a folder.");
}

TEST_F(PathDialogTest, SaveAsksBeforeItReplacesAFile) {
  TFolder dir;
  std::string path = dir / "alpha.sql";
  EXPECT_TRUE(Run(pdSave, path, [](TDialogUser &u) {
    u.Key(XK_Return); // asks
    u.Key(XK_Return); // replaces
  }));
  EXPECT_EQ(Note, dir / "alpha.sql" + " exists: OK replaces it.");
  path = dir / "new.sql";
  EXPECT_TRUE(Run(pdSave, path, [](TDialogUser &u) { u.Key(XK_Return); }));
  EXPECT_EQ(path, dir / "new.sql");
}

} // namespace
