// The single style object with its standard colours and named fonts.
#include "draw/gfxstyle.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

namespace {

// Holds the look the program shares: a 256-entry colour table and a list of named font
// descriptions, both filled by the constructor from the constant tables below. GetStyle builds the
// object on its first call and returns the same one afterwards. A theme switch rewrites colour
// entries only, so named fonts survive it. The contrast functions stand apart: they work on plain
// RGB values and list colour pairs without reading the style.
TGFXSTYLE *Style = nullptr;

struct TStandardColor {
  uint8_t Index;
  uint32_t Value;
};

// Both tables cover the same indices, 1 to 33, so a theme switch leaves no colour of the other
// theme behind. An index added to just one of them would keep its old value after a switch.
constexpr TStandardColor StandardColors[] = {
    {1, 0xD4D0C8},  {2, 0xFFFFFF},  {3, 0xD4D0C8},  {4, 0x808080},  {5, 0x404040},  {6, 0xE0E0E0},
    {7, 0xFFFFFF},  {8, 0x000000},  {9, 0x000040},  {10, 0x800000}, {11, 0x404000}, {12, 0x000080},
    {13, 0xFFFFFF}, {14, 0xD0D0FF}, {15, 0x000000}, {16, 0xE8E4DB}, {17, 0xFFFFFF}, {18, 0xA0A0A0},
    {19, 0xE0E0E0}, {20, 0x000000}, {21, 0xA0A0A0}, {22, 0x000000}, {23, 0xE8E8E8}, {24, 0xD0D0FF},
    {25, 0x000000}, {26, 0x909090}, {27, 0x0000B0}, {28, 0xA31515}, {29, 0x7A3E9D}, {30, 0x097050},
    {31, 0x008000}, {32, 0x909090}, {33, 0xFFD966},
};

// The same entries for the dark theme: light text on dark grounds, the selection a muted blue, the
// SQL colours light enough for the editor's dark background.
constexpr TStandardColor DarkColors[] = {
    {1, 0x2B2B2B},  {2, 0x1E1E1E},  {3, 0x3C3C3C},  {4, 0x1A1A1A},  {5, 0x000000},  {6, 0x505050},
    {7, 0x606060},  {8, 0xE0E0E0},  {9, 0xA0C0FF},  {10, 0xFF8080}, {11, 0xD0D080}, {12, 0x264F78},
    {13, 0xFFFFFF}, {14, 0x3A3D41}, {15, 0xE0E0E0}, {16, 0x333333}, {17, 0x1E1E1E}, {18, 0x404040},
    {19, 0x333333}, {20, 0x808080}, {21, 0x606060}, {22, 0xFFFFFF}, {23, 0x2D2D2D}, {24, 0x264F78},
    {25, 0xE0E0E0}, {26, 0x808080}, {27, 0x569CD6}, {28, 0xCE9178}, {29, 0xC586C0}, {30, 0xB5CEA8},
    {31, 0x6A9955}, {32, 0x9A9A9A}, {33, 0x7A5C00},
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
  // Equal lengths also let the loop index b by a's positions.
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

// The relative luminance of a colour as WCAG defines it.
double Luminance(uint32_t rgb) {
  // Turns a 0 to 255 channel into linear light: 0x80 gives 0.502 and then about 0.216.
  auto channel = [](uint32_t value) {
    const double c = value / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  // The shift binds tighter than the mask, so each term picks one byte, and bits 24 to 31 do not
  // count. The weights add up to 1, which makes white 1 and black 0.
  return 0.2126 * channel(rgb >> 16 & 0xFF) + 0.7152 * channel(rgb >> 8 & 0xFF) +
         0.0722 * channel(rgb & 0xFF);
}

} // namespace

double ContrastRatio(uint32_t a, uint32_t b) {
  const double la = Luminance(a), lb = Luminance(b);
  // Taking the larger luminance as the numerator makes the argument order irrelevant. The 0.05
  // keeps the divisor above zero: white on black gives 1.05 / 0.05 = 21.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

const std::vector<TCONTRASTPAIR> &ContrastPairs() {
  // Built once, on the first call, so the returned reference stays valid for later callers.
  static const std::vector<TCONTRASTPAIR> pairs = [] {
    constexpr double Text = 4.5, Muted = 3.0;
    std::vector<TCONTRASTPAIR> p;
    for (TCOLORVALUE background :
         {CLR_WINDOW_BACKGROUND, CLR_TEXT_BACKGROUND, CLR_BUTTON_FACE, CLR_LIST_BACKGROUND,
          CLR_GRID_HEADER, CLR_CHOICE_BACKGROUND, CLR_WARNING_BACKGROUND})
      p.push_back({CLR_TEXT, background, Text});
    p.push_back({CLR_SELECTION_TEXT, CLR_SELECTION, Text});
    p.push_back({CLR_INACTIVE_SELECTION_TEXT, CLR_INACTIVE_SELECTION, Text});
    for (TCOLORVALUE sql :
         {CLR_SQL_KEYWORD, CLR_SQL_STRING, CLR_SQL_IDENTIFIER, CLR_SQL_NUMBER, CLR_SQL_COMMENT})
      p.push_back({sql, CLR_TEXT_BACKGROUND, Text});
    p.push_back({CLR_GRID_NULL, CLR_TEXT_BACKGROUND, Muted});
    p.push_back({CLR_TEXT_CURSOR, CLR_TEXT_BACKGROUND, Text});
    return p;
  }();
  return pairs;
}

namespace {

void PutColors(TGFXSTYLE &style, const TStandardColor *first, const TStandardColor *last) {
  // SetColor ignores values without bit 31, so it is added here: index 8 becomes 0x80000008,
  // CLR_TEXT.
  for (; first != last; ++first)
    style.SetColor(0x80000000u | first->Index, first->Value);
}

} // namespace

TGFXSTYLE::TGFXSTYLE() {
  // The fonts go in first because the default font below is looked up by name among them.
  for (const auto &font : NamedFonts)
    SetNamedFont(font[0], font[1]);
  PutColors(*this, std::begin(StandardColors), std::end(StandardColors));
  FDefaultFont = GetFont(GetNamedFontDesc("Label1"));
}

// Overwrites earlier SetColor changes to entries 1 to 33; the other entries keep their values.
void TGFXSTYLE::SetTheme(TTHEME theme) {
  FTheme = theme;
  if (theme == TTHEME::Dark)
    PutColors(*this, std::begin(DarkColors), std::end(DarkColors));
  else
    PutColors(*this, std::begin(StandardColors), std::end(StandardColors));
}

void TGFXSTYLE::SetColor(TCOLORVALUE color, uint32_t rgb) {
  // Just the low byte selects the entry, so the index cannot leave the 256-entry array.
  if (color & 0x80000000u)
    FColors[color & 0xFF] = rgb;
}

// The result still belongs to FFontList; null means the name is unknown.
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
  // While the font is null, each call tries again; once it is open, a new "Label1" description no
  // longer affects it.
  if (!FDefaultFont)
    FDefaultFont = GetFont(GetNamedFontDesc("Label1"));
  return FDefaultFont.get();
}

TGFXSTYLE *GetStyle() {
  // Style is assigned only after the constructor returns, so the constructor must not call
  // GetStyle itself.
  if (Style == nullptr)
    Style = new TGFXSTYLE;
  return Style;
}
