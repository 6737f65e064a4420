// The edit on a real X server, driven by XTest keys and buttons: cursor and word movement,
// Shift selection and its deletion, scrolling, password mode, OnChange, the clipboard keys
// against a second client (xclip), mouse placement and dragging, keys that carry no character
// or a character above 0x7FFF, and its pixels focused and unfocused.
#include <gtest/gtest.h>

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "display/clipboard.h"
#include "display/keycodes.h"
#include "display/xdisplay.h"
#include "support/widgetcheck.h"
#include "support/xharness.h"
#include "widgets/gfxform.h"
#include "widgets/wgbutton.h"
#include "widgets/wgedit.h"

namespace {

constexpr unsigned long White = 0xFFFFFF, Black = 0x000000;

// Keysyms the default keymap lacks, put on free key codes before the toolkit reads the keymap:
// a keypad function key (no character) and characters from 0x8000 up.
struct ExtraKey {
  KeySym Sym;
  KeyCode Code = 0;
};
ExtraKey ExtraKeys[] = {
    {XK_KP_F1},      // no character: key code 0
    {0x100FF08},     // U+FF08 FULLWIDTH LEFT PARENTHESIS, 0xFF08 is also BackSpace
    {0x100AC00},     // U+AC00 HANGUL SYLLABLE GA
    {0x1009AD8},     // U+9AD8, a CJK ideograph
    {0x100FFFF - 1}, // U+FFFE, whose code is close to Delete
};

KeyCode ExtraKeyCode(KeySym sym) {
  for (const ExtraKey &k : ExtraKeys)
    if (k.Sym == sym)
      return k.Code;
  return 0;
}

void MapExtraKeys() {
  Display *peer = Peer();
  int lo, hi, per;
  XDisplayKeycodes(peer, &lo, &hi);
  KeySym *map = XGetKeyboardMapping(peer, lo, hi - lo + 1, &per);
  size_t next = 0;
  for (int code = hi; code >= lo && next < std::size(ExtraKeys); --code) {
    bool unused = true;
    for (int i = 0; i < per; ++i)
      unused = unused && map[(code - lo) * per + i] == NoSymbol;
    if (!unused)
      continue;
    ExtraKeys[next].Code = static_cast<KeyCode>(code);
    XChangeKeyboardMapping(peer, code, 1, &ExtraKeys[next].Sym, 1);
    ++next;
  }
  XFree(map);
  XSync(peer, False);
}

void UnmapExtraKeys() {
  KeySym none = NoSymbol;
  for (const ExtraKey &k : ExtraKeys)
    if (k.Code)
      XChangeKeyboardMapping(Peer(), k.Code, 1, &none, 1);
  XSync(Peer(), False);
}

Atom ClipboardAtom() { return XInternAtom(Peer(), "CLIPBOARD", False); }

class EditTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    MapExtraKeys();
    OpenToolkitDisplay();
  }
  static void TearDownTestSuite() { UnmapExtraKeys(); }

  void SetUp() override {
    Form.reset(NewWidget<TKeyForm>(nullptr));
    Form->FWindowPosition = WINPOS_AT_LEFT_TOP;
    Form->SetDimensions(100, 100, 400, 150);
    Edit = CreateEdit(Form.get(), 10, 10, 200, 0);
    Edit->OnChange = [this](TWIDGET *sender) {
      EXPECT_EQ(sender, Edit);
      ++Changes;
    };
    Other = CreateEdit(Form.get(), 10, 60, 200, 0);
  }
  void TearDown() override {
    FakeButton(1, false);
    Form.reset();
    SyncDisplays();
  }

  void Show() {
    ASSERT_TRUE(ShowAndFocus(Form.get()));
    ASSERT_EQ(Form->FActiveWidget, Edit);
    SyncDisplays();
  }
  // Types the key with the modifiers and waits until the edit has handled it.
  void Key(KeySym sym, unsigned mods = 0) {
    int expected = Form->KeyUps + 1 + std::popcount(mods);
    TypeKey(sym, mods);
    ASSERT_TRUE(PumpUntil([&] { return Form->KeyUps >= expected; })) << std::hex << sym;
  }
  void KeyCodeOf(KeySym sym) {
    KeyCode code = ExtraKeyCode(sym);
    ASSERT_NE(code, 0) << "no free key code for " << std::hex << sym;
    int expected = Form->KeyUps + 1;
    XTestFakeKeyEvent(Peer(), code, True, CurrentTime);
    XTestFakeKeyEvent(Peer(), code, False, CurrentTime);
    XSync(Peer(), False);
    ASSERT_TRUE(PumpUntil([&] { return Form->KeyUps >= expected; })) << std::hex << sym;
  }
  void Type(const std::string &text) {
    for (char c : text)
      Key(static_cast<unsigned char>(c));
  }
  void MoveTo(TWIDGET *w, int x, int y) {
    int rx, ry;
    WindowRootPosition(w->FWindow, rx, ry);
    FakeMotion(rx + x, ry + y);
  }
  void ClickAt(int x, unsigned mods = 0) {
    MoveTo(Edit, x, 8);
    if (mods)
      FakeKey(XK_Shift_L, true);
    FakeButton(1, true);
    FakeButton(1, false);
    if (mods)
      FakeKey(XK_Shift_L, false);
    PumpEvents(150);
  }
  int Width(const std::string &text) { return Edit->FFont->TextWidth(Str8To16(text)); }
  std::string Text() { return Edit->GetText8(); }

  std::unique_ptr<TKeyForm> Form;
  TWGEDIT *Edit = nullptr;
  TWGEDIT *Other = nullptr;
  int Changes = 0;
};

