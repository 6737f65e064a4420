// The message box: line splitting and wrapping with the box's own font, its size and the place of
// the OK button, and real modal runs on the X server ended by Escape, Return and the OK button.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "dialogs/gfxdialogs.h"
#include "display/clipboard.h"
#include "display/xdisplay.h"
#include "support/xharness.h"
#include "widgets/wgbutton.h"

namespace {

// Gives the wrapped lines as UTF-8, so that the tests can compare them with plain literals and a
// failure prints readable text.
std::vector<std::string> Lines8(const TMESSAGEBOX &box) {
  std::vector<std::string> lines;
  for (const auto &item : box.FLines.Items())
    lines.push_back(Str16To8(item.Text));
  return lines;
}

// Measures with the box's own font, so the expected sizes follow whatever font was opened instead
// of fixed pixel counts.
int Width(const TMESSAGEBOX &box, const std::string &text8) {
  return box.FFont->TextWidth(Str8To16(text8));
}

// A box that runs one action at its first paint, inside its modal run.
class TTestBox : public TMESSAGEBOX {
public:
  using TMESSAGEBOX::TMESSAGEBOX;
  // The base class paints first, so an action that reads pixels finds the text already drawn.
  void DoPaint() override {
    TMESSAGEBOX::DoPaint();
    if (OnFirstPaint) {
      // The action is taken out and the member cleared before the call, because an action may pump
      // messages (FocusBox does) and a further paint would otherwise start it again from inside
      // itself. The local copy keeps the callable alive while it runs.
      auto action = std::move(OnFirstPaint);
      OnFirstPaint = nullptr;
      action();
    }
  }
  std::function<void()> OnFirstPaint;
};

class MessageBoxTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    OpenToolkitDisplay();
    // The main form: a message box must not be the first form, or closing it would end the
    // test program.
    Main = NewWidget<TGFXFORM>(nullptr);
  }
  // Tests that loop call this again for a fresh box each round; reset() then deletes the previous
  // one, after the new one has been made.
  void SetUp() override { Box.reset(NewWidget<TTestBox>(nullptr)); }
  void TearDown() override {
    Box.reset();
    SyncDisplays();
  }

  static TGFXFORM *Main;
  std::unique_ptr<TTestBox> Box;
};
TGFXFORM *MessageBoxTest::Main = nullptr;

TEST_F(MessageBoxTest, ConstructorBuildsAFixedSizeBoxWithAnOkButton) {
  EXPECT_EQ(Str16To8(Box->WINDOWTITLE), "TMESSAGEBOX");
  EXPECT_FALSE(Box->FSizeable);
  EXPECT_EQ(Box->FMargin, 10);
  EXPECT_EQ(Box->FMaxLineWidth, 500);
  EXPECT_EQ(Box->FMinWidth, 200);
  EXPECT_EQ(Box->FLineHeight, Box->FFont->Height() + 4);
  ASSERT_NE(Box->FOkButton, nullptr);
  EXPECT_EQ(Box->FOkButton->GetText8(), "OK");
  EXPECT_EQ(Box->FOkButton->WIDTH, 80);
  EXPECT_EQ(Box->FOkButton->Owner(), Box.get());
}

// CR, LF and the pair CR LF each count as one break, but LF CR counts as two. In "a\r\r\nb" the
// first CR ends "a", the CR LF ends an empty line and "b" is left. A break at the very end leaves
// an empty last line.
TEST_F(MessageBoxTest, LineBreaksSplitTheText) {
  struct {
    const char *Name;
    std::string Text;
    std::vector<std::string> Lines;
  } cases[] = {
      {"empty", "", {""}},
      {"CR LF", "a\r\nb", {"a", "b"}},
      {"LF CR", "a\n\rb", {"a", "", "b"}},
      {"CR CR LF", "a\r\r\nb", {"a", "", "b"}},
      {"LF", "a\nb\n", {"a", "b", ""}},
      {"CR at the end", "a\r", {"a", ""}},
      {"caret escape", "x^337y", {"x^337y"}},
  };
  for (const auto &c : cases) {
    Box->SetMessage(c.Text);
    EXPECT_EQ(Lines8(*Box), c.Lines) << c.Name;
  }
  // The loop above cannot tell a decoded character from the raw escape, as converting back to
  // UTF-8 gives the escape again. So the character itself is checked: 337 is decimal, 0x151, and
  // it is at position 2 because positions count from 1.
  Box->SetMessage("x^337y");
  EXPECT_EQ(CharAt16(Box->FLines[0], 2), 0x151);
}

