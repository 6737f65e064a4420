#include "display/keycodes.h"

#include <algorithm>
#include <array>

#include "display/keysymtables.h"

namespace {

// The keypad keys that type a character give that character, keypad Enter gives the code of
// Return, and the keypad's editing and function keys give 0 so that they are never taken for
// their main-keyboard counterparts.
constexpr uint8_t KeypadLo = 0x80;
constexpr uint8_t KeypadHi = 0xBD;

constexpr std::array<uint16_t, KeypadHi - KeypadLo + 1> MakeKeypadTable() {
  std::array<uint16_t, KeypadHi - KeypadLo + 1> t{};
  t[0x80 - KeypadLo] = ' ';
  t[0x8D - KeypadLo] = KEY_RETURN;
  const char ops[] = "*+,-./";
  for (int i = 0; i < 6; ++i)
    t[0xAA - KeypadLo + i] = static_cast<uint16_t>(ops[i]);
  for (int i = 0; i < 10; ++i)
    t[0xB0 - KeypadLo + i] = static_cast<uint16_t>('0' + i);
  t[0xBD - KeypadLo] = '=';
  return t;
}

constexpr auto KeypadTable = MakeKeypadTable();

constexpr uint32_t UnicodeKeySymBase = 0x01000000;

// Word-wise steps of the cursor; see MoveInLine16.
int WordLeft(const Text16 &s, int pos) {
  auto wordBefore = [&] { return IsWordChar16(Char16(CharAt16(s, pos))); };
  while (pos > 0 && !wordBefore())
    --pos;
  while (pos > 0 && wordBefore())
    --pos;
  return pos;
}

int WordRight(const Text16 &s, int pos) {
  const int length = Length16(s);
  auto wordAfter = [&] { return IsWordChar16(Char16(CharAt16(s, pos + 1))); };
  while (pos < length && wordAfter())
    ++pos;
  while (pos < length && !wordAfter())
    ++pos;
  return pos;
}

} // namespace

bool MoveInLine16(const Text16 &line, uint16_t key, bool ctrl, int &pos) {
  const int length = Length16(line);
  switch (key) {
  case KEY_HOME:
    pos = 0;
    return true;
  case KEY_END:
    pos = length;
    return true;
  // With Ctrl only the word movement runs: a first single step would jump over a word when the
  // cursor already stands at a word's edge.
  case KEY_LEFT:
    pos = ctrl ? WordLeft(line, pos) : std::max(0, pos - 1);
    return true;
  case KEY_RIGHT:
    pos = ctrl ? WordRight(line, pos) : std::min(length, pos + 1);
    return true;
  default:
    return false;
  }
}

uint16_t KeySymToKeyCode(uint32_t keysym) {
  // Newer servers send characters without a legacy keysym as Unicode keysyms.
  if (keysym > 0xFFFF) {
    const uint32_t code = keysym - UnicodeKeySymBase;
    const bool unicode = keysym >= UnicodeKeySymBase && code <= 0xFFFF;
    return unicode ? static_cast<uint16_t>(code) : 0;
  }
  const uint8_t set = (keysym >> 8) & 0xFF;
  const uint8_t b = keysym & 0xFF;
  if (set == 0xFF)
    return (b >= KeypadLo && b <= KeypadHi) ? KeypadTable[b - KeypadLo]
                                            : static_cast<uint16_t>(keysym);
  for (int i = 0; i < KeySymSetCount; ++i) {
    const KeySymSet &ks = KeySymSets[i];
    if (ks.Set == set)
      return (b >= ks.Lo && b <= ks.Hi) ? ks.Chars[b - ks.Lo] : static_cast<uint16_t>(keysym);
  }
  return static_cast<uint16_t>(keysym);
}

bool KeySymIsCharacter(uint32_t keysym) {
  if (keysym > 0xFFFF)
    return KeySymToKeyCode(keysym) != 0;
  const uint8_t set = (keysym >> 8) & 0xFF;
  const uint8_t b = keysym & 0xFF;
  if (set == 0xFF) {
    const uint16_t c = (b >= KeypadLo && b <= KeypadHi) ? KeypadTable[b - KeypadLo] : 0;
    return c != 0 && c != KEY_RETURN;
  }
  for (int i = 0; i < KeySymSetCount; ++i) {
    const KeySymSet &ks = KeySymSets[i];
    if (ks.Set == set)
      return b >= ks.Lo && b <= ks.Hi && ks.Chars[b - ks.Lo] != 0;
  }
  return false;
}

int ClipboardKeyAction(uint16_t key, uint16_t shift) {
  const bool ctrl = shift & SS_CONTROL;
  if (key == KEY_INSERT)
    return ctrl ? 1 : (shift & SS_SHIFT) ? 2 : 0;
  if (key == KEY_DELETE && ctrl)
    return 3;
  if (!ctrl)
    return 0;
  switch (key) {
  case 'C':
  case 'c':
    return 1;
  case 'V':
  case 'v':
    return 2;
  case 'X':
  case 'x':
    return 3;
  default:
    return 0;
  }
}
