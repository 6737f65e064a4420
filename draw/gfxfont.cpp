// The font cache: a linear list of open resources keyed by resolved description.
#include "draw/gfxfont.h"

#include <X11/Xft/Xft.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/stringlist.h"
#include "display/xdisplay.h"
#include "draw/gfxstyle.h"

namespace {

// Owns the resources. One leaves the list and is deleted when its last handle is destroyed.
std::vector<TGFXFONTRESOURCE *> FontCache;

::XftFont *OpenXftFont(const std::string &desc) {
  if (GfxDisplay == nullptr)
    return nullptr;
  return XftFontOpenName(GfxDisplay, GfxScreen, desc.c_str());
}

// Characters that no other font is asked for: control characters have no glyph anywhere that
// would mean anything (a TeX font that maps them to symbols would draw those instead of the box),
// and a surrogate half alone is no character at all.
bool IsControlOrHalf(uint32_t c) {
  // The second range takes in delete (0x7F) and the control characters 0x80 to 0x9F.
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || IsHighSurrogate(c) || IsLowSurrogate(c);
}

} // namespace

// Once CloseFonts has run, the pointers are already null and Close finds nothing to do, so a
// handle may outlive the connection.
TGFXFONTRESOURCE::~TGFXFONTRESOURCE() {
  if (GfxDisplay != nullptr)
    Close();
}

// Can be called repeatedly, as everything closed is also forgotten. FFontOf has to be cleared
// along with FFallbacks because its entries are positions in that list.
void TGFXFONTRESOURCE::Close() {
  for (::XftFont *fallback : FFallbacks)
    XftFontClose(GfxDisplay, fallback);
  FFallbacks.clear();
  FFontOf.Clear();
  if (XftFont != nullptr)
    XftFontClose(GfxDisplay, XftFont);
  XftFont = nullptr;
}

::XftFont *TGFXFONTRESOURCE::FontFor(uint32_t c) {
  if (XftFont == nullptr)
    return nullptr;
  // The reference stays valid across the lookup because LookUpFontFor does not touch FFontOf. The
  // result is stored even when no other font was found, so the costly search runs once per
  // character.
  uint8_t &slot = FFontOf[c];
  if (slot == 0)
    slot = LookUpFontFor(c);
  // Code 1 is the main font, 2 is FFallbacks[0], 3 is FFallbacks[1] and so on.
  return slot == 1 ? XftFont : FFallbacks[slot - 2];
}

// Asks fontconfig for a font like this one that has c, checks that it really does, and reuses an
// open fallback from the same file. Returns the code to store in FFontOf; every failure gives 1,
// the main font.
uint8_t TGFXFONTRESOURCE::LookUpFontFor(uint32_t c) {
  // The limit of 250 fallbacks keeps the codes within uint8_t: the last one added gets code 251.
  if (IsControlOrHalf(c) || XftCharExists(GfxDisplay, XftFont, c) || FFallbacks.size() >= 250)
    return 1;
  // The size and the style of this font, and the character.
  FcPattern *wanted = FcPatternCreate();
  FcValue value;
  // Properties that the main font's pattern lacks are left out of the request.
  for (const char *property : {FC_PIXEL_SIZE, FC_SLANT, FC_WEIGHT})
    if (FcPatternGet(XftFont->pattern, property, 0, &value) == FcResultMatch)
      FcPatternAdd(wanted, property, value, FcFalse);
  FcCharSet *chars = FcCharSetCreate();
  FcCharSetAddChar(chars, c);
  FcPatternAddCharSet(wanted, FC_CHARSET, chars);
  // The pattern holds its own reference to the set, so this one can be released.
  FcCharSetDestroy(chars);
  FcResult result;
  FcPattern *match = XftFontMatch(GfxDisplay, GfxScreen, wanted, &result);
  FcPatternDestroy(wanted);
  ::XftFont *font = match ? XftFontOpenPattern(GfxDisplay, match) : nullptr;
  // On success the opened font takes over the match pattern; only when opening fails must it be
  // destroyed here.
  if (font == nullptr) {
    if (match)
      FcPatternDestroy(match);
    return 1;
  }
  // Fontconfig returns the closest font it has, even one without the character, so the glyph has
  // to be checked.
  if (!XftCharExists(GfxDisplay, font, c)) {
    XftFontClose(GfxDisplay, font);
    return 1;
  }
  // These strings belong to the patterns and must not be freed.
  FcChar8 *file = nullptr, *known = nullptr;
  FcPatternGetString(font->pattern, FC_FILE, 0, &file);
  for (size_t k = 0; k < FFallbacks.size(); ++k)
    if (FcPatternGetString(FFallbacks[k]->pattern, FC_FILE, 0, &known) == FcResultMatch && file &&
        FcStrCmp(file, known) == 0) {
      // This file is already open as a fallback: the new reference is dropped and the earlier
      // entry is used, so many characters from one font take up one place in the list.
      XftFontClose(GfxDisplay, font);
      return static_cast<uint8_t>(k + 2);
    }
  FFallbacks.push_back(font);
  // The size already counts the new font, so the first fallback gives 1 + 1 = 2, which FontFor
  // maps back to index 0.
  return static_cast<uint8_t>(FFallbacks.size() + 1);
}