// An empty text still takes one line. The button is 80 wide in a box of 200, so it starts at 100 -
// 40 = 60; its top is the margin of 10, one line and a gap of 10.
TEST_F(MessageBoxTest, EmptyTextGivesTheMinimumBoxWithTheButtonCentred) {
  Box->SetMessage("");
  TWGBUTTON *ok = Box->FOkButton;
  EXPECT_EQ(Box->WIDTH, 200);
  EXPECT_EQ(ok->LEFT, 60);
  EXPECT_EQ(ok->TOP, Box->FLineHeight + 20);
  EXPECT_EQ(Box->HEIGHT, ok->TOP + ok->HEIGHT + 10);
}

TEST_F(MessageBoxTest, BoxIsAsWideAsItsWidestLinePlusTwenty) {
  std::string wide(30, 'W');
  // The widest line is in the middle, so a box measured by its first or last line alone would
  // fail.
  Box->SetMessage("short\n" + wide + "\nx");
  int w = Width(*Box, wide);
  // Up to 180 the minimum width of 200 would hide the sum w + 20, and above 500 the line would be
  // wrapped.
  ASSERT_GT(w, 180);
  ASSERT_LE(w, 500);
  EXPECT_EQ(Box->WIDTH, w + 20);
  EXPECT_EQ(Box->FOkButton->LEFT, Box->WIDTH / 2 - 40);
  EXPECT_EQ(Box->FOkButton->TOP, 3 * Box->FLineHeight + 20);
}

TEST_F(MessageBoxTest, LongLineIsWrappedIntoTheLongestPiecesThatFit) {
  // The text has no spaces, so it can only be cut between characters, and its letters differ in
  // width, so the pieces need not have equal lengths.
  std::string text;
  for (int i = 0; i < 300; ++i)
    text += static_cast<char>('a' + i % 26);
  Box->SetMessage(text);
  auto lines = Lines8(*Box);
  ASSERT_GE(lines.size(), 3u);
  std::string joined;
  int widest = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    int w = Width(*Box, lines[i]);
    widest = std::max(widest, w);
    EXPECT_LE(w, 500) << "line " << i;
    if (i + 1 < lines.size()) {
      // A piece is the longest possible if the first character of the next piece would push it
      // over the limit.
      std::string longer = lines[i] + lines[i + 1][0];
      EXPECT_GT(Width(*Box, longer), 500) << "line " << i << " could hold one more character";
    }
    joined += lines[i];
  }
  // The joined pieces must give the text back, which shows that no character is lost or doubled at
  // a cut.
  EXPECT_EQ(joined, text);
  EXPECT_EQ(Box->WIDTH, widest + 20);
}

// The break after a wrapped line does not end its last piece: "end" is put directly after the
// remaining m's. Only a line that fitted without wrapping ends at its break, as "end" does before
// "next".
TEST_F(MessageBoxTest, ShortLineAfterAWrappedLineContinuesItsLastPiece) {
  std::string longLine(150, 'm');
  Box->SetMessage(longLine + "\r\nend\nnext");
  auto lines = Lines8(*Box);
  ASSERT_GE(lines.size(), 3u);
  std::string joined;
  // The last line, "next", is left out of the join, which covers just the wrapped line and what
  // was carried on.
  for (size_t i = 0; i + 1 < lines.size(); ++i)
    joined += lines[i];
  EXPECT_EQ(joined, longLine + "end") << "the short line carried on the wrapped one";
  const std::string &carried = lines[lines.size() - 2];
  // More than three characters means that some m's stand before "end" on the same line.
  EXPECT_GT(carried.size(), 3u);
  EXPECT_EQ(carried.substr(carried.size() - 3), "end");
  EXPECT_EQ(lines.back(), "next") << "a line that fitted ends at the break";
}

