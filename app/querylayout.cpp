/*
 * Works out the window's opening size and converts the split between editor and grid to pixels and
 * back, in integer arithmetic rounded to the nearest.
 */
#include "app/querylayout.h"

#include <algorithm>

TWINDOWLAYOUT DefaultWindowLayout(int screenWidth, int screenHeight) {
  return {screenWidth * 2 / 3, screenHeight * 2 / 3, DEFAULT_SPLIT_PERMILLE};
}

TWINDOWLAYOUT FittedWindowLayout(const TWINDOWLAYOUT &kept, int screenWidth, int screenHeight) {
  if (kept.Width <= 0 || kept.Height <= 0)
    return DefaultWindowLayout(screenWidth, screenHeight);
  // A window kept on a larger screen still fits on this one.
  return {std::min(kept.Width, screenWidth), std::min(kept.Height, screenHeight),
          std::clamp(kept.SplitPermille, 50, 950)};
}

int32_t EditorHeight(int32_t area, int splitPermille, int32_t minimum) {
  // The 64-bit product cannot overflow, and 500 rounds to the nearest pixel: 301 pixels at 300
  // give 90800 / 1000 = 90.
  const int32_t height =
      static_cast<int32_t>((static_cast<int64_t>(area) * splitPermille + 500) / 1000);
  // In a smaller area the bounds of the clamp below would cross, so the height is halved.
  if (area <= 2 * (minimum + 1))
    return area / 2;
  return std::clamp(height, minimum + 1, area - minimum - 1);
}

int SplitPermille(int32_t editorHeight, int32_t gridHeight) {
  const int32_t area = editorHeight + gridHeight;
  return area <= 0
             ? DEFAULT_SPLIT_PERMILLE
             : static_cast<int>((static_cast<int64_t>(editorHeight) * 1000 + area / 2) / area);
}
