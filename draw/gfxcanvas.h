// The canvas: the drawing surface of one X window. It draws straight into the window or, while
// buffered, into the window's Xdbe back buffer that SwapBuffer then shows in one step. Lines,
// rectangles and triangles go through one graphics context, text through Xft; one clip region
// applies to both, and the clip rectangle is remembered separately for each target.
#pragma once

#include <cstdint>
#include <vector>

#include "core/component.h"
#include "core/text16.h"
#include "draw/gfxcolor.h"

class TGFXFONT;
class TGFXIMAGE;
struct _XftDraw;
struct _XGC;
struct _XRegion;

// A rectangle for layout and clipping; Right and Bottom are the last pixel inside.
struct TGfxRect {
  int32_t Top = 0;
  int32_t Left = 0;
  int32_t Width = 0;
  int32_t Height = 0;

  // Note the argument order: left before top.
  void SetRect(int32_t left, int32_t top, int32_t width, int32_t height) {
    Left = left;
    Top = top;
    Width = width;
    Height = height;
  }
  int32_t Bottom() const { return Top + Height - 1; }
  int32_t Right() const { return Left + Width - 1; }
  void SetBottom(int32_t bottom) { Height = bottom - Top + 1; }
  void SetRight(int32_t right) { Width = right - Left + 1; }
};

// One character to draw (a code point, also beyond 16 bits) and where: the left edge of its cell
// and the top of its line.
struct TGlyphPlace {
  uint32_t Char;
  int16_t X, Y;
};

class TGFXCANVAS : public TOBJECT {
public:
  // The window is not owned; the canvas owns its GC, Xft draws, region and back buffer.
  explicit TGFXCANVAS(unsigned long window);
  ~TGFXCANVAS() override;
  TGFXCANVAS(const TGFXCANVAS &) = delete;
  TGFXCANVAS &operator=(const TGFXCANVAS &) = delete;

  // Buffering is only switched on while the window has a back buffer.
  void SetBuffered(bool buffered);
  // Shows the back buffer (its content is undefined afterwards); nothing without one.
  void SwapBuffer();
  // Every geometry change of the window goes through here: the back buffer is reallocated.
  void MoveResizeWindow(int x, int y, int width, int height);
  // Ignored for nil.
  void SetFont(TGFXFONT *font);
  void SetTextColor(TCOLORVALUE color);
  // The GC foreground; not recorded.
  void SetColor(TCOLORVALUE color);
  // Width 0 is a thin line.
  void SetLineStyle(int width, bool dashed);

  // y is the top of the text line. Tabs are left as white space up to the next tab stop,
  // counted from x; a surrogate pair is drawn as the one glyph of its character.
  void DrawString(int x, int y, const Text16 &text);
  // Draws each character with its left edge at X and the top of its line at Y, in the text
  // colour and the font, all in one request: text cut into many short runs (highlighted words)
  // costs what one string does. Coordinates must fit in 16 bits.
  void DrawGlyphs(const std::vector<TGlyphPlace> &glyphs);
  // Nothing unless both sizes are above 0.
  void FillRectangle(int x, int y, int w, int h);
  void FillRect(const TGfxRect &r);
  // The outline covers exactly w x h pixels.
  void DrawRectangle(int x, int y, int w, int h);
  void DrawRect(const TGfxRect &r);
  void DrawLine(int x1, int y1, int x2, int y2);
  void FillTriangle(int x1, int y1, int x2, int y2, int x3, int y3);
  // Exclusive-or highlight: twice restores the pixels; on white it shows the selection colour.
  void XorFillRectangle(int x, int y, int w, int h);
  // Fills the whole target; afterwards the GC colour is black.
  void Clear(TCOLORVALUE color);
  // Defined by the image module.
  void DrawImage(int x, int y, TGFXIMAGE *image);
  void DrawImagePart(int x, int y, TGFXIMAGE *image, int xi, int yi, int w, int h);

  void SetClipRect(const TGfxRect &r);
  // Clips to the intersection with the current region, but records r itself.
  void IntersectClipRect(const TGfxRect &r);
  void GetClipRect(TGfxRect &r) const;
  void ClearClipRect();
  // 0, 0 and the current target's size as the server reports it.
  void GetWinRect(TGfxRect &r) const;

  // The drawable that drawing goes to now: BackBuffer while buffered, else Window.
  unsigned long CurrentTarget() const { return Buffered ? BackBuffer : Window; }
  _XftDraw *CurrentDraw() const { return Buffered ? BufferDraw : WindowDraw; }
  // The clip rectangle record of the current target and whether it is set.
  const TGfxRect &CurrentClip() const { return Buffered ? BufferClip : WindowClip; }
  bool CurrentClipSet() const { return Buffered ? BufferClipSet : WindowClipSet; }

  unsigned long Window;
  // 0 when the server gave the window no back buffer.
  unsigned long BackBuffer = 0;
  _XGC *GC = nullptr;
  TCOLORVALUE TextColor = 0;
  // Not owned.
  TGFXFONT *Font = nullptr;
  TGfxRect WindowClip;
  bool WindowClipSet = false;
  TGfxRect BufferClip;
  bool BufferClipSet = false;
  // 0 solid, 1 dashed.
  int LineStyle = 0;
  int LineWidth = 0;
  bool Buffered = false;
  _XftDraw *WindowDraw = nullptr;
  _XftDraw *BufferDraw = nullptr;
  TXFTCOLORREC TextXftColor;
  // Shared by both targets and given to the GC and to both Xft draws (also to a back-buffer draw
  // made after a resize), so that text and fills clip alike whatever the target.
  _XRegion *ClipRegion = nullptr;
  // False until the first SetClipRect or IntersectClipRect: the region then stands for the whole
  // window, so that a first IntersectClipRect clips to its rectangle rather than to nothing.
  bool ClipRegionSet = false;

private:
  void AllocateBackBuffer();
  void ReleaseBackBuffer();
  void ApplyClipRegion();
  TGfxRect &CurrentClipRecord() { return Buffered ? BufferClip : WindowClip; }
  bool &CurrentClipFlag() { return Buffered ? BufferClipSet : WindowClipSet; }
};