// What is left of the first line and the whole second line form one run that is wrapped anew, so
// the joined pieces show no trace of the break.
TEST_F(MessageBoxTest, CarriedLineIsWrappedAgainWithTheNextText) {
  std::string first(150, 'm');
  std::string second(150, 'n');
  Box->SetMessage(first + "\n" + second);
  std::string joined;
  for (const auto &line : Lines8(*Box)) {
    EXPECT_LE(Width(*Box, line), 500);
    joined += line;
  }
  EXPECT_EQ(joined, first + second);
}

// A text of more lines than the screen holds: the box keeps to the screen, shows the first lines
// and ends with one that counts the others. A 10 MB line is wrapped in one pass.
TEST_F(MessageBoxTest, BoxKeepsToTheScreenAndCountsTheLinesLeftOut) {
  std::string manyLines;
  for (int i = 1; i <= 10000; ++i)
    manyLines += "line " + std::to_string(i) + "\n";
  // The last LF would otherwise add an empty line and make the total 10,001.
  manyLines.pop_back();
  // How many i's fit in one line; the totals below divide by it, rounding up. With an i of 3
  // pixels, 166 fit, and 100,000 characters give (100000 + 165) / 166 = 603 lines.
  const int perLine = 500 / Width(*Box, "i");
  const struct {
    const char *Name;
    std::string Text;
    int TotalLines;
    std::string FirstLine;
  } cases[] = {
      {"10,000 lines", manyLines, 10000, "line 1"},
      {"one 10 MB line", std::string(10000000, 'i'), (10000000 + perLine - 1) / perLine,
       std::string(perLine, 'i')},
      {"100,000 characters", std::string(100000, 'i'), (100000 + perLine - 1) / perLine,
       std::string(perLine, 'i')},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    Box->SetMessage(c.Text);
    const std::vector<std::string> lines = Lines8(*Box);
    ASSERT_GE(lines.size(), 10u);
    EXPECT_EQ(lines.front(), c.FirstLine);
    std::string note = "(";
    // The note takes the place of one line, so lines.size() - 1 lines of the text are shown. If 40
    // lines of 10,000 are there, 39 are text and the note says 9,961.
    note += std::to_string(c.TotalLines - lines.size() + 1);
    note += " more lines)";
    EXPECT_EQ(lines.back(), note);
    EXPECT_LE(Box->HEIGHT, GfxScreenHeight - 60);
    EXPECT_EQ(Box->FOkButton->TOP, static_cast<int>(lines.size()) * Box->FLineHeight + 20);
    EXPECT_EQ(Box->HEIGHT, Box->FOkButton->TOP + Box->FOkButton->HEIGHT + 10);
    // One more line would not fit.
    EXPECT_GT(Box->HEIGHT + Box->FLineHeight, GfxScreenHeight - 60);
  }
  // The box still holds the last case, where full pieces of the same letter must be equal.
  EXPECT_EQ(Lines8(*Box)[1], Lines8(*Box)[0]);
}

TEST_F(MessageBoxTest, OkButtonOfAVeryTallTextIsOnTheScreen) {
  std::string text;
  for (int i = 0; i < 10000; ++i)
    text += "x\r\n";
  Box->SetMessage(text);
  // The start values fail the checks below if the paint action never runs.
  int x = -1, y = -1;
  Box->OnFirstPaint = [&] {
    // Waits until the server has carried out the toolkit's requests, so that the position asked
    // for next is the final one.
    XSync(GfxDisplay, False);
    WindowRootPosition(Box->FOkButton->FWindow, x, y);
    // Setting the result from inside the run ends it without any input.
    Box->FModalResult = 2;
  };
  // If the modal loop never ends, SIGALRM stops the test program instead of letting it hang;
  // alarm(0) calls it off once the run is over.
  alarm(60);
  Box->ShowModal();
  alarm(0);
  EXPECT_GE(y, 0);
  EXPECT_LE(y + Box->FOkButton->HEIGHT, GfxScreenHeight);
  EXPECT_GE(x, 0);
}

