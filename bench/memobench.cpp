// Memo benchmark: the time from a real key press or mouse click (XTest, from a second connection)
// until the memo has handled it and its repaint has reached the X server. In a 100,000-line SQL
// text, with SQL highlighting and without it, in alternating blocks of the same run: typing a
// character, Return and BackSpace in the middle of the text, typing "/*" at its top (which turns
// every visible line into a comment), and Ctrl+Z after pasting 100,000 lines. Then, plain, on a
// line of 64,000 characters: clicks at random places of the visible part and typing at its end.
// Prints one table: per case the samples of each side, median and p90, and the ratio of the p90s.
// Usage: memobench [SAMPLES]
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "app/startup.h"
#include "bench/benchutil.h"
#include "core/halt.h"
#include "display/clipboard.h"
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
  const auto end = Clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (Clock::now() > end)
      Fail("the memo did not receive the input");
    XFlush(GfxDisplay);
    Pump();
  }
  XSync(GfxDisplay, False);
}

void Settle() {
  XSync(Peer, False);
  XSync(GfxDisplay, False);
  Pump();
}

void FakeKey(KeySym keysym, bool press) {
  XTestFakeKeyEvent(Peer, XKeysymToKeycode(Peer, keysym), press, CurrentTime);
  XFlush(Peer);
}

// One key press, with the modifier (if any) held before and released after, untimed; so is the
// key's own release.
double TimeKey(TCountingMemo *memo, KeySym keysym, KeySym modifier = NoSymbol) {
  if (modifier != NoSymbol) {
    FakeKey(modifier, true);
    Settle();
  }
  const int before = memo->Keys;
  const auto start = Clock::now();
  FakeKey(keysym, true);
  PumpUntil([&] { return memo->Keys > before; });
  const double ms = MsSince(start);
  FakeKey(keysym, false);
  if (modifier != NoSymbol)
    FakeKey(modifier, false);
  Settle();
  return ms;
}

double TimeClick(TCountingMemo *memo, int rootX, int rootY) {
  XTestFakeMotionEvent(Peer, DefaultScreen(Peer), rootX, rootY, CurrentTime);
  Settle();
  const int before = memo->Presses;
  const auto start = Clock::now();
  XTestFakeButtonEvent(Peer, 1, True, CurrentTime);
  XFlush(Peer);
  PumpUntil([&] { return memo->Presses > before; });
  const double ms = MsSince(start);
  XTestFakeButtonEvent(Peer, 1, False, CurrentTime);
  Settle();
  return ms;
}

void ShowAndFocus(TGFXFORM *form, TWGMEMO *memo) {
  if (!form->FWindow)
    form->Show();
  const auto end = Clock::now() + std::chrono::seconds(10);
  XWindowAttributes a{};
  while (!(XGetWindowAttributes(GfxDisplay, form->FWindow, &a) && a.map_state == IsViewable)) {
    if (Clock::now() > end)
      Fail("the form was not mapped");
    XSync(GfxDisplay, False);
    Pump();
  }
  XRaiseWindow(Peer, form->FWindow);
  XSetInputFocus(Peer, form->FWindow, RevertToParent, CurrentTime);
  XSync(Peer, False);
  PumpUntil([&] { return memo->FFocused; });
}

// A memo on a form of its own, holding the 100,000-line SQL text.
struct TSide {
  const char *Name;
  TGFXFORM *Form;
  TCountingMemo *Memo;
};

TSide MakeSide(const char *name, bool highlighting, const std::string &text) {
  auto *form = NewWidget<TGFXFORM>(nullptr);
  form->FWindowPosition = WINPOS_AT_LEFT_TOP;
  form->SetDimensions(40, 40, 820, 620);
  auto *memo = NewWidget<TCountingMemo>(form);
  memo->SetDimensions(10, 10, 800, 600);
  memo->SetHighlighting(highlighting);
  memo->SetText(text);
  return {name, form, memo};
}

// Offers the text on CLIPBOARD without the clipboard's line on standard output, which would hold
// the whole text.
void OfferQuietly(const std::string &text) {
  std::fflush(stdout);
  const int out = dup(STDOUT_FILENO), null = open("/dev/null", O_WRONLY);
  dup2(null, STDOUT_FILENO);
  SetClipboardText(text);
  std::fflush(stdout);
  dup2(out, STDOUT_FILENO);
  close(null);
  close(out);
}

void PlaceCursor(TWGMEMO *memo, int line, int pos) {
  memo->FCursorLine = line;
  memo->FCursorPos = pos;
  memo->ResetSelection();
  memo->KeepCursorVisible();
  memo->DoPaint();
  Settle();
}

} // namespace

