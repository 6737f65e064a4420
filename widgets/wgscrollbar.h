// The scroll bar: two arrow buttons at the ends of a track with a slider whose length shows the
// visible fraction of the content and whose place shows a position in an integer range. Arrow
// clicks step the position by one, dragging the slider sets it proportionally; every change made
// by the user is reported through OnScroll. List box, memo and grid own one along an edge and set
// range, position and slider size themselves; the bar never takes the focus.
#pragma once

#include <cstdint>
#include <functional>

#include "widgets/gfxwidget.h"

enum : int32_t { ORIENT_VERTICAL = 0, ORIENT_HORIZONTAL = 1 };

// Reports a position chosen by the user.
using TScrollEvent = std::function<void(TWIDGET *sender, int32_t position)>;

class TWGSCROLLBAR : public TWIDGET {
public:
  explicit TWGSCROLLBAR(TCOMPONENT *owner);

  const char *ClassName() const override { return "TWGSCROLLBAR"; }
  // Buttons, track and slider, into the back buffer.
  void DoPaint() override;
  // Arrow buttons step, a press on the slider starts a drag; the focus never changes.
  void DoMouseDown(int x, int y, int button, int shift) override;
  // Ends a drag.
  void DoMouseUp(int x, int y, int button, int shift) override;
  // Moves the dragged slider and reports the position it stands for.
  void DoMouseMove(int x, int y, int buttons, int shift) override;

  // Redraws the track and slider from range, position and slider size.
  void UpdateSlider();
  // Moves the position within FMin..FMax and reports it, also when it stays the same.
  void ScrollBy(int32_t step);
  // Draws the track and the slider; recompute derives the slider from the position first,
  // otherwise the stored slider pixels are drawn (during a drag).
  void DrawSlider(bool recompute);

  // The track length along the axis between the two buttons.
  int TrackLength() const;
  // Whether the slider fits into the track; a bar squeezed shorter has no slider to draw or drag.
  bool SliderFits() const { return FSliderLength <= TrackLength(); }

  // True while DoPaint runs, so that the slider goes into the back buffer.
  bool FInPaint = false;
  // Offset of the slider from the start of the track, pixels.
  int32_t FSliderPos = 0;
  int32_t FSliderLength = 10;
  bool FDragging = false;
  // Last pointer coordinate along the axis during a drag.
  int32_t FDragLast = 0;
  TScrollEvent OnScroll;
  // ORIENT_VERTICAL, or horizontal for any other value.
  int32_t FOrientation = ORIENT_VERTICAL;
  int32_t FMin = 0;
  int32_t FMax = 100;
  // Slider length as a fraction of the track; above 1.0 it is set to 1.0 when drawn.
  double FSliderSize = 0.5;
  int32_t FPosition = 10;

private:
  bool Vertical() const { return FOrientation == ORIENT_VERTICAL; }
  // The side of the square buttons: the bar's extent across the axis.
  int Thickness() const { return Vertical() ? WIDTH : HEIGHT; }
  int Length() const { return Vertical() ? HEIGHT : WIDTH; }
  int32_t PositionOfSlider(int32_t free) const;
};
