// The bevelled shapes several widgets share, drawn in the standard colours: a raised button face,
// a sunken two-pixel frame around input fields and a filled arrow triangle. They leave the canvas
// colour at the last colour they used.
#pragma once

#include "draw/gfxcolor.h"

class TGFXCANVAS;

enum TARROWDIRECTION { ARROW_UP = 0, ARROW_DOWN = 1, ARROW_LEFT = 2, ARROW_RIGHT = 3 };

void DrawButtonFace(TGFXCANVAS *canvas, int x, int y, int w, int h);
// The inside is not filled.
void DrawControlFrame(TGFXCANVAS *canvas, int x, int y, int w, int h);
// The face of a w x h input field: without clipping, the control frame along its edges, then its
// inside filled with the background and set as the clip rectangle.
void DrawFieldFace(TGFXCANVAS *canvas, int w, int h, TCOLORVALUE background);
// direction: 0 up, 1 down, 2 left, 3 right; other values below 2 point up, the rest left.
void DrawArrow(TGFXCANVAS *canvas, int x, int y, int w, int h, int direction);
