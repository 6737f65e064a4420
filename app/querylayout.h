// The layout of a query window: the size it opens at, the splitters between the editor and the
// grid and right of the structure pane, and how the editor and the grid share the height.
#pragma once

#include <cstdint>

#include "app/settings.h"

// The strips between editor and grid and right of the structure pane: wide enough to grab.
constexpr int32_t SPLITTER_SIZE = 6;
// The editor's part of the height shared with the grid when none is remembered, in thousandths.
constexpr int DEFAULT_SPLIT_PERMILLE = 300;

// Two thirds of the screen, with the default split.
TWINDOWLAYOUT DefaultWindowLayout(int screenWidth, int screenHeight);
// The layout kept, within the screen and with a split that leaves both panes room; the default
// when none is kept.
TWINDOWLAYOUT FittedWindowLayout(const TWINDOWLAYOUT &kept, int screenWidth, int screenHeight);
// The editor's height when it and the grid share area pixels (the splitter not counted), each
// keeping more than minimum.
int32_t EditorHeight(int32_t area, int splitPermille, int32_t minimum);
// The editor's part of the shared height, in thousandths.
int SplitPermille(int32_t editorHeight, int32_t gridHeight);
