// The memo on a real X server, driven by XTest keys and pointer events: lines and their CR LF
// text, editing and navigation keys, selections, the clipboard against a real xclip peer and a
// slow selection owner, the mouse and the wheel, both scroll bars, long lines and the painted
// cursor and selection.
#include <gtest/gtest.h>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/keysym.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "display/clipboard.h"
#include "display/keycodes.h"
#include "display/xdisplay.h"
#include "draw/gfxstyle.h"
#include "support/xharness.h"
#include "widgets/gfxform.h"
#include "widgets/wgmemo.h"
#include "widgets/wgscrollbar.h"

namespace {

// Raw pixel values to compare with what ReadPixel and ReadPixels return. They take a visual with
// eight bits per colour and red in the highest byte: 0x000080 is half-strength blue.
constexpr unsigned long White = 0xFFFFFF, Black = 0x000000, Navy = 0x000080;

// Characters from U+8000 up that have no keysym of their own, bound to spare key codes before
// the toolkit reads the keyboard map: a fullwidth parenthesis (whose code is that of BackSpace),
// a Hangul syllable and a halfwidth corner bracket (whose code is that of Insert).
constexpr KeySym FullwidthParen = 0x100FF08, Hangul = 0x100AC00, HalfwidthBracket = 0x100FF63;

// Walks the key codes from the highest down and gives each keysym still unbound the next code with
// an empty row. The mapping belongs to the server and not to this connection, so closing the
// connection leaves it in place. If the empty codes run out, the remaining keysyms stay unbound
// without an error.
void BindSpareKeys(const std::vector<KeySym> &keysyms) {
  Display *d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  int lo, hi, per;
  XDisplayKeycodes(d, &lo, &hi);
  KeySym *map = XGetKeyboardMapping(d, lo, hi - lo + 1, &per);
  size_t next = 0;
  for (int code = hi; code >= lo && next < keysyms.size(); --code) {
    // A keysym the keyboard can already produce needs no code, so calling this again on a server
    // that is already set up binds nothing twice. The code at hand is passed over unexamined,
    // which costs at most one candidate per keysym.
    if (XKeysymToKeycode(d, keysyms[next])) {
      ++next;
      continue;
    }
    bool spare = true;
    // The map is a flat array of rows, per keysyms for each code, starting at lo. With lo 8 and
    // per 7, code 10 owns entries 14 to 20; one symbol among them makes the code unusable.
    for (int i = 0; i < per; ++i)
      spare = spare && map[(code - lo) * per + i] == NoSymbol;
    if (!spare)
      continue;
    // The same keysym goes in the plain and the Shift column, so holding Shift still yields the
    // character. The test that types the halfwidth bracket with Shift depends on this.
    KeySym bound[2] = {keysyms[next], keysyms[next]};
    XChangeKeyboardMapping(d, code, 2, bound, 1);
    ++next;
  }
  XFree(map);
  // Waits until the server has processed the new mappings, so a connection opened afterwards reads
  // the finished map.
  XSync(d, False);
  XCloseDisplay(d);
}

// A form as the query form is: closing it frees it once the queued messages are delivered.
class TReleasingForm : public TGFXFORM {
public:
  using TGFXFORM::TGFXFORM;
  ~TReleasingForm() override { *Freed = true; }
  void DoClose() override {
    Close();
    Release();
  }
  // Shared so that a test can hold its own copy and still read the flag after the destructor has
  // set it and the form is gone.
  std::shared_ptr<bool> Freed = std::make_shared<bool>(false);
};

// Owns CLIPBOARD from a connection and thread of its own and answers requests only after the
// delay, as a busy or remote owner does. Meanwhile it asks the window manager to close the given
// window, as a user who gives up waiting would.
class TSlowOwner {
public:
  // Returns only once the thread holds the selection, so a paste sent right after construction
  // finds this owner and not the previous one.
  TSlowOwner(std::string text, int delayMs, Window closeMeanwhile)
      : FText(std::move(text)), FDelayMs(delayMs), FClose(closeMeanwhile),
        FThread([this] { Run(); }) {
    while (!FOwning)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The join can take as long as the answer delay when a request is being served; otherwise the
  // thread notices the flag at its next poll, about 5 ms later.
  ~TSlowOwner() {
    FStop = true;
    FThread.join();
  }

private:
  // Uses a Display of its own from start to end, so its event queue is separate from the ones the
  // test pumps.
  void Run() {
    Display *d = XOpenDisplay(nullptr);
    Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
    XSetSelectionOwner(d, clipboard, w, CurrentTime);
    // The ownership request has to be processed by the server before FOwning is set, because the
    // constructor returns on that flag.
    XSync(d, False);
    FOwning = true;
    while (!FStop) {
      // Polls instead of blocking in XNextEvent, which would sleep through FStop when no further
      // event arrives and hang the join in the destructor.
      if (!XPending(d)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        continue;
      }
      XEvent e;
      XNextEvent(d, &e);
      if (e.type != SelectionRequest)
        continue;
      // The close request goes out before the delay, so it reaches the form while the paste is
      // still waiting for its answer.
      CloseThroughWindowManager(FClose, d);
      std::this_thread::sleep_for(std::chrono::milliseconds(FDelayMs));
      const XSelectionRequestEvent &r = e.xselectionrequest;
      // The selection protocol wants the data in the requestor's property before the notification,
      // since the requestor reads the property when it is notified. The text is stored under
      // whatever target was asked for.
      XChangeProperty(d, r.requestor, r.property, r.target, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char *>(FText.data()),
                      static_cast<int>(FText.size()));
      SendSelectionNotify(d, r);
      XSync(d, False);
    }
    XDestroyWindow(d, w);
    XCloseDisplay(d);
  }

  std::string FText;
  int FDelayMs;
  Window FClose;
  // Both flags cross threads: Run sets FOwning for the constructor, and the destructor sets FStop
  // for Run.
  std::atomic<bool> FOwning{false}, FStop{false};
  // Must stay the last member. Members are initialised in declaration order, and the thread starts
  // at once and uses the text, the delay, the window and both flags.
  std::thread FThread;
};

// Gives each test a fresh form holding one memo. Input mostly goes through the X server as real
// key and pointer events; the tests then sync or pump until it is handled and read the memo's
// fields directly. FormKeys and Changes record what reached the form and how often the memo
// reported a change.
class MemoTest : public ::testing::Test {
protected:
  // The order matters. XInitThreads has to precede the other Xlib calls because TSlowOwner uses
  // Xlib from a second thread, and the spare keys must be bound before the toolkit connects and
  // reads the keyboard map.
  static void SetUpTestSuite() {
    XInitThreads();
    BindSpareKeys({FullwidthParen, Hangul, HalfwidthBracket});
    OpenToolkitDisplay();
  }

