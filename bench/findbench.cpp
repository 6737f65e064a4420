// Find benchmark: the time from a real key (XTest, from a second connection) until the form has
// handled it and what it painted has reached the X server, in a 100,000-line SQL text. Find as
// one types: each character typed into the find bar (and each BackSpace) searches the whole text
// again and highlights every match, as plain text and as a regular expression; replace-all
// (Ctrl+Return in the replace field) with a longer and with a shorter text, each then undone;
// and typing in the editor next to a bracket with the gutter and bracket matching on against off,
// in alternating blocks of the same run. Prints one table: per case the samples, median and p90,
// and for the typing the ratio of the p90s.
// Usage: findbench [SAMPLES]
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/startup.h"
#include "bench/benchutil.h"
#include "bench/benchwindow.h"
#include "core/halt.h"
#include "widgets/gfxform.h"
#include "widgets/wgcheckbox.h"
#include "widgets/wgedit.h"
#include "widgets/wgfindbar.h"
#include "widgets/wgmemo.h"

namespace {

// Counts the key releases that reach it: a key has been handled once its release has.
class TCountingForm : public TGFXFORM {
public:
  using TGFXFORM::TGFXFORM;
  void DoKeyUp(uint16_t &key, uint16_t &shift, bool &consumed) override {
    ++Releases;
    TGFXFORM::DoKeyUp(key, shift, consumed);
  }
  int Releases = 0;
};

Display *Peer = nullptr;

// A memo with a find bar below it on a form of its own.
struct TWindow {
  TCountingForm *Form;
  TWGMEMO *Memo;
  TWGFINDBAR *Bar;
};

TWindow MakeWindow(const std::string &text, bool aids) {
  auto *form = NewWidget<TCountingForm>(nullptr);
  form->FWindowPosition = WINPOS_AT_LEFT_TOP;
  form->SetDimensions(40, 40, 820, 700);
  auto *memo = NewWidget<TWGMEMO>(form);
  memo->SetDimensions(10, 10, 800, 600);
  memo->SetHighlighting(true);
  memo->SetGutter(aids);
  memo->SetBracketMatching(aids);
  memo->SetText(text);
  auto *bar = NewWidget<TWGFINDBAR>(form);
  bar->OnClose = [form, memo](TWIDGET *) { form->SetActiveWidget(memo); };
  return {form, memo, bar};
}

void Focus(TWindow &w, TWIDGET *widget) {
  if (!w.Form->FWindow)
    w.Form->Show();
  WaitViewable(w.Form->FWindow, "the form");
  XRaiseWindow(Peer, w.Form->FWindow);
  XSetInputFocus(Peer, w.Form->FWindow, RevertToParent, CurrentTime);
  XSync(Peer, False);
  w.Form->SetActiveWidget(widget);
  for (int i = 0; i < 1000 && !widget->FFocused; ++i)
    Settle();
  if (!widget->FFocused)
    Fail("the widget did not take the focus");
}

void FakeKey(KeySym keysym, bool press) {
  XTestFakeKeyEvent(Peer, XKeysymToKeycode(Peer, keysym), press, CurrentTime);
}

// One key, pressed and released, with the modifier (if any) held around it untimed: until the
// form has handled its release and the server has drawn what the key painted.
double TimeKey(TWindow &w, KeySym keysym, KeySym modifier = NoSymbol) {
  if (modifier != NoSymbol) {
    FakeKey(modifier, true);
    XSync(Peer, False);
    Settle();
  }
  const int before = w.Form->Releases;
  const auto start = Clock::now();
  FakeKey(keysym, true);
  FakeKey(keysym, false);
  XFlush(Peer);
  const auto end = start + std::chrono::seconds(60);
  while (w.Form->Releases <= before) {
    if (Clock::now() > end)
      Fail("the key was not handled");
    XFlush(GfxDisplay);
    ProcessPendingEvents();
  }
  XSync(GfxDisplay, False);
  const double ms = MsSince(start);
  if (modifier != NoSymbol) {
    FakeKey(modifier, false);
    XSync(Peer, False);
    Settle();
  }
  return ms;
}

KeySym KeysymOf(char c) {
  if (c == '_')
    return XK_underscore;
  if (c == '\\')
    return XK_backslash;
  if (c == '+')
    return XK_plus;
  const char name[2] = {c, 0};
  return XStringToKeysym(name);
}

// Types the text into the focused field (Shift where the keyboard needs it), then BackSpaces it
// away again, each key one sample.
void TypeAndErase(TWindow &w, const std::string &text, std::vector<double> &ms) {
  for (char c : text) {
    const KeySym sym = KeysymOf(c);
    const bool shifted = c == '_' || c == '+' || (c >= 'A' && c <= 'Z');
    ms.push_back(TimeKey(w, sym, shifted ? XK_Shift_L : NoSymbol));
  }
  for (size_t i = 0; i < text.size(); ++i)
    ms.push_back(TimeKey(w, XK_BackSpace));
}

} // namespace

