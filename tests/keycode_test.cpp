// Key codes: the keysym-to-character translation of every keysym set, the keypad, the keys
// outside the sets and the clipboard key classification.
#include "display/keycodes.h"

#include <gtest/gtest.h>

namespace {

struct KeyCase {
  uint32_t KeySym;
  uint16_t Code;
};

void ExpectCodes(std::initializer_list<KeyCase> cases) {
  for (const KeyCase &c : cases) {
    SCOPED_TRACE(testing::Message() << "keysym 0x" << std::hex << c.KeySym);
    EXPECT_EQ(KeySymToKeyCode(c.KeySym), c.Code);
  }
}

TEST(KeySymToKeyCode, KeysTheWidgetsCompareAgainst) {
  ExpectCodes({
      {0x0061, 0x61},          // a
      {0x06C1, 0x0430},        // Cyrillic_a
      {0x20AC, 0x20AC},        // EuroSign
      {0xFFB7, '7'},           // KP_7
      {0xFF95, 0},             // KP_Home
      {0xFFC2, 0xFFC2},        // F5
      {0xFF08, KEY_BACKSPACE}, // BackSpace
      {0xFF09, KEY_TAB},       // Tab
      {0xFE20, KEY_SHIFTTAB},  // ISO_Left_Tab
      {0xFF0D, KEY_RETURN},    // Return
      {0xFF8D, KEY_RETURN},    // KP_Enter
      {0xFF1B, KEY_ESCAPE},    // Escape
      {0xFF50, KEY_HOME},      // Home
      {0xFF51, KEY_LEFT},      // Left
      {0xFF52, KEY_UP},        // Up
      {0xFF53, KEY_RIGHT},     // Right
      {0xFF54, KEY_DOWN},      // Down
      {0xFF55, KEY_PGUP},      // Prior
      {0xFF56, KEY_PGDN},      // Next
      {0xFF57, KEY_END},       // End
      {0xFF63, KEY_INSERT},    // Insert
      {0xFFFF, KEY_DELETE},    // Delete
      {0xFFBE, KEY_F1},        // F1
      {0xFFC1, KEY_F4},        // F4
      {0xFFC6, KEY_F9},        // F9
      {0xFFC9, 0xFFC9},        // F12
      {0x0020, ' '},           // space
  });
}

TEST(KeySymToKeyCode, Latin1MapsPrintablesToThemselvesAndControlsToZero) {
  for (uint32_t k = 0x20; k <= 0x7E; ++k)
    EXPECT_EQ(KeySymToKeyCode(k), k) << std::hex << k;
  for (uint32_t k = 0x7F; k <= 0x9F; ++k)
    EXPECT_EQ(KeySymToKeyCode(k), 0) << std::hex << k;
  for (uint32_t k = 0xA0; k <= 0xFF; ++k)
    EXPECT_EQ(KeySymToKeyCode(k), k) << std::hex << k;
  // Below the set's first keysym the code stays the keysym.
  ExpectCodes({{0x001F, 0x001F}, {0x0000, 0x0000}});
}

// The first and last keysym of each set, an unassigned keysym (0), and the keysyms just outside
// the set's range, which keep their low 16 bits.
TEST(KeySymToKeyCode, SetBoundsAndUnassignedKeysyms) {
  ExpectCodes({
      // Latin-2
      {0x01A0, 0x01A0},
      {0x01A1, 0x0104},
      {0x01FF, 0x02D9},
      // Latin-3
      {0x02A0, 0x02A0},
      {0x02A1, 0x0126},
      {0x02A4, 0},
      {0x02FE, 0x015D},
      {0x02FF, 0x02FF},
      // Latin-4
      {0x03A0, 0x03A0},
      {0x03A1, 0},
      {0x03A2, 0x0138},
      {0x03FE, 0x016B},
      {0x03FF, 0x03FF},
      // Katakana
      {0x04A0, 0x04A0},
      {0x04A1, 0x3002},
      {0x04DF, 0x309C},
      {0x04E0, 0x04E0},
      // Arabic
      {0x05A0, 0x05A0},
      {0x05A1, 0},
      {0x05AC, 0x060C},
      {0x05F2, 0x0652},
      {0x05F3, 0x05F3},
      // Cyrillic
      {0x06A0, 0x06A0},
      {0x06A1, 0x0452},
      {0x06C1, 0x0430},
      {0x06FF, 0x042A},
      // Greek
      {0x07A0, 0x07A0},
      {0x07A1, 0x0386},
      {0x07F9, 0x03C9},
      {0x07FA, 0x07FA},
      // Technical, including a mapping that is not one-to-one
      {0x08A0, 0x08A0},
      {0x08A1, 0x23B7},
      {0x08A2, 0x250C},
      {0x08FE, 0x2193},
      {0x08FF, 0x08FF},
      // Special
      {0x09A0, 0x09A0},
      {0x09A1, 0},
      {0x09DF, 0},
      {0x09E0, 0x25C6},
      {0x09F8, 0x2502},
      {0x09F9, 0x09F9},
      // Publishing
      {0x0AA0, 0x0AA0},
      {0x0AA1, 0x2003},
      {0x0AFE, 0x201E},
      {0x0AFF, 0x0AFF},
      // APL
      {0x0BA2, 0x0BA2},
      {0x0BA3, 0x003C},
      {0x0BFC, 0x22A2},
      {0x0BFD, 0x0BFD},
      // Hebrew
      {0x0CDE, 0x0CDE},
      {0x0CDF, 0x2017},
      {0x0CFA, 0x05EA},
      {0x0CFB, 0x0CFB},
      // Thai
      {0x0DA0, 0x0DA0},
      {0x0DA1, 0x0E01},
      {0x0DF9, 0x0E59},
      {0x0DFA, 0x0DFA},
      // Korean
      {0x0EA0, 0x0EA0},
      {0x0EA1, 0x3131},
      {0x0EFF, 0x20A9},
      // Latin-9
      {0x13BB, 0x13BB},
      {0x13BC, 0x0152},
      {0x13BD, 0x0153},
      {0x13BE, 0x0178},
      {0x13BF, 0x13BF},
      // Currency: only the euro sign has a keysym in this range; the others are Unicode keysyms
      {0x209F, 0x209F},
      {0x20A0, 0},
      {0x20A9, 0},
      {0x20AB, 0},
      {0x20AC, 0x20AC},
      {0x20AD, 0x20AD},
  });
}

TEST(KeySymToKeyCode, SetsWithoutATableKeepTheKeysym) {
  ExpectCodes(
      {{0x0FA1, 0x0FA1}, {0x12A1, 0x12A1}, {0x14A1, 0x14A1}, {0xFE20, 0xFE20}, {0xFD01, 0xFD01}});
}

TEST(KeySymToKeyCode, KeypadTable) {
  for (uint32_t k = 0xFF80; k <= 0xFFBD; ++k) {
    uint16_t want = 0;
    if (k == 0xFF80)
      want = ' ';
    else if (k == 0xFF8D)
      want = KEY_RETURN;
    else if (k >= 0xFFAA && k <= 0xFFAF)
      want = static_cast<uint16_t>("*+,-./"[k - 0xFFAA]);
    else if (k >= 0xFFB0 && k <= 0xFFB9)
      want = static_cast<uint16_t>('0' + (k - 0xFFB0));
    else if (k == 0xFFBD)
      want = '=';
    EXPECT_EQ(KeySymToKeyCode(k), want) << std::hex << k;
  }
  // Num_Lock just below the keypad and F1 just above it keep their codes.
  ExpectCodes({{0xFF7F, 0xFF7F}, {0xFFBE, 0xFFBE}});
}

TEST(KeySymToKeyCode, UnicodeKeysymsGiveTheirCharacter) {
  ExpectCodes({
      {0x01000430, 0x0430},
      {0x01000041, 0x0041},
      {0x010020A9, 0x20A9},
      {0x0100FFFF, 0xFFFF},
      {0x01000000, 0x0000},
      {0x01010000, 0}, // beyond 16 bits
      {0x0110FFFF, 0}, // last Unicode code point
      {0x1008FF13, 0}, // XF86AudioRaiseVolume
      {0x00010000, 0}, // not a Unicode keysym although its low bits are 0
      {0x00FFFF51, 0}, // low bits of Left, but not Left
      {0x00FFFFFF, 0},
  });
}

// Whether a keysym types a character: the characters, also those from U+8000 up whose codes
// overlap the function keys, but not the function keys, keypad Enter, the keypad's editing keys
// or anything that gives key code 0.
TEST(KeySymIsCharacter, CharactersButNotFunctionKeysOrCodeZero) {
  const struct {
    uint32_t KeySym;
    bool Character;
  } cases[] = {
      {0x0061, true},     {0x0020, true},     {0x00E9, true},     {0x06C1, true},
      {0x01A5, true},     {0x0AAE, true},     {0x1004E2D, true},  {0x100FF08, true},
      {0x100AC00, true},  {0x1008000, true},  {0x100FFFF, true},  {0xFFB5, true},
      {0xFFAB, true},     {0xFF80, true},     {0xFFBD, true},     {0xFF08, false},
      {0xFF0D, false},    {0xFF8D, false},    {0xFFC6, false},    {0xFE20, false},
      {0xFF95, false},    {0xFF91, false},    {0xFFFF, false},    {0x0000, false},
      {0x1000000, false}, {0x1110000, false}, {0x0FFFFFF, false}, {0x20AC, true},
      {0xFFE1, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "keysym 0x" << std::hex << c.KeySym);
    EXPECT_EQ(KeySymIsCharacter(c.KeySym), c.Character);
    // A character's key code is that character, never 0.
    if (c.Character) {
      EXPECT_NE(KeySymToKeyCode(c.KeySym), 0);
    }
  }
}

TEST(ClipboardKeyAction, CopyPasteCut) {
  const struct {
    uint16_t Key, Shift;
    int Action;
  } cases[] = {
      {KEY_INSERT, SS_CONTROL, 1},
      {KEY_INSERT, SS_SHIFT, 2},
      {KEY_INSERT, SS_CONTROL | SS_SHIFT, 1},
      {KEY_INSERT, 0, 0},
      {KEY_INSERT, SS_ALT, 0},
      {KEY_DELETE, SS_CONTROL, 3},
      {KEY_DELETE, SS_CONTROL | SS_SHIFT, 3},
      {KEY_DELETE, SS_SHIFT, 0},
      {KEY_DELETE, 0, 0},
      {'v', SS_CONTROL, 2},
      {'V', SS_CONTROL | SS_SHIFT, 2},
      {'v', 0, 0},
      {'v', SS_SHIFT, 0},
      {'c', SS_CONTROL, 1},
      {'C', SS_CONTROL, 1},
      {'x', SS_CONTROL, 3},
      {'X', SS_CONTROL, 3},
      {'a', SS_CONTROL, 0},
      {'c', SS_CONTROL | SS_ALT | SS_LOCK, 1},
      {'x', SS_CONTROL | 0x100, 3}, // a pointer-button bit does not matter
      {0x0441, SS_CONTROL, 0},      // Cyrillic small es looks like c but is not
      {KEY_BACKSPACE, SS_CONTROL, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "key 0x" << std::hex << c.Key << " shift 0x" << c.Shift);
    EXPECT_EQ(ClipboardKeyAction(c.Key, c.Shift), c.Action);
  }
}

} // namespace
