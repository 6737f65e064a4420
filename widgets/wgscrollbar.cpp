/*
 * Maps a position in FMin..FMax to a pixel offset of the slider on the track between two square
 * end buttons, and back again while the slider is dragged. Vertical and horizontal bars share the
 * arithmetic and differ only in the coordinate read and the rectangles drawn. DrawSlider derives
 * the slider's length and offset from the range, and the mouse handlers rely on that stored
 * geometry. Button presses and drags change FPosition and report it through OnScroll.
 */
#include "widgets/wgscrollbar.h"

#include <algorithm>
#include <cmath>

#include "draw/gfxcanvas.h"
#include "draw/gfxstyle.h"
#include "widgets/gfxbevel.h"

TWGSCROLLBAR::TWGSCROLLBAR(TCOMPONENT *owner) : TWIDGET(owner) {
  FBackgroundColor = CLR_SCROLLBAR_BACKGROUND;
}

int TWGSCROLLBAR::TrackLength() const { return Length() - 2 * Thickness(); }

void TWGSCROLLBAR::DoPaint() {
  TGFXCANVAS *canvas = GetCanvas();
  if (!canvas)
    return;
  canvas->SetBuffered(true);
  // Makes DrawSlider stay in the back buffer, so that buttons and slider appear together at
  // SwapBuffer; outside a paint it draws unbuffered.
  FInPaint = true;
  int t = Thickness(), end = Length() - t;
  if (Vertical()) {
    DrawButtonFace(canvas, 0, 0, t, t);
    DrawArrow(canvas, 0, 0, t, t, ARROW_UP);
    DrawButtonFace(canvas, 0, end, t, t);
    DrawArrow(canvas, 0, end, t, t, ARROW_DOWN);
  } else {
    DrawButtonFace(canvas, 0, 0, t, t);
    DrawArrow(canvas, 0, 0, t, t, ARROW_LEFT);
    DrawButtonFace(canvas, end, 0, t, t);
    DrawArrow(canvas, end, 0, t, t, ARROW_RIGHT);
  }
  DrawSlider(true);
  FInPaint = false;
  canvas->SwapBuffer();
}

void TWGSCROLLBAR::UpdateSlider() {
  if (HasWindow())
    DrawSlider(true);
}

void TWGSCROLLBAR::DrawSlider(bool recompute) {
  TGFXCANVAS *canvas = GetCanvas();
  if (canvas)
    canvas->SetBuffered(FInPaint);
  FSliderSize = std::min(FSliderSize, 1.0);
  int t = Thickness(), track = TrackLength();
  if (canvas) {
    canvas->SetColor(FBackgroundColor);
    if (Vertical())
      canvas->FillRectangle(0, t, WIDTH, track);
    else
      canvas->FillRectangle(t, 0, track, HEIGHT);
  }
  // The geometry is computed even without a canvas. With a track of 200, FSliderSize 0.25 and
  // range 1..101, the slider is 50 long and 150 pixels stay free; position 51 gives offset 50 /
  // 100 * 150 = 75.
  if (recompute) {
    FPosition = std::max(std::min(FPosition, FMax), FMin);
    FSliderLength = std::max(8, static_cast<int>(std::trunc(track * FSliderSize)));
    int32_t free = track - FSliderLength;
    // An empty range would divide by zero below.
    if (FMax == FMin)
      FSliderPos = 0;
    else
      FSliderPos = static_cast<int32_t>(
          std::trunc(double(int64_t(FPosition) - FMin) / double(int64_t(FMax) - FMin) * free));
  }
  if (!canvas || !SliderFits())
    return;
  if (Vertical())
    DrawButtonFace(canvas, 0, t + FSliderPos, WIDTH, FSliderLength);
  else
    DrawButtonFace(canvas, t + FSliderPos, 0, FSliderLength, HEIGHT);
}

void TWGSCROLLBAR::ScrollBy(int32_t step) {
  // Added in 64 bits, so a step near the 32-bit limits is clamped instead of wrapping.
  int64_t p = int64_t(FPosition) + step;
  FPosition = static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(p, FMin), FMax));
  DrawSlider(true);
  // Fires even when the clamp left the position unchanged.
  if (OnScroll)
    OnScroll(this, FPosition);
}

void TWGSCROLLBAR::DoMouseDown(int x, int y, int button, int shift) {
  TWIDGET::DoMouseDown(x, y, button, shift);
  int c = Vertical() ? y : x, t = Thickness();
  if (c <= t) {
    ScrollBy(-1);
  } else if (c >= Length() - t) {
    ScrollBy(1);
  } else if (SliderFits() && c >= t + FSliderPos && c <= t + FSliderPos + FSliderLength) {
    FDragging = true;
    FDragLast = c;
    DrawSlider(false);
    // A range without room has no other position for the drag to reach, so the drag reports
    // its only one as it starts.
    if (FMax <= FMin && OnScroll)
      OnScroll(this, FMin);
  }
  // A press on the track beside the slider does nothing.
}

void TWGSCROLLBAR::DoMouseUp(int x, int y, int button, int shift) {
  TWIDGET::DoMouseUp(x, y, button, shift);
  FDragging = false;
}

// The position the slider offset stands for. Range times offset exceeds 32 bits for long
// contents (millions of grid rows), so it is taken in 64 bits and kept inside the range.
int32_t TWGSCROLLBAR::PositionOfSlider(int32_t free) const {
  if (free <= 0)
    return FMin;
  // Reverses DrawSlider's mapping: offset 75 of 150 free pixels in 1..101 gives 1 + 100 * 75 / 150
  // = 51.
  double p = double(FMin) + double((int64_t(FMax) - FMin) * FSliderPos) / free;
  int64_t pos = static_cast<int64_t>(std::trunc(p));
  return static_cast<int32_t>(std::max<int64_t>(std::min<int64_t>(pos, FMax), FMin));
}

void TWGSCROLLBAR::DoMouseMove(int x, int y, int buttons, int shift) {
  TWIDGET::DoMouseMove(x, y, buttons, shift);
  // A move without button 1 held ends the drag, even if no release arrived here.
  if (!FDragging || !(buttons & 1) || !SliderFits()) {
    FDragging = false;
    return;
  }
  int c = Vertical() ? y : x;
  int d = c - FDragLast;
  FDragLast = c;
  int32_t free = TrackLength() - FSliderLength;
  int32_t pos = std::min(std::max(FSliderPos + d, 0), free);
  if (pos != FSliderPos) {
    FSliderPos = pos;
    // No recomputing here: FPosition is still the old one and would pull the slider back.
    DrawSlider(false);
  }
  int32_t p = PositionOfSlider(free);
  // On a short range several offsets share one position, so the slider can move without an
  // OnScroll.
  if (p != FPosition) {
    FPosition = p;
    if (OnScroll)
      OnScroll(this, p);
  }
}