// While other handles remain only the count drops. The last handle takes the resource out of the
// cache before deleting it, so that GetFont cannot find a dangling pointer.
TGFXFONT::~TGFXFONT() {
  if (Resource->RefCount >= 2) {
    --Resource->RefCount;
    return;
  }
  auto it = std::find(FontCache.begin(), FontCache.end(), Resource);
  if (it != FontCache.end()) {
    FontCache.erase(it);
    delete Resource;
  }
}

int TGFXFONTRESOURCE::CharWidth(uint32_t c) {
  // Stays valid during the call to FontFor below, which changes FFontOf and not this table.
  int32_t &advance = FAdvances[c];
  if (advance < 0) {
    if (XftFont == nullptr)
      return 0; // the connection is closed: nothing can be measured any more
    XGlyphInfo extents{};
    const FcChar32 one = c;
    // Measured in the font that will draw the character, so that widths agree with what DrawGlyphs
    // puts on screen. xOff is the advance, not the width of the ink.
    XftTextExtents32(GfxDisplay, FontFor(c), &one, 1, &extents);
    advance = extents.xOff;
  }
  return advance;
}

int TGFXFONT::Advance(uint16_t c, int64_t x) const {
  if (c != TAB_CHAR)
    return CharWidth(c);
  // With stops every 32 pixels, a tab at x = 40 advances 32 - 8 = 24, and one exactly on a stop at
  // 32 advances a full 32. A tab width of 0 would divide by zero, hence the check.
  const int tab = TabWidth();
  return tab > 0 ? static_cast<int>(tab - x % tab) : 0;
}

// At the first half of a pair the code point is above 0xFFFF and the whole glyph's width is
// returned; the second half adds 0, so a sum over all positions counts the pair once.
int TGFXFONT::Advance(const Text16 &text, int index, int64_t x) const {
  const uint32_t c = CodePointAt16(text, index);
  if (c <= 0xFFFF)
    return IsPairTail16(text, index) ? 0 : Advance(static_cast<uint16_t>(c), x);
  return CharWidth(c);
}

int TGFXFONT::TextWidth(const Text16 &text) const {
  int64_t width = 0;
  const int n = Length16(text);
  // The width so far is passed as the position, which is what makes tabs reach their stops. The
  // sum is 64 bits and is capped, not wrapped, on return.
  for (int k = 1; k <= n; ++k)
    width += Advance(text, k, width);
  return static_cast<int>(std::min<int64_t>(width, INT32_MAX));
}

// Measures the prefix up to start first, so that start holds the best distance before the scan and
// only a strictly nearer position replaces it. With three characters of 10 pixels and x = 15,
// positions 1 and 2 are both 5 away: start 2 stays 2, while start 3 gives 1, the lower one.
int TGFXFONT::NearestPosition(const Text16 &text, int x, int start) const {
  const int n = Length16(text);
  start = std::clamp(start, 0, n);
  int64_t startWidth = 0;
  for (int k = 1; k <= start; ++k)
    startWidth += Advance(text, k, startWidth);
  int best = start;
  int64_t bestDistance = std::llabs(startWidth - x);
  int64_t width = 0;
  for (int p = 0; p <= n; ++p) {
    const int64_t distance = std::llabs(width - x);
    if (distance < bestDistance) {
      best = p;
      bestDistance = distance;
    } else if (width > x) {
      break; // prefix widths only grow: every later position is farther away
    }
    if (p < n)
      width += Advance(text, p + 1, width);
  }
  // Between the halves of a pair the width is that after the pair: the cursor goes there.
  return IsPairTail16(text, best + 1) ? best + 1 : best;
}

