// The CLIPBOARD selection against a real peer client, xclip: serving our text, the TARGETS list,
// reading another owner's text, and pasting when nobody owns the selection.
#include <gtest/gtest.h>

#include <cstdio>
#include <future>
#include <string>
#include <sys/wait.h>

#include "display/clipboard.h"
#include "draw/text16.h"
#include "support/xharness.h"

namespace {

std::string RunCommand(const std::string &command) {
  std::string out;
  FILE *pipe = popen(command.c_str(), "r");
  if (!pipe)
    return "<popen failed>";
  char buffer[256];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
    out.append(buffer, n);
  pclose(pipe);
  return out;
}

// Runs xclip in another thread while this one serves the selection requests it sends.
std::string AskPeer(const std::string &args) {
  auto peer = std::async(std::launch::async, RunCommand, "xclip -selection clipboard " + args);
  EXPECT_TRUE(PumpUntil(
      [&] { return peer.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; },
      5000))
      << "xclip " << args << " did not finish";
  return peer.get();
}

class Clipboard : public ::testing::Test {
protected:
  static void SetUpTestSuite() { OpenToolkitDisplay(); }
};

TEST_F(Clipboard, PeerReadsOurTextAndOneLineIsWritten) {
  testing::internal::CaptureStdout();
  SetClipboardText("abc");
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "SetClipBoardText: abc\n");
  EXPECT_EQ(AskPeer("-o"), "abc");
}

TEST_F(Clipboard, SixteenBitTextTravelsAsCaretEscapes) {
  SetClipboardText16(Char16(0x151));
  EXPECT_EQ(AskPeer("-o"), "^337");
  EXPECT_EQ(GetClipboardText16(), Char16(0x151)); // our own selection, read back through X
}

TEST_F(Clipboard, TargetsListsOnlyStringAndOtherTargetsGetTheTextUnderTheirName) {
  SetClipboardText("xyz");
  EXPECT_EQ(AskPeer("-o -t TARGETS"), "STRING\n");
  EXPECT_EQ(AskPeer("-o -t UTF8_STRING"), "xyz");
}

TEST_F(Clipboard, PasteReadsAnotherOwnersText) {
  // xclip -i forks a server that owns the selection until another client takes it.
  RunCommand("printf 'from peer' | xclip -selection clipboard -i >/dev/null 2>&1 && sleep 0.2");
  EXPECT_EQ(GetClipboardText(), "from peer");
  SetClipboardText("mine"); // takes the selection back, which ends that xclip
  EXPECT_EQ(GetClipboardText(), "mine");
}

TEST_F(Clipboard, PasteWithoutOwnerIsEmpty) {
  Display *peer = Peer();
  Atom clipboard = XInternAtom(peer, "CLIPBOARD", False);
  XSetSelectionOwner(peer, clipboard, None, CurrentTime);
  XSync(peer, False);
  EXPECT_EQ(GetClipboardText(), "");
}

} // namespace