  void SetUp() override { MakeForm(NewWidget<TGFXFORM>(nullptr)); }
  void TearDown() override {
    // A test that stops at a failed assertion between press and release would leave the button
    // held on the server, and the next test's motion would look like a drag.
    FakeButton(1, false);
    Form.reset();
    SyncDisplays();
  }

  // Takes ownership of the form and drops the one before it, so a test may call this again to swap
  // in a form class of its own. Memo then points into the new form, and pointers to the former
  // memo must no longer be used.
  void MakeForm(TGFXFORM *form) {
    Form.reset(form);
    Form->FWindowPosition = WINPOS_AT_LEFT_TOP;
    Form->SetDimensions(60, 60, 420, 300);
    // Records the keys that get as far as the form. A key the memo consumes leaves no entry, which
    // is how the tests tell the two apart.
    Form->OnKeyPress = [this](TWIDGET *, uint16_t &key, uint16_t &, bool &) {
      FormKeys.push_back(key);
    };
    Memo = NewWidget<TWGMEMO>(Form.get());
    Memo->SetDimensions(10, 10, 300, 200);
    Memo->OnChange = [this](TWIDGET *) { ++Changes; };
  }

  // A failed ASSERT here leaves this method only; the calling test carries on. Focus is awaited
  // separately because keys typed before the memo has it would not reach the memo.
  void Show() {
    ASSERT_TRUE(ShowAndFocus(Form.get()));
    ASSERT_TRUE(PumpUntil([&] { return Memo->FFocused; }));
  }

  // Types the key and waits until the toolkit has handled it.
  void Key(KeySym keysym, unsigned modifiers = 0) {
    TypeKey(keysym, modifiers);
    SyncDisplays();
  }
  // Handles each press before sending the next. Zero times sends nothing, which the tables use for
  // rows without a selection.
  void Keys(KeySym keysym, int times, unsigned modifiers = 0) {
    for (int i = 0; i < times; ++i)
      Key(keysym, modifiers);
  }
  // Plain ASCII through the keyboard, with Shift where the character needs it.
  void Type(const std::string &text) {
    for (char c : text) {
      char name[2] = {c, 0};
      // XStringToKeysym looks up names. Letters and digits are their own names, but a space and an
      // underscore are not, so they are mapped by hand. Other punctuation would need the same
      // treatment before it can be typed here.
      KeySym ks = c == ' ' ? XK_space : c == '_' ? XK_underscore : XStringToKeysym(name);
      KeyCode code = XKeysymToKeycode(Peer(), ks);
      // Column 0 holds the symbol the key gives without Shift. On a US layout 'a' is found there
      // and goes out plain, while '_' is not and goes out with Shift.
      Key(ks, XkbKeycodeToKeysym(Peer(), code, 0, 0) == ks ? 0 : ShiftMask);
    }
  }
  // Puts the cursor at a line counted from 1 and a position counted from 0, without any input
  // event. ResetSelection comes after both assignments so that a following Shift move selects from
  // the new place.
  void Place(int line, int pos) {
    Memo->FCursorLine = line;
    Memo->FCursorPos = pos;
    Memo->ResetSelection();
  }
  // A point of the memo in root coordinates.
  void PointAt(int x, int y) {
    int rx, ry;
    WindowRootPosition(Memo->FWindow, rx, ry);
    FakeMotion(rx + x, ry + y);
    SyncDisplays();
  }
  int LineTop(int n) const { return 3 + (n - Memo->FFirstLine) * Memo->FLineHeight; }
  // Pixels of the text alone in the memo's current font, without the 3-pixel left margin. Callers
  // add 3 to get a window coordinate.
  int Width(const std::string &text) const { return Memo->FFont->TextWidth(Str8To16(text)); }
  std::pair<int, int> Cursor() const { return {Memo->FCursorLine, Memo->FCursorPos}; }

  // Owns the form. Memo below is a plain pointer that is valid only as long as its form lives.
  std::unique_ptr<TGFXFORM> Form;
  TWGMEMO *Memo = nullptr;
  std::vector<uint16_t> FormKeys;
  int Changes = 0;
};

TEST_F(MemoTest, DefaultsAndTheFirstLineOfAnEmptyMemo) {
  // A second memo that gets no dimensions, because MakeForm has already overwritten the default
  // size of the fixture's own.
  auto *plain = NewWidget<TWGMEMO>(Form.get());
  ASSERT_TRUE(plain->FFont);
  const int fh = plain->FFont->Height();
  EXPECT_EQ(plain->WIDTH, 120);
  // With a font height of 14 this gives 3 * 14 + 4 = 46, and a line height of 16.
  EXPECT_EQ(plain->HEIGHT, 3 * fh + 4);
  EXPECT_EQ(plain->FLineHeight, fh + 2);
  // White, as the style's text background is in the light theme.
  EXPECT_EQ(plain->FBackgroundColor, CLR_TEXT_BACKGROUND);
  EXPECT_EQ(ResolveColor(plain->FBackgroundColor), 0xFFFFFFu);
  EXPECT_EQ(plain->FMouseCursor, 152u);
  EXPECT_TRUE(plain->FFocusable);
  EXPECT_EQ(plain->GetFontName(), "#Edit1");
  EXPECT_EQ(plain->FVScrollBar->FOrientation, ORIENT_VERTICAL);
  EXPECT_EQ(plain->FHScrollBar->FOrientation, ORIENT_HORIZONTAL);
  EXPECT_EQ(plain->LineCount(), 0);
  EXPECT_EQ(plain->Text(), "");
  EXPECT_EQ(plain->GetLine(1), "");
  EXPECT_EQ(plain->LineCount(), 1) << "reading a line gives an empty memo its one line";
  EXPECT_EQ(plain->GetLine(5), "");
  EXPECT_EQ(plain->LineCount(), 1);
}

TEST_F(MemoTest, SetTextSplitsAtEveryBreakAndTextJoinsWithCRLF) {
  // CR LF, a lone CR and a lone LF each count as one break, so LF CR counts as two and leaves an
  // empty line between. A break at the very end closes the last line and opens no new one: "a\r\n"
  // is one line, and "\r\n" is one empty line whose joined text is empty.
  const struct {
    const char *In;
    std::vector<std::string> Lines;
    const char *Out;
  } cases[] = {
      {"a\r\nb", {"a", "b"}, "a\r\nb"},
      {"a\n\nb", {"a", "", "b"}, "a\r\n\r\nb"},
      {"a\r\n", {"a"}, "a"},
      {"", {}, ""},
      {"a\rb\n\rc", {"a", "b", "", "c"}, "a\r\nb\r\n\r\nc"},
      {"\r\n", {""}, ""},
      {"x^337y", {"x^337y"}, "x^337y"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.In)));
    Memo->SetText(c.In);
    std::vector<std::string> lines;
    for (int i = 0; i < Memo->LineCount(); ++i)
      lines.push_back(Str16To8(Memo->LINES()[i]));
    EXPECT_EQ(lines, c.Lines);
    EXPECT_EQ(Memo->Text(), c.Out);
    EXPECT_EQ(Cursor(), (std::pair{1, 0}));
    EXPECT_FALSE(Memo->HasSelection());
  }
  // The memo still holds the last case. The decimal escape ^337 is stored as the single character
  // 0x151, and Text turns it back into the escape.
  EXPECT_EQ(Memo->GetLine(1), Str8To16("x") + Char16(0x151) + Str8To16("y"));
  EXPECT_EQ(Changes, 0) << "SetText fires no OnChange";
}

