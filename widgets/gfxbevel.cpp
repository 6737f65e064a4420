// Bevels and arrows in the standard colours. Lines include both end points.
#include "widgets/gfxbevel.h"

#include "draw/gfxcanvas.h"
#include "draw/gfxstyle.h"

// Raised look: fills the whole area first, then draws two one-pixel rings over its edge, light at
// the top and left, dark at the bottom and right. The light left line stops at h - 2 and the dark
// right line starts at y + 1, so no corner pixel is drawn in two colours.
void DrawButtonFace(TGFXCANVAS *canvas, int x, int y, int w, int h) {
  canvas->SetColor(CLR_BUTTON_FACE);
  canvas->FillRectangle(x, y, w, h);
  canvas->SetColor(CLR_LIGHT);
  canvas->DrawLine(x, y + h - 2, x, y);
  canvas->DrawLine(x, y, x + w - 1, y);
  canvas->SetColor(CLR_HIGHLIGHT);
  canvas->DrawLine(x + 1, y + h - 3, x + 1, y + 1);
  canvas->DrawLine(x + 1, y + 1, x + w - 2, y + 1);
  canvas->SetColor(CLR_DARK_SHADOW);
  canvas->DrawLine(x + w - 1, y + 1, x + w - 1, y + h - 1);
  canvas->DrawLine(x, y + h - 1, x + w - 1, y + h - 1);
  canvas->SetColor(CLR_SHADOW);
  canvas->DrawLine(x + w - 2, y + 2, x + w - 2, y + h - 2);
  canvas->DrawLine(x + 1, y + h - 2, x + w - 2, y + h - 2);
}

// Sunken counterpart of the button face, with the dark pair at the top and left. Only the
// two-pixel ring is drawn; the caller fills the inside.
void DrawControlFrame(TGFXCANVAS *canvas, int x, int y, int w, int h) {
  canvas->SetColor(CLR_SHADOW);
  canvas->DrawLine(x, y, x + w - 1, y);
  canvas->DrawLine(x, y + h - 1, x, y);
  canvas->SetColor(CLR_DARK_SHADOW);
  canvas->DrawLine(x + 1, y + 1, x + w - 2, y + 1);
  canvas->DrawLine(x + 1, y + h - 2, x + 1, y + 1);
  canvas->SetColor(CLR_HIGHLIGHT);
  canvas->DrawLine(x + 1, y + h - 1, x + w - 1, y + h - 1);
  canvas->DrawLine(x + w - 1, y + 1, x + w - 1, y + h - 1);
  canvas->SetColor(CLR_LIGHT);
  canvas->DrawLine(x + 2, y + h - 2, x + w - 2, y + h - 2);
  canvas->DrawLine(x + w - 2, y + 2, x + w - 2, y + h - 2);
}

void DrawArrow(TGFXCANVAS *canvas, int x, int y, int w, int h, int direction) {
  // Size and tip margin come from the width alone: an 18 by 18 button gives s = 5 and d = 6, so a
  // down arrow runs from base y + 7 to tip y + 12.
  const int s = w / 4 + 1;
  const int d = s + 1;
  canvas->SetColor(CLR_TEXT);
  // Directions below 2 are the vertical ones.
  if (direction < 2) {
    const int cx = x + w / 2;
    const int tip = direction == ARROW_DOWN ? y + h - d : y + d;
    const int base = direction == ARROW_DOWN ? tip - s : tip + s;
    canvas->FillTriangle(cx, tip, cx + s, base, cx - s, base);
  } else {
    const int cy = y + h / 2;
    const int tip = direction == ARROW_RIGHT ? x + w - d : x + d;
    const int base = direction == ARROW_RIGHT ? tip - s : tip + s;
    canvas->FillTriangle(tip, cy, base, cy - s, base, cy + s);
  }
}

void DrawFieldFace(TGFXCANVAS *canvas, int w, int h, TCOLORVALUE background) {
  // A clip left from earlier drawing could cut off the frame.
  canvas->ClearClipRect();
  DrawControlFrame(canvas, 0, 0, w, h);
  TGfxRect inner;
  inner.SetRect(2, 2, w - 4, h - 4);
  // The clip stays set on return, keeping the caller's later drawing off the frame.
  canvas->SetClipRect(inner);
  canvas->SetColor(background);
  canvas->FillRect(inner);
}
