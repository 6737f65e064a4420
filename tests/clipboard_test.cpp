// The CLIPBOARD selection against a real peer client, xclip: serving our text in each target's
// encoding, the TARGETS list, long texts in pieces both ways (INCR), several readers at once and
// one that dies halfway, pasting our own text, and pasting when nobody owns the selection; and
// the PRIMARY selection beside it.
#include <gtest/gtest.h>

#include <fstream>

#include <X11/Xatom.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "core/text16.h"
#include "display/clipboard.h"
#include "display/msgqueue.h"
#include "display/xclipboard.h"
#include "display/xdisplay.h"
#include "support/xharness.h"
#include "widgets/gfxwidget.h"

namespace {

// One line read from the file descriptor, byte by byte so that nothing after it is taken.
std::string ReadLine(int fd) {
  std::string line;
  char c = 0;
  while (read(fd, &c, 1) == 1) {
    line += c;
    if (c == '\n')
      break;
  }
  return line;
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
  EXPECT_EQ(PeerClipboard(), "abc");
}

// A text of many lines, or a very long one, is still one short line: its start and its size.
TEST_F(Clipboard, TheLineOfATableOrALongTextIsShortAndTheWholeTextIsServed) {
  const std::string longText(5000, 'x');
  const std::pair<std::string, std::string> cases[] = {
      {"1\ta\n2\tb", "SetClipBoardText: 1\ta... (7 bytes)\n"},
      {"one\r\ntwo", "SetClipBoardText: one... (8 bytes)\n"},
      {longText, "SetClipBoardText: " + longText.substr(0, 200) + "... (5000 bytes)\n"},
  };
  for (const auto &[text, line] : cases) {
    testing::internal::CaptureStdout();
    SetClipboardText(text);
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), line);
    EXPECT_EQ(PeerClipboard(), text);
  }
}

// Other clients get characters, in the encoding of the target they ask for; other targets are
// refused.
TEST_F(Clipboard, EachTargetGetsItsOwnEncodingAndOthersAreRefused) {
  SetClipboardText("caf\xE9 ^336 a ^^ b ^55357^56832");
  const struct {
    const char *Target;
    std::string Out;
  } cases[] = {
      {"UTF8_STRING", "caf\xC3\xA9 \xC5\x90 a ^ b \xF0\x9F\x98\x80"},
      {"STRING", "caf\xE9 ? a ^ b ??"},
      {"TARGETS", "TARGETS\nUTF8_STRING\nSTRING\n"},
      {"text/plain", ""},
      {"TIMESTAMP", ""},
  };
  for (const auto &c : cases)
    EXPECT_EQ(RunPeer(std::string("xclip -selection clipboard -o -t ") + c.Target + " 2>/dev/null"),
              c.Out)
        << c.Target;
}

