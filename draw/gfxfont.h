// Fonts: client-side Xft fonts opened by fontconfig description ("Arial-10:bold"), or by the name
// of one of the style's named fonts ("#Label1"). Every resolved description is opened once and
// shared by reference-counted resources; each request returns a handle that the caller owns.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/component.h"
#include "draw/gfxcolor.h"
#include "draw/text16.h"

class TStringList;
struct _XftFont;

// One opened Xft font, shared by every handle whose description resolves to FontDesc.
class TGFXFONTRESOURCE : public TOBJECT {
public:
  TGFXFONTRESOURCE(_XftFont *font, const std::string &desc) : XftFont(font), FontDesc(desc) {}
  ~TGFXFONTRESOURCE() override;
  TGFXFONTRESOURCE(const TGFXFONTRESOURCE &) = delete;
  TGFXFONTRESOURCE &operator=(const TGFXFONTRESOURCE &) = delete;

  _XftFont *XftFont;
  int32_t RefCount = 1;
  // The resolved description, the key of the cache.
  std::string FontDesc;
};

// A handle to a shared font; freeing it releases its reference on the resource.
class TGFXFONT : public TOBJECT {
public:
  TGFXFONT(TGFXFONTRESOURCE *resource, const std::string &desc)
      : Resource(resource), FontDesc(desc) {}
  ~TGFXFONT() override;
  TGFXFONT(const TGFXFONT &) = delete;
  TGFXFONT &operator=(const TGFXFONT &) = delete;

  // The horizontal advance of the text; 0 for empty text.
  int TextWidth(const Text16 &text) const;
  int Ascent() const;
  int Descent() const;
  // The line height.
  int Height() const;
  _XftFont *GetXftFont() const { return Resource->XftFont; }

  TGFXFONTRESOURCE *Resource;
  // The description as requested (may start with "#").
  std::string FontDesc;
};

// Opens (or shares) the font of the description; nil with the line "error opening font." when
// fontconfig cannot open it or no display is open.
std::unique_ptr<TGFXFONT> GetFont(const std::string &desc);
// The scalable font families of the default screen, sorted case-insensitively; nil when Xft lists
// none. The caller owns the list.
std::unique_ptr<TStringList> GetFontList();

// Called by OpenDisplay. The first call creates the empty cache; after the display was closed and
// opened again, the resources still alive are reopened on the new connection so that the handles
// that refer to them stay usable.
void InitFontCache();
// The live resources in opening order.
const std::vector<TGFXFONTRESOURCE *> &OpenFonts();
// The characters of the text in host order, as Xft measures and draws them.
std::vector<uint16_t> Text16Chars(const Text16 &text);
