// The single style object with its standard colours and named fonts.
#include "draw/gfxstyle.h"

#include <cstdio>

namespace {

TGFXSTYLE *Style = nullptr;

struct TStandardColor {
  uint8_t Index;
  uint32_t Value;
};

constexpr TStandardColor StandardColors[] = {
    {1, 0xD4D0C8},  {2, 0xFFFFFF},  {3, 0xD4D0C8},  {4, 0x808080},  {5, 0x404040},  {6, 0xE0E0E0},
    {7, 0xFFFFFF},  {8, 0x000000},  {9, 0x000040},  {10, 0x800000}, {11, 0x404000}, {12, 0x000080},
    {13, 0xFFFFFF}, {14, 0xD0D0FF}, {15, 0x000000}, {16, 0xE8E4DB}, {17, 0xFFFFFF}, {18, 0xA0A0A0},
    {19, 0xE0E0E0}, {20, 0x000000}, {21, 0xA0A0A0}, {22, 0x000000}, {23, 0xE8E8E8}, {24, 0xD0D0FF},
    {25, 0x000000}, {26, 0x909090}, {27, 0x0000B0}, {28, 0xA31515}, {29, 0x7A3E9D}, {30, 0x097050},
    {31, 0x008000}, {32, 0x909090}, {33, 0xFFD966},
};

constexpr const char *NamedFonts[][2] = {
    {"Label1", "Arial-10"},
    {"Label2", "Arial-10:bold"},
    {"Edit1", "Arial-10"},
    {"Edit2", "Courier New-10"},
    {"List", "Arial-10"},
    {"Grid", "Arial-9:antialias=false"},
    {"GridHeader", "Arial-9:bold:antialias=false"},
    {"Menu", "Arial-10"},
    {"MenuAccel", "Arial-10:bold"},
    {"MenuDisabled", "Arial-10:italic"},
    {"GridNull", "Arial-9:italic:antialias=false"},
};

// Font names compare with only the ASCII letters folded, whatever the locale.
bool SameName(const std::string &a, const std::string &b) {
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z')
      x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z')
      y = static_cast<char>(y - 'A' + 'a');
    if (x != y)
      return false;
  }
  return true;
}

} // namespace

TGFXSTYLE::TGFXSTYLE() {
  for (const auto &font : NamedFonts)
    SetNamedFont(font[0], font[1]);
  for (const TStandardColor &color : StandardColors)
    SetColor(0x80000000u | color.Index, color.Value);
  FDefaultFont = GetFont(GetNamedFontDesc("Label1"));
}

void TGFXSTYLE::SetColor(TCOLORVALUE color, uint32_t rgb) {
  if (color & 0x80000000u)
    FColors[color & 0xFF] = rgb;
}

TNAMEDFONTITEM *TGFXSTYLE::FindNamedFont(const std::string &name) const {
  for (const auto &item : FFontList) {
    if (SameName(item->FName, name))
      return item.get();
  }
  return nullptr;
}

void TGFXSTYLE::SetNamedFont(const std::string &name, const std::string &desc) {
  if (TNAMEDFONTITEM *item = FindNamedFont(name))
    item->FFontDesc = desc;
  else
    FFontList.push_back(std::make_unique<TNAMEDFONTITEM>(name, desc));
}

std::string TGFXSTYLE::GetNamedFontDesc(const std::string &name) const {
  if (const TNAMEDFONTITEM *item = FindNamedFont(name))
    return item->FFontDesc;
  std::printf("GetNamedFontDesc error: \"%s\" is missing. Default is used.\n", name.c_str());
  std::fflush(stdout);
  return "Arial-10";
}

TGFXFONT *TGFXSTYLE::DefaultFont() {
  if (!FDefaultFont)
    FDefaultFont = GetFont(GetNamedFontDesc("Label1"));
  return FDefaultFont.get();
}

TGFXSTYLE *GetStyle() {
  if (Style == nullptr)
    Style = new TGFXSTYLE;
  return Style;
}