TEST_F(Clipboard, PasteDecodesWhatTheOwnerOffers) {
  const struct {
    const char *Name;
    std::string Command;
    std::string Out;
  } cases[] = {
      {"UTF-8",
       "printf 'caf\\303\\251 \\305\\220 a ^ b \\360\\237\\230\\200' | xclip -t UTF8_STRING",
       "caf\xE9 ^336 a ^^ b ^55357^56832"},
      {"only ISO 8859-1", "printf 'a ^ b \\351' | xclip -t STRING", "a ^^ b \xE9"},
      {"invalid UTF-8", "printf 'x\\377y' | xclip -t UTF8_STRING", "x^65533y"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    PeerTakesSelection(c.Command + " -selection clipboard -i >/dev/null 2>&1", "CLIPBOARD");
    EXPECT_EQ(GetClipboardText(), c.Out);
  }
  SetClipboardText("mine");
}

// xclip sends texts above about 1 MB in pieces (INCR).
TEST_F(Clipboard, LongTextOfAnotherOwnerArrivesWhole) {
  PeerTakesSelection("head -c 3000000 /dev/zero | tr '\\0' 'x' | xclip -selection clipboard -i "
                     ">/dev/null 2>&1",
                     "CLIPBOARD");
  testing::internal::CaptureStdout();
  const std::string text = GetClipboardText();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(text.size(), 3000000u);
  EXPECT_EQ(text.find_first_not_of('x'), std::string::npos);
  SetClipboardText("mine");
}

// A long text of numbered lines with non-ASCII characters in it, in one of its forms: the
// escaped 8-bit form, and what readers asking for UTF8_STRING and for STRING must receive.
enum TLongForm { lfEscaped, lfUtf8, lfLatin1 };
std::string LongText(size_t size, TLongForm form = lfEscaped) {
  static const char *const middles[] = {" caf\xE9 ^337 ^^ ", " caf\xC3\xA9 \xC5\x91 ^ ",
                                        " caf\xE9 ? ^ "};
  std::string text;
  text.reserve(size + 64);
  // As many lines in every form as the escaped one needs to reach the size.
  for (size_t line = 1, escaped = 0; escaped < size; ++line) {
    const std::string number = "line " + std::to_string(line);
    text += number + middles[form] + "\t end\n";
    escaped += number.size() + std::strlen(middles[lfEscaped]) + 6;
  }
  return text;
}

// The bytes a reader asking for UTF8_STRING must receive.
std::string AsUtf8(const std::string &text) { return Text16ToUtf8(Str8To16(text)); }

// Compares long texts, showing only where they part.
void ExpectSameText(const std::string &received, const std::string &expected) {
  const auto at = std::mismatch(received.begin(), received.end(), expected.begin(), expected.end());
  if (at.first == received.end() && at.second == expected.end())
    return;
  const size_t offset = static_cast<size_t>(at.first - received.begin());
  ADD_FAILURE() << "the texts part at byte " << offset << " of " << received.size() << " (expected "
                << expected.size() << "): received \"" << received.substr(offset, 40)
                << "\", expected \"" << expected.substr(offset, 40) << "\"";
}

// Long waits below only bound a hang: a transfer that works ends long before.
constexpr int LongReadMs = 120000;

// Texts far larger than one request reach xclip whole, in pieces.
TEST_F(Clipboard, LongTextsReachAPeerWholeInPieces) {
  for (const size_t size : {size_t{10} << 20, size_t{50} << 20}) {
    SCOPED_TRACE(size);
    const std::string text = LongText(size);
    testing::internal::CaptureStdout();
    SetClipboardText(text);
    std::fflush(stdout);
    testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    const std::string received = RunPeer("xclip -selection clipboard -o", LongReadMs);
    const std::string written = testing::internal::GetCapturedStdout();
    const std::string expected = AsUtf8(text);
    ExpectSameText(received, expected);
    EXPECT_EQ(written, "") << "no X error";
  }
}

// This process's resident memory in KiB.
long ResidentKiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0)
      return std::stol(line.substr(6));
  return 0;
}

// A long copied text is kept once, encoded when a peer asks for it, and both go when another
// client takes the selection.
TEST_F(Clipboard, ALongTextAndItsEncodingGoWhenAnotherClientTakesTheSelection) {
  constexpr size_t Size = size_t{40} << 20;
  {
    std::string text = LongText(Size);
    testing::internal::CaptureStdout();
    SetClipboardText(std::move(text));
    std::fflush(stdout);
    testing::internal::GetCapturedStdout();
  }
  ExpectSameText(RunPeer("xclip -selection clipboard -o", LongReadMs), LongText(Size, lfUtf8));
  const long offered = ResidentKiB();
  PeerTakesSelection("printf 'theirs' | xclip -selection clipboard -i >/dev/null 2>&1",
                     "CLIPBOARD");
  // The text and its UTF-8, about 40 MiB each.
  EXPECT_TRUE(PumpUntil([&] { return offered - ResidentKiB() > 70 * 1024; }))
      << "offered: " << offered << " KiB, now " << ResidentKiB() << " KiB";
  EXPECT_EQ(GetClipboardText(), "theirs");
}

TEST_F(Clipboard, TwoPeersReadALongTextAtOnce) {
  const std::string text = LongText(size_t{12} << 20);
  testing::internal::CaptureStdout();
  SetClipboardText(text);
  std::fflush(stdout);
  testing::internal::GetCapturedStdout();
  auto first = std::async(std::launch::async, RunCommand, "xclip -selection clipboard -o");
  auto second =
      std::async(std::launch::async, RunCommand, "xclip -selection clipboard -o -t STRING");
  const auto ended = [](std::future<std::string> &f) {
    return f.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready;
  };
  ASSERT_TRUE(PumpUntil([&] { return ended(first) && ended(second); }, LongReadMs));
  ExpectSameText(first.get(), LongText(size_t{12} << 20, lfUtf8));
  ExpectSameText(second.get(), LongText(size_t{12} << 20, lfLatin1));
}

