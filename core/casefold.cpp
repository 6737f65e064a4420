#include "core/casefold.h"

#include <locale.h>
#include <wctype.h>

namespace {

// The C library's Unicode character data, apart from the process's locale; nil where the system
// has no UTF-8 locale, and then only ASCII letters are folded.
locale_t UnicodeLocale() {
  static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return locale;
}

uint16_t Lower(uint16_t c, locale_t locale) {
  if (IsHighSurrogate(c) || IsLowSurrogate(c))
    return c;
  if (!locale)
    return c >= 'A' && c <= 'Z' ? static_cast<uint16_t>(c - 'A' + 'a') : c;
  const wint_t lower = towlower_l(c, locale);
  // A lower-case form beyond 16 bits would need a pair: the character stays.
  return lower <= 0xFFFF ? static_cast<uint16_t>(lower) : c;
}

} // namespace

Text16 FoldCase16(const Text16 &text) {
  const locale_t locale = UnicodeLocale();
  Text16 folded;
  folded.reserve(text.size());
  for (size_t i = 0; i + 1 < text.size(); i += 2) {
    const uint16_t c = Lower(
        static_cast<uint16_t>(static_cast<uint8_t>(text[i]) | static_cast<uint8_t>(text[i + 1]) << 8),
        locale);
    folded += static_cast<char>(c & 0xFF);
    folded += static_cast<char>(c >> 8);
  }
  return folded;
}

std::string FoldedUtf8(const std::string &text8) { return Text16ToUtf8(FoldCase16(Str8To16(text8))); }
