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

TEST(PathListing, FoldersFirstThenTheFilesOfTheExtension) {
  TFolder dir;
  fs::create_directory(dir.Path / ".hidden");
  std::ofstream(dir / ".secret.sql") << "";
  EXPECT_EQ(FolderListing(dir / "", ".sql"),
            (std::vector<std::string>{"alpine/", "alpha.sql", "caf\xC3\xA9.sql"}));
  EXPECT_EQ(FolderListing(dir / "", ""),
            (std::vector<std::string>{"alpine/", "alpha.sql", "beta.txt", "caf\xC3\xA9.sql"}));
  EXPECT_EQ(FolderListing(dir / "nowhere/", ".sql"), std::vector<std::string>{});
}

TEST(PathExtension, ANameWithoutAnExtensionGetsIt) {
  const struct {
    const char *Path, *Extension, *Result;
  } cases[] = {
      {"/home/me/report", ".sql", "/home/me/report.sql"},
      {"report", ".sql", "report.sql"},
      {"/home/me/report.sql", ".sql", "/home/me/report.sql"},
      {"/home/me/report.txt", ".sql", "/home/me/report.txt"},
      {"/home/me/.profile", ".sql", "/home/me/.profile.sql"},
      {"/home/my.folder/report", ".sql", "/home/my.folder/report.sql"},
      {"/home/me/", ".sql", "/home/me/"},
      {"/home/me/report", "", "/home/me/report"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(WithExtension(c.Path, c.Extension), c.Result) << c.Path;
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

// The dialog offers its folder selected: a path typed replaces it (it does not go under it), and
// a name without an extension gets ".sql".
TEST_F(PathDialogTest, ATypedPathReplacesTheFolderOffered) {
  TFolder dir;
  // Typed as a user types it: in lower case letters, digits and punctuation without Shift.
  const fs::path typed = "/tmp/orva-pathdialog-" + std::to_string(getpid());
  fs::create_directory(typed);
  std::string path = dir / "";
  TDialogUser user("Save SQL", [&](TDialogUser &u) {
    u.Type(typed.string() + "/report");
    u.Key(XK_Return);
  });
  alarm(60);
  EXPECT_TRUE(SelectPathDialog("Save SQL", pdSave, path, ".sql"));
  alarm(0);
  EXPECT_TRUE(user.Finish());
  EXPECT_EQ(path, typed.string() + "/report.sql");
  fs::remove_all(typed);
}

// Down from the field goes into the list: its first entry (the folder) into the field; Return
// opens the folder, whose list is then its own entries; Down, Down and Return take its file.
TEST_F(PathDialogTest, TheListBelowTheFieldChoosesFoldersAndFiles) {
  TFolder dir;
  std::ofstream(dir.Path / "alpine" / "inner.sql") << "";
  std::ofstream(dir.Path / "alpine" / "more.sql") << "";
  std::string path = dir / "";
  TDialogUser user("Open SQL", [&](TDialogUser &u) {
    u.Key(XK_End);
    u.Key(XK_Down); // alpine/
    u.Key(XK_Return);
    u.Key(XK_Down); // inner.sql
    u.Key(XK_Down); // more.sql
    u.Key(XK_Return);
  });
  alarm(60);
  EXPECT_TRUE(SelectPathDialog("Open SQL", pdOpen, path));
  alarm(0);
  EXPECT_TRUE(user.Finish());
  EXPECT_EQ(path, dir / "alpine/more.sql");
}

} // namespace