// A reader in a child process that asks for the clipboard, takes the announcement and the first
// piece of a long text, says so on standard output and waits to be killed.
void ReaderThatDiesHalfway() {
  Display *d = XOpenDisplay(nullptr);
  if (!d)
    _exit(2);
  Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  XSelectInput(d, w, PropertyChangeMask);
  const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
  const Atom property = XInternAtom(d, "ORVA_TEST_PIECE", False);
  XConvertSelection(d, clipboard, XInternAtom(d, "UTF8_STRING", False), property, w, CurrentTime);
  XEvent e;
  do
    XNextEvent(d, &e);
  while (e.type != SelectionNotify);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char *data = nullptr;
  // Reading with deletion asks for the first piece.
  XGetWindowProperty(d, w, property, 0, 1, True, AnyPropertyType, &type, &format, &count, &after,
                     &data);
  XFree(data);
  if (type != XInternAtom(d, "INCR", False))
    _exit(3);
  do
    XNextEvent(d, &e);
  while (e.type != PropertyNotify || e.xproperty.state != PropertyNewValue);
  std::puts("one piece");
  std::fflush(stdout);
  for (;;)
    pause();
}

TEST_F(Clipboard, AReaderThatDiesHalfwayLeavesTheNextReadWhole) {
  const std::string text = LongText(size_t{8} << 20);
  testing::internal::CaptureStdout();
  SetClipboardText(text);
  std::fflush(stdout);
  testing::internal::GetCapturedStdout();
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t child = fork();
  if (child == 0) {
    dup2(fds[1], 1);
    ReaderThatDiesHalfway();
  }
  close(fds[1]);
  auto line = std::async(std::launch::async, ReadLine, fds[0]);
  ASSERT_TRUE(PumpUntil(
      [&] { return line.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; },
      LongReadMs));
  EXPECT_EQ(line.get(), "one piece\n");
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  close(fds[0]);
  testing::internal::CaptureStdout();
  const std::string received = RunPeer("xclip -selection clipboard -o", LongReadMs);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "no X error";
  ExpectSameText(received, AsUtf8(text));
}

// An owner in a child process that announces a long text in pieces, sends one piece and then
// ends (its connection closes, and with it the ownership).
void OwnerThatStopsAfterOnePiece() {
  Display *d = XOpenDisplay(nullptr);
  if (!d)
    _exit(2);
  Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
  const Atom incr = XInternAtom(d, "INCR", False);
  XSetSelectionOwner(d, clipboard, w, CurrentTime);
  XSync(d, False);
  std::puts("owner ready");
  std::fflush(stdout);
  XEvent e;
  do
    XNextEvent(d, &e);
  while (e.type != SelectionRequest);
  const XSelectionRequestEvent r = e.xselectionrequest;
  XSelectInput(d, r.requestor, PropertyChangeMask);
  long size = 100000;
  XChangeProperty(d, r.requestor, r.property, incr, 32, PropModeReplace,
                  reinterpret_cast<unsigned char *>(&size), 1);
  SendSelectionNotify(d, r);
  XFlush(d);
  do
    XNextEvent(d, &e);
  while (e.type != PropertyNotify || e.xproperty.state != PropertyDelete);
  const char piece[] = "the first piece";
  XChangeProperty(d, r.requestor, r.property, r.target, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char *>(piece), sizeof piece - 1);
  XSync(d, False);
  XCloseDisplay(d);
  _exit(0);
}

TEST_F(Clipboard, APasteThatStopsHalfwayIsRefusedWithALine) {
  FILE *ready = nullptr;
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t child = fork();
  if (child == 0) {
    dup2(fds[1], 1);
    OwnerThatStopsAfterOnePiece();
  }
  close(fds[1]);
  ready = fdopen(fds[0], "r");
  char line[32] = {};
  ASSERT_NE(std::fgets(line, sizeof line, ready), nullptr);
  EXPECT_STREQ(line, "owner ready\n");
  testing::internal::CaptureStdout();
  EXPECT_EQ(GetClipboardText(), "");
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "GetClipboardText: the clipboard owner stopped sending; the incomplete text is not "
            "pasted\n");
  int status = 0;
  waitpid(child, &status, 0);
  fclose(ready);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// A widget that notes its messages and its end.
