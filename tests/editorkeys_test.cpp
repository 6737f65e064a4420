// The keys of the memo and the edit as a user types them through the real server: chords with
// Ctrl or Alt never type, AltGr characters do, select all, undo and redo of typing runs, pastes,
// cuts, Return and BackSpace runs (text, cursor and selection compared after every step), the
// memo's Ctrl+Home, Ctrl+End, auto-indent and tabs, and the password edit's missing history.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "display/clipboard.h"
#include "display/keycodes.h"
#include "support/editorsform.h"
#include "support/keytyper.h"
#include "support/widgetcheck.h"
#include "support/xharness.h"
#include "widgets/wgedit.h"
#include "widgets/wgmemo.h"

namespace {

// A form that also keeps the chords reaching it unconsumed.
class TChordForm : public TKeyForm {
public:
  using TKeyForm::TKeyForm;
  // The base class runs first because it may set consumed; only what is still unconsumed
  // afterwards is kept. The mask drops Shift and other state bits, so Ctrl+S is stored as {'s',
  // SS_CONTROL}.
  void DoKeyDown(uint16_t &key, uint16_t &shift, bool &consumed) override {
    TKeyForm::DoKeyDown(key, shift, consumed);
    if (!consumed && (shift & (SS_CONTROL | SS_ALT)))
      Chords.insert({key, shift & (SS_CONTROL | SS_ALT)});
  }
  std::set<std::pair<uint16_t, int>> Chords;
};

// What a user sees of an editor: the text (lines joined by "\n"), the cursor and the selection.
struct TView {
  std::string Text;
  // Lines count from 1 and positions from 0: the start of a text is 1:0.
  int Line, Pos;
  std::string Selected;
  // The defaulted comparison covers all four members, so a step fails on a wrong cursor or
  // selection even when the text is right.
  bool operator==(const TView &) const = default;
};

// GoogleTest finds this function by its name and argument type and uses it to print a TView when
// an EXPECT_EQ fails.
void PrintTo(const TView &v, std::ostream *out) {
  *out << '"' << v.Text << "\" cursor " << v.Line << ':' << v.Pos << " selected \"" << v.Selected
       << '"';
}

// Drops a carriage return only where a line feed follows it; a lone one stays and would show up as
// a difference.
std::string WithLF(const std::string &s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i)
    if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n'))
      out += s[i];
  return out;
}

