// The font cache: a linear list of open resources keyed by resolved description.
#include "draw/gfxfont.h"

#include <X11/Xft/Xft.h>

#include <algorithm>
#include <cstdio>

#include "core/stringlist.h"
#include "display/xdisplay.h"
#include "widgets/gfxstyle.h"

namespace {

std::vector<TGFXFONTRESOURCE *> FontCache;

::XftFont *OpenXftFont(const std::string &desc) {
  if (GfxDisplay == nullptr)
    return nullptr;
  return XftFontOpenName(GfxDisplay, GfxScreen, desc.c_str());
}

} // namespace

TGFXFONTRESOURCE::~TGFXFONTRESOURCE() {
  if (XftFont != nullptr && GfxDisplay != nullptr)
    XftFontClose(GfxDisplay, XftFont);
}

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

int TGFXFONT::TextWidth(const Text16 &text) const {
  if (text.size() < 2)
    return 0;
  std::vector<uint16_t> chars = Text16Chars(text);
  XGlyphInfo extents{};
  XftTextExtents16(GfxDisplay, Resource->XftFont, chars.data(), static_cast<int>(chars.size()),
                   &extents);
  return extents.xOff;
}

int TGFXFONT::Ascent() const { return Resource->XftFont->ascent; }

int TGFXFONT::Descent() const { return Resource->XftFont->descent; }

int TGFXFONT::Height() const { return Resource->XftFont->height; }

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
  auto *resource = new TGFXFONTRESOURCE(font, resolved);
  FontCache.push_back(resource);
  return std::make_unique<TGFXFONT>(resource, desc);
}

std::unique_ptr<TStringList> GetFontList() {
  if (GfxDisplay == nullptr)
    return nullptr;
  XftFontSet *set = XftListFonts(GfxDisplay, GfxScreen, XFT_SCALABLE, XftTypeBool, FcTrue, nullptr,
                                 XFT_FAMILY, nullptr);
  if (set == nullptr)
    return nullptr;
  auto list = std::make_unique<TStringList>();
  char buffer[128];
  for (int i = 0; i < set->nfont; ++i) {
    if (XftNameUnparse(set->fonts[i], buffer, sizeof buffer))
      list->Add(buffer);
  }
  XftFontSetDestroy(set);
  list->Sort();
  return list;
}

void InitFontCache() {
  for (TGFXFONTRESOURCE *resource : FontCache) {
    // The old font belonged to the closed connection and is gone with it.
    resource->XftFont = OpenXftFont(resource->FontDesc);
    if (resource->XftFont == nullptr)
      resource->XftFont = OpenXftFont("");
  }
}

const std::vector<TGFXFONTRESOURCE *> &OpenFonts() { return FontCache; }

// Xft takes UCS-2 in host order; Text16 is always low byte first.
std::vector<uint16_t> Text16Chars(const Text16 &text) {
  std::vector<uint16_t> chars(text.size() / 2);
  for (size_t i = 0; i < chars.size(); ++i)
    chars[i] = static_cast<uint16_t>(static_cast<unsigned char>(text[2 * i]) |
                                     static_cast<unsigned char>(text[2 * i + 1]) << 8);
  return chars;
}
