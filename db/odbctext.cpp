/*
 * Converts text between the escaped 8-bit form and the UTF-16 or UTF-8 of the drivers. Other than
 * plain ASCII, which is copied directly, text passes through 16-bit units: Str8To16 and Str16To8
 * handle the escapes, while the UTF-8 coding and the joining and splitting of surrogate pairs are
 * done here. The functions share no state, so they can be called in any order.
 */
#include "db/odbctext.h"

#include "core/text16.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

constexpr char16_t Replacement = 0xFFFD;

// Plain ASCII without a NUL, which the conversions treat on their own.
bool IsPlainAsciiWithoutNul(const char *bytes, size_t count) {
  return IsPlainAscii({bytes, count}) && !std::memchr(bytes, '\0', count);
}

// Joins each byte pair, low byte first: AC 20 becomes 0x20AC. The casts to unsigned char keep a
// byte of 0x80 or more from being sign-extended into the high half.
std::u16string Units(const std::string &escaped) {
  const Text16 text = Str8To16(escaped);
  std::u16string units(text.size() / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i)
    units[i] = static_cast<char16_t>(static_cast<unsigned char>(text[2 * i]) |
                                     static_cast<unsigned char>(text[2 * i + 1]) << 8);
  return units;
}

bool IsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// U+20AC takes the three-byte branch and gives E2 82 AC. Surrogates are not checked here, so the
// caller must replace them first.
void AppendUtf8(std::string &out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | c >> 18);
    out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

void Append16(Text16 &text, char16_t c) {
  text += static_cast<char>(c & 0xFF);
  text += static_cast<char>(c >> 8);
}

// The character of the UTF-8 sequence at bytes[i], or -1 when none starts there; length gets
// the sequence's length. Overlong forms, surrogates and values beyond U+10FFFF are no sequence.
long DecodeUtf8(const unsigned char *bytes, size_t count, size_t i, size_t &length) {
  const unsigned char lead = bytes[i];
  // Leads below 0xC2 are continuation bytes or could only begin overlong forms; those from 0xF5
  // would exceed U+10FFFF.
  length = lead < 0xC2 ? 0 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 0;
  if (length == 0 || i + length > count)
    return -1;
  // Keeps the payload bits of the lead: the mask is 0x1F, 0x0F or 0x07 for two, three or four
  // bytes.
  long c = lead & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) {
    if ((bytes[i + k] & 0xC0) != 0x80)
      return -1;
    c = c << 6 | (bytes[i + k] & 0x3F);
  }
  // Indexed by length, the smallest value that needs it: E0 80 80 decodes to 0, below 0x800, and
  // is refused.
  const long minimum[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < minimum[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
    return -1;
  return c;
}

} // namespace

bool IsPlainAscii(std::string_view bytes) {
  // A byte of 0x80 or more sets its top bit; a caret makes a zero byte of the word XOR carets,
  // which the borrow of subtracting ones from every byte then marks by its top bit.
  constexpr uint64_t ones = 0x0101010101010101, tops = ones * 0x80, carets = ones * '^';
  size_t i = 0;
  for (; i + sizeof(uint64_t) <= bytes.size(); i += sizeof(uint64_t)) {
    uint64_t word;
    std::memcpy(&word, bytes.data() + i, sizeof word);
    const uint64_t x = word ^ carets;
    // A borrow may also mark a byte above a real caret, but never without one, so the yes-or-no
    // answer is exact.
    if ((word | ((x - ones) & ~x)) & tops)
      return false;
  }
  for (; i < bytes.size(); ++i)
    if (static_cast<unsigned char>(bytes[i]) >= 0x80 || bytes[i] == '^')
      return false;
  return true;
}

bool TextHasNul(const std::string &escaped) {
  if (escaped.find('\0') != std::string::npos)
    return true;
  // Without a caret there is no escape that could stand for 0, so the full conversion is skipped.
  if (escaped.find('^') == std::string::npos)
    return false;
  return Units(escaped).find(u'\0') != std::u16string::npos;
}

std::u16string ToUtf16(const std::string &escaped) {
  if (IsPlainAsciiWithoutNul(escaped.data(), escaped.size()))
    return std::u16string(escaped.begin(), escaped.end());
  return Units(escaped);
}

std::string FromUtf16(const char16_t *units, size_t count) {
  bool plain = true;
  for (size_t i = 0; i < count && plain; ++i)
    plain = units[i] < 0x80 && units[i] != u'^';
  if (plain)
    return std::string(units, units + count);
  Text16 text;
  text.reserve(2 * count);
  for (size_t i = 0; i < count; ++i)
    Append16(text, units[i]);
  return Str16To8(text);
}

std::string ToUtf8(const std::string &escaped) {
  if (IsPlainAsciiWithoutNul(escaped.data(), escaped.size()))
    return escaped;
  const std::u16string units = Units(escaped);
  std::string out;
  // Three bytes per unit is the upper bound, as a surrogate pair needs four for its two units.
  out.reserve(units.size() * 3);
  for (size_t i = 0; i < units.size(); ++i) {
    const char16_t c = units[i];
    if (IsHigh(c) && i + 1 < units.size() && IsLow(units[i + 1])) {
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
      AppendUtf8(out, 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else {
      AppendUtf8(out, IsHigh(c) || IsLow(c) ? Replacement : c);
    }
  }
  return out;
}

size_t EscapedPieceEnd(std::string_view escaped, size_t start, size_t size) {
  // An escape is "^", its digits and maybe ";": a byte that is none of them starts a character.
  auto startsCharacter = [](char c) { return c != '^' && c != ';' && (c < '0' || c > '9'); };
  // In "ab^8364;cd" with start 0 and size 4 the end moves from the first 3 to the c at 8. Ordinary
  // digits and semicolons are passed over too, so a long run of them makes a piece longer than
  // size.
  size_t end = std::min(start + size, escaped.size());
  while (end < escaped.size() && !startsCharacter(escaped[end]))
    ++end;
  return end;
}

std::string FromUtf8(const char *bytes, size_t count) {
  if (IsPlainAsciiWithoutNul(bytes, count))
    return std::string(bytes, count);
  const auto *b = reinterpret_cast<const unsigned char *>(bytes);
  Text16 text;
  text.reserve(2 * count);
  for (size_t i = 0; i < count;) {
    size_t length = 0;
    const long c = b[i] < 0x80 ? b[i] : DecodeUtf8(b, count, i, length);
    if (c < 0) {
      // Only one byte is consumed, so decoding resumes at the next: E2 41 gives U+00E2 and then
      // "A".
      Append16(text, b[i++]);
    } else if (c >= 0x10000) {
      // The reverse of the pairing in ToUtf8: U+1F600 less 0x10000 is 0xF600, which splits into
      // D83D and DE00.
      Append16(text, static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      Append16(text, static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
      i += length;
    } else {
      Append16(text, static_cast<char16_t>(c));
      // DecodeUtf8 is not called for ASCII, so length is still 0 there and could not advance the
      // loop.
      i += b[i] < 0x80 ? 1 : length;
    }
  }
  return Str16To8(text);
}