// A text put in place of the whole text (a file opened, a statement from the history) leaves the
// text typed before it one Undo away.
TEST_F(MemoTest, ReplacingTheWholeTextIsOneStepThatUndoTakesBack) {
  Memo->SetText("typed\r\nby hand");
  Memo->FCursorLine = 2;
  Memo->FCursorPos = 3;
  const std::pair<const char *, const char *> cases[] = {
      {"SELECT 1;\nSELECT 2\n", "SELECT 1;\r\nSELECT 2"}, {"", ""}, {"one line", "one line"}};
  for (const auto &[replacement, text] : cases) {
    SCOPED_TRACE(replacement);
    Memo->ReplaceAllText(replacement);
    EXPECT_EQ(Memo->Text(), text);
    EXPECT_EQ(Cursor(), (std::pair{1, 0}));
    ASSERT_TRUE(Memo->Undo());
    EXPECT_EQ(Memo->Text(), "typed\r\nby hand");
    ASSERT_TRUE(Memo->Redo());
    // Leaves the typed text in place for the next case, whose expected Undo result is that same
    // text.
    ASSERT_TRUE(Memo->Undo());
  }
  // Each case has taken its own step back, and the initial SetText left none, so nothing remains
  // to undo.
  EXPECT_FALSE(Memo->Undo());
}

TEST_F(MemoTest, EditingKeysJoinSplitAndDelete) {
  struct TCase {
    const char *Name;
    const char *Text;
    int Line, Pos, Select; // Select: Shift+Right presses before the key
    KeySym Key;
    const char *After;
    std::pair<int, int> Cursor;
  };
  // With "abcdef" and three Shift+Right from position 1, "bcd" is selected and the cursor stands
  // at 4. BackSpace ignores the selection and removes the one character before the cursor, giving
  // "abcef"; Delete removes the selected block, giving "aef"; Return splits at the cursor into
  // "abcd" and "ef".
  const TCase cases[] = {
      {"BackSpace at a line start joins", "abc\r\ndef", 2, 0, 0, XK_BackSpace, "abcdef", {1, 3}},
      {"BackSpace at the text start", "abc", 1, 0, 0, XK_BackSpace, "abc", {1, 0}},
      {"BackSpace with a selection", "abcdef", 1, 1, 3, XK_BackSpace, "abcef", {1, 3}},
      {"Delete at the end of the last line",
       "abc\r\ndef",
       2,
       3,
       0,
       XK_Delete,
       "abc\r\ndef",
       {2, 3}},
      {"Delete at a line end joins", "abc\r\ndef", 1, 3, 0, XK_Delete, "abcdef", {1, 3}},
      {"Delete removes the selection", "abcdef", 1, 1, 3, XK_Delete, "aef", {1, 1}},
      {"Return splits", "abcdef", 1, 2, 0, XK_Return, "ab\r\ncdef", {2, 0}},
      {"Return with a selection keeps it", "abcdef", 1, 1, 3, XK_Return, "abcd\r\nef", {2, 0}},
      {"typing replaces the selection", "abcdef", 1, 1, 3, XK_x, "axef", {1, 2}},
  };
  Show();
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    Memo->SetText(c.Text);
    Place(c.Line, c.Pos);
    Keys(XK_Right, c.Select, ShiftMask);
    Changes = 0;
    Key(c.Key);
    EXPECT_EQ(Memo->Text(), c.After);
    EXPECT_EQ(Cursor(), c.Cursor);
    EXPECT_FALSE(Memo->HasSelection());
    // The two keys pressed at the very start or end of the text leave it as it was and must not
    // fire OnChange; the other rows fire it once.
    EXPECT_EQ(Changes, Memo->Text() == c.Text ? 0 : 1);
  }
}

TEST_F(MemoTest, ShiftSelectsAndAPlainArrowClearsTheSelection) {
  Show();
  Memo->SetText("abcdef");
  Keys(XK_Right, 3, ShiftMask);
  EXPECT_TRUE(Memo->HasSelection());
  EXPECT_EQ(Memo->SelectedText(), "abc");
  EXPECT_EQ(Changes, 0) << "cursor keys change no text";
  Key(XK_Left);
  EXPECT_FALSE(Memo->HasSelection());
  EXPECT_EQ(Cursor(), (std::pair{1, 2}));
  // The plain Left put the anchor at 2. Shift+End first selects "cdef", then Shift+Home swings the
  // cursor to the other side of the same anchor, leaving "ab".
  Key(XK_End, ShiftMask);
  Key(XK_Home, ShiftMask);
  EXPECT_EQ(Memo->SelectedText(), "ab") << "the anchor stays where the selection began";
}

TEST_F(MemoTest, CtrlArrowsMoveByWords) {
  // Right goes to the start of the next word, or to the line end when there is none; Left goes to
  // the start of the word before the cursor. An underscore separates words as a space does, so
  // "foo_bar" stops at 4 just like "foo bar".
  const struct {
    const char *Text;
    int From;
    KeySym Key;
    int To;
  } cases[] = {
      {"foo bar", 0, XK_Right, 4}, {"foo bar", 7, XK_Left, 4},  {"foo bar", 4, XK_Left, 0},
      {"foo bar", 4, XK_Right, 7}, {"foo_bar", 0, XK_Right, 4}, {"foo_bar", 7, XK_Left, 4},
      {"abc def", 3, XK_Right, 4}, {"abc def", 5, XK_Left, 4},  {"abc def", 4, XK_Left, 0},
      {"  ab", 0, XK_Right, 2},    {"foo", 0, XK_Left, 0},      {"foo", 3, XK_Right, 3},
  };
  Show();
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.Text) + " from " + std::to_string(c.From));
    Memo->SetText(c.Text);
    Place(1, c.From);
    Key(c.Key, ControlMask);
    EXPECT_EQ(Memo->FCursorPos, c.To);
  }
}

// The position of the line nearest to the pixel x, by measuring every prefix.
int NearestByEveryPrefix(TWGMEMO *memo, const std::string &line, int px, int start) {
  const Text16 text = Str8To16(line);
  const int length = Length16(text);
  // Copy16 counts from 1, so this is the width of the first n characters, and n = 0 measures the
  // empty prefix.
  auto width = [&](int n) { return memo->FFont->TextWidth(Copy16(text, 1, n)); };
  // The starting position is the first candidate, and the strict comparison below keeps it on a
  // tie. The limit to the line length matters when the cursor comes from a longer line.
  int best = std::min(start, length);
  for (int i = 0; i <= length; ++i)
    if (std::abs(width(i) - px) < std::abs(width(best) - px))
      best = i;
  return best;
}