TEST_F(EditTest, DefaultsAndCreateEdit) {
  auto *plain = NewWidget<TWGEDIT>(Form.get());
  EXPECT_EQ(plain->WIDTH, 120);
  ASSERT_TRUE(plain->FFont);
  EXPECT_EQ(plain->HEIGHT, plain->FFont->Height() + 6);
  EXPECT_TRUE(plain->FFocusable);
  EXPECT_EQ(plain->FBackgroundColor, 0x80000002u);
  EXPECT_EQ(plain->FMouseCursor, 152u);
  EXPECT_EQ(plain->GetFontName(), "#Edit1");
  EXPECT_EQ(Edit->LEFT, 10);
  EXPECT_EQ(Edit->WIDTH, 200);
  EXPECT_EQ(Edit->HEIGHT, plain->HEIGHT) << "height 0 keeps the font height + 6";
  EXPECT_EQ(CreateEdit(Form.get(), 0, 0, 50, 40)->HEIGHT, 40);
}

TEST_F(EditTest, SetTextPutsTheCursorAtTheEndWithoutSelectionOrOnChange) {
  Edit->FSelStart = 1;
  Edit->FSelLength = 1;
  Edit->SetText8("hello");
  EXPECT_EQ(Edit->FCursorPos, 5);
  EXPECT_EQ(Edit->FSelStart, 5);
  EXPECT_EQ(Edit->FSelLength, 0);
  EXPECT_EQ(Changes, 0);
}

// The listed word steps, and the steps from the edge of a word, which must not skip the next.
TEST_F(EditTest, CtrlArrowsMoveByWords) {
  struct Case {
    int from;
    KeySym key;
    int to;
  } cases[] = {{7, XK_Left, 4},  {4, XK_Left, 0}, {0, XK_Right, 4}, {4, XK_Right, 7},
               {3, XK_Right, 4}, {5, XK_Left, 4}, {0, XK_Left, 0},  {7, XK_Right, 7}};
  Edit->SetText8("abc def");
  Show();
  for (const Case &c : cases) {
    Edit->FCursorPos = Edit->FSelStart = c.from;
    Key(c.key, ControlMask);
    EXPECT_EQ(Edit->FCursorPos, c.to) << c.from << " " << std::hex << c.key;
    EXPECT_EQ(Edit->FSelLength, 0);
  }
}

TEST_F(EditTest, ShiftEndSelectsAndTypingReplacesTheSelection) {
  Edit->SetText8("abcdef");
  Show();
  Key(XK_Home);
  Key(XK_Right);
  Key(XK_Right);
  Key(XK_End, ShiftMask);
  EXPECT_EQ(Edit->FSelStart, 2);
  EXPECT_EQ(Edit->FSelLength, 4);
  EXPECT_TRUE(Edit->FSelecting);
  EXPECT_EQ(Str16To8(Edit->GetSelectedText()), "cdef");
  Key(XK_x);
  EXPECT_EQ(Text(), "abx");
  EXPECT_EQ(Edit->FCursorPos, 3);
  EXPECT_EQ(Edit->FSelLength, 0);
}

