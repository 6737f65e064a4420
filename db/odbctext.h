// Text between the toolkit's escaped 8-bit form (bytes are ISO 8859-1 characters, "^NNN" any
// other 16-bit character, "^^" a caret) and the drivers: UTF-16 for drivers with the wide ODBC
// calls, UTF-8 for drivers without them (the driver manager's own conversion for those depends
// on the process locale and loses characters). Characters beyond 16 bits travel as their two
// UTF-16 code units, which the escaped form holds as two characters.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Whether the bytes are ASCII without the escape character: text that is its own escaped form
// and its own UTF-8, which passes between the two as it is. Reads a word at a time.
bool IsPlainAscii(std::string_view bytes);

// Whether the escaped text stands for a U+0000 anywhere (a NUL byte or an escape of 0), which
// would cut the text short on its way to the driver.
bool TextHasNul(const std::string &escaped);

// The escaped text as NUL-terminated UTF-16 code units, low byte first (the layout of SQLWCHAR).
std::u16string ToUtf16(const std::string &escaped);
// The escaped form of count UTF-16 code units.
std::string FromUtf16(const char16_t *units, size_t count);

// The escaped text as UTF-8; a code unit of a surrogate pair that has no partner becomes U+FFFD.
std::string ToUtf8(const std::string &escaped);
// Where a piece of an escaped text that starts at a character and should take about size bytes
// ends: at or after start + size, at the start of a character (never inside an escape, nor
// between the two escapes of a surrogate pair), or at the end of the text. Pieces so cut convert
// one by one as the whole text does.
size_t EscapedPieceEnd(std::string_view escaped, size_t start, size_t size);

// The escaped form of UTF-8 bytes; a byte that does not belong to a valid UTF-8 sequence stands
// for itself (ISO 8859-1), so that text in an older 8-bit encoding stays readable.
std::string FromUtf8(const char *bytes, size_t count);