class TWatched : public TWIDGET {
public:
  TWatched(TCOMPONENT *owner, bool *destroyed) : TWIDGET(owner), FDestroyed(destroyed) {}
  ~TWatched() override { *FDestroyed = true; }
  void Dispatch(TMessageRec &msg) override {
    ++Messages;
    TWIDGET::Dispatch(msg);
  }
  bool *FDestroyed;
  int Messages = 0;
};

// While we own the selection, a paste is our own text, whole, without waiting in an event loop.
TEST_F(Clipboard, OwnTextIsPastedDirectlyAndWhole) {
  std::string text = "a ^^ b ^337 ";
  while (text.size() < 200000)
    text += text;
  SetClipboardText(text);
  bool destroyed = false;
  std::unique_ptr<TWatched> widget(NewWidget<TWatched>(nullptr, &destroyed));
  PostMessage(nullptr, widget.get(), EVT_EXPOSE);
  EXPECT_EQ(GetClipboardText(), text);
  EXPECT_EQ(GetClipboardText16(), Str8To16(text));
  EXPECT_EQ(widget->Messages, 0) << "no messages were delivered";
  DeliverMessages();
  EXPECT_EQ(widget->Messages, 1);
}

// Objects released while a paste waits are freed only after it returns.
TEST_F(Clipboard, ReleasedObjectsAreFreedOnlyAfterThePaste) {
  Display *peer = Peer();
  XSetSelectionOwner(peer, XInternAtom(peer, "CLIPBOARD", False), None, CurrentTime);
  XSync(peer, False);
  bool destroyed = false;
  auto *widget = NewWidget<TWatched>(nullptr, &destroyed);
  PostMessage(widget, widget, EVT_FREE);
  testing::internal::CaptureStdout();
  EXPECT_EQ(GetClipboardText(), "");
  EXPECT_FALSE(destroyed);
  DeliverMessages();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Killing...\n");
  EXPECT_TRUE(destroyed);
}

TEST_F(Clipboard, PasteReadsAnotherOwnersText) {
  // xclip -i forks a server that owns the selection until another client takes it.
  PeerTakesSelection("printf 'from peer' | xclip -selection clipboard -i >/dev/null 2>&1",
                     "CLIPBOARD");
  EXPECT_EQ(GetClipboardText(), "from peer");
  SetClipboardText("mine"); // takes the selection back, which ends that xclip
  EXPECT_EQ(GetClipboardText(), "mine");
}

// PRIMARY is served like CLIPBOARD but apart from it, and offering it writes no line.
TEST_F(Clipboard, PrimaryIsASelectionOfItsOwn) {
  SetClipboardText("copied");
  testing::internal::CaptureStdout();
  SetPrimaryText("caf\xE9 ^336");
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(RunPeer("xclip -o"), "caf\xC3\xA9 \xC5\x90");
  EXPECT_EQ(RunPeer("xclip -o -t STRING"), "caf\xE9 ?");
  EXPECT_EQ(RunPeer("xclip -o -t TARGETS"), "TARGETS\nUTF8_STRING\nSTRING\n");
  EXPECT_EQ(PeerClipboard(), "copied");
  EXPECT_EQ(GetPrimaryText(), "caf\xE9 ^336");
  PeerTakesSelection("printf 'theirs \305\220' | xclip -i >/dev/null 2>&1", "PRIMARY");
  EXPECT_EQ(GetPrimaryText(), "theirs ^336");
  EXPECT_EQ(GetClipboardText(), "copied");
}

TEST_F(Clipboard, PasteWithoutOwnerIsEmpty) {
  Display *peer = Peer();
  Atom clipboard = XInternAtom(peer, "CLIPBOARD", False);
  XSetSelectionOwner(peer, clipboard, None, CurrentTime);
  XSync(peer, False);
  EXPECT_EQ(GetClipboardText(), "");
}

} // namespace