TEST_F(MessageBoxTest, ABoxMadeBeforeAnyFormIsNotTheMainForm) {
  // Stands for a program that has made no form yet; the suite's own form is put back at the end
  // for the tests that follow.
  GfxMainForm = nullptr;
  std::unique_ptr<TMESSAGEBOX> box(NewWidget<TMESSAGEBOX>(nullptr));
  EXPECT_EQ(GfxMainForm, nullptr);
  std::unique_ptr<TGFXFORM> form(NewWidget<TGFXFORM>(nullptr));
  EXPECT_EQ(GfxMainForm, form.get()) << "the first real form is";
  // The form goes before Main is put back, so whatever its destruction does to GfxMainForm is
  // overwritten.
  form.reset();
  GfxMainForm = Main;
}

// Gives the shown box the input focus, so that the keys typed next reach it whenever the window
// manager would focus it.
void FocusBox(TMESSAGEBOX &box) {
  XSetInputFocus(Peer(), box.FWindow, RevertToParent, CurrentTime);
  XSync(Peer(), False);
  // The focus must have arrived in the toolkit, not only at the server, before keys are typed. A
  // failed ASSERT leaves this function only; the calling action goes on.
  ASSERT_TRUE(PumpUntil([&] { return box.FOkButton->FFocused; }));
}

TEST_F(MessageBoxTest, EscapeClosesTheBoxWithMinusOne) {
  Box->SetMessage("Escape closes me");
  Box->OnFirstPaint = [&] {
    FocusBox(*Box);
    TypeKey(XK_Escape);
  };
  alarm(60);
  EXPECT_EQ(Box->ShowModal(), -1);
  alarm(0);
  // Closing by Escape destroys the window, while the object lives on until TearDown.
  EXPECT_EQ(Box->FWindow, 0u);
}

TEST_F(MessageBoxTest, ReturnAndTheOkButtonEndTheRunWithOne) {
  for (bool byMouse : {false, true}) {
    SetUp();
    Box->SetMessage("Press OK");
    Box->OnFirstPaint = [&] {
      FocusBox(*Box);
      if (byMouse) {
        int x, y;
        WindowRootPosition(Box->FOkButton->FWindow, x, y);
        FakeClick(x + 10, y + 5);
      } else {
        TypeKey(XK_Return);
      }
    };
    alarm(60);
    EXPECT_EQ(Box->ShowModal(), 1) << (byMouse ? "mouse" : "Return");
    alarm(0);
  }
}

// A question: its buttons side by side under the text, the row centred in a box wide enough for
// it; a click on each ends the run with its number, Escape with -1.
TEST_F(MessageBoxTest, ButtonsOfAQuestionSitSideBySideAndEndTheRunWithTheirNumber) {
  const std::vector<std::string> captions = {"Commit", "Roll back", "Cancel"};
  // Rounds 0 to 2 click the button of that index, round 3 presses Escape.
  for (int pressed = 0; pressed <= 3; ++pressed) {
    SetUp();
    Box->SetButtons(captions);
    // The text is much narrower than the three buttons, so it is their row that has to set the
    // width of the box.
    Box->SetMessage("?");
    ASSERT_EQ(Box->FButtons.size(), captions.size());
    EXPECT_EQ(Box->FButtons[0], Box->FOkButton);
    const TWGBUTTON *first = Box->FButtons.front(), *last = Box->FButtons.back();
    for (size_t i = 0; i < captions.size(); ++i) {
      EXPECT_EQ(Box->FButtons[i]->GetText8(), captions[i]);
      EXPECT_EQ(Box->FButtons[i]->TOP, first->TOP);
      if (i > 0) {
        EXPECT_GT(Box->FButtons[i]->LEFT, Box->FButtons[i - 1]->LEFT + Box->FButtons[i - 1]->WIDTH);
      }
    }
    EXPECT_GE(first->LEFT, Box->FMargin);
    // The spare width may be odd: 101 pixels split into 50 and 51, hence the tolerance of one.
    EXPECT_NEAR(first->LEFT, Box->WIDTH - (last->LEFT + last->WIDTH), 1);
    Box->OnFirstPaint = [&] {
      FocusBox(*Box);
      if (pressed == 3) {
        TypeKey(XK_Escape);
        return;
      }
      int x, y;
      WindowRootPosition(Box->FButtons[pressed]->FWindow, x, y);
      FakeClick(x + 10, y + 5);
    };
    alarm(60);
    // The modal result is the button's index plus one, so "Commit" gives 1 and "Cancel" gives 3.
    EXPECT_EQ(Box->ShowModal(), pressed == 3 ? -1 : pressed + 1);
    alarm(0);
  }
}