TEST_F(EditTest, ShiftHomeGivesANegativeSelectionThatDeleteRemoves) {
  Edit->SetText8("abcdef");
  Show();
  Key(XK_Left);
  Key(XK_Left);
  Key(XK_Home, ShiftMask);
  EXPECT_EQ(Edit->FSelLength, -4);
  EXPECT_EQ(Str16To8(Edit->GetSelectedText()), "abcd");
  Key(XK_Delete);
  EXPECT_EQ(Text(), "ef");
  EXPECT_EQ(Edit->FCursorPos, 0);
  EXPECT_EQ(Edit->FSelLength, 0);
}

TEST_F(EditTest, BackSpaceIgnoresTheSelectionAndLeftAtZeroOnlyClearsIt) {
  Edit->SetText8("abcdef");
  Show();
  Key(XK_Left, ShiftMask);
  Key(XK_Left, ShiftMask);
  ASSERT_EQ(Edit->FSelLength, -2);
  Key(XK_BackSpace);
  EXPECT_EQ(Text(), "abcef");
  EXPECT_EQ(Edit->FCursorPos, 3);
  EXPECT_EQ(Edit->FSelLength, 0);
  Key(XK_Home, ShiftMask);
  Key(XK_Home);
  Key(XK_Home, ShiftMask);
  Key(XK_End, ShiftMask);
  Key(XK_Home, ShiftMask);
  ASSERT_EQ(Edit->FCursorPos, 0);
  Edit->FSelStart = 3;
  Edit->FSelLength = -3;
  Key(XK_Left);
  EXPECT_EQ(Edit->FCursorPos, 0);
  EXPECT_EQ(Edit->FSelLength, 0);
  EXPECT_EQ(Form->FActiveWidget, Edit) << "Left is consumed";
}

TEST_F(EditTest, TabReturnUpAndDownMoveTheFocusLeftAndRightDoNot) {
  Show();
  for (KeySym key : {XK_Tab, XK_Return, XK_Down, XK_Up}) {
    Form->SetActiveWidget(Edit);
    Key(key);
    EXPECT_EQ(Form->FActiveWidget, Other) << std::hex << key;
  }
  Form->SetActiveWidget(Edit);
  Key(XK_Right);
  Key(XK_Left);
  EXPECT_EQ(Form->FActiveWidget, Edit);
}

TEST_F(EditTest, LongTextScrollsToKeepTheCursorTwoPixelsInside) {
  Edit->SetText8(std::string(60, 'W'));
  int c = Width(std::string(60, 'W')), v = Edit->WIDTH - 6;
  EXPECT_EQ(Edit->FDrawOffset, c - v + 2);
  Show();
  // The cursor stands at w - 5 and w - 4; the frame's light edge follows at w - 2.
  int w = Edit->WIDTH, y = Edit->HEIGHT / 2;
  EXPECT_EQ(ReadPixel(Edit->FWindow, w - 5, y), Black);
  EXPECT_EQ(ReadPixel(Edit->FWindow, w - 4, y), Black);
  EXPECT_EQ(ReadPixel(Edit->FWindow, w - 3, y), White);
  Key(XK_Home);
  EXPECT_EQ(Edit->FDrawOffset, 0);
  Key(XK_End);
  EXPECT_EQ(Edit->FDrawOffset, c - v + 2);
  Key(XK_Left, ControlMask);
  EXPECT_EQ(Edit->FDrawOffset, 0) << "back at the start of the one word: offset 0";
}

TEST_F(EditTest, OnChangeFiresOncePerTextChangingKey) {
  Show();
  Type("ab");
  EXPECT_EQ(Changes, 2);
  Key(XK_Left);
  Key(XK_Home);
  Key(XK_BackSpace); // at 0: nothing to delete
  Key(XK_Tab);
  EXPECT_EQ(Changes, 2);
  Form->SetActiveWidget(Edit);
  Key(XK_End, ShiftMask);
  Key(XK_Delete); // deletes the selection
  EXPECT_EQ(Text(), "");
  EXPECT_EQ(Changes, 3);
  Edit->SetText8("set");
  EXPECT_EQ(Changes, 3);
}