TEST_F(MemoTest, VerticalMovesKeepNoColumn) {
  Show();
  const std::string longLine = "wide wide wide wide", shortLine = "il,";
  Memo->SetText(longLine + "\r\n" + shortLine + "\r\n" + longLine);
  // Position 10 of the wide line lies to the right of all of "il,", so the move down ends at
  // position 3, the end of that line.
  Place(1, 10);
  Key(XK_Down);
  EXPECT_EQ(Cursor(), (std::pair{2, 3}));
  Key(XK_Down);
  const int expected = NearestByEveryPrefix(Memo, longLine, Width(shortLine), 3);
  EXPECT_EQ(Cursor(), (std::pair{3, expected}));
  EXPECT_LT(expected, 10) << "no column is remembered";
  Key(XK_Up, ShiftMask);
  Key(XK_Up, ShiftMask);
  EXPECT_EQ(Memo->FCursorLine, 1);
  EXPECT_TRUE(Memo->HasSelection());
  Key(XK_Up);
  EXPECT_EQ(Memo->FCursorLine, 1) << "Up on the first line is consumed and stays";
  // The arrows must not reach the form, not even the Up that had nowhere to go.
  EXPECT_EQ(std::count(FormKeys.begin(), FormKeys.end(), KEY_UP), 0);
  EXPECT_EQ(std::count(FormKeys.begin(), FormKeys.end(), KEY_DOWN), 0);
}

TEST_F(MemoTest, PageKeysMoveByTheVisibleLinesWithinTheText) {
  std::string text;
  for (int i = 1; i <= 50; ++i)
    text += "line " + std::to_string(i) + "\r\n";
  Memo->SetText(text);
  Show();
  const int rows = Memo->VisibleLines();
  Key(XK_Next);
  EXPECT_EQ(Memo->FCursorLine, 1 + rows);
  EXPECT_EQ(Memo->FFirstLine, 2) << "scrolled so that the cursor line is the last visible one";
  Keys(XK_Next, 10);
  EXPECT_EQ(Memo->FCursorLine, 50);
  EXPECT_EQ(Memo->FFirstLine, 50 - rows + 1);
  Key(XK_Prior);
  EXPECT_EQ(Memo->FCursorLine, 50 - rows);
  Keys(XK_Prior, 10);
  EXPECT_EQ(Memo->FCursorLine, 1);
  EXPECT_EQ(Memo->FFirstLine, 1);
}

TEST_F(MemoTest, KeysWithoutTextReachTheFormAndChangeNothing) {
  Show();
  Memo->SetText("select 1");
  Place(1, 3);
  const KeySym keys[] = {XK_F9, XK_F1, XK_F4, XK_Tab, XK_Escape, XK_KP_Home, XK_KP_Begin};
  for (KeySym k : keys)
    Key(k);
  EXPECT_EQ(Memo->Text(), "select 1");
  EXPECT_EQ(Cursor(), (std::pair{1, 3}));
  EXPECT_EQ(Changes, 0);
  // The keypad keys without NumLock have no character: code 0 goes on to the form, uninserted.
  EXPECT_EQ(FormKeys, (std::vector<uint16_t>{KEY_F9, KEY_F1, KEY_F4, KEY_TAB, KEY_ESCAPE, 0, 0}));
  // Tab was among the keys and yet the memo is still the form's active widget.
  EXPECT_EQ(Form->FActiveWidget, Memo);
}

TEST_F(MemoTest, CharactersFromU8000UpAreTyped) {
  Show();
  Memo->SetText("ab");
  Key(XK_End);
  Key(FullwidthParen);
  Key(Hangul);
  EXPECT_EQ(Memo->GetLine(1), Str8To16("ab") + Char16(0xFF08) + Char16(0xAC00));
  // Text writes such characters as decimal escapes: 0xFF08 is 65288 and 0xAC00 is 44032.
  EXPECT_EQ(Memo->Text(), "ab^65288^44032");
  EXPECT_EQ(Changes, 2);
  EXPECT_TRUE(FormKeys.empty());
}

// With Shift the code of Insert pastes and with Ctrl it copies; the character of that code is
// typed over the selection with Shift, is no text with Ctrl, and the clipboard stays as it was.
TEST_F(MemoTest, TheCharacterWithTheCodeOfInsertIsTypedWithShiftNotCopiedWithCtrl) {
  Show();
  for (unsigned modifiers : {ShiftMask, ControlMask}) {
    SetClipboardText("clip");
    Memo->SetText("ab");
    Key(XK_End);
    // Selects the "b", so the Shift round must replace it and the Ctrl round would put "b" on the
    // clipboard if it copied.
    Key(XK_Left, ShiftMask);
    Key(HalfwidthBracket, modifiers);
    const Text16 typed = Str8To16("a") + Char16(0xFF63);
    EXPECT_EQ(Memo->GetLine(1), modifiers == ShiftMask ? typed : Str8To16("ab")) << modifiers;
    EXPECT_EQ(PeerClipboard(), "clip") << modifiers;
  }
  // Counts over both rounds: the typed character fires once, the Ctrl key and the SetText calls
  // not at all.
  EXPECT_EQ(Changes, 1);
}

TEST_F(MemoTest, ClickPlacesTheCursorNearestAndNeverBeyondTheLineEnd) {
  Memo->SetText("short\r\na much longer line here");
  Show();
  PointAt(Memo->WIDTH - 40, LineTop(1) + 4);
  FakeButton(1, true);
  FakeButton(1, false);
  ASSERT_TRUE(PumpUntil([&] { return Cursor() == std::pair{1, 5}; }));
  // One pixel past the boundary after nine characters, so the nearest position is clear. The check
  // below takes the 3-pixel margin off again because the helper measures from the start of the
  // text.
  const int x = 3 + Width("a much lo") + 1;
  PointAt(x, LineTop(2) + 4);
  FakeButton(1, true);
  FakeButton(1, false);
  ASSERT_TRUE(PumpUntil([&] { return Memo->FCursorLine == 2; }));
  EXPECT_EQ(Memo->FCursorPos, NearestByEveryPrefix(Memo, "a much longer line here", x - 3, 5));
  PointAt(3, Memo->HEIGHT - 6);
  FakeButton(1, true);
  FakeButton(1, false);
  ASSERT_TRUE(PumpUntil([&] {
    return Cursor() == std::pair{2, 0};
  })) << "below the last line: the last line";
}