int main(int argc, char **argv) {
  const int samples = argc > 1 ? std::max(10, std::atoi(argv[1])) : 200;
  InitModules();
  Peer = OpenDisplayAndPeer();

  std::string text;
  for (int i = 1; i <= 100000; ++i)
    text += "SELECT f(column_" + std::to_string(i) + "), 'text " + std::to_string(i) +
            "' FROM table_" + std::to_string(i) + " WHERE id = " + std::to_string(i) +
            " -- row\r\n";
  TWindow off = MakeWindow(text, false), on = MakeWindow(text, true);

  TTWOSIDES plain{"find as one types: plain", {}}, regex{"find as one types: regex", {}};
  // Find as one types, on the window with the gutter.
  on.Bar->OpenOnMemo(on.Memo, TFINDMODE::Find);
  on.Bar->SetDimensions(10, 620, 800, on.Bar->WantedHeight());
  Focus(on, on.Bar->FindEdit);
  while (plain.Ms[0].size() < static_cast<size_t>(samples))
    TypeAndErase(on, "column_123", plain.Ms[0]);
  on.Bar->RegexBox->SetChecked(true);
  while (regex.Ms[0].size() < static_cast<size_t>(samples))
    TypeAndErase(on, "colu?mn_1.3", regex.Ms[0]);
  on.Bar->RegexBox->SetChecked(false);
  on.Bar->Close();

  TTWOSIDES longer{"replace-all 100k: longer text", {}},
      shorter{"replace-all 100k: shorter text", {}}, undo{"undo of a replace-all", {}};
  on.Bar->OpenOnMemo(on.Memo, TFINDMODE::Replace);
  on.Bar->SetDimensions(10, 620, 800, on.Bar->WantedHeight());
  on.Bar->FindEdit->SetText8("column");
  for (int i = 0; i < std::max(4, samples / 20); ++i)
    for (TTWOSIDES *c : {&longer, &shorter}) {
      on.Bar->ReplaceEdit->SetText8(c == &longer ? "the_column_name" : "c");
      on.Bar->Search();
      Focus(on, on.Bar->ReplaceEdit);
      c->Ms[0].push_back(TimeKey(on, XK_Return, XK_Control_L));
      if (on.Bar->StatusText() != "100000 replaced")
        Fail("replace-all replaced: " + on.Bar->StatusText());
      Focus(on, on.Memo);
      undo.Ms[0].push_back(TimeKey(on, XK_z, XK_Control_L));
      if (on.Memo->Text() != text.substr(0, text.size() - 2))
        Fail("the undo did not bring the text back");
    }
  on.Bar->Close();

  // Typing right after "f(", where the bracket has a partner to find, off against on in turns.
  TTWOSIDES typing{"typing next to a bracket", {}};
  constexpr int Blocks = 5;
  for (int block = 0; block < Blocks; ++block)
    for (int s = 0; s < 2; ++s) {
      TWindow &w = s == 0 ? off : on;
      Focus(w, w.Memo);
      w.Memo->FCursorLine = 50000;
      w.Memo->FCursorPos = 9;
      w.Memo->ResetSelection();
      w.Memo->KeepCursorVisible();
      w.Memo->DoPaint();
      Settle();
      for (int i = 0; i < samples / Blocks / 2; ++i) {
        typing.Ms[s].push_back(TimeKey(w, XK_a + i % 26));
        typing.Ms[s].push_back(TimeKey(w, XK_BackSpace));
      }
    }

  std::printf("%-34s %5s %8s %8s %5s %8s %8s %7s\n", "", "", "", "", "gutter", "brackets", "",
              "p90");
  std::printf("%-34s %5s %8s %8s %5s %8s %8s %7s\n", "case", "n", "median", "p90", "n", "median",
              "p90", "ratio");
  std::printf("%-34s %5s %8s %8s %5s %8s %8s %7s\n", "", "", "[ms]", "[ms]", "", "[ms]", "[ms]",
              "");
  for (const TTWOSIDES *c : {&plain, &regex, &longer, &shorter, &undo, &typing})
    PrintTwoSides(*c, 34, 2);
  std::printf("targets: find p90 below 16 ms per key, replace-all below 100 ms, typing with the "
              "gutter and brackets within 1.2x of without\n");
  std::fflush(stdout);
  HaltProgram(0);
}