TEST_F(MessageBoxTest, ShownBoxIsCentredOnTheScreen) {
  Box->SetMessage("centred");
  Box->OnFirstPaint = [&] { Box->FModalResult = 2; };
  alarm(60);
  Box->ShowModal();
  alarm(0);
  // The expected place assumes a test screen of 1024 by 768; a box 200 wide would be at 412.
  EXPECT_EQ(Box->LEFT, (1024 - Box->WIDTH) / 2);
  EXPECT_EQ(Box->TOP, (768 - Box->HEIGHT) / 2);
  XSizeHints hints{};
  long supplied;
  // This run was ended through FModalResult and not by Escape, and the window is expected to be
  // there still, so its hints can be read.
  ASSERT_TRUE(XGetWMNormalHints(Peer(), Box->FWindow, &hints, &supplied));
  EXPECT_EQ(hints.min_width, Box->WIDTH);
  EXPECT_EQ(hints.max_height, Box->HEIGHT);
}

// The first and last columns in which the rows differ from the background; -1, -1 for none.
std::pair<int, int> InkSpan(Window window, int y, int w, int h, unsigned long background) {
  auto pixels = ReadPixels(window, 0, y, w, h);
  int first = -1, last = -1;
  for (size_t i = 0; i < pixels.size(); ++i) {
    if (pixels[i] == background)
      continue;
    // The pixels come row by row, so the remainder is the column: with w = 200, index 405 is
    // column 5 of the third row.
    int x = static_cast<int>(i) % w;
    first = first < 0 ? x : std::min(first, x);
    last = std::max(last, x);
  }
  return {first, last};
}

TEST_F(MessageBoxTest, EveryLineIsPaintedCentredOneLineHeightBelowThePrevious) {
  const std::vector<std::string> lines = {"MMMMMMMMMMMM", "M", "MMMMMM"};
  Box->SetMessage(lines[0] + "\r" + lines[1] + "\n" + lines[2]);
  std::vector<std::pair<int, int>> spans;
  Box->OnFirstPaint = [&] {
    // The pixel at 1, 1 lies within the margin of 10, where no text is drawn.
    unsigned long background = ReadPixel(Box->FWindow, 1, 1);
    // Each strip is one font height tall and starts one line height below the last; as the line
    // height is 4 more, the strips do not overlap.
    for (size_t i = 0; i < lines.size(); ++i)
      spans.push_back(InkSpan(Box->FWindow, Box->FMargin + static_cast<int>(i) * Box->FLineHeight,
                              Box->WIDTH, Box->FFont->Height(), background));
    Box->FModalResult = 2;
  };
  alarm(60);
  Box->ShowModal();
  alarm(0);
  ASSERT_EQ(spans.size(), lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    int tw = Width(*Box, lines[i]);
    // Both halves are rounded down separately: a box of 300 and a text of 51 give 150 - 25 = 125,
    // where (300 - 51) / 2 would give 124.
    int left = Box->WIDTH / 2 - tw / 2;
    EXPECT_GE(spans[i].first, left) << lines[i];
    // A glyph's ink may start a little inside its advance width, so a few pixels are allowed at
    // either end, but none outside it.
    EXPECT_LE(spans[i].first, left + 2) << lines[i];
    EXPECT_GE(spans[i].second, left + tw - 3) << lines[i];
    EXPECT_LE(spans[i].second, left + tw) << lines[i];
  }
}