TEST_F(MemoTest, DragSelectsAndStaysOnRealLinesAboveTheTopEdge) {
  Memo->SetText("first line\r\nsecond line\r\nthird line");
  Show();
  PointAt(3 + Width("sec"), LineTop(2) + 4);
  FakeButton(1, true);
  ASSERT_TRUE(PumpUntil([&] { return Cursor() == std::pair{2, 3}; }));
  PointAt(3 + Width("thi"), LineTop(3) + 4);
  ASSERT_TRUE(PumpUntil([&] { return Memo->FCursorLine == 3; }));
  EXPECT_EQ(Memo->SelectedText(), "ond line\r\nthi");
  // Above the memo, and far above it: the first line, never line 0 or less.
  for (int y : {-5, -2 * Memo->FLineHeight, -200}) {
    PointAt(3, y);
    ASSERT_TRUE(PumpUntil([&] { return Memo->FCursorLine == 1; })) << y;
  }
  FakeButton(1, false);
  SyncDisplays();
  EXPECT_EQ(Memo->SelectedText(), "first line\r\nsec");
  Key(XK_Delete);
  EXPECT_EQ(Memo->Text(), "ond line\r\nthird line");
  Type("x");
  EXPECT_EQ(Memo->Text(), "xond line\r\nthird line");
  // Motion without the button ends the drag.
  PointAt(3 + Width("third"), LineTop(2) + 4);
  // The check expects that nothing happens, so there is no condition to wait for; pumping for a
  // while gives an unwanted drag the chance to show.
  PumpEvents(50);
  EXPECT_FALSE(Memo->FMouseSelecting);
  EXPECT_EQ(Cursor(), (std::pair{1, 1}));
}

TEST_F(MemoTest, ShiftClickExtendsFromTheAnchor) {
  Memo->SetText("one two three");
  Show();
  Place(1, 4);
  PointAt(3 + Width("one two"), LineTop(1) + 4);
  // Shift is held as a real key around the click so that the button event itself carries the
  // modifier.
  FakeKey(XK_Shift_L, true);
  FakeButton(1, true);
  FakeButton(1, false);
  FakeKey(XK_Shift_L, false);
  SyncDisplays();
  ASSERT_TRUE(PumpUntil([&] { return Memo->HasSelection(); }));
  EXPECT_EQ(Memo->SelectedText(), "two");
}

TEST_F(MemoTest, ScrollBarsAppearOnlyWhenNeeded) {
  Show();
  TWGSCROLLBAR *v = Memo->FVScrollBar, *h = Memo->FHScrollBar;
  EXPECT_FALSE(v->FVisible);
  EXPECT_FALSE(h->FVisible);
  std::string wide(200, 'w');
  Memo->SetText("short\r\n" + wide + "\r\nshort");
  EXPECT_TRUE(h->FVisible);
  EXPECT_FALSE(v->FVisible);
  EXPECT_TRUE(Viewable(h->FWindow));
  EXPECT_EQ(h->WIDTH, Memo->WIDTH);
  // The bar covers the part of the longest line that does not fit, plus 2 pixels. A line of 1000
  // pixels with 290 visible gives 712.
  EXPECT_EQ(h->FMax, Memo->FLongestLineWidth - Memo->VisibleWidth() + 2);
  // Removing the wide line with the keyboard hides the bar again.
  Place(2, 0);
  Key(XK_End, ShiftMask);
  Key(XK_Delete);
  EXPECT_EQ(Memo->FLongestLineWidth, Width("short"));
  EXPECT_FALSE(h->FVisible);
  EXPECT_EQ(h->FWindow, 0u);
  // The vertical bar shows exactly when the lines exceed the rows.
  const int rows = (Memo->HEIGHT - 6) / Memo->FLineHeight;
  std::string text;
  for (int i = 0; i < rows; ++i)
    text += "x\r\n";
  Memo->SetText(text);
  EXPECT_EQ(Memo->LineCount(), rows);
  EXPECT_FALSE(v->FVisible);
  Memo->SetText(text + "x");
  EXPECT_TRUE(v->FVisible);
  EXPECT_TRUE(Viewable(v->FWindow));
  EXPECT_EQ(v->FMin, 1);
  // The vertical bar holds the number of the first visible line, from 1 up to the one that brings
  // the last line into view. One line more than fits gives a maximum of 2.
  EXPECT_EQ(v->FMax, rows + 1 - Memo->VisibleLines() + 1);
  EXPECT_DOUBLE_EQ(v->FSliderSize, static_cast<double>(Memo->VisibleLines()) / (rows + 1));
  // Both: the horizontal bar leaves room for the vertical one.
  Memo->SetText(text + wide);
  EXPECT_TRUE(v->FVisible);
  EXPECT_TRUE(h->FVisible);
  EXPECT_EQ(h->WIDTH, Memo->WIDTH - v->WIDTH);
  // The horizontal bar takes 18 pixels from the rows: 176 / 16 = 11 where 12 fitted before.
  EXPECT_EQ(Memo->VisibleLines(), (Memo->HEIGHT - 6 - 18) / Memo->FLineHeight);
}

TEST_F(MemoTest, ScrollBarArrowsScrollWithoutMovingTheCursor) {
  std::string text;
  for (int i = 1; i <= 40; ++i)
    text += std::string(60, 'm') + std::to_string(i) + "\r\n";
  Memo->SetText(text);
  Show();
  TWGSCROLLBAR *v = Memo->FVScrollBar, *h = Memo->FHScrollBar;
  ASSERT_TRUE(v->FVisible && h->FVisible);
  int rx, ry;
  WindowRootPosition(v->FWindow, rx, ry);
  // The bars are 18 pixels thick, so 9 pixels in from both edges is the middle of the arrow at the
  // bottom end.
  FakeClick(rx + 9, ry + v->HEIGHT - 9);
  ASSERT_TRUE(PumpUntil([&] { return Memo->FFirstLine == 2; }));
  WindowRootPosition(h->FWindow, rx, ry);
  FakeClick(rx + h->WIDTH - 9, ry + 9);
  ASSERT_TRUE(PumpUntil([&] { return Memo->FHOffset == 1; }));
  // The sideways wheel steps 16 pixels, not below 0.
  PointAt(50, 20);
  FakeButton(7, true);
  FakeButton(7, false);
  ASSERT_TRUE(PumpUntil([&] { return Memo->FHOffset == 17; }));
  // Button 6 is the wheel to the left. Two steps of 16 from 17 would give -15, so the second one
  // has to stop at 0.
  for (int i = 0; i < 2; ++i) {
    FakeButton(6, true);
    FakeButton(6, false);
  }
  ASSERT_TRUE(PumpUntil([&] { return Memo->FHOffset == 0; }));
  EXPECT_EQ(h->FPosition, 0);
  EXPECT_EQ(Cursor(), (std::pair{1, 0}));
  EXPECT_TRUE(Memo->FFocused) << "the bars never take the focus";
}

