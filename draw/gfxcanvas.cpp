// The canvas of a window: GC, Xft draws, clip region and the Xdbe back buffer.
#include "draw/gfxcanvas.h"

#include <X11/Xft/Xft.h>
#include <X11/extensions/Xdbe.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "display/xdisplay.h"
#include "draw/gfxfont.h"
#include "draw/gfxstyle.h"

namespace {

// Whether the server can give windows of the default visual a back buffer. Asking for one it
// cannot give raises an asynchronous X error, so the visual is checked once per connection.
bool BackBuffersAvailable() {
  // The answer is cached per connection, recognised by the display pointer, so the extension and
  // visual queries run once per connection and not on each back buffer allocation.
  static Display *checked = nullptr;
  static bool available = false;
  if (checked == GfxDisplay)
    return available;
  checked = GfxDisplay;
  // Reset before the queries: every early return below then leaves a remembered "no" for this
  // connection, as checked is already set.
  available = false;
  int major = 0, minor = 0;
  if (!XdbeQueryExtension(GfxDisplay, &major, &minor))
    return false;
  // One drawable is passed, the root window, which names the screen; the answer is then the single
  // entry info[0].
  int count = 1;
  ::Window root = GfxRootWindow;
  XdbeScreenVisualInfo *info = XdbeGetVisualInfo(GfxDisplay, &root, &count);
  if (info == nullptr)
    return false;
  const VisualID wanted = XVisualIDFromVisual(GfxDefaultVisual);
  for (int i = 0; i < info[0].count; ++i)
    available = available || info[0].visinfo[i].visual == wanted;
  XdbeFreeVisualInfo(info);
  return available;
}

// Copied field by field because the record is declared apart from the Xft header and is a
// different type from XftColor.
XftColor ToXftColor(const TXFTCOLORREC &c) {
  XftColor color;
  color.pixel = c.pixel;
  color.color.red = c.red;
  color.color.green = c.green;
  color.color.blue = c.blue;
  color.color.alpha = c.alpha;
  return color;
}

XftDraw *CreateDraw(Drawable drawable) {
  return XftDrawCreate(GfxDisplay, drawable, GfxDefaultVisual, GfxDefaultColormap);
}

// A negative size becomes an empty region, since the unsigned fields would otherwise turn it into
// a huge one. The caller owns the region and must destroy it.
Region RectRegion(const TGfxRect &r) {
  XRectangle rect{static_cast<short>(r.Left), static_cast<short>(r.Top),
                  static_cast<unsigned short>(std::max(r.Width, 0)),
                  static_cast<unsigned short>(std::max(r.Height, 0))};
  Region region = XCreateRegion();
  XUnionRectWithRegion(&rect, region, region);
  return region;
}

} // namespace

// The back buffer is allocated before ClipRegion exists. That works because ClipRegionSet is still
// false, so AllocateBackBuffer does not read the region.
TGFXCANVAS::TGFXCANVAS(unsigned long window) : Window(window) {
  GC = XCreateGC(GfxDisplay, Window, 0, nullptr);
  Font = GetStyle()->DefaultFont();
  SetTextColor(CLR_TEXT);
  AllocateBackBuffer();
  WindowDraw = CreateDraw(Window);
  ClipRegion = XCreateRegion();
}

TGFXCANVAS::~TGFXCANVAS() {
  // The region lives in this process; the server objects went with a closed connection.
  XDestroyRegion(ClipRegion);
  // With the connection closed there is no display to pass to the calls below, so they are
  // skipped.
  if (GfxDisplay == nullptr)
    return;
  XFreeGC(GfxDisplay, GC);
  XftDrawDestroy(WindowDraw);
  ReleaseBackBuffer();
}

// Leaves BackBuffer 0 and BufferDraw null when the server offers none. A new Xft draw starts
// unclipped, so a clip region set earlier is given to it here; without that, text would ignore the
// clip after a resize while fills, clipped by the GC, would not.
void TGFXCANVAS::AllocateBackBuffer() {
  if (BackBuffersAvailable())
    BackBuffer = XdbeAllocateBackBufferName(GfxDisplay, Window, XdbeUndefined);
  if (BackBuffer != 0) {
    BufferDraw = CreateDraw(BackBuffer);
    if (ClipRegionSet)
      XftDrawSetClip(BufferDraw, ClipRegion);
  }
}

// The draw refers to the back buffer and so goes first. Both fields are reset, which makes a
// second call do nothing.
void TGFXCANVAS::ReleaseBackBuffer() {
  if (BufferDraw != nullptr)
    XftDrawDestroy(BufferDraw);
  BufferDraw = nullptr;
  if (BackBuffer != 0)
    XdbeDeallocateBackBufferName(GfxDisplay, BackBuffer);
  BackBuffer = 0;
}

