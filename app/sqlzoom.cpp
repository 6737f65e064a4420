/*
 * Derives zoomed fonts from the style's named descriptions and fits the editor and grid to them.
 * Each call starts again from the style's size, so the step is absolute and repeated calls do not
 * add up. Measurements taken from a font follow its setting, and painting comes last, only for a
 * widget that has a window.
 */
#include "app/sqlzoom.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <utility>

#include "draw/gfxfont.h"
#include "draw/gfxstyle.h"
#include "grids/wgdbgrid.h"
#include "widgets/wgmemo.h"

namespace {

constexpr int DefaultPoints = 10;

std::string Zoomed(const char *namedFont, int step) {
  return ZoomedFontDesc(GetStyle()->GetNamedFontDesc(namedFont), step);
}

} // namespace

std::string ZoomedFontDesc(const std::string &desc, int step) {
  // Family, then "-size", then ":attributes".
  const size_t colon = desc.find(':');
  const std::string head = desc.substr(0, colon);
  // Without a colon, substr(npos) would throw, hence the empty tail.
  const std::string tail = colon == std::string::npos ? "" : desc.substr(colon);
  const size_t dash = head.rfind('-');
  int points = DefaultPoints;
  std::string family = head;
  if (dash != std::string::npos) {
    int value = 0;
    const char *first = head.data() + dash + 1, *last = head.data() + head.size();
    auto [end, error] = std::from_chars(first, last, value);
    // Only digits up to the end count as a size; otherwise the dash stays in the family:
    // "Noto-Sans" at step 2 gives "Noto-Sans-12".
    if (error == std::errc() && end == last && first != last) {
      points = value;
      family = head.substr(0, dash);
    }
  }
  return family + "-" + std::to_string(std::max(1, points + step)) + tail;
}

void ApplyZoom(TWGMEMO &memo, TWGDBGRID &grid, int step) {
  memo.SetFontName(Zoomed("Edit1", step));
  memo.FLineHeight = FontHeight(memo.FFont.get()) + 2;
  memo.KeepCursorVisible();
  if (memo.HasWindow())
    memo.DoPaint();

  // Measured before the font changes; at least 1, as it divides below. Digits going from 8 to 10
  // pixels widen a column of 80 to 100.
  const int oldDigit = std::max(1, TextWidth(grid.Font.get(), Str8To16("0")));
  grid.SetFontName(Zoomed("Grid", step));
  grid.SetHeaderFontName(Zoomed("GridHeader", step));
  // The NULL mark grows with the values, on their baseline.
  if (std::unique_ptr<TGFXFONT> nullFont = GetFont(Zoomed("GridNull", step)))
    grid.NullFont = std::move(nullFont);
  grid.RowHeight = FontHeight(grid.Font.get()) + 2;
  grid.HeaderHeight = FontHeight(grid.HeaderFont.get()) + 2;
  // The columns keep their width in characters.
  const int newDigit = std::max(1, TextWidth(grid.Font.get(), Str8To16("0")));
  for (int32_t col = 1; col <= grid.ColumnCount(); ++col)
    grid.SetColumnWidth(col, grid.ColumnWidth(col) * newDigit / oldDigit);
  if (grid.HasWindow()) {
    grid.UpdateScrollBars();
    grid.DoPaint();
  }
}