// End on the longest line scrolls as far as the horizontal bar goes: its right arrow and the
// sideways wheel have nothing more to show, its left arrow steps one pixel back.
TEST_F(MemoTest, AtTheEndOfTheLongestLineTheBarIsAtItsMaximum) {
  Memo->SetText("short\r\n" + std::string(100, 'w'));
  Show();
  TWGSCROLLBAR *h = Memo->FHScrollBar;
  ASSERT_TRUE(h->FVisible);
  Place(2, 0);
  Key(XK_End);
  // Taken as the reference: the right arrow and the wheel must leave this offset alone, and the
  // left arrow must lower it by exactly one.
  const int end = Memo->FHOffset;
  EXPECT_EQ(end, h->FMax);
  int rx, ry;
  WindowRootPosition(h->FWindow, rx, ry);
  FakeClick(rx + h->WIDTH - 9, ry + 9);
  SyncDisplays();
  EXPECT_EQ(Memo->FHOffset, end) << "right arrow";
  PointAt(50, 20);
  FakeButton(7, true);
  FakeButton(7, false);
  SyncDisplays();
  EXPECT_EQ(Memo->FHOffset, end) << "sideways wheel";
  FakeClick(rx + 9, ry + 9);
  ASSERT_TRUE(PumpUntil([&] { return Memo->FHOffset != end; }));
  EXPECT_EQ(Memo->FHOffset, end - 1) << "left arrow";
}

TEST_F(MemoTest, ResizingKeepsTheBarsAlongTheEdges) {
  std::string text;
  for (int i = 1; i <= 40; ++i)
    text += std::string(60, 'm') + "\r\n";
  Memo->SetText(text);
  Show();
  Memo->SetDimensions(10, 10, 250, 150);
  SyncDisplays();
  TWGSCROLLBAR *v = Memo->FVScrollBar, *h = Memo->FHScrollBar;
  // The vertical bar keeps the full height and the horizontal one stops 18 pixels short, so the
  // corner belongs to the vertical bar.
  EXPECT_EQ(v->LEFT, 250 - 18);
  EXPECT_EQ(v->HEIGHT, 150);
  EXPECT_EQ(h->TOP, 150 - 18);
  EXPECT_EQ(h->WIDTH, 250 - 18);
  EXPECT_EQ(Memo->VisibleLines(), (150 - 6 - 18) / Memo->FLineHeight);
  EXPECT_EQ(v->FMax, 40 - Memo->VisibleLines() + 1);
  // Asks the server for the real window geometry, since the widget fields could be right while the
  // X window was never moved.
  XWindowAttributes a;
  XGetWindowAttributes(Peer(), v->FWindow, &a);
  EXPECT_EQ(a.x, 250 - 18);
  EXPECT_EQ(a.height, 150);
}

TEST_F(MemoTest, WheelScrollsByLinesAndStopsAtTheEnd) {
  std::string text;
  for (int i = 1; i <= 100; ++i)
    text += "line " + std::to_string(i) + "\r\n";
  Memo->SetText(text);
  // Exactly ten lines plus the 6 pixels of margin. The lines are short enough that no horizontal
  // bar takes a row away.
  Memo->SetDimensions(10, 10, 300, 10 * Memo->FLineHeight + 6);
  Show();
  ASSERT_EQ(Memo->VisibleLines(), 10);
  PointAt(50, 20);
  FakeButton(5, true);
  FakeButton(5, false);
  // One notch scrolls three lines, from 1 to 4.
  ASSERT_TRUE(PumpUntil([&] { return Memo->FFirstLine == 4; }));
  EXPECT_EQ(Memo->FVScrollBar->FPosition, 4);
  EXPECT_EQ(Cursor(), (std::pair{1, 0})) << "the wheel never moves the cursor";
  for (int i = 0; i < 40; ++i) {
    FakeButton(5, true);
    FakeButton(5, false);
  }
  // The last possible first line is 100 - 10 + 1 = 91. Forty notches are more than enough to reach
  // it, and the pumping below lets the surplus ones try to go further.
  ASSERT_TRUE(PumpUntil([&] { return Memo->FFirstLine == 91; }));
  PumpEvents(50);
  EXPECT_EQ(Memo->FFirstLine, 91);
  FakeButton(4, true);
  FakeButton(4, false);
  ASSERT_TRUE(PumpUntil([&] { return Memo->FFirstLine == 88; }));
}

TEST_F(MemoTest, CopiesAndPastesSeveralLinesThroughAnXclipPeer) {
  Memo->SetText("hello\r\nworld\r\nfoo bar");
  Show();
  Place(1, 2);
  Keys(XK_Down, 2, ShiftMask);
  Key(XK_Home, ShiftMask);
  Keys(XK_Right, 2, ShiftMask);
  Key(XK_c, ControlMask);
  EXPECT_EQ(RunPeer("xclip -o -selection clipboard"), "llo\r\nworld\r\nfo");
  EXPECT_TRUE(Memo->HasSelection()) << "copying keeps the selection";

  Memo->SetText("HEADTAIL");
  Place(1, 4);
  // Once xclip owns the selection: its forked server may take it after the command returned.
  PeerOffers("one\ntwo\r\nthree");
  Changes = 0;
  Key(XK_v, ControlMask);
  // LF and CR LF in the pasted text both become line breaks. The first pasted line joins the text
  // before the cursor and the last one the text after it.
  EXPECT_EQ(Memo->Text(), "HEADone\r\ntwo\r\nthreeTAIL");
  EXPECT_EQ(Cursor(), (std::pair{3, 5}));
  EXPECT_EQ(Changes, 1);
  // The anchor follows the cursor: Shift+Right selects one character, not the pasted block.
  Key(XK_Right, ShiftMask);
  EXPECT_EQ(Memo->SelectedText(), "T");
  SetClipboardText("taken back"); // ends the xclip that served the paste
}

TEST_F(MemoTest, CharactersBeyondLatin1CrossTheClipboardAsUnicode) {
  Memo->SetText("x^337\r\n^8364y");
  Show();
  Keys(XK_Right, 2, ShiftMask);
  Key(XK_Down, ShiftMask);
  Key(XK_End, ShiftMask);
  Key(XK_c, ControlMask);
  // The bytes are UTF-8: C5 91 is character 337 and E2 82 AC is character 8364, each sent as
  // itself and not as its caret escape.
  EXPECT_EQ(RunPeer("xclip -o -selection clipboard"), "x\xC5\x91\r\n\xE2\x82\xACy");
  PeerTakesSelection("printf 'a\\305\\221\\nb' | xclip -i -selection clipboard >/dev/null 2>&1",
                     "CLIPBOARD");
  Memo->SetText("");
  Key(XK_v, ControlMask);
  EXPECT_EQ(Memo->GetLine(1), Str8To16("a") + Char16(0x151));
  EXPECT_EQ(Memo->Text(), "a^337\r\nb");
  SetClipboardText("taken back");
}

