// The widget gallery as a process: its form with every widget, the three dialogs opened from its
// buttons with what they return on standard output, and its end when the form is closed.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "support/dialoguser.h"
#include "support/xharness.h" // the gallery shares the one X server with the other tests

namespace {

// The gallery is built next to the SQL tool.
std::string GalleryPath() {
  std::string path = ORVASQL_PATH;
  return path.substr(0, path.rfind('/') + 1) + "orvagallery";
}

// The gallery running with its standard output in a pipe.
class TGalleryProcess {
public:
  TGalleryProcess() {
    int fds[2];
    if (pipe(fds) != 0)
      return;
    std::fflush(nullptr);
    FPid = fork();
    if (FPid == 0) {
      dup2(fds[1], 1);
      close(fds[0]);
      close(fds[1]);
      execl(GalleryPath().c_str(), "orvagallery", static_cast<char *>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    FOutput = fds[0];
  }
  // Waits for the end; the exit code, or -1 when it did not exit normally.
  int Wait(std::string &output) {
    output += ReadToEnd(FOutput);
    int status = 0;
    waitpid(FPid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

private:
  pid_t FPid = -1;
  int FOutput = -1;
};

const char *const GALLERY = "ORVA widget gallery";

TEST(Gallery, DialogsOpenFromTheirButtonsAndPrintWhatTheyReturn) {
  ASSERT_EQ(access(GalleryPath().c_str(), X_OK), 0) << GalleryPath();
  TGalleryProcess gallery;
  TDialogUser user(GALLERY, [](TDialogUser &u) {
    // The colour dialog: the seventh swatch, accepted; the gallery's swatch shows it.
    u.Click(305, 22);
    u.SwitchTo("Select Color");
    u.Click(120, 36);
    u.Click(60, 240);
    u.WaitClosed();
    u.SwitchTo(GALLERY);
    u.Note(Hex(u.PixelOnceIs(715, 468, 0x808000)));
    // The font dialog: bold, accepted.
    u.Click(185, 22);
    u.SwitchTo("Font Selection");
    u.Click(330, 42);
    u.Click(60, 360);
    u.WaitClosed();
    // The message box, closed with Escape.
    u.SwitchTo(GALLERY);
    u.Click(65, 22);
    u.SwitchTo("ORVA gallery");
    u.Key(XK_Escape);
    u.WaitClosed();
    // The font dialog again, cancelled: it starts from what it returned before.
    u.SwitchTo(GALLERY);
    u.Click(185, 22);
    u.SwitchTo("Font Selection");
    u.Click(368, 360);
    u.WaitClosed();
    u.SwitchTo(GALLERY);
    u.CloseWindow();
  });
  ASSERT_TRUE(user.Finish()) << "every window appeared and the user did every step";
  EXPECT_EQ(user.Report(), "808000\n");
  std::string output;
  EXPECT_EQ(gallery.Wait(output), 0);
  EXPECT_EQ(output, "color clicked: 808000\n"
                    "Colour dialog: 808000\n"
                    "Liberation Sans-10:antialias=true\n"
                    "Liberation Sans-10:bold:antialias=true\n"
                    "Font dialog: Liberation Sans-10:bold:antialias=true\n"
                    "Message box closed\n"
                    "Liberation Sans-10:bold:antialias=true\n"
                    "Font dialog: cancelled\n");
}

} // namespace
