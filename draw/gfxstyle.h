// The style: the one object that holds the look all widgets share, the table of standard colours
// that a TCOLORVALUE with bit 31 refers to, the named fonts that widgets ask for as "#Name", and
// the default font of every new canvas. It is created on first use and lives until the end. It
// lives with the drawing code because colours, fonts and canvases read it; the bevelled shapes
// drawn in its colours are the widgets' (widgets/gfxbevel.h).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/component.h"
#include "draw/gfxfont.h"

// The standard colours, as TCOLORVALUEs referring to the style's table.
enum : TCOLORVALUE {
  CLR_WINDOW_BACKGROUND = 0x80000001,
  CLR_TEXT_BACKGROUND = 0x80000002,
  CLR_BUTTON_FACE = 0x80000003,
  CLR_SHADOW = 0x80000004,
  CLR_DARK_SHADOW = 0x80000005,
  CLR_LIGHT = 0x80000006,
  CLR_HIGHLIGHT = 0x80000007,
  CLR_TEXT = 0x80000008,
  CLR_SELECTION = 0x8000000C,
  CLR_SELECTION_TEXT = 0x8000000D,
  CLR_INACTIVE_SELECTION = 0x8000000E,
  CLR_INACTIVE_SELECTION_TEXT = 0x8000000F,
  CLR_SCROLLBAR_BACKGROUND = 0x80000010,
  CLR_LIST_BACKGROUND = 0x80000011,
  CLR_GRID_LINE = 0x80000012,
  CLR_GRID_HEADER = 0x80000013,
  CLR_POPUP_FRAME = 0x80000014,
  CLR_TEXT_CURSOR = 0x80000016,
  CLR_CHOICE_BACKGROUND = 0x80000017,
  // SQL highlighting in an editor: dark colours that read on the text background and stay
  // apart from each other when the selection inverts them.
  CLR_SQL_KEYWORD = 0x8000001B,
  CLR_SQL_STRING = 0x8000001C,
  CLR_SQL_IDENTIFIER = 0x8000001D,
  CLR_SQL_NUMBER = 0x8000001E,
  CLR_SQL_COMMENT = 0x8000001F,
  // A grid's NULL mark: muted, so that it reads as no value rather than as a text.
  CLR_GRID_NULL = 0x80000020,
  // A status that needs the user's attention (a long-open transaction, a lost connection): the
  // background of its text.
  CLR_WARNING_BACKGROUND = 0x80000021,
};

// The two sets of standard colours: dark text on light backgrounds, and light text on dark ones.
enum class TTHEME { Light, Dark };

// A text colour and the background it is drawn on, and the least contrast ratio between them.
struct TCONTRASTPAIR {
  TCOLORVALUE Text;
  TCOLORVALUE Background;
  double Minimum;
};
// Every text colour of the table on every background it is drawn on: 4.5 for text (WCAG's AA
// level), 3 for the muted NULL mark, which stands for no text.
const std::vector<TCONTRASTPAIR> &ContrastPairs();
// The WCAG contrast ratio of two 0x00RRGGBB colours, from 1 (the same) to 21 (black on white).
double ContrastRatio(uint32_t a, uint32_t b);

// A named font: the name without "#" and its fontconfig description.
class TNAMEDFONTITEM : public TOBJECT {
public:
  TNAMEDFONTITEM(const std::string &name, const std::string &desc) : FName(name), FFontDesc(desc) {}
  std::string FName;
  std::string FFontDesc;
};

class TGFXSTYLE : public TOBJECT {
public:
  TGFXSTYLE();
  TGFXSTYLE(const TGFXSTYLE &) = delete;
  TGFXSTYLE &operator=(const TGFXSTYLE &) = delete;

  // 0x00RRGGBB of the standard colour in the low 8 bits; the other bits are ignored.
  uint32_t GetColor(TCOLORVALUE color) const { return FColors[color & 0xFF]; }
  // Changes the table entry of a value with bit 31 set; other values change nothing.
  void SetColor(TCOLORVALUE color, uint32_t rgb);
  // Puts the theme's colours into the table (the light ones at the start); the widgets show them
  // at their next paint.
  void SetTheme(TTHEME theme);
  TTHEME Theme() const { return FTheme; }
  // Replaces the description of the name (matched without regard to case) or appends the font.
  void SetNamedFont(const std::string &name, const std::string &desc);
  // The description of the name; "Arial-10" with an error line when the name is unknown.
  std::string GetNamedFontDesc(const std::string &name) const;
  // The font every new canvas starts with ("Label1"); opened again when it could not be opened
  // before a display was there.
  TGFXFONT *DefaultFont();

  std::array<uint32_t, 256> FColors{};
  std::vector<std::unique_ptr<TNAMEDFONTITEM>> FFontList;
  std::unique_ptr<TGFXFONT> FDefaultFont;

private:
  TNAMEDFONTITEM *FindNamedFont(const std::string &name) const;
  TTHEME FTheme = TTHEME::Light;
};

// The single style, constructed on the first call.
TGFXSTYLE *GetStyle();