TEST_F(MessageBoxTest, ShowMessageBoxReturnsAfterEscapeWithTheGivenOrDefaultTitle) {
  for (const std::string title : {"Connection failed", "Message"}) {
    // Must exist before the call below, which returns only after the box has been closed.
    TBoxCloser user(title);
    alarm(60);
    if (title == "Message")
      ShowMessageBox("no title given");
    else
      ShowMessageBox("ERROR 42\r\nno such table", title);
    alarm(0);
    EXPECT_EQ(user.Titles(), std::vector<std::string>{title});
    EXPECT_EQ(GfxModalForm, nullptr) << title;
  }
}

// The pure wrap: every character 10 pixels wide, pieces of at most maxWidth.
TEST(WrapLine, LinesBreakAtWordBoundariesAndOnlyALongWordIsCut) {
  // At 100, "Connection" fills the line exactly, the space at 10 is dropped and the next piece
  // starts at 11. In "a verylongword b" at 50 the long word is cut at 7 and 12, and its rest "rd"
  // shares a piece with "b". A leading space is no place to break, and a character wider than the
  // limit still gets a piece of its own.
  const struct {
    const char *Line;
    int64_t MaxWidth;
    // Each piece is its start, counted from 0, its number of characters and its width in pixels.
    std::vector<TWRAPPIECE> Pieces;
  } cases[] = {
      {"", 50, {{0, 0, 0}}},
      {"abc", 50, {{0, 3, 30}}},
      {"abcde", 50, {{0, 5, 50}}},
      {"Connection refused", 100, {{0, 10, 100}, {11, 7, 70}}},
      {"Connection refused", 120, {{0, 10, 100}, {11, 7, 70}}},
      {"aaa bbb ccc", 70, {{0, 7, 70}, {8, 3, 30}}},
      {"aaa bbb ccc", 110, {{0, 11, 110}}},
      {"ab  cd", 30, {{0, 2, 20}, {4, 2, 20}}},
      {"abcd ", 40, {{0, 4, 40}}},
      {"abcd efgh ", 40, {{0, 4, 40}, {5, 4, 40}}},
      {"abcdefghij", 40, {{0, 4, 40}, {4, 4, 40}, {8, 2, 20}}},
      {"a verylongword b", 50, {{0, 1, 10}, {2, 5, 50}, {7, 5, 50}, {12, 4, 40}}},
      {" lead", 30, {{0, 3, 30}, {3, 2, 20}}},
      {"x", 5, {{0, 1, 10}}},
      {"a\tb c", 30, {{0, 3, 30}, {4, 1, 10}}},
  };
  for (const auto &c : cases) {
    const Text16 line = Str8To16(c.Line);
    EXPECT_EQ(WrapLine(line, c.MaxWidth, [](int, int64_t) { return 10; }), c.Pieces)
        << '"' << c.Line << "\" at " << c.MaxWidth;
  }
}

// With the box's font: no word of a sentence is broken, and no line could take the next word.
TEST_F(MessageBoxTest, ASentenceWrapsBetweenItsWords) {
  std::string text;
  for (int i = 0; i < 12; ++i)
    text += std::string(i ? " " : "") + "Connection refused: is the server running on that host";
  Box->SetMessage(text);
  const std::vector<std::string> lines = Lines8(*Box);
  ASSERT_GT(lines.size(), 2u);
  std::string joined;
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_LE(Width(*Box, lines[i]), Box->FMaxLineWidth);
    EXPECT_NE(lines[i].front(), ' ');
    EXPECT_NE(lines[i].back(), ' ');
    if (i + 1 < lines.size()) {
      // If the next line is a single word, find gives npos and substr takes the whole line.
      const std::string next = lines[i + 1].substr(0, lines[i + 1].find(' '));
      EXPECT_GT(Width(*Box, lines[i] + " " + next), Box->FMaxLineWidth) << lines[i];
    }
    // The space at each break belongs to neither line, so one is put back to rebuild the text.
    joined += (i ? " " : "") + lines[i];
  }
  EXPECT_EQ(joined, text);
}