TEST_F(MemoTest, LongTextsArePastedWhole) {
  // Far more than the 64,000 bytes of one property read, from the memo itself and from xclip.
  std::string text;
  for (int i = 0; i < 6000; ++i)
    text += "row " + std::to_string(i) + " ^337 " + std::string(20, 'a' + i % 26) + "\r\n";
  text += "end";
  ASSERT_GT(text.size(), 200000u);
  Memo->SetText(text);
  Show();
  Keys(XK_Next, 6000 / Memo->VisibleLines() + 1, ShiftMask);
  Key(XK_End, ShiftMask);
  Key(XK_c, ControlMask);
  Memo->SetText("<>");
  Place(1, 1);
  Key(XK_v, ControlMask);
  EXPECT_EQ(Memo->Text(), "<" + text + ">");
  EXPECT_EQ(Cursor(), (std::pair{6001, 3}));

  const std::string path = testing::TempDir() + "memo_paste.txt";
  FILE *f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::string peerText;
  for (int i = 0; i < 9000; ++i)
    peerText += "peer line " + std::to_string(i) + std::string(30, 'z') + "\n";
  std::fwrite(peerText.data(), 1, peerText.size(), f);
  std::fclose(f);
  PeerTakesSelection("xclip -i -selection clipboard " + path + " >/dev/null 2>&1", "CLIPBOARD");
  Memo->SetText("");
  Key(XK_v, ControlMask);
  EXPECT_EQ(Memo->LineCount(), 9001);
  // A pasted break at the end opens a new empty line, unlike in SetText, so 9000 breaks give 9001
  // lines. Each break gained one CR, which makes the joined text 9000 bytes longer.
  EXPECT_EQ(Memo->Text().size(), peerText.size() + 9000) << "every LF became CR LF";
  EXPECT_EQ(Str16To8(Memo->GetLine(9000)), "peer line 8999" + std::string(30, 'z'));
  SetClipboardText("taken back");
  std::remove(path.c_str());
}

TEST_F(MemoTest, CutLeavesTheAnchorAtTheCursor) {
  std::string text;
  for (int i = 1; i <= 10; ++i)
    text += "line " + std::to_string(i) + (i < 10 ? "\r\n" : "");
  Memo->SetText(text);
  Show();
  Keys(XK_Down, 9, ShiftMask);
  Key(XK_End, ShiftMask);
  Key(XK_x, ControlMask);
  EXPECT_EQ(Memo->Text(), "");
  EXPECT_EQ(Memo->LineCount(), 1);
  EXPECT_EQ(Memo->FSelStartLine, 1);
  EXPECT_EQ(Memo->FSelStartPos, 0);
  Type("abc");
  Key(XK_Home);
  Key(XK_Right, ShiftMask);
  Key(XK_Delete);
  EXPECT_EQ(Memo->Text(), "bc");
  Key(XK_v, ControlMask);
  EXPECT_EQ(Memo->LineCount(), 10);
  EXPECT_EQ(Memo->FSelStartLine, 10) << "after a paste the anchor is at the cursor";
  Key(XK_Left, ShiftMask);
  EXPECT_EQ(Memo->SelectedText(), "0");
}

// Typing or pasting over a selection changes the text only when the new text differs from the
// selected one; OnChange says so exactly then.
TEST_F(MemoTest, ReplacingASelectionWithItsOwnTextIsNoChange) {
  struct Case {
    const char *text;
    int pos; // on line 1, where Shift+select starts
    KeySym select;
    int times;
    char typed;       // 0: paste
    const char *clip; // for a paste: nullptr copies the selection first
    const char *after;
    int changes;
  } cases[] = {
      {"abc def", 4, XK_End, 1, 0, nullptr, "abc def", 0},
      {"ab\r\ncd\r\nef", 1, XK_Down, 2, 0, nullptr, "ab\r\ncd\r\nef", 0},
      {"ab\r\ncd", 1, XK_Down, 1, 0, "x\ny", "ax\r\nyd", 1},
      {"abc", 1, XK_Right, 1, 'b', nullptr, "abc", 0},
      {"abc", 1, XK_Right, 1, 'x', nullptr, "axc", 1},
  };
  Show();
  for (const Case &c : cases) {
    Memo->SetText(c.text);
    Place(1, c.pos);
    Keys(c.select, c.times, ShiftMask);
    if (c.typed == 0 && !c.clip)
      Key(XK_c, ControlMask);
    if (c.clip)
      SetClipboardText(c.clip);
    // Reset after the copy, so the count covers the replacement alone.
    Changes = 0;
    if (c.typed)
      Type(std::string(1, c.typed));
    else
      Key(XK_v, ControlMask);
    EXPECT_EQ(Memo->Text(), c.after) << c.text;
    EXPECT_EQ(Changes, c.changes) << c.text;
  }
}

TEST_F(MemoTest, SelectionsOrderFarLinesAndLongLines) {
  // Ends compared as line x 65536 + position overflow from line 32768 and misorder lines of
  // more than 65535 characters.
  std::string text;
  for (int i = 1; i <= 40000; ++i) {
    text += 'l';
    text += std::to_string(i) + "\r\n";
  }
  Memo->SetText(text);
  Show();
  Place(39000, 0);
  Key(XK_Up, ShiftMask);
  Key(XK_c, ControlMask);
  EXPECT_EQ(RunPeer("xclip -o -selection clipboard"), "l38999\r\n");
  Key(XK_Delete);
  EXPECT_EQ(Memo->LineCount(), 39999);
  EXPECT_EQ(Str16To8(Memo->GetLine(38999)), "l39000");

  Memo->SetText(std::string(70000, 'a') + "b\r\ncd");
  Place(1, 70000);
  Key(XK_Down, ShiftMask);
  EXPECT_EQ(Cursor(), (std::pair{2, 2}));
  Key(XK_Delete);
  EXPECT_EQ(Memo->Text(), std::string(70000, 'a'));
  EXPECT_EQ(Cursor(), (std::pair{1, 70000}));
  SetClipboardText("");
}

TEST_F(MemoTest, PasteWhoseFormIsFreedMeanwhileTouchesNoFreedMemo) {
  auto *form = NewWidget<TReleasingForm>(nullptr);
  // Copied before anything can free the form, because the flag is read after the form's destructor
  // has run.
  std::shared_ptr<bool> freed = form->Freed;
  MakeForm(form);
  Memo->SetText("abc");
  // Whether the paste ends before or after the freeing, it never reports from a freed memo.
  Memo->OnChange = [freed](TWIDGET *) { EXPECT_FALSE(*freed); };
  Show();
  Place(1, 3);
  // From here on the fixture must not use Form or Memo: TearDown then has no form to delete, and
  // the memo goes with the form.
  Form.release(); // the form frees itself when it is closed
  {
    // While the paste waits for the owner the window is closed, which frees the form.
    TSlowOwner owner("pasted", 800, form->FWindow);
    TypeKey(XK_v, ControlMask);
    ASSERT_TRUE(PumpUntil([&] { return *freed; }, 5000));
    // Keeps delivering events after the form is gone, so that a late clipboard answer or change
    // report would show up here.
    PumpEvents(200);
  }
}