TEST_F(EditTest, MaxLengthDropsTypedAndCutsPastedCharacters) {
  Edit->FMaxLength = 3;
  Show();
  Type("abcd");
  EXPECT_EQ(Text(), "abc");
  EXPECT_EQ(Changes, 3);
  Key(XK_BackSpace);
  PeerOffers("XYZ");
  Key(XK_v, ControlMask);
  EXPECT_EQ(Text(), "abX");
  EXPECT_EQ(Edit->FCursorPos, 3);
}

TEST_F(EditTest, CopyAndCutReachAnotherClient) {
  Edit->SetText8("hello world");
  Show();
  Key(XK_Left, ShiftMask | ControlMask);
  ASSERT_EQ(Str16To8(Edit->GetSelectedText()), "world");
  Key(XK_c, ControlMask);
  EXPECT_EQ(PeerClipboard(), "world");
  EXPECT_EQ(Edit->FSelLength, -5) << "the selection stays after a copy";
  Key(XK_Home);
  Key(XK_Right, ShiftMask);
  Key(XK_x, ControlMask);
  EXPECT_EQ(PeerClipboard(), "h");
  EXPECT_EQ(Text(), "ello world");
  Key(XK_End, ShiftMask);
  Key(XK_Insert, ControlMask);
  EXPECT_EQ(PeerClipboard(), "ello world");
}

TEST_F(EditTest, PasteFromAnotherClientReplacesTheSelection) {
  Edit->SetText8("abcdef");
  Show();
  Key(XK_Left);
  Key(XK_Left);
  Key(XK_Left, ShiftMask);
  Key(XK_Left, ShiftMask);
  PeerOffers("XY");
  Key(XK_v, ControlMask);
  EXPECT_EQ(Text(), "abXYef");
  EXPECT_EQ(Edit->FCursorPos, 4);
  EXPECT_EQ(Changes, 1);
  // The anchor follows the pasted text: a Shift step selects one character, not the paste.
  Key(XK_Right, ShiftMask);
  EXPECT_EQ(Str16To8(Edit->GetSelectedText()), "e");
  PeerOffers("Z");
  Key(XK_Insert, ShiftMask);
  EXPECT_EQ(Text(), "abXYZf");
}

TEST_F(EditTest, PasteWithoutOwnerInsertsNothing) {
  Edit->SetText8("abc");
  Show();
  Key(XK_Left, ShiftMask);
  XSetSelectionOwner(Peer(), ClipboardAtom(), None, CurrentTime);
  XSync(Peer(), False);
  Key(XK_v, ControlMask);
  EXPECT_EQ(Text(), "ab") << "only the selection goes";
  EXPECT_EQ(Edit->FCursorPos, 2);
}

// The paste waits for the owner in a nested loop that delivers what is queued meanwhile: here a
// click that releases the edit's form. The form is freed only after the paste has finished on
// the edit that still exists, never under it.
TEST_F(EditTest, AnEditFreedDuringItsPasteStops) {
  std::unique_ptr<TGFXFORM> other(NewWidget<TGFXFORM>(nullptr));
  other->FWindowPosition = WINPOS_AT_LEFT_TOP;
  other->SetDimensions(100, 320, 200, 80);
  bool freed = false;
  auto *closer = CreateButton(other.get(), 10, 10, 100, "Close", [&](TWIDGET *) {
    Form.release()->Release();
    freed = true;
  });
  other->Show();
  ASSERT_TRUE(PumpUntil([&] { return Viewable(closer->FWindow); }));
  Show();
  PeerOffers("pasted");
  int x, y;
  WindowRootPosition(closer->FWindow, x, y);
  // Key and click are queued together, so the click arrives while the paste waits.
  TypeKey(XK_v, ControlMask);
  FakeClick(x + 10, y + 5);
  ASSERT_TRUE(PumpUntil([&] { return freed; }));
  PumpEvents(300);
  EXPECT_EQ(Changes, 1) << "the paste ends on the living edit";
  EXPECT_TRUE(GfxActiveForm == nullptr || GfxActiveForm == other.get())
      << "the freed form is forgotten";
}

