/*
 * Converts 16-bit text to and from caret-escaped bytes and UTF-8, and edits it by character
 * position. The converters build their result with Append16 and read characters through CharAt16
 * or CodePointAt16, which answer 0 outside the text, so a look at a neighbour needs no bounds
 * test. Copying and deleting turn positions from 1 into byte offsets in ClipRange. Surrogate
 * halves count as separate characters in lengths and positions; they are joined only on the way to
 * UTF-8.
 */
#include "core/text16.h"

#include <algorithm>

namespace {

constexpr uint16_t ReplacementChar = 0xFFFD;

void Append16(Text16 &s, uint16_t c) {
  s.push_back(static_cast<char>(c & 0xFF));
  s.push_back(static_cast<char>(c >> 8));
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Byte range of the characters [index, index + count) clipped to the string; empty when the
// range lies outside it.
struct ByteRange {
  size_t Start;
  size_t Size;
};

// Works in long long so that a large index plus count cannot overflow. For three characters (6
// bytes), index 3 and count 5 give bytes 4 to 14, clipped to 4 to 6: one character.
ByteRange ClipRange(const Text16 &s, int index, int count) {
  const long long len = static_cast<long long>(s.size());
  long long first = 2LL * index - 2;
  long long last = first + 2LL * std::max(count, 0);
  first = std::clamp(first, 0LL, len);
  last = std::clamp(last, first, len);
  return {static_cast<size_t>(first), static_cast<size_t>(last - first)};
}

} // namespace

Text16 Str8To16(const std::string &s) {
  Text16 r;
  r.reserve(2 * s.size());
  const size_t n = s.size();
  size_t i = 0;
  while (i < n) {
    if (s[i] != '^') {
      Append16(r, static_cast<unsigned char>(s[i++]));
      continue;
    }
    ++i;
    if (i < n && s[i] == '^') {
      Append16(r, '^');
      ++i;
      continue;
    }
    // All the digits belong to the one escape; a number that does not fit in 16 bits stands
    // for the replacement character rather than some unrelated character.
    uint32_t value = 0;
    while (i < n && IsDigit(s[i])) {
      // The cap keeps a long run of digits from wrapping round: once at 0x10000 the value stays
      // there and is seen as too large below.
      value = std::min<uint32_t>(value * 10 + (s[i] - '0'), 0x10000);
      ++i;
    }
    Append16(r, value > 0xFFFF ? ReplacementChar : static_cast<uint16_t>(value));
    // The ";" belongs to the escape and is dropped: "^337;5" is U+0151 followed by "5".
    if (i < n && s[i] == ';')
      ++i;
  }
  return r;
}

std::string Str16To8(const Text16 &s) {
  std::string r;
  bool afterNumber = false;
  const int n = Length16(s);
  for (int k = 1; k <= n; ++k) {
    const uint16_t c = CharAt16(s, k);
    if (c >= 0x100) {
      r += '^';
      r += std::to_string(c);
      afterNumber = true;
      continue;
    }
    // Doubled, so that Str8To16 reads it back as a caret and not as the start of a number.
    if (c == '^')
      r += "^^";
    else {
      // A digit or a ";" right after a number would be read as part of it: end the number.
      if (afterNumber && (IsDigit(static_cast<char>(c)) || c == ';'))
        r += ';';
      r += static_cast<char>(c);
    }
    afterNumber = false;
  }
  return r;
}

std::string Str16ToWindowTitle(const Text16 &s) {
  std::string r;
  const int n = Length16(s);
  r.reserve(n);
  for (int k = 1; k <= n; ++k) {
    const uint16_t c = CharAt16(s, k);
    switch (c) {
    case 0x0150:
      r += '\xD5';
      break;
    case 0x0151:
      r += '\xF5';
      break;
    case 0x0170:
      r += '\xDB';
      break;
    case 0x0171:
      r += '\xFB';
      break;
    default:
      r += static_cast<char>(c & 0xFF);
    }
  }
  return r;
}

namespace {

// Does not check for surrogates, so callers replace them first. U+0151 takes the two-byte branch:
// 0xC0 | 5 and 0x80 | 0x11 give C5 91.
void AppendUtf8(std::string &out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The code point of the UTF-8 sequence at s[i], advancing i; ReplacementChar (one byte consumed)
// for a sequence that is malformed, overlong, a surrogate or beyond U+10FFFF.
uint32_t DecodeUtf8(const std::string &s, size_t &i) {
  const auto lead = static_cast<unsigned char>(s[i++]);
  if (lead < 0x80)
    return lead;
  const int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
  if (extra < 0 || lead > 0xF4)
    return ReplacementChar;
  // Keeps the lead byte's own bits of the code: five, four or three for one, two or three bytes to
  // follow.
  uint32_t c = lead & (0x3F >> extra);
  // j runs ahead and i follows only on success, so after a bad sequence decoding resumes at the
  // byte right after the lead.
  size_t j = i;
  for (int k = 0; k < extra; ++k, ++j) {
    if (j >= s.size() || (static_cast<unsigned char>(s[j]) & 0xC0) != 0x80)
      return ReplacementChar;
    c = (c << 6) | (static_cast<unsigned char>(s[j]) & 0x3F);
  }
  // The least code that needs each length. C0 80 decodes to 0, below 0x80, and is refused as
  // overlong.
  constexpr uint32_t smallest[] = {0, 0x80, 0x800, 0x10000};
  if (c < smallest[extra] || c > 0x10FFFF || IsHighSurrogate(c) || IsLowSurrogate(c))
    return ReplacementChar;
  i = j;
  return c;
}

} // namespace

std::string Text16ToUtf8(const Text16 &s) {
  std::string out;
  const int n = Length16(s);
  out.reserve(n);
  for (int k = 1; k <= n; ++k) {
    const uint32_t c = CodePointAt16(s, k);
    if (c > 0xFFFF)
      ++k; // the pair's second half
    AppendUtf8(out, IsHighSurrogate(c) || IsLowSurrogate(c) ? ReplacementChar : c);
  }
  return out;
}

Text16 Utf8ToText16(const std::string &s) {
  Text16 r;
  r.reserve(2 * s.size());
  size_t i = 0;
  while (i < s.size()) {
    const uint32_t c = DecodeUtf8(s, i);
    if (c > 0xFFFF) {
      // U+1F600 less 0x10000 is 0xF600: its upper ten bits, 0x3D, give D83D and its lower ten,
      // 0x200, give DE00.
      Append16(r, static_cast<uint16_t>(0xD800 + ((c - 0x10000) >> 10)));
      Append16(r, static_cast<uint16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      Append16(r, static_cast<uint16_t>(c));
    }
  }
  return r;
}

int Length16(const Text16 &s) { return static_cast<int>(s.size() >> 1); }

// A negative length leaves the text alone; growing fills up with characters of code 0.
void SetLength16(Text16 &s, int n) {
  if (n >= 0)
    s.resize(2 * static_cast<size_t>(n), '\0');
}

// Raising the index to 1 keeps the whole count: ClipRange with index 0 and count 2 would spend one
// character on the place before the text.
Text16 Copy16(const Text16 &s, int index, int count) {
  // As any substring copy: the copy starts at the first character when the index lies before it.
  const ByteRange r = ClipRange(s, std::max(index, 1), count);
  return s.substr(r.Start, r.Size);
}

void Insert16(const Text16 &source, Text16 &dest, int index) {
  // An index past the end is clamped too, so the source is then appended.
  const long long pos = std::clamp(2LL * index - 2, 0LL, static_cast<long long>(dest.size()));
  dest.insert(static_cast<size_t>(pos), source);
}

void Delete16(Text16 &s, int index, int count) {
  // As any substring delete: an index before the first character deletes nothing.
  if (index < 1)
    return;
  const ByteRange r = ClipRange(s, index, count);
  s.erase(r.Start, r.Size);
}

bool IsWordChar16(const Text16 &s) {
  if (Length16(s) < 1)
    return false;
  const uint16_t c = CharAt16(s, 1);
  if (c > 0xFF)
    return true;
  // Word characters here are 0x30 to 0x5A, 0x61 to 0x7A and 0xC0 up, so ":" to "@" count as well.
  return !(c < 0x30 || (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0xBF));
}

bool IsHighSurrogate(uint32_t c) { return c >= 0xD800 && c <= 0xDBFF; }

bool IsLowSurrogate(uint32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

uint32_t CodePointAt16(const Text16 &s, int index) {
  const uint32_t c = CharAt16(s, index);
  // At the last character this is 0, which is no low half, so a lone high half comes back as
  // itself.
  const uint32_t next = CharAt16(s, index + 1);
  if (IsHighSurrogate(c) && IsLowSurrogate(next))
    return 0x10000 + ((c - 0xD800) << 10) + (next - 0xDC00);
  return c;
}

bool IsPairTail16(const Text16 &s, int index) {
  return IsLowSurrogate(CharAt16(s, index)) && IsHighSurrogate(CharAt16(s, index - 1));
}

uint16_t CharAt16(const Text16 &s, int index) {
  if (index < 1 || index > Length16(s))
    return 0;
  const size_t b = 2 * static_cast<size_t>(index) - 2;
  // Without the unsigned casts a low byte from 0x80 up could be sign-extended and overwrite the
  // high byte.
  return static_cast<uint16_t>(static_cast<unsigned char>(s[b]) |
                               (static_cast<unsigned char>(s[b + 1]) << 8));
}

Text16 Char16(uint16_t c) {
  Text16 r;
  Append16(r, c);
  return r;
}