TEST_F(MemoTest, LongLinesAreMeasuredAndHitInFull) {
  // 64,000 characters are far wider than the 16 bits of one measurement.
  const int n = 64000;
  const int w = Width("a");
  Memo->SetText(std::string(n, 'a') + "\r\nshort");
  Show();
  EXPECT_EQ(Memo->FLongestLineWidth, n * w);
  EXPECT_EQ(Memo->FHScrollBar->FMax, n * w - Memo->VisibleWidth() + 2);
  Key(XK_End);
  EXPECT_EQ(Memo->CursorX(), n * w);
  EXPECT_EQ(Memo->FHOffset, n * w - Memo->VisibleWidth() + 2);
  EXPECT_EQ(Memo->FHOffset, Memo->FHScrollBar->FMax) << "scrolled as far as the bar goes";
  EXPECT_EQ(Memo->FHScrollBar->FPosition, Memo->FHOffset);
  // A click 10 characters left of the end lands there.
  const int x = 3 - Memo->FHOffset + (n - 10) * w + 1;
  PointAt(x, LineTop(1) + 4);
  FakeButton(1, true);
  FakeButton(1, false);
  ASSERT_TRUE(PumpUntil([&] { return Memo->FCursorPos == n - 10; }));
  // The visible end of the line is drawn.
  SyncDisplays();
  const int y = LineTop(1);
  // Reads the strip from the left margin to just before the click. Finding more than 50 pixels
  // that are not white shows that glyphs were drawn this far along the line.
  auto row = ReadPixels(Memo->FWindow, 3, y, x - 3 - 2, Memo->FLineHeight);
  EXPECT_GT(std::count_if(row.begin(), row.end(), [](unsigned long p) { return p != White; }), 50);
}

TEST_F(MemoTest, CursorAndSelectionShowOnlyWithTheFocus) {
  auto *other = NewWidget<TWGMEMO>(Form.get());
  other->SetDimensions(10, 220, 100, 40);
  Memo->SetText("abcdef\r\n\r\nxyz");
  Show();
  Place(3, 0);
  Key(XK_End, ShiftMask); // selects "xyz", cursor at its end
  Key(XK_Up);             // cursor to the empty line 2, no selection
  const int top2 = LineTop(2);
  EXPECT_EQ(ReadPixel(Memo->FWindow, 3, top2 + 2), Black) << "the cursor";
  EXPECT_EQ(ReadPixel(Memo->FWindow, 4, top2 + 2), Black);
  EXPECT_EQ(ReadPixel(Memo->FWindow, 6, top2 + 2), White);
  Place(1, 1);
  Keys(XK_Right, 3, ShiftMask); // "bcd"
  // Uses the bottom pixel row of the line, where these letters leave the background showing, so
  // the colour read is that of the selection and not of a glyph.
  const int y = LineTop(1) + Memo->FLineHeight - 1;
  const int inside = 3 + Width("bc"), outside = 3 + Width("abcde") + 2;
  EXPECT_EQ(ReadPixel(Memo->FWindow, inside, y), Navy) << "the selection is inverted";
  EXPECT_EQ(ReadPixel(Memo->FWindow, outside, y), White);
  Form->SetActiveWidget(other);
  SyncDisplays();
  EXPECT_FALSE(Memo->FFocused);
  EXPECT_EQ(ReadPixel(Memo->FWindow, inside, y), White) << "no selection without the focus";
  // The cursor stood after "abcd" while the memo had the focus, so this is where it would still be
  // seen.
  EXPECT_EQ(ReadPixel(Memo->FWindow, 3 + Width("abcd"), LineTop(1) + 2), White)
      << "no cursor without the focus";
  EXPECT_TRUE(Memo->HasSelection());
}

TEST_F(MemoTest, SqueezedBelowOneLineTheCursorLineStaysInView) {
  Memo->SetText("1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8");
  Memo->SetDimensions(10, 10, 300, Memo->FLineHeight / 2);
  Show();
  // Half a line height would divide to zero rows. The count stays at least 1, which keeps the
  // cursor line and the first visible line the same below.
  EXPECT_EQ(Memo->VisibleLines(), 1);
  Place(5, 1);
  Type("x");
  EXPECT_EQ(Memo->FFirstLine, 5);
  Key(XK_Down);
  EXPECT_EQ(Memo->FFirstLine, 6);
  EXPECT_EQ(Memo->Text(), "1\r\n2\r\n3\r\n4\r\n5x\r\n6\r\n7\r\n8");
}

TEST_F(MemoTest, MaxLengthStopsTypingButNotEditing) {
  Memo->SetText("ab\r\ncd");
  // The text has four characters without its break, so "x" fills the limit and "y" and "z" are
  // refused. BackSpace then makes room for "q".
  Memo->FMaxLength = 5;
  Show();
  Key(XK_End);
  Type("xyz");
  EXPECT_EQ(Memo->Text(), "abx\r\ncd") << "line breaks do not count";
  Key(XK_BackSpace);
  Type("q");
  EXPECT_EQ(Memo->Text(), "abq\r\ncd");
  // The "x", the BackSpace and the "q"; the refused characters report no change.
  EXPECT_EQ(Changes, 3);
}

TEST_F(MemoTest, FontChangeRemeasuresTheLines) {
  Memo->SetText("some text");
  Show();
  const int before = Memo->FLongestLineWidth, height = Memo->HEIGHT;
  Memo->SetFontName("Arial-20");
  EXPECT_EQ(Memo->GetFontName(), "Arial-20");
  EXPECT_EQ(Memo->FLongestLineWidth, Memo->FFont->TextWidth(Str8To16("some text")));
  EXPECT_GT(Memo->FLongestLineWidth, before);
  // The default height comes from the font, but a later font change must not resize the memo.
  EXPECT_EQ(Memo->HEIGHT, height);
}

// The memo keeps its font and the widths measured with it.
TEST_F(MemoTest, AFontThatCannotBeOpenedKeepsTheOldOne) {
  Memo->SetText("some text");
  Show();
  TGFXFONT *before = Memo->FFont.get();
  const int width = Memo->FLongestLineWidth;
  // The failure is reported on standard output, so the capture has to start before the call.
  testing::internal::CaptureStdout();
  Memo->SetFontName("Arial-10:weight=bogus");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "error opening font.\n");
  // Comparing the pointers shows that the very same font object is still in use, not an equal one
  // opened again.
  EXPECT_EQ(Memo->FFont.get(), before);
  EXPECT_EQ(Memo->GetFontName(), "#Edit1");
  EXPECT_EQ(Memo->FLongestLineWidth, width);
}

} // namespace
