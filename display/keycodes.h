// Key codes: the 16-bit codes that key messages carry, translated from X keysyms, the shift-state
// bits, the clipboard key classification and the cursor keys' movement within a line of text.
#pragma once

#include <cstdint>

#include "core/text16.h"

// The 16-bit key code of an X keysym: the character it produces, else its low 16 bits.
uint16_t KeySymToKeyCode(uint32_t keysym);
// Whether the keysym produces a character (its key code is that character, never 0), as opposed
// to a function key whose key code is the keysym's low 16 bits.
bool KeySymIsCharacter(uint32_t keysym);

enum : uint16_t {
  KEY_BACKSPACE = 0xFF08,
  KEY_TAB = 0xFF09,
  KEY_SHIFTTAB = 0xFE20,
  KEY_RETURN = 0xFF0D,
  KEY_ESCAPE = 0xFF1B,
  KEY_HOME = 0xFF50,
  KEY_LEFT = 0xFF51,
  KEY_UP = 0xFF52,
  KEY_RIGHT = 0xFF53,
  KEY_DOWN = 0xFF54,
  KEY_PGUP = 0xFF55,
  KEY_PGDN = 0xFF56,
  KEY_END = 0xFF57,
  KEY_INSERT = 0xFF63,
  KEY_DELETE = 0xFFFF,
  KEY_F1 = 0xFFBE,
  KEY_F4 = 0xFFC1,
  KEY_F9 = 0xFFC6,
};

// SS_CHAR is not an X modifier: the translator sets it in a key message's shift state when the
// key code is a character, since character codes from 0x8000 up overlap the function keys.
enum : uint16_t { SS_SHIFT = 1, SS_LOCK = 2, SS_CONTROL = 4, SS_ALT = 8, SS_CHAR = 0x8000 };

// 1 copy, 2 paste, 3 cut, 0 none.
int ClipboardKeyAction(uint16_t key, uint16_t shift);

// Moves a cursor position (0 = before the first character, up to Length16) within the line for
// Home, End, Left and Right; with ctrl, Left goes back over the non-word characters and then the
// word before them, Right on over the rest of the word and the non-word characters after it.
// False, with pos unchanged, for any other key.
bool MoveInLine16(const Text16 &line, uint16_t key, bool ctrl, int &pos);
