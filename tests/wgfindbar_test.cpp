// The find bar on a memo through the real server, with real keys and clicks: finding as one types
// with each option (the matches highlighted in the memo's pixels) and a regular expression's
// error in the status, F3 and Shift+F3 around the end, Escape back to the editor, replacing one
// match, all of them and those in the selection, replace-all over 100,000 lines with a longer and
// a shorter text taken back by one Ctrl+Z, and going to a line.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "display/keycodes.h"
#include "support/memoform.h"
#include "support/widgetcheck.h"
#include "support/xharness.h"
#include "widgets/gfxform.h"
#include "widgets/wgcheckbox.h"
#include "widgets/wgedit.h"
#include "widgets/wgfindbar.h"
#include "widgets/wglabel.h"
#include "widgets/wgmemo.h"

namespace {

// Highlighted compares raw pixels with this value for exact equality, so it has to match the
// colour the memo paints behind a match.
constexpr unsigned long FoundColor = 0xFFD966;

// A form that opens the bar as the query window does: Ctrl+F, Ctrl+R, Ctrl+G and F3.
class TFindForm : public TKeyForm {
public:
  using TKeyForm::TKeyForm;
  // The base class sees the key first and may consume it; the bar's shortcuts apply only to what
  // is left over.
  void DoKeyDown(uint16_t &key, uint16_t &shift, bool &consumed) override {
    TKeyForm::DoKeyDown(key, shift, consumed);
    if (consumed)
      return;
    // SS_CHAR marks key as a character rather than a key code. Without that test, a key code with
    // the same number as 'f' would open the bar, and below, a character with the number of
    // KEY_FIND_NEXT would count as F3.
    const bool ctrl = (shift & SS_CHAR) && (shift & SS_CONTROL);
    if (ctrl && (key == 'f' || key == 'r' || key == 'g')) {
      consumed = true;
      Bar->OpenOnMemo(Memo, key == 'f'   ? TFINDMODE::Find
                            : key == 'r' ? TFINDMODE::Replace
                                         : TFINDMODE::GoToLine);
      // WantedHeight is read after OpenOnMemo has been given the mode, so the bar is sized for the
      // mode it now shows.
      Bar->SetDimensions(10, 170, 460, Bar->WantedHeight());
    } else if (key == KEY_FIND_NEXT && !(shift & SS_CHAR)) {
      consumed = true;
      // A nonzero SS_SHIFT bit turns into true, which makes the search run backwards.
      Bar->FindNext(shift & SS_SHIFT);
    }
  }
  TWGMEMO *Memo = nullptr;
  TWGFINDBAR *Bar = nullptr;
};

// Turns each bare line feed into CR LF, the form Memo->Text() is compared in: "x\ny" becomes
// "x\r\ny". The input must not hold CR LF already, or the CR would be doubled.
std::string WithCRLF(const std::string &s) {
  std::string out;
  for (char c : s)
    out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

// A match as "line:pos-line:pos".
std::vector<std::string> Places(const std::vector<TTEXTMATCH> &matches) {
  std::vector<std::string> places;
  for (const TTEXTMATCH &m : matches)
    places.push_back(std::to_string(m.Line) + ":" + std::to_string(m.Pos) + "-" +
                     std::to_string(m.EndLine) + ":" + std::to_string(m.EndPos));
  return places;
}

class FindBarTest : public TMemoFormTest<TFindForm> {
protected:
  void SetUp() override {
    // The form's key handler uses Memo and Bar without a null check, so both must be set before a
    // test sends it a shortcut.
    ShowMemoForm(480, 260, 460, 150, [this] {
      Form->Memo = Memo;
      Bar = Form->Bar = NewWidget<TWGFINDBAR>(Form.get());
      // The tests that expect the memo to be focused once the bar has closed rely on this handler.
      Bar->OnClose = [this](TWIDGET *) { Form->SetActiveWidget(Memo); };
    });
  }
  // Faked clicks need root window coordinates. The point is 5 pixels from the left edge at half
  // height, and the events are pumped before returning so that the caller can check the result at
  // once.
  void Click(TWIDGET *w) {
    int x, y;
    WindowRootPosition(w->FWindow, x, y);
    FakeClick(x + 5, y + w->HEIGHT / 2);
    SyncDisplays();
    PumpEvents(30);
  }
  // Whether the highlight colour shows in the cells of characters a..b of the visible line n.
  bool Highlighted(int n, int a, int b) {
    SyncDisplays();
    const Text16 &line = Memo->GetLine(n);
    // Where character 0 of the line stands, which is left of the window's visible text once the
    // memo is scrolled sideways.
    const int x0 = Memo->TextLeft() - Memo->FHOffset;
    // Copy16 counts from 1, so this measures the first a characters; a = 0 measures an empty text
    // and leaves xa at x0.
    const int xa = x0 + TextWidth(Memo->FFont.get(), Copy16(line, 1, a));
    const int xb = x0 + TextWidth(Memo->FFont.get(), Copy16(line, 1, b));
    const int y = 3 + (n - Memo->FFirstLine) * Memo->FLineHeight;
    const auto pixels = ReadPixels(Memo->FWindow, xa, y, xb - xa, Memo->FLineHeight);
    // One pixel is enough, since the glyphs cover part of the background.
    return std::find(pixels.begin(), pixels.end(), FoundColor) != pixels.end();
  }

  TWGFINDBAR *Bar = nullptr;
};

struct TOptionCase {
  const char *Name;
  const char *Find;
  // Pointers to members let the table name check boxes without a bar; the test applies them to its
  // own with Bar->*box.
  std::vector<TWGCHECKBOX * TWGFINDBAR::*> Boxes;
  std::vector<std::string> Matches;
  const char *Says;
};

TEST_F(FindBarTest, FindsAsOneTypesWithEachOptionAndShowsAPatternsError) {
  const char *text = "Select a\nselect b\nSELECTED c";
  // The pattern s\w+t\b skips "SELECTED" because an E follows its T, so there is no word boundary.
  // The error for "(ab" is reported at character 4, one past the end of the pattern.
  const TOptionCase cases[] = {
      {"plain text ignores case",
       "select",
       {},
       {"1:0-1:6", "2:0-2:6", "3:0-3:6"},
       "1 of 3 matches"},
      {"match case", "select", {&TWGFINDBAR::CaseBox}, {"2:0-2:6"}, "1 of 1 match"},
      {"whole word", "select", {&TWGFINDBAR::WordBox}, {"1:0-1:6", "2:0-2:6"}, "1 of 2 matches"},
      {"regular expression",
       "s\\w+t\\b",
       {&TWGFINDBAR::RegexBox},
       {"1:0-1:6", "2:0-2:6"},
       "1 of 2 matches"},
      {"every option",
       "S\\w+",
       {&TWGFINDBAR::CaseBox, &TWGFINDBAR::WordBox, &TWGFINDBAR::RegexBox},
       {"1:0-1:6", "3:0-3:8"},
       "1 of 2 matches"},
      {"no match", "update", {}, {}, "No matches"},
      {"a regular expression's error",
       "(ab",
       {&TWGFINDBAR::RegexBox},
       {},
       "missing closing parenthesis at character 4"},
  };
  for (const TOptionCase &c : cases) {
    Memo->SetText(WithCRLF(text));
    Form->SetActiveWidget(Memo);
    Keys("{C-f}");
    ASSERT_TRUE(Bar->FVisible) << c.Name;
    ASSERT_TRUE(Bar->FindEdit->FFocused) << c.Name;
    // The same bar serves every case, and a click toggles a box, so all three must start unchecked
    // for the clicks below to switch them on.
    for (TWGCHECKBOX *box : {Bar->CaseBox, Bar->WordBox, Bar->RegexBox})
      box->SetChecked(false);
    for (auto box : c.Boxes) {
      Click(Bar->*box);
      EXPECT_TRUE((Bar->*box)->FChecked) << c.Name;
    }
    // The keys go to the focused widget, so the find edit is clicked again after the boxes. Ctrl+A
    // then makes the typing replace the previous case's text.
    Click(Bar->FindEdit);
    Keys("{C-a}" + std::string(c.Find));
    EXPECT_EQ(Bar->FindText(), c.Find) << c.Name;
    EXPECT_EQ(Places(Memo->Found()), c.Matches) << c.Name;
    EXPECT_EQ(Bar->StatusText(), c.Says) << c.Name;
    // Every match shows in the memo, and the words between them do not.
    for (const TTEXTMATCH &m : Memo->Found())
      EXPECT_TRUE(Highlighted(m.Line, m.Pos, m.EndPos)) << c.Name << " " << m.Line;
    EXPECT_FALSE(Highlighted(1, 7, 8)) << c.Name;
    Keys("{Escape}");
  }
}

TEST_F(FindBarTest, F3GoesOnAroundTheEndAndEscapeReturnsToTheEditor) {
  Memo->SetText("a x a x a");
  Keys("{End}{C-f}a");
  EXPECT_EQ(Places(Memo->Found()), (std::vector<std::string>{"1:0-1:1", "1:4-1:5", "1:8-1:9"}));
  EXPECT_EQ(Bar->StatusText(), "1 of 3 matches") << "from the cursor at the end it wraps";
  const struct {
    const char *Keys;
    int Pos;
    const char *Says;
  } steps[] = {
      {"{F3}", 4, "2 of 3 matches"},       {"{Return}", 8, "3 of 3 matches"},
      {"{F3}", 0, "1 of 3 matches"},       {"{S-F3}", 8, "3 of 3 matches"},
      {"{S-Return}", 4, "2 of 3 matches"},
  };
  // Each step starts from the match the previous one selected: F3 from the match at 8 wraps to 0,
  // and Shift+F3 from 0 wraps back to 8.
  for (const auto &step : steps) {
    Keys(step.Keys);
    EXPECT_EQ(Memo->SelectedText(), "a") << step.Keys;
    // The cursor ends up behind the match, which is one character long.
    EXPECT_EQ(Memo->FCursorPos, step.Pos + 1) << step.Keys;
    EXPECT_EQ(Bar->StatusText(), step.Says) << step.Keys;
  }
  Keys("{Escape}");
  EXPECT_FALSE(Bar->FVisible);
  EXPECT_TRUE(Memo->FFocused);
  EXPECT_TRUE(Memo->Found().empty());
  EXPECT_FALSE(Highlighted(1, 4, 5));
  EXPECT_EQ(Memo->SelectedText(), "a") << "the last match found stays selected";
  // F3 with the bar closed goes on with its find text.
  Keys("{F3}");
  // The selection left at 4-5 has its cursor at 5, so the next match is the one at 8-9.
  EXPECT_EQ(Memo->FCursorPos, 9);
  // Typing in the editor while the bar is open finds again in the changed text.
  Keys("{C-f}");
  Click(Memo);
  ASSERT_TRUE(Memo->FFocused);
  // The text becomes "a a x a x a": a new match at 0, and the three old ones moved by two.
  Keys("{Home}a ");
  EXPECT_EQ(Places(Memo->Found()),
            (std::vector<std::string>{"1:0-1:1", "1:2-1:3", "1:6-1:7", "1:10-1:11"}));
}

TEST_F(FindBarTest, ReplacesOneAllAndInTheSelection) {
  // Undone: the text after one Ctrl+Z.
  const struct {
    const char *Name, *Text, *Keys, *After, *Says, *Undone;
  } cases[] = {
      {"one at a time", "x y x", "{C-r}x{Tab}{C-a}zz{Return}", "zz y x", "1 of 1 match", "x y x"},
      {"one, then the next", "x y x", "{C-r}x{Tab}{C-a}zz{Return}{Return}", "zz y zz", "No matches",
       "zz y x"},
      {"all", "x y x\nyx", "{C-r}x{Tab}{C-a}zz{C-Return}", "zz y zz\nyzz", "3 replaced",
       "x y x\nyx"},
      {"all with a shorter text", "abc abc", "{C-r}abc{Tab}{C-a}a{C-Return}", "a a", "2 replaced",
       "abc abc"},
      {"whole words only", "id idx id", "{C-r}id{Tab}{C-a}n{C-Return}", "n idx n", "2 replaced",
       "id idx id"},
      {"in the selection", "a a\na a\na a", "{Down}{S-Down}{C-r}a{Tab}{C-a}b{C-Return}",
       "a a\nb b\na a", "2 replaced", "a a\na a\na a"},
  };
  for (const auto &c : cases) {
    Memo->SetText(WithCRLF(c.Text));
    Form->SetActiveWidget(Memo);
    // The option hangs on the case's name: renaming that case without changing this line would run
    // it with the box off.
    Bar->WordBox->SetChecked(std::string(c.Name) == "whole words only");
    Keys(c.Keys);
    EXPECT_EQ(Memo->Text(), WithCRLF(c.After)) << c.Name;
    EXPECT_EQ(Bar->StatusText(), c.Says) << c.Name;
    // Escape must come first, as it returns the focus to the memo, whose undo is wanted here.
    Keys("{Escape}{C-z}");
    EXPECT_EQ(Memo->Text(), WithCRLF(c.Undone)) << c.Name << ": one Ctrl+Z";
  }
  Bar->WordBox->SetChecked(false);
}

TEST_F(FindBarTest, ReplaceAllOfAHundredThousandLinesIsOneStep) {
  std::string original, longer, shorter;
  for (int i = 0; i < 100'000; ++i) {
    const std::string n = std::to_string(i);
    // The separator goes before every line but the first, so the text has exactly 100,000 lines.
    // "col" occurs twice in each, which gives the 200,000 replacements.
    original += (i ? "\r\n" : "") + ("select col" + n + " from t where col = " + n);
    longer += (i ? "\r\n" : "") + ("select columnname" + n + " from t where columnname = " + n);
    shorter += (i ? "\r\n" : "") + ("select c" + n + " from t where c = " + n);
  }
  // The pairs hold pointers so that the huge expected texts are not copied.
  for (const auto &[replacement, expected] :
       {std::pair{"columnname", &longer}, std::pair{"c", &shorter}}) {
    Memo->SetText(original);
    Form->SetActiveWidget(Memo);
    Keys("{C-r}col{Tab}{C-a}" + std::string(replacement) + "{C-Return}");
    EXPECT_EQ(Bar->StatusText(), "200000 replaced");
    // EXPECT_TRUE on the comparison keeps a failure from printing both texts, megabytes long, as
    // EXPECT_EQ would.
    EXPECT_TRUE(Memo->Text() == *expected) << replacement;
    EXPECT_EQ(Memo->LineCount(), 100'000);
    Keys("{Escape}{C-z}");
    EXPECT_TRUE(Memo->Text() == original) << replacement << ": one Ctrl+Z";
    Keys("{C-y}");
    EXPECT_TRUE(Memo->Text() == *expected) << replacement << ": Ctrl+Y";
  }
}

TEST_F(FindBarTest, GoesToALine) {
  std::string text;
  for (int i = 1; i <= 50; ++i)
    text += "line " + std::to_string(i) + "\r\n";
  Memo->SetText(text);
  Keys("{C-g}");
  EXPECT_EQ(Bar->FindLabel->GetText8(), "Line:");
  EXPECT_EQ(Bar->FindEdit->GetText8(), "1");
  EXPECT_FALSE(Bar->CaseBox->FVisible);
  // An entry that is no number leaves the bar open with a message, so the next keys can correct
  // it.
  Keys("x{Return}");
  EXPECT_EQ(Bar->StatusText(), "Not a line number");
  EXPECT_TRUE(Bar->FVisible);
  Keys("{C-a}40{Return}");
  EXPECT_FALSE(Bar->FVisible);
  EXPECT_TRUE(Memo->FFocused);
  EXPECT_EQ(Memo->FCursorLine, 40);
  EXPECT_EQ(Memo->FCursorPos, 0);
  EXPECT_LE(Memo->FFirstLine, 40);
  EXPECT_GE(Memo->FFirstLine + Memo->VisibleLines(), 41) << "the line is in view";
  Keys("{C-g}{C-a}999{Return}");
  EXPECT_EQ(Memo->FCursorLine, 50) << "beyond the end: the last line";
}

} // namespace
