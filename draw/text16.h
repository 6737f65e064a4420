// Sixteen-bit text: Text16 holds UCS-2 characters in a byte string, two bytes per character, low
// byte first. The 8-bit side writes characters above 0xFF as caret escapes ("^337" is U+0151).
// Also the key codes that key messages carry and the clipboard key classification.
#pragma once

#include <cstdint>
#include <string>

using Text16 = std::string;

Text16 Str8To16(const std::string &s);
std::string Str16To8(const Text16 &s);
// One byte per character, for window-manager title properties (U+0150/51/70/71 map to their
// ISO 8859-1 look-alikes, everything else to its low byte).
std::string Str16ToWindowTitle(const Text16 &s);
// UTF-8 of the characters, for other X clients; a surrogate pair becomes its one character, a
// lone surrogate U+FFFD.
std::string Text16ToUtf8(const Text16 &s);
// The characters of UTF-8 text; a character beyond 16 bits becomes its surrogate pair, an
// invalid sequence U+FFFD. Stops at the first NUL.
Text16 Utf8ToText16(const std::string &s);
int Length16(const Text16 &s);
void SetLength16(Text16 &s, int n);
// Index counts characters from 1. Like substring operations, ranges are clipped to the string:
// Copy16 from an index below 1 copies from the first character (Copy16("abc", 0, 2) is "ab"),
// Delete16 at an index below 1 deletes nothing, Insert16 below 1 inserts at the front.
Text16 Copy16(const Text16 &s, int index, int count);
void Insert16(const Text16 &source, Text16 &dest, int index);
void Delete16(Text16 &s, int index, int count);
// Whether the first character counts as part of a word for word-wise cursor movement.
bool IsWordChar16(const Text16 &s);
// Moves a cursor position (0 = before the first character, up to Length16) within the line for
// Home, End, Left and Right; with ctrl, Left goes back over the non-word characters and then the
// word before them, Right on over the rest of the word and the non-word characters after it.
// False, with pos unchanged, for any other key.
bool MoveInLine16(const Text16 &line, uint16_t key, bool ctrl, int &pos);
// The character code of character k (from 1); 0 outside the string.
uint16_t CharAt16(const Text16 &s, int index);
// A Text16 of one character.
Text16 Char16(uint16_t c);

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