// Runs the box, presses Ctrl+C in it and closes it; what the clipboard holds then.
std::string CopiedWithCtrlC(TTestBox &box) {
  box.OnFirstPaint = [&] {
    FocusBox(box);
    TypeKey(XK_c, ControlMask);
    PumpUntil([] { return GetClipboardText() != ""; });
    TypeKey(XK_Escape);
  };
  alarm(60);
  box.ShowModal();
  alarm(0);
  // Read after the run, so the copied text has to outlast the shown box.
  return GetClipboardText();
}

TEST_F(MessageBoxTest, CtrlCCopiesTheWholeText) {
  // The lone CR must come back unchanged: what is copied is the text as given, not the lines it
  // was split into.
  const std::string text = "SQL error: 1\rConnection refused (port 5432)";
  Box->SetMessage(text);
  EXPECT_EQ(CopiedWithCtrlC(*Box), text);
}

// A question's buttons sit side by side under the text, within the box, the first one focused;
// each returns its own index, Escape -1.
TEST_F(MessageBoxTest, AQuestionReturnsTheButtonPressed) {
  const std::vector<std::string> captions = {"Save", "Discard", "Cancel"};
  // -1 stands for Escape, the other values for the button to click.
  for (int pick = -1; pick < 3; ++pick) {
    SetUp();
    Box->SetButtons(captions);
    Box->SetMessage("The changes are not saved.");
    ASSERT_EQ(Box->FButtons.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
      const TWGBUTTON *b = Box->FButtons[i];
      EXPECT_EQ(b->GetText8(), captions[i]);
      EXPECT_GE(b->LEFT, 0);
      EXPECT_LE(b->LEFT + b->WIDTH, Box->WIDTH);
      EXPECT_GE(b->WIDTH, b->FFont->TextWidth(b->TEXT));
      if (i > 0) {
        EXPECT_GT(b->LEFT, Box->FButtons[i - 1]->LEFT + Box->FButtons[i - 1]->WIDTH);
      }
    }
    Box->OnFirstPaint = [&] {
      FocusBox(*Box);
      if (pick < 0) {
        TypeKey(XK_Escape);
        return;
      }
      int x, y;
      WindowRootPosition(Box->FButtons[static_cast<size_t>(pick)]->FWindow, x, y);
      FakeClick(x + 10, y + 5);
    };
    alarm(60);
    Box->ShowModal();
    alarm(0);
    // Counts from 0, unlike the result of ShowModal: the second button gives 1 here and 2 there.
    EXPECT_EQ(Box->PressedButton(), pick);
  }
}

// The table: the keys in a column of their own, the second column right of the widest key, the
// box as wide as the widest row; Ctrl+C copies "key: what" lines.
TEST_F(MessageBoxTest, ATableHasTwoColumnsAsWideAsTheirTexts) {
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"F9", "run the SQL"}, {"Ctrl+Plus, Ctrl+Minus", "larger, smaller"}, {"F1", "this help"}};
  Box->SetTable(rows);
  ASSERT_EQ(Box->FLines.Count(), 3);
  // The widest key is in the middle row, so the column cannot be placed by the first or last key
  // alone.
  const int keys = Width(*Box, "Ctrl+Plus, Ctrl+Minus");
  EXPECT_GT(Box->FColumnX, Box->FMargin + keys);
  EXPECT_GE(Box->WIDTH, Box->FColumnX + Width(*Box, "larger, smaller"));
  // FLines holds only the second column; the keys are not part of these lines.
  EXPECT_EQ(Str16To8(Box->FLines[1]), "larger, smaller");
  // The copy joins both columns again, and here the last line too ends with LF.
  EXPECT_EQ(CopiedWithCtrlC(*Box),
            "F9: run the SQL\nCtrl+Plus, Ctrl+Minus: larger, smaller\nF1: this help\n");
}

} // namespace