int main(int argc, char **argv) {
  const int samples = argc > 1 ? std::max(10, std::atoi(argv[1])) : 200;
  InitModules();
  if (!OpenDisplay(""))
    Fail("cannot open the display");
  Peer = XOpenDisplay(nullptr);
  int event, error, major, minor;
  if (!Peer || !XTestQueryExtension(Peer, &event, &error, &major, &minor))
    Fail("no XTEST on the display");

  std::string text;
  for (int i = 1; i <= 100000; ++i)
    text += "SELECT column_" + std::to_string(i) + ", 'text " + std::to_string(i) +
            "' FROM table_" + std::to_string(i) + " WHERE id = " + std::to_string(i) +
            " -- row\r\n";
  TSide sides[2] = {MakeSide("plain", false, text), MakeSide("highlighted", true, text)};

  TTWOSIDES typing{"100k lines: character", {}}, returns{"100k lines: Return", {}},
      backspaces{"100k lines: BackSpace join", {}}, opening{"100k lines: /* at the top", {}},
      undo{"undo a 100k-line paste", {}};
  // The sides take turns in blocks, so that a busy moment of the machine falls on both.
  constexpr int Blocks = 5;
  for (int block = 0; block < Blocks; ++block) {
    for (int s = 0; s < 2; ++s) {
      TCountingMemo *memo = sides[s].Memo;
      ShowAndFocus(sides[s].Form, memo);
      PlaceCursor(memo, 50000, 10);
      for (int i = 0; i < samples / Blocks; ++i)
        typing.Ms[s].push_back(TimeKey(memo, XK_a + i % 26));
      for (int i = 0; i < samples / Blocks / 2; ++i) {
        returns.Ms[s].push_back(TimeKey(memo, XK_Return));
        backspaces.Ms[s].push_back(TimeKey(memo, XK_BackSpace));
      }
      PlaceCursor(memo, 1, 0);
      for (int i = 0; i < samples / Blocks / 2; ++i) {
        opening.Ms[s].push_back(TimeKey(memo, XK_KP_Divide));
        opening.Ms[s].push_back(TimeKey(memo, XK_KP_Multiply));
        TimeKey(memo, XK_BackSpace);
        TimeKey(memo, XK_BackSpace);
      }
      if (memo->LineCount() != 100000)
        Fail("Return and BackSpace did not balance");
    }
  }
  // Each paste of 100,000 lines is undone once; the paste itself is not timed.
  OfferQuietly(text);
  for (int i = 0; i < std::max(4, samples / 20); ++i) {
    for (int s = 0; s < 2; ++s) {
      TCountingMemo *memo = sides[s].Memo;
      ShowAndFocus(sides[s].Form, memo);
      PlaceCursor(memo, 50000, 0);
      TimeKey(memo, XK_v, XK_Control_L);
      if (memo->LineCount() < 199999)
        Fail("the paste did not arrive");
      undo.Ms[s].push_back(TimeKey(memo, XK_z, XK_Control_L));
      if (memo->LineCount() != 100000)
        Fail("the undo did not take the paste back");
    }
  }

  TSide &plain = sides[0];
  ShowAndFocus(plain.Form, plain.Memo);
  plain.Memo->SetText(std::string(64000, 'x') + "\r\n" + std::string(100, 'y'));
  TimeKey(plain.Memo, XK_End);
  int rootX, rootY;
  Window child;
  XTranslateCoordinates(Peer, plain.Memo->FWindow, DefaultRootWindow(Peer), 0, 0, &rootX, &rootY,
                        &child);
  std::mt19937 random(1);
  std::uniform_int_distribution<int> xs(4, plain.Memo->VisibleWidth());
  TTWOSIDES clicks{"64k-char line: click", {}}, longTyping{"64k-char line: character", {}};
  for (int i = 0; i < samples; ++i) {
    // Apart from the last click, so that no two clicks make a double click.
    int x = xs(random);
    clicks.Ms[0].push_back(
        TimeClick(plain.Memo, rootX + x, rootY + 3 + plain.Memo->FLineHeight / 2));
    XTestFakeMotionEvent(Peer, DefaultScreen(Peer), rootX + x, rootY + 200, CurrentTime);
  }
  TimeKey(plain.Memo, XK_End);
  for (int i = 0; i < samples; ++i)
    longTyping.Ms[0].push_back(TimeKey(plain.Memo, XK_a + i % 26));

  std::printf("%-30s %5s %8s %8s %5s %8s %8s %7s\n", "", "plain", "", "", "SQL", "", "", "p90");
  std::printf("%-30s %5s %8s %8s %5s %8s %8s %7s\n", "case", "n", "median", "p90", "n", "median",
              "p90", "ratio");
  std::printf("%-30s %5s %8s %8s %5s %8s %8s %7s\n", "", "", "[ms]", "[ms]", "", "[ms]", "[ms]",
              "");
  for (const TTWOSIDES *c : {&typing, &returns, &backspaces, &opening, &undo, &clicks, &longTyping})
    PrintTwoSides(*c, 30, 3);
  std::printf("targets: p90 below 16 ms per key (undo below 50 ms), highlighted within 1.5x of "
              "plain; median below 16 ms per click\n");
  std::fflush(stdout);
  HaltProgram(0);
}
