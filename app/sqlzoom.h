// The zoom of a query window: its editor's and grid's fonts a number of points larger or
// smaller than the style's, with the editor's line height, the grid's row and header heights
// and its column widths following. The style's sizes are points, which Xft turns into pixels
// at the X server's Xft.dpi resource: the default size follows it.
#pragma once

#include <string>

class TWGMEMO;
class TWGDBGRID;

// The zoom steps the keys reach; 0 is the style's size.
constexpr int MinZoom = -5;
constexpr int MaxZoom = 10;

// The font description with its point size ("Arial-10:bold": 10) changed by step points, never
// below 1; a description without a size is the style's 10 points.
std::string ZoomedFontDesc(const std::string &desc, int step);
// Sets the zoomed fonts of the editor and the grid and repaints them.
void ApplyZoom(TWGMEMO &memo, TWGDBGRID &grid, int step);
