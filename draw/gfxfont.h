// Fonts: client-side Xft fonts opened by fontconfig description ("Arial-10:bold"), or by the name
// of one of the style's named fonts ("#Label1"). Every resolved description is opened once and
// shared by reference-counted resources; each request returns a handle that the caller owns.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/component.h"
#include "core/text16.h"
#include "draw/gfxcolor.h"

class TStringList;
struct _XftFont;

// Tab stops lie every this many widths of a space from the start of a text.
constexpr int TAB_STOP_SPACES = 4;
constexpr uint16_t TAB_CHAR = 9;

// A table indexed by character code: a flat array for the 16-bit characters, made on the first
// use, and a map for the few characters beyond them that a text ever shows.
template <class T> class TCharTable {
public:
  explicit TCharTable(T unknown) : FUnknown(unknown) {}
  // The entry of c, FUnknown until it is set.
  T &operator[](uint32_t c) {
    if (c > 0xFFFF)
      return FBeyond.try_emplace(c, FUnknown).first->second;
    if (FBasic.empty())
      FBasic.assign(0x10000, FUnknown);
    return FBasic[c];
  }
  void Clear() {
    FBasic.clear();
    FBeyond.clear();
  }

private:
  T FUnknown;
  std::vector<T> FBasic;
  std::unordered_map<uint32_t, T> FBeyond;
};

// One opened Xft font, shared by every handle whose description resolves to FontDesc.
class TGFXFONTRESOURCE : public TOBJECT {
public:
  TGFXFONTRESOURCE(_XftFont *font, const std::string &desc) : XftFont(font), FontDesc(desc) {}
  ~TGFXFONTRESOURCE() override;
  TGFXFONTRESOURCE(const TGFXFONTRESOURCE &) = delete;
  TGFXFONTRESOURCE &operator=(const TGFXFONTRESOURCE &) = delete;

  // The advance of one character (a code point, also beyond 16 bits), measured by Xft on first
  // use and then remembered.
  int CharWidth(uint32_t c);
  // The font that draws c: this one, or where it has no glyph for c, the font fontconfig finds
  // for c at the same size and style (a box would tell the user nothing); this one when no font
  // has c, and always for a control character or a lone surrogate half, which no other font
  // should draw either (whatever fonts the machine has, they show as this font shows them). Nil
  // once the display has been closed.
  _XftFont *FontFor(uint32_t c);
  // Closes this font and the ones opened for characters it lacks.
  void Close();

  _XftFont *XftFont;
  int32_t RefCount = 1;
  // The resolved description, the key of the cache.
  std::string FontDesc;

private:
  // -1 for a character not yet measured.
  TCharTable<int32_t> FAdvances{-1};
  // The fonts opened for characters this one lacks, one per font file.
  std::vector<_XftFont *> FFallbacks;
  // 0 not yet looked up, 1 this font, k + 2 FFallbacks[k].
  TCharTable<uint8_t> FFontOf{0};

  uint8_t LookUpFontFor(uint32_t c);
};

// A handle to a shared font; freeing it releases its reference on the resource.
class TGFXFONT : public TOBJECT {
public:
  TGFXFONT(TGFXFONTRESOURCE *resource, const std::string &desc)
      : Resource(resource), FontDesc(desc) {}
  ~TGFXFONT() override;
  TGFXFONT(const TGFXFONT &) = delete;
  TGFXFONT &operator=(const TGFXFONT &) = delete;

  // The horizontal advance of the text; 0 for empty text. Xft sums the characters' advances in a
  // 16-bit field that wraps for long text (beyond about 4,500 characters), so the text is summed
  // here character by character in 32 bits; the result is Xft's width where that does not wrap.
  // Tabs reach the next tab stop, counted from the start of the text; a surrogate pair advances
  // as its one character.
  int TextWidth(const Text16 &text) const;
  // The advance of one character (a code point), as Xft measures it alone (a tab as the glyph Xft
  // has for it).
  int CharWidth(uint32_t c) const { return Resource->CharWidth(c); }
  // The distance between tab stops: TAB_STOP_SPACES widths of a space.
  int TabWidth() const { return TAB_STOP_SPACES * CharWidth(' '); }
  // The advance of c when it starts x pixels from the start of its text: a tab is white space up
  // to the next tab stop, any other character its own width.
  int Advance(uint16_t c, int64_t x) const;
  // The advance of character k (from 1) of the text when it starts x pixels from the start of
  // the text: as above, except that the first half of a surrogate pair advances as the pair's
  // character and the second half not at all.
  int Advance(const Text16 &text, int index, int64_t x) const;
  // The cursor position (0 = before the first character, Length16 = after the last) whose prefix
  // width is nearest to x, which is measured from the start of the text. Ties go to start (the
  // current position) when it is among the nearest, otherwise to the lowest position; never a
  // position between the halves of a surrogate pair. One pass over the text, so clicks in long
  // lines stay cheap.
  int NearestPosition(const Text16 &text, int x, int start) const;
  int Ascent() const;
  int Descent() const;
  // The line height.
  int Height() const;
  // Nil once the display has been closed.
  _XftFont *GetXftFont() const { return Resource->XftFont; }

  TGFXFONTRESOURCE *Resource;
  // The description as requested (may start with "#").
  std::string FontDesc;
};

// Opens (or shares) the font of the description; nil with the line "error opening font." when
// fontconfig cannot open it or no display is open.
std::unique_ptr<TGFXFONT> GetFont(const std::string &desc);
// Replaces the font by the one of the description; a description that cannot be opened leaves
// the font as it was, so that a widget never loses the font it paints with. True when replaced.
bool ReplaceFont(std::unique_ptr<TGFXFONT> &font, const std::string &desc);
// Measures and the description of a font that may be nil: 0 and empty without a font.
int FontHeight(const TGFXFONT *font);
int TextWidth(const TGFXFONT *font, const Text16 &text);
std::string FontDescOf(const TGFXFONT *font);
// The scalable font families of the default screen, sorted case-insensitively; nil when Xft lists
// none. The caller owns the list.
std::unique_ptr<TStringList> GetFontList();

// Called by CloseDisplay while the connection is still open: closes every cached Xft font, so that
// nothing of them outlives the connection. The handles stay valid and measure 0 from then on.
void CloseFonts();
// The live resources in opening order.
const std::vector<TGFXFONTRESOURCE *> &OpenFonts();
// The 16-bit characters of the text in host order, as the 16-bit calls of Xft take them.
std::vector<uint16_t> Text16Chars(const Text16 &text);
