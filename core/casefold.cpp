/*
 * Walks the text one code point at a time, replaces each by its folding and writes the result back
 * as 16-bit units, low byte first; the UTF-8 form goes through the same walk.
 */
#include "core/casefold.h"

#include "core/unicodefold.h"

namespace {

void Append16(Text16 &text, uint16_t unit) {
  text += static_cast<char>(unit & 0xFF);
  text += static_cast<char>(unit >> 8);
}

void AppendCodePoint16(Text16 &text, char32_t c) {
  if (c <= 0xFFFF) {
    Append16(text, static_cast<uint16_t>(c));
    return;
  }
  // Above 0xFFFF the offset's upper and lower ten bits go into two units: 0x10400 gives v = 0x400,
  // written as 0xD801, 0xDC00.
  const char32_t v = c - 0x10000;
  Append16(text, static_cast<uint16_t>(0xD800 + (v >> 10)));
  Append16(text, static_cast<uint16_t>(0xDC00 + (v & 0x3FF)));
}

} // namespace

Text16 FoldCase16(const Text16 &text) {
  Text16 folded;
  folded.reserve(text.size());
  const int length = Length16(text);
  for (int k = 1; k <= length; ++k) {
    const uint32_t c = CodePointAt16(text, k);
    if (c > 0xFFFF)
      ++k;
    // A lone half of a pair has no folding: it stays as it is.
    char32_t out[3];
    const size_t count = IsHighSurrogate(c) || IsLowSurrogate(c) ? 0 : FoldCodePoint(c, out);
    if (count == 0)
      Append16(folded, static_cast<uint16_t>(c));
    for (size_t i = 0; i < count; ++i)
      AppendCodePoint16(folded, out[i]);
  }
  return folded;
}

std::string FoldedUtf8(const std::string &text8) {
  return Text16ToUtf8(FoldCase16(Str8To16(text8)));
}
