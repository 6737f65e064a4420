// Sixteen-bit text: Text16 holds UTF-16 code units in a byte string, two bytes per character, low
// byte first; a character beyond 16 bits is a surrogate pair, two characters of the string that
// are measured, drawn and stepped over as one. The 8-bit side writes characters above 0xFF as
// caret escapes ("^337" is U+0151).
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
// invalid sequence U+FFFD. A NUL is a character like any other: a text is never cut there.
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
// The character code of character k (from 1); 0 outside the string.
uint16_t CharAt16(const Text16 &s, int index);
// The halves of a surrogate pair: a high half followed by a low half stand for one character
// beyond 16 bits.
bool IsHighSurrogate(uint32_t c);
bool IsLowSurrogate(uint32_t c);
// The character that starts at character k (from 1): the code point of a surrogate pair that
// starts there, else the 16-bit character itself (also a lone half or a pair's second half); 0
// outside the string.
uint32_t CodePointAt16(const Text16 &s, int index);
// Whether character k (from 1) is the second half of a surrogate pair: it has no glyph or width
// of its own, and a cursor position k - 1 would split the pair.
bool IsPairTail16(const Text16 &s, int index);
// A Text16 of one character.
Text16 Char16(uint16_t c);