// Without a back buffer a request to buffer leaves Buffered false and drawing continues in the
// window. CurrentTarget and CurrentDraw rely on this: Buffered implies that BackBuffer is not 0.
void TGFXCANVAS::SetBuffered(bool buffered) {
  if (buffered != Buffered)
    Buffered = buffered && BackBuffer != 0;
}

void TGFXCANVAS::SwapBuffer() {
  if (BackBuffer == 0)
    return;
  // XdbeUndefined lets the server leave anything in the back buffer after the swap, so the next
  // buffered frame must be painted in full.
  XdbeSwapInfo info{Window, XdbeUndefined};
  XdbeSwapBuffers(GfxDisplay, &info, 1);
}

void TGFXCANVAS::MoveResizeWindow(int x, int y, int width, int height) {
  if (Window == 0)
    return;
  // The back buffer is given up before the resize and allocated anew after it, so whatever was
  // drawn into it and not yet swapped is lost.
  ReleaseBackBuffer();
  // X refuses a window of width or height 0 with an error, hence the minimum of 1.
  XMoveResizeWindow(GfxDisplay, Window, x, y, static_cast<unsigned>(std::max(width, 1)),
                    static_cast<unsigned>(std::max(height, 1)));
  AllocateBackBuffer();
  // Drawing must never go to a back buffer that is not there.
  Buffered = Buffered && BackBuffer != 0;
}

void TGFXCANVAS::SetFont(TGFXFONT *font) {
  if (font != nullptr)
    Font = font;
}

// The Xft form is computed once here, so that drawing text needs no colour conversion. TextColor
// and TextXftColor must change together.
void TGFXCANVAS::SetTextColor(TCOLORVALUE color) {
  TextColor = color;
  ColorToXftColor(color, TextXftColor);
}

void TGFXCANVAS::SetColor(TCOLORVALUE color) {
  XSetForeground(GfxDisplay, GC, ColorToPixel(color));
}

// LineWidth records the width as given, while the GC gets at least 0. Projecting caps let wide
// lines run half their width past their end points.
void TGFXCANVAS::SetLineStyle(int width, bool dashed) {
  LineWidth = width;
  LineStyle = dashed ? 1 : 0;
  XSetLineAttributes(GfxDisplay, GC, static_cast<unsigned>(std::max(width, 0)),
                     dashed ? LineOnOffDash : LineSolid, CapProjecting, JoinMiter);
}

// Works out the position of each character and hands them all to DrawGlyphs. A text of fewer than
// two bytes holds no complete 16-bit character.
void TGFXCANVAS::DrawString(int x, int y, const Text16 &text) {
  if (text.size() < 2 || Font == nullptr)
    return;
  // Each character where the font's advances put it; a tab is white space up to its stop (Xft
  // would draw it as a box), and the second half of a pair went out with the first.
  std::vector<TGlyphPlace> glyphs;
  // Distance from x, which is also what tab stops are counted from: with stops every 32 pixels, a
  // tab at dx 40 advances 24, and the next character starts at x + 64. It is 64 bits wide so that
  // long text cannot overflow it.
  int64_t dx = 0;
  const int n = Length16(text);
  for (int k = 1; k <= n; ++k) {
    const uint32_t c = CodePointAt16(text, k);
    // The clamp keeps characters far to the left from wrapping round into view when x + dx is cut
    // to 16 bits: -40000 becomes -32768 and not 25536.
    if (c != TAB_CHAR && !IsPairTail16(text, k))
      glyphs.push_back({c, static_cast<short>(std::clamp<int64_t>(x + dx, SHRT_MIN, SHRT_MAX)),
                        static_cast<short>(y)});
    dx += Font->Advance(text, k, dx);
    if (x + dx > SHRT_MAX)
      break; // beyond any window
  }
  DrawGlyphs(glyphs);
}

void TGFXCANVAS::DrawGlyphs(const std::vector<TGlyphPlace> &glyphs) {
  if (glyphs.empty() || Font == nullptr || Font->GetXftFont() == nullptr)
    return;
  std::vector<XftCharFontSpec> specs(glyphs.size());
  // Xft places glyphs by their baseline. The ascent of the main font is used for characters from
  // fallback fonts too, so that one line shares one baseline.
  const int ascent = Font->Ascent();
  for (size_t i = 0; i < glyphs.size(); ++i)
    specs[i] = {Font->Resource->FontFor(glyphs[i].Char), glyphs[i].Char, glyphs[i].X,
                static_cast<short>(glyphs[i].Y + ascent)};
  XftColor color = ToXftColor(TextXftColor);
  XftDrawCharFontSpec(CurrentDraw(), &color, specs.data(), static_cast<int>(specs.size()));
}

void TGFXCANVAS::FillRectangle(int x, int y, int w, int h) {
  if (w > 0 && h > 0)
    XFillRectangle(GfxDisplay, CurrentTarget(), GC, x, y, static_cast<unsigned>(w),
                   static_cast<unsigned>(h));
}