TEST_F(EditTest, PasswordModeShowsAsterisksAndKeepsTheClipboard) {
  Edit->FPasswordMode = true;
  Edit->SetText8("secret");
  auto *stars = CreateEdit(Form.get(), 10, 100, 200, 0);
  stars->SetText8("******");
  Show();
  SetClipboardText("before");
  Key(XK_Home, ShiftMask);
  Key(XK_c, ControlMask);
  Key(XK_x, ControlMask);
  EXPECT_EQ(PeerClipboard(), "before");
  EXPECT_EQ(Edit->GetText8(), "secret");
  // Same pixels as a plain edit showing six asterisks (both unfocused).
  Form->SetActiveWidget(Other);
  SyncDisplays();
  int w = Edit->WIDTH, h = Edit->HEIGHT;
  EXPECT_EQ(ReadPixels(Edit->FWindow, 0, 0, w, h), ReadPixels(stars->FWindow, 0, 0, w, h));
  // Clicks are measured on the asterisks.
  ClickAt(3 + Width("***"));
  EXPECT_EQ(Edit->FCursorPos, 3);
  EXPECT_EQ(Edit->FDrawOffset, 0);
}

TEST_F(EditTest, MousePlacesTheCursorAndDragsAndShiftClickExtendTheSelection) {
  Edit->SetText8("abcdefgh");
  Show();
  ClickAt(3 + Width("ab") + 1);
  EXPECT_EQ(Edit->FCursorPos, 2);
  EXPECT_EQ(Edit->FSelLength, 0);
  ClickAt(3 + Width("abcde") - 1, ShiftMask);
  EXPECT_EQ(Edit->FCursorPos, 5);
  EXPECT_EQ(Edit->FSelStart, 2);
  EXPECT_EQ(Edit->FSelLength, 3);
  ClickAt(190);
  EXPECT_EQ(Edit->FCursorPos, 8) << "right of the text: the end";
  MoveTo(Edit, 3 + Width("abcdef"), 8);
  FakeButton(1, true);
  PumpEvents(100);
  for (int x = 3 + Width("abcdef"); x >= 0; x -= 4)
    MoveTo(Edit, x, 8);
  MoveTo(Edit, 0, 8);
  PumpUntil([&] { return Edit->FCursorPos == 0; }, 1000);
  FakeButton(1, false);
  PumpEvents(50);
  EXPECT_EQ(Edit->FCursorPos, 0);
  EXPECT_EQ(Edit->FSelStart, 6);
  EXPECT_EQ(Edit->FSelLength, -6);
}

// A click on a long line finds its position among tens of thousands without freezing.
TEST_F(EditTest, ClickOnAVeryLongLine) {
  std::string text;
  for (int i = 0; i < 4000; ++i)
    text += "ab ";
  Edit->SetText8(text);
  Show();
  // Wider than 16 bits of pixels: the cursor still ends two pixels inside the box, drawn after
  // the last characters.
  int w = Edit->WIDTH, y = Edit->HEIGHT / 2;
  ASSERT_GT(Edit->FDrawOffset, 70000);
  EXPECT_EQ(ReadPixel(Edit->FWindow, w - 5, y), Black);
  int ink = 0;
  for (unsigned long p : ReadPixels(Edit->FWindow, w - 40, 3, 34, Edit->FFont->Height()))
    ink += p != White;
  EXPECT_GT(ink, 5) << "the end of the text is drawn";
  ClickAt(w - 5);
  EXPECT_EQ(Edit->FCursorPos, 12000) << "the nearest position is the cursor's own";
  ClickAt(w - 5 - Width("b ") - 1);
  EXPECT_EQ(Edit->FCursorPos, 11998);
  Key(XK_Home);
  ClickAt(3 + Width("ab ab a"));
  EXPECT_EQ(Edit->FCursorPos, 7);
}

TEST_F(EditTest, KeysWithoutACharacterInsertNothingAndGoOn) {
  Edit->SetText8("ab");
  Show();
  KeyCodeOf(XK_KP_F1);
  EXPECT_EQ(Edit->TEXT, Str8To16("ab"));
  EXPECT_EQ(Changes, 0);
  // A message that claims a character of code 0 inserts nothing either.
  uint16_t key = 0, shift = SS_CHAR;
  bool consumed = true;
  Edit->DoKeyDown(key, shift, consumed);
  EXPECT_FALSE(consumed);
  EXPECT_EQ(Text(), "ab");
}