// Puts a carriage return before every line feed, even one that already has it, so the input must
// use bare line feeds, as the Start texts do.
std::string WithCRLF(const std::string &s) {
  std::string out;
  for (char c : s)
    out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

TView ViewOf(TWGMEMO *m) {
  return {WithLF(m->Text()), m->FCursorLine, m->FCursorPos, WithLF(m->SelectedText())};
}

// The edit has a single line, so Line is fixed at 1 and the same expected views serve both
// editors.
TView ViewOf(TWGEDIT *e) {
  return {e->GetText8(), 1, e->FCursorPos, Str16To8(e->GetSelectedText())};
}

struct TStep {
  // Characters are typed as they are; "{C-S-z}" is a key by its keysym name with Ctrl (C), Shift
  // (S) or Alt (A) held.
  const char *Keys;
  // The state once all of Keys has been typed, not after each key in it.
  TView After;
};

struct TKeyCase {
  const char *Name;
  const char *Start;
  // Set for cases that need line breaks or keys of the memo alone; the edit skips them.
  bool MemoOnly;
  std::vector<TStep> Steps;
};

const char *const Clip = "XY";

// Steps build on each other within a case. In the typing-run case a blank closes the run it ends,
// so "ab cd" is undone to "ab " and then to "". A further Ctrl+Z or Ctrl+Y with nothing left
// changes nothing, which also shows that loading the Start text is no undoable step.
const TKeyCase Cases[] = {
    {"chords leave the text alone",
     "abc",
     false,
     {{"{End}{C-b}{C-q}{C-s}{A-a}{A-x}{C-S-k}{C-1}", {"abc", 1, 3, ""}}}},
    {"typing runs are undone a word at a time and redone",
     "",
     false,
     {{"ab cd", {"ab cd", 1, 5, ""}},
      {"{C-z}", {"ab ", 1, 3, ""}},
      {"{C-z}", {"", 1, 0, ""}},
      {"{C-z}", {"", 1, 0, ""}},
      {"{C-S-z}", {"ab ", 1, 3, ""}},
      {"{C-y}", {"ab cd", 1, 5, ""}},
      {"{C-y}", {"ab cd", 1, 5, ""}}}},
    {"a paste and a cut are steps of their own; undo restores the selection",
     "ab",
     false,
     {{"{End}{C-v}", {"abXY", 1, 4, ""}},
      {"{S-Left}{S-Left}", {"abXY", 1, 2, "XY"}},
      {"{C-x}", {"ab", 1, 2, ""}},
      {"{C-z}", {"abXY", 1, 2, "XY"}},
      {"{C-z}", {"ab", 1, 2, ""}},
      {"{C-y}", {"abXY", 1, 4, ""}},
      {"{C-y}", {"ab", 1, 2, ""}}}},
    {"a BackSpace run is one step",
     "abc",
     false,
     {{"{End}{BackSpace}{BackSpace}", {"a", 1, 1, ""}}, {"{C-z}", {"abc", 1, 3, ""}}}},
    {"typing over a selection is undone with the selection back",
     "one two",
     false,
     {{"{End}{C-S-Left}xy", {"one xy", 1, 6, ""}}, {"{C-z}", {"one two", 1, 4, "two"}}}},
    {"a new change drops the redo list",
     "ab",
     false,
     {{"{End}x", {"abx", 1, 3, ""}},
      {"{C-z}", {"ab", 1, 2, ""}},
      {"y", {"aby", 1, 3, ""}},
      {"{C-y}", {"aby", 1, 3, ""}},
      {"{C-z}", {"ab", 1, 2, ""}},
      {"{C-z}", {"ab", 1, 2, ""}}}},
    {"select all",
     "one two",
     false,
     {{"{C-a}", {"one two", 1, 7, "one two"}},
      {"z", {"z", 1, 1, ""}},
      {"{C-z}", {"one two", 1, 7, "one two"}}}},
    {"Return and a BackSpace run across the break",
     "ab",
     true,
     {{"{End}{Return}c", {"ab\nc", 2, 1, ""}},
      {"{BackSpace}{BackSpace}{BackSpace}", {"a", 1, 1, ""}},
      {"{C-z}", {"ab\nc", 2, 1, ""}},
      {"{C-z}", {"ab\n", 2, 0, ""}},
      {"{C-z}", {"ab", 1, 2, ""}}}},
    {"select all of several lines",
     "one\ntwo",
     true,
     {{"{C-a}", {"one\ntwo", 2, 3, "one\ntwo"}},
      {"{Delete}", {"", 1, 0, ""}},
      {"{C-z}", {"one\ntwo", 2, 3, "one\ntwo"}}}},
    {"Ctrl+Home and Ctrl+End",
     "one\ntwo\nthree",
     true,
     {{"{Down}{Right}", {"one\ntwo\nthree", 2, 1, ""}},
      {"{C-End}", {"one\ntwo\nthree", 3, 5, ""}},
      {"{C-Home}", {"one\ntwo\nthree", 1, 0, ""}},
      {"{C-S-End}", {"one\ntwo\nthree", 3, 5, "one\ntwo\nthree"}}}},
    {"Return keeps the leading blanks of the line it splits",
     "  select\n\tfrom",
     true,
     {{"{End}{Return}", {"  select\n  \n\tfrom", 2, 2, ""}},
      {"{Down}{End}{Return}x", {"  select\n  \n\tfrom\n\tx", 4, 2, ""}},
      {"{C-z}", {"  select\n  \n\tfrom\n\t", 4, 1, ""}}}},
};

class EditorKeysTest : public ::testing::Test, protected TEditorsForm<TChordForm> {
protected:
  static void SetUpTestSuite() { OpenToolkitDisplay(); }

  void SetUp() override {
    MakeEditors();
    // Both editors count into the same variable, so a test sets it to 0 before the keys it wants
    // to count.
    Memo->OnChange = [this](TWIDGET *) { ++Changes; };
    Edit->OnChange = [this](TWIDGET *) { ++Changes; };
    ASSERT_TRUE(ShowAndFocus(Form.get()));
  }
  void TearDown() override {
    // The handlers hold a pointer to this fixture, so the form goes while the fixture is still
    // whole.
    Form.reset();
    SyncDisplays();
  }

  void Focus(TWIDGET *w) {
    Form->SetActiveWidget(w);
    // Focus arrives with the server's events, so they are pumped until the widget has it; keys
    // sent earlier could go elsewhere.
    ASSERT_TRUE(PumpUntil([&] { return w->FFocused; }));
  }
  void Key(KeySym sym, unsigned mods = 0) { TypeAndWait(*Form, sym, mods); }
  void Keys(const std::string &keys) { TypeKeys(*Form, keys); }
  // W picks the setter at compile time: the memo is loaded with CRLF line ends, the edit through
  // its 8-bit call. The memo flag only labels the failure message.
  template <class W> void Run(W *editor, const TKeyCase &c, bool memo) {
    // The clipboard is filled anew for each run because a case may cut, which replaces what the
    // next paste would insert.
    SetClipboardText(Clip);
    if constexpr (std::is_same_v<W, TWGMEMO>)
      editor->SetText(WithCRLF(c.Start));
    else
      editor->SetText8(c.Start);
    Focus(editor);
    for (const TStep &step : c.Steps) {
      Keys(step.Keys);
      EXPECT_EQ(ViewOf(editor), step.After)
          << c.Name << (memo ? " (memo)" : " (edit)") << ", after " << step.Keys;
    }
  }

  int Changes = 0;
};

TEST_F(EditorKeysTest, KeySequencesOnTheMemoAndTheEdit) {
  // The same two widgets serve all cases, so each run relies on loading a text to put the cursor
  // at 1:0 and to leave no history of the case before.
  for (const TKeyCase &c : Cases) {
    Run(Memo, c, true);
    if (!c.MemoOnly)
      Run(Edit, c, false);
  }
}

TEST_F(EditorKeysTest, ChordsReachTheFormAndUndoFiresOnChange) {
  for (TWIDGET *editor : {static_cast<TWIDGET *>(Memo), static_cast<TWIDGET *>(Edit)}) {
    // Without this the memo's chords would still be in the set and satisfy the checks for the
    // edit.
    Form->Chords.clear();
    Focus(editor);
    Keys("{C-s}{A-x}{C-a}");
    EXPECT_TRUE(Form->Chords.count({'s', SS_CONTROL})) << editor->ClassName();
    EXPECT_TRUE(Form->Chords.count({'x', SS_ALT})) << editor->ClassName();
    EXPECT_FALSE(Form->Chords.count({'a', SS_CONTROL})) << "select all is the editor's";
    Changes = 0;
    // Four keys but three changes: the second Ctrl+Y finds nothing left to redo and must not fire
    // OnChange.
    Keys("q{C-z}{C-y}{C-y}");
    EXPECT_EQ(Changes, 3) << editor->ClassName() << ": typing, undo and redo change the text";
  }
}

TEST_F(EditorKeysTest, TheMemoTakesTabsOnlyWhenAskedAndCtrlTabMovesOn) {
  Memo->SetText("a");
  Focus(Memo);
  Keys("{End}{Tab}");
  EXPECT_EQ(Memo->Text(), "a");
  EXPECT_TRUE(Edit->FFocused) << "without FWantTabs Tab moves the focus";
  Memo->FWantTabs = true;
  Focus(Memo);
  Keys("{Tab}b");
  EXPECT_EQ(ViewOf(Memo), (TView{"a\tb", 1, 3, ""}));
  // The tab ends a typing run as a blank does, so one undo takes back only the b.
  Keys("{C-z}");
  EXPECT_EQ(ViewOf(Memo), (TView{"a\t", 1, 2, ""}));
  Keys("{C-Tab}");
  EXPECT_EQ(Memo->Text(), "a\t");
  EXPECT_TRUE(Edit->FFocused) << "Ctrl+Tab moves the focus on";
}

// Ctrl+Z has to leave the text alone both after typing and after a deletion; CanUndo then confirms
// that nothing was recorded, rather than only that the key is ignored.
TEST_F(EditorKeysTest, ThePasswordEditKeepsNoHistory) {
  Focus(Password);
  Keys("secret{C-z}");
  EXPECT_EQ(Password->GetText8(), "secret");
  Keys("{BackSpace}{C-z}");
  EXPECT_EQ(Password->GetText8(), "secre");
  EXPECT_FALSE(Password->FHistory.CanUndo());
}

// Saves the server's keyboard map and puts it back, around a test that loads another layout.
class TKeymapGuard {
public:
  // Dumps the server's current map to a file. The check is an EXPECT because GoogleTest's ASSERT
  // macros return from the function and cannot be used in a constructor or destructor.
  TKeymapGuard() : FPath(testing::TempDir() + "orva_keymap.xkb") {
    EXPECT_EQ(std::system(("xkbcomp -w0 \"$DISPLAY\" " + FPath).c_str()), 0);
  }
  ~TKeymapGuard() {
    EXPECT_EQ(std::system(("xkbcomp -w0 " + FPath + " \"$DISPLAY\"").c_str()), 0);
    std::remove(FPath.c_str());
  }

private:
  std::string FPath;
};

// AltGr is the ISO level-3 shift, not Ctrl and not Alt: its characters are typed.
TEST_F(EditorKeysTest, AltGrCharactersArriveInBothEditors) {
  // Declared before the layout changes, so that its destructor restores the map even when an
  // ASSERT below leaves the test early.
  TKeymapGuard keymap;
  ASSERT_EQ(std::system("setxkbmap -display \"$DISPLAY\" -layout de"), 0);
  // Gives the program time to take in the server's notice of the new layout before keys are sent.
  PumpEvents(200);
  for (TWIDGET *editor : {static_cast<TWIDGET *>(Memo), static_cast<TWIDGET *>(Edit)}) {
    Focus(editor);
    for (KeySym base : {XK_q, XK_e}) {
      // Two releases are due, the letter's and AltGr's. Waiting for both keeps one chord from
      // running into the next.
      const int expected = Form->KeyUps + 2;
      // AltGr goes down before the letter and up after it, so the letter is looked up on the third
      // level: on the German layout q gives @ and e gives the euro sign.
      FakeKey(XK_ISO_Level3_Shift, true);
      FakeKey(base, true);
      FakeKey(base, false);
      FakeKey(XK_ISO_Level3_Shift, false);
      ASSERT_TRUE(PumpUntil([&] { return Form->KeyUps >= expected; }));
    }
  }
  // The euro sign is held as a caret and its decimal code point: U+20AC is 8364.
  EXPECT_EQ(Memo->Text(), "@^8364");
  EXPECT_EQ(Edit->GetText8(), "@^8364");
}

} // namespace