void TGFXCANVAS::FillRect(const TGfxRect &r) { FillRectangle(r.Left, r.Top, r.Width, r.Height); }

void TGFXCANVAS::DrawRectangle(int x, int y, int w, int h) {
  // X outlines cover one pixel more than their size; a size below 1 stays a degenerate line.
  XDrawRectangle(GfxDisplay, CurrentTarget(), GC, x, y, static_cast<unsigned>(std::max(w - 1, 0)),
                 static_cast<unsigned>(std::max(h - 1, 0)));
}

void TGFXCANVAS::DrawRect(const TGfxRect &r) { DrawRectangle(r.Left, r.Top, r.Width, r.Height); }

void TGFXCANVAS::DrawLine(int x1, int y1, int x2, int y2) {
  XDrawLine(GfxDisplay, CurrentTarget(), GC, x1, y1, x2, y2);
}

// Convex is a promise to the server that lets it fill faster; a triangle keeps it whatever the
// order of its corners.
void TGFXCANVAS::FillTriangle(int x1, int y1, int x2, int y2, int x3, int y3) {
  XPoint points[3] = {{static_cast<short>(x1), static_cast<short>(y1)},
                      {static_cast<short>(x2), static_cast<short>(y2)},
                      {static_cast<short>(x3), static_cast<short>(y3)}};
  XFillPolygon(GfxDisplay, CurrentTarget(), GC, points, 3, Convex, CoordModeOrigin);
}

void TGFXCANVAS::XorFillRectangle(int x, int y, int w, int h) {
  // Where pixels are plain 0x00RRGGBB, white xor the mask gives the selection colour: for 0x000080
  // the mask is 0xFFFF7F, and 0xFFFFFF xor 0xFFFF7F is 0x000080 again.
  const TCOLORVALUE mask = (ResolveColor(CLR_SELECTION) & 0xFFFFFF) ^ 0xFFFFFF;
  XSetForeground(GfxDisplay, GC, ColorToPixel(mask));
  XSetFunction(GfxDisplay, GC, GXxor);
  FillRectangle(x, y, w, h);
  // GXcopy must come back or later drawing would also be combined by xor. The foreground ends as
  // pixel 0 and not as it was, so callers set their colour again before drawing on.
  XSetForeground(GfxDisplay, GC, 0);
  XSetFunction(GfxDisplay, GC, GXcopy);
}

void TGFXCANVAS::Clear(TCOLORVALUE color) {
  TGfxRect r;
  GetWinRect(r);
  SetColor(color);
  FillRect(r);
  SetColor(0x000000);
}

// Must follow each change of ClipRegion: the GC and the Xft draws keep clips of their own and do
// not see the region change.
void TGFXCANVAS::ApplyClipRegion() {
  ClipRegionSet = true;
  XSetRegion(GfxDisplay, GC, ClipRegion);
  XftDrawSetClip(WindowDraw, ClipRegion);
  if (BufferDraw != nullptr)
    XftDrawSetClip(BufferDraw, ClipRegion);
}

// Replaces the clip for both targets, but the rectangle is recorded only for the current one.
void TGFXCANVAS::SetClipRect(const TGfxRect &r) {
  XDestroyRegion(ClipRegion);
  ClipRegion = RectRegion(r);
  ApplyClipRegion();
  CurrentClipRecord() = r;
  CurrentClipFlag() = true;
}

void TGFXCANVAS::IntersectClipRect(const TGfxRect &r) {
  Region other = RectRegion(r);
  // Before any clip was set the region is empty, and intersecting with it would hide everything;
  // the union of other with itself simply copies it.
  if (ClipRegionSet)
    XIntersectRegion(ClipRegion, other, ClipRegion);
  else
    XUnionRegion(other, other, ClipRegion);
  XDestroyRegion(other);
  ApplyClipRegion();
  // With a clip of x 0 to 99 and r covering 50 to 149, drawing is limited to 50 to 99 while
  // GetClipRect reports 50 to 149.
  CurrentClipRecord() = r;
  CurrentClipFlag() = true;
}

void TGFXCANVAS::GetClipRect(TGfxRect &r) const { r = CurrentClip(); }

void TGFXCANVAS::ClearClipRect() {
  TGfxRect r;
  GetWinRect(r);
  SetClipRect(r);
  // Has to follow SetClipRect, which raises the flag. The region itself stays set, now to the size
  // the target has at this moment.
  CurrentClipFlag() = false;
}

void TGFXCANVAS::GetWinRect(TGfxRect &r) const {
  ::Window root;
  int x = 0, y = 0;
  unsigned width = 0, height = 0, border = 0, depth = 0;
  // Waits for the server's reply, so it is costly in a tight loop. Position, border and depth are
  // required by the call but not used.
  XGetGeometry(GfxDisplay, CurrentTarget(), &root, &x, &y, &width, &height, &border, &depth);
  r.SetRect(0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height));
}