int TGFXFONT::Ascent() const { return Resource->XftFont ? Resource->XftFont->ascent : 0; }

int TGFXFONT::Descent() const { return Resource->XftFont ? Resource->XftFont->descent : 0; }

int TGFXFONT::Height() const { return Resource->XftFont ? Resource->XftFont->height : 0; }

// The cache is searched by the resolved description while the handle keeps the requested one, so
// "#Label1" and the description it stands for share one resource.
std::unique_ptr<TGFXFONT> GetFont(const std::string &desc) {
  std::string resolved = desc;
  if (!desc.empty() && desc[0] == '#')
    resolved = GetStyle()->GetNamedFontDesc(desc.substr(1));
  for (TGFXFONTRESOURCE *resource : FontCache) {
    if (resource->FontDesc == resolved) {
      ++resource->RefCount;
      return std::make_unique<TGFXFONT>(resource, desc);
    }
  }
  ::XftFont *font = OpenXftFont(resolved);
  if (font == nullptr) {
    std::puts("error opening font.");
    std::fflush(stdout);
    return nullptr;
  }
  // A new resource starts with a count of 1, which stands for the handle returned below; only the
  // shared case above adds to it.
  auto *resource = new TGFXFONTRESOURCE(font, resolved);
  FontCache.push_back(resource);
  return std::make_unique<TGFXFONT>(resource, desc);
}

bool ReplaceFont(std::unique_ptr<TGFXFONT> &font, const std::string &desc) {
  std::unique_ptr<TGFXFONT> opened = GetFont(desc);
  if (!opened)
    return false;
  // The old handle is released only now that the new one exists. If both share a resource its
  // count goes from 1 to 2 and back to 1, and the font is not closed and reopened.
  font = std::move(opened);
  return true;
}

int FontHeight(const TGFXFONT *font) { return font ? font->Height() : 0; }

int TextWidth(const TGFXFONT *font, const Text16 &text) { return font ? font->TextWidth(text) : 0; }

std::string FontDescOf(const TGFXFONT *font) { return font ? font->FontDesc : std::string(); }

std::unique_ptr<TStringList> GetFontList() {
  if (GfxDisplay == nullptr)
    return nullptr;
  // The first null ends the properties to match, the second the properties to return, here only
  // the family.
  XftFontSet *set = XftListFonts(GfxDisplay, GfxScreen, XFT_SCALABLE, XftTypeBool, FcTrue, nullptr,
                                 XFT_FAMILY, nullptr);
  if (set == nullptr)
    return nullptr;
  auto list = std::make_unique<TStringList>();
  char buffer[128];
  for (int i = 0; i < set->nfont; ++i) {
    // A name that does not fit the buffer is left out of the list.
    if (XftNameUnparse(set->fonts[i], buffer, sizeof buffer))
      list->Add(buffer);
  }
  XftFontSetDestroy(set);
  list->Sort();
  return list;
}

// The resources stay in the cache, since handles still point to them; they are deleted with their
// last handle.
void CloseFonts() {
  for (TGFXFONTRESOURCE *resource : FontCache)
    resource->Close();
}

const std::vector<TGFXFONTRESOURCE *> &OpenFonts() { return FontCache; }

// Xft's 16-bit calls take UCS-2 in host order; Text16 is always low byte first.
std::vector<uint16_t> Text16Chars(const Text16 &text) {
  // An odd byte at the end is dropped. The casts to unsigned char below keep bytes from 0x80 up
  // from being sign-extended into the other half: E9 00 gives 0x00E9.
  std::vector<uint16_t> chars(text.size() / 2);
  for (size_t i = 0; i < chars.size(); ++i)
    chars[i] = static_cast<uint16_t>(static_cast<unsigned char>(text[2 * i]) |
                                     static_cast<unsigned char>(text[2 * i + 1]) << 8);
  return chars;
}