TEST_F(EditTest, CharactersFrom0x8000UpAreInserted) {
  Edit->SetText8("ab");
  Show();
  KeyCodeOf(0x100FF08);
  KeyCodeOf(0x100AC00);
  KeyCodeOf(0x1009AD8);
  KeyCodeOf(0x100FFFE);
  Text16 expected =
      Str8To16("ab") + Char16(0xFF08) + Char16(0xAC00) + Char16(0x9AD8) + Char16(0xFFFE);
  EXPECT_EQ(Edit->TEXT, expected);
  EXPECT_EQ(Edit->FCursorPos, 6);
  EXPECT_EQ(Changes, 4);
}

TEST_F(EditTest, FocusedAndUnfocusedPixels) {
  Edit->SetText8("ab");
  Show();
  Key(XK_Left, ShiftMask);
  SyncDisplays();
  int w = Edit->WIDTH, h = Edit->HEIGHT;
  // The sunken frame.
  EXPECT_EQ(ReadPixel(Edit->FWindow, 0, 0), 0x808080u);
  EXPECT_EQ(ReadPixel(Edit->FWindow, 1, 1), 0x404040u);
  EXPECT_EQ(ReadPixel(Edit->FWindow, w - 1, h - 1), White);
  EXPECT_EQ(ReadPixel(Edit->FWindow, w - 2, h - 2), 0xE0E0E0u);
  // The cursor is a 2-pixel bar at the start of the selected "b", the selection is inverted.
  int c = 3 + Width("a"), b = Width("ab") - Width("a");
  EXPECT_EQ(ReadPixel(Edit->FWindow, c, 4), Black);
  EXPECT_EQ(ReadPixel(Edit->FWindow, c + 1, 4), Black);
  int inverted = 0;
  for (unsigned long p : ReadPixels(Edit->FWindow, c + 2, 3, b - 2, Edit->FFont->Height()))
    inverted += p != White && p != Black;
  EXPECT_GT(inverted, 10);
  Form->SetActiveWidget(Other);
  SyncDisplays();
  EXPECT_EQ(ReadPixel(Edit->FWindow, c, 4), White) << "no cursor without the focus";
  for (unsigned long p : ReadPixels(Edit->FWindow, 2, 2, w - 4, 2))
    EXPECT_EQ(p, White);
}

// 3,000 "m" are wider than the 16 bits of X coordinates: selected from either end, the whole
// visible text is inverted (white turns into the selection colour).
TEST_F(EditTest, ASelectionWiderThanSixteenBitsOfPixelsIsInverted) {
  const std::string text(3000, 'm');
  Edit->SetText8(text);
  Show();
  ASSERT_GT(Width(text), 32767);
  struct Case {
    KeySym from, to;
  } cases[] = {{XK_End, XK_Home}, {XK_Home, XK_End}};
  for (const Case &c : cases) {
    Key(c.from);
    Key(c.to, ShiftMask);
    ASSERT_EQ(std::abs(Edit->FSelLength), 3000);
    SyncDisplays();
    const auto pixels = ReadPixels(Edit->FWindow, 3, 3, Edit->WIDTH - 6, Edit->FFont->Height());
    const auto inverted = std::count(pixels.begin(), pixels.end(), 0x000080ul);
    EXPECT_GT(inverted, static_cast<long>(pixels.size() / 3)) << std::hex << c.to;
  }
}

// The edit goes on measuring and painting with its font: a nil font would crash the next key.
TEST_F(EditTest, AFontThatCannotBeOpenedKeepsTheOldOne) {
  Edit->SetText(Str8To16("text"));
  Show();
  TGFXFONT *before = Edit->FFont.get();
  testing::internal::CaptureStdout();
  Edit->SetFontName("Arial-10:weight=bogus");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "error opening font.\n");
  EXPECT_EQ(Edit->FFont.get(), before);
  EXPECT_EQ(Edit->GetFontName(), "#Edit1");
  Type("ab");
  EXPECT_EQ(Text(), "textab");
  EXPECT_EQ(Edit->FCursorPos, 6);
}

} // namespace
