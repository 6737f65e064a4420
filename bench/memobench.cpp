// Memo benchmark: the time from a real key press or mouse click (XTest, from a second connection)
// until the memo has handled it and its repaint has reached the X server, on a memo of 100,000
// lines (typing a character, Return, BackSpace in the middle of the text) and on a line of 64,000
// characters (clicks at random places of the visible part, typing at its end). Prints a table
// with one line per case: samples, median, 90th percentile and maximum. Usage: memobench [SAMPLES]
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "app/startup.h"
#include "bench/benchutil.h"
#include "core/halt.h"
#include "display/gfxdisplay.h"
#include "display/msgqueue.h"
#include "display/xdisplay.h"
#include "widgets/gfxform.h"
#include "widgets/wgmemo.h"

namespace {

// Counts the input the memo has handled, so that a sample ends exactly when its event is done.
class TCountingMemo : public TWGMEMO {
public:
  using TWGMEMO::TWGMEMO;
  void DoKeyDown(uint16_t &key, uint16_t &shift, bool &consumed) override {
    TWGMEMO::DoKeyDown(key, shift, consumed);
    ++Keys;
  }
  void DoMouseDown(int x, int y, int button, int shift) override {
    TWGMEMO::DoMouseDown(x, y, button, shift);
    ++Presses;
  }
  int Keys = 0, Presses = 0;
};

Display *Peer = nullptr;

void Pump() {
  while (XPending(GfxDisplay)) {
    HandleNextEvent();
    DeliverMessages();
  }
}

// Handles events until done() holds, then waits until the server has drawn what was sent.
template <class Done> void PumpUntil(Done done) {
  const auto end = Clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (Clock::now() > end)
      Fail("the memo did not receive the input");
    XFlush(GfxDisplay);
    Pump();
  }
  XSync(GfxDisplay, False);
}

void FakeKey(KeySym keysym, bool press) {
  XTestFakeKeyEvent(Peer, XKeysymToKeycode(Peer, keysym), press, CurrentTime);
  XFlush(Peer);
}

const TTable Table(
    {{"case", "", -28}, {"n", "", 6}, {"median", "ms", 9}, {"p90", "ms", 9}, {"max", "ms", 9}});

// The samples of one case, in milliseconds.
struct TStats {
  std::vector<double> Ms;
  void Print(const char *name) {
    const TSampleStats s = Summarize(Ms);
    Table.PrintRow(
        {name, std::to_string(Ms.size()), Fixed(s.Median, 3), Fixed(s.P90, 3), Fixed(s.Max, 3)});
  }
};

// One key press; the release is handled untimed afterwards.
double TimeKey(TCountingMemo *memo, KeySym keysym) {
  const int before = memo->Keys;
  const auto start = Clock::now();
  FakeKey(keysym, true);
  PumpUntil([&] { return memo->Keys > before; });
  const double ms = MsSince(start);
  FakeKey(keysym, false);
  XSync(Peer, False);
  XSync(GfxDisplay, False);
  Pump();
  return ms;
}

double TimeClick(TCountingMemo *memo, int rootX, int rootY) {
  XTestFakeMotionEvent(Peer, DefaultScreen(Peer), rootX, rootY, CurrentTime);
  XSync(Peer, False);
  XSync(GfxDisplay, False);
  Pump();
  const int before = memo->Presses;
  const auto start = Clock::now();
  XTestFakeButtonEvent(Peer, 1, True, CurrentTime);
  XFlush(Peer);
  PumpUntil([&] { return memo->Presses > before; });
  const double ms = MsSince(start);
  XTestFakeButtonEvent(Peer, 1, False, CurrentTime);
  XSync(Peer, False);
  XSync(GfxDisplay, False);
  Pump();
  return ms;
}

void ShowAndFocus(TGFXFORM *form, TWGMEMO *memo) {
  form->Show();
  const auto end = Clock::now() + std::chrono::seconds(10);
  XWindowAttributes a{};
  while (!(XGetWindowAttributes(GfxDisplay, form->FWindow, &a) && a.map_state == IsViewable)) {
    if (Clock::now() > end)
      Fail("the form was not mapped");
    XSync(GfxDisplay, False);
    Pump();
  }
  XSetInputFocus(Peer, form->FWindow, RevertToParent, CurrentTime);
  XSync(Peer, False);
  PumpUntil([&] { return memo->FFocused; });
}

} // namespace

int main(int argc, char **argv) {
  const int samples = argc > 1 ? std::max(5, std::atoi(argv[1])) : 200;
  InitModules();
  if (!OpenDisplay(""))
    Fail("cannot open the display");
  Peer = XOpenDisplay(nullptr);
  int event, error, major, minor;
  if (!Peer || !XTestQueryExtension(Peer, &event, &error, &major, &minor))
    Fail("no XTEST on the display");

  auto *form = NewWidget<TGFXFORM>(nullptr);
  form->FWindowPosition = WINPOS_AT_LEFT_TOP;
  form->SetDimensions(40, 40, 820, 620);
  auto *memo = NewWidget<TCountingMemo>(form);
  memo->SetDimensions(10, 10, 800, 600);

  std::string text;
  for (int i = 1; i <= 100000; ++i)
    text += "SELECT column_" + std::to_string(i) + ", other FROM table_" + std::to_string(i) +
            " WHERE id = " + std::to_string(i) + "\r\n";
  memo->SetText(text);
  ShowAndFocus(form, memo);
  memo->FCursorLine = 50000;
  memo->FCursorPos = 10;
  memo->ResetSelection();
  memo->KeepCursorVisible();

  Table.PrintHeader();
  TStats typing, returns, backspaces;
  for (int i = 0; i < samples; ++i)
    typing.Ms.push_back(TimeKey(memo, XK_a + i % 26));
  typing.Print("100k lines: character");
  for (int i = 0; i < samples / 2; ++i) {
    returns.Ms.push_back(TimeKey(memo, XK_Return));
    backspaces.Ms.push_back(TimeKey(memo, XK_BackSpace));
  }
  returns.Print("100k lines: Return");
  backspaces.Print("100k lines: BackSpace join");
  if (memo->LineCount() != 100000)
    Fail("Return and BackSpace did not balance");

  memo->SetText(std::string(64000, 'x') + "\r\n" + std::string(100, 'y'));
  TimeKey(memo, XK_End);
  int rootX, rootY;
  Window child;
  XTranslateCoordinates(Peer, memo->FWindow, DefaultRootWindow(Peer), 0, 0, &rootX, &rootY, &child);
  std::mt19937 random(1);
  std::uniform_int_distribution<int> xs(4, memo->VisibleWidth());
  TStats clicks, longTyping;
  for (int i = 0; i < samples; ++i)
    clicks.Ms.push_back(TimeClick(memo, rootX + xs(random), rootY + 3 + memo->FLineHeight / 2));
  clicks.Print("64k-char line: click");
  TimeKey(memo, XK_End);
  for (int i = 0; i < samples; ++i)
    longTyping.Ms.push_back(TimeKey(memo, XK_a + i % 26));
  longTyping.Print("64k-char line: character");
  std::printf("target: median below 16 ms per key and per click\n");
  std::fflush(stdout);
  HaltProgram(0);
}
