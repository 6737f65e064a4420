// The canvas on a real X server: drawing into plain windows and reading the pixels back through a
// second connection.
#include <gtest/gtest.h>

#include <X11/Xft/Xft.h>
#include <X11/extensions/Xdbe.h>

#include <functional>
#include <string>
#include <vector>

#include "display/xdisplay.h"
#include "draw/gfxcanvas.h"
#include "draw/gfxfont.h"
#include "draw/gfxstyle.h"
#include "support/xharness.h"

namespace {

// Draws through a canvas and judges each operation by the pixels the window really shows, with the
// canvas's own fields checked beside them. Each test gets a fresh 40 x 40 white window and canvas,
// so colour, clip and buffering never carry over from one test to the next. The pixel helpers wait
// for the server to finish the drawing before they read, so a test can draw and check in turn.
// Plain drawing comes first, then text and fonts, then clipping, and last the back buffer, whose
// contents reach the window only through a swap.
constexpr unsigned long White = 0xFFFFFF;
constexpr unsigned long Black = 0x000000;
constexpr unsigned long Red = 0xFF0000;

// An unmanaged white window, mapped and exposed, with a canvas on it.
class CanvasTest : public ::testing::Test {
protected:
  static constexpr int Size = 40;

  void SetUp() override {
    OpenToolkitDisplay();
    Win = CreateBareWindow(20, 20, Size, Size, White);
    Canvas = std::make_unique<TGFXCANVAS>(Win);
  }

  // The canvas goes before the window because its Xft draws and back buffer belong to that window.
  // The XSync makes the server carry out the destruction before the next test makes a window in
  // the same place.
  void TearDown() override {
    Canvas.reset();
    XDestroyWindow(GfxDisplay, Win);
    XSync(GfxDisplay, False);
  }

  // Xlib queues drawing requests, and the server promises no order between two connections.
  // Without the XSync the read could overtake the drawing and see old pixels.
  unsigned long Pixel(int x, int y) {
    XSync(GfxDisplay, False);
    return ReadPixel(Win, x, y);
  }

  std::vector<unsigned long> Pixels() {
    XSync(GfxDisplay, False);
    return ReadPixels(Win, 0, 0, Size, Size);
  }

  // The set pixels of the window as a map: '#' where the pixel is not white.
  std::vector<std::string> InkMap(int w, int h) {
    XSync(GfxDisplay, False);
    std::vector<unsigned long> p = ReadPixels(Win, 0, 0, w, h);
    // The pixels come row by row, so with w = 12 the pixel (3, 2) is p[2 * 12 + 3] = p[27].
    // Anything but pure white becomes ink, the pale edges of smoothed glyphs included.
    std::vector<std::string> rows(h, std::string(w, '.'));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (p[y * w + x] != White)
          rows[y][x] = '#';
    return rows;
  }

  // Counts against white only: after a Clear to another colour every pixel would count as ink.
  int InkCount() {
    int n = 0;
    for (unsigned long p : Pixels())
      n += p != White;
    return n;
  }

  Window Win = 0;
  std::unique_ptr<TGFXCANVAS> Canvas;
};

TEST(GfxRectTest, Operations) {
  TGfxRect r;
  // The right and bottom edges are the last pixels inside: 1 + 10 - 1 = 10 and 2 + 20 - 1 = 21.
  r.SetRect(1, 2, 10, 20);
  EXPECT_EQ(r.Left, 1);
  EXPECT_EQ(r.Top, 2);
  EXPECT_EQ(r.Right(), 10);
  EXPECT_EQ(r.Bottom(), 21);
  // Moving an edge keeps the left top corner and changes the size: 4 - 1 + 1 = 4 wide and 2 - 2 +
  // 1 = 1 high.
  r.SetRight(4);
  r.SetBottom(2);
  EXPECT_EQ(r.Width, 4);
  EXPECT_EQ(r.Height, 1);
}

TEST_F(CanvasTest, StartsWithDefaultFontAndTextColour) {
  EXPECT_EQ(Canvas->Font, GetStyle()->DefaultFont());
  EXPECT_EQ(Canvas->TextColor, 0x80000008u);
  EXPECT_FALSE(Canvas->Buffered);
  EXPECT_FALSE(Canvas->WindowClipSet);
  EXPECT_FALSE(Canvas->BufferClipSet);
  EXPECT_NE(Canvas->BackBuffer, 0u) << "the test server offers DOUBLE-BUFFER";
  TGfxRect r;
  Canvas->GetWinRect(r);
  // The rectangle is relative to the window itself: it starts at 0, 0 although the window was
  // placed at 20, 20.
  EXPECT_EQ(r.Left, 0);
  EXPECT_EQ(r.Top, 0);
  EXPECT_EQ(r.Width, Size);
  EXPECT_EQ(r.Height, Size);
}

TEST_F(CanvasTest, DrawRectangleCoversExactlyItsSize) {
  Canvas->SetColor(0x000000);
  // A core X outline of width 10 reaches column 10, one pixel more than a fill of the same size.
  // The map wants the border to end at column and row 9.
  Canvas->DrawRectangle(0, 0, 10, 10);
  const std::vector<std::string> expected = {
      "##########..", "#........#..", "#........#..", "#........#..",
      "#........#..", "#........#..", "#........#..", "#........#..",
      "#........#..", "##########..", "............", "............",
  };
  EXPECT_EQ(InkMap(12, 12), expected);
}

TEST_F(CanvasTest, EmptyFillRectDrawsNothingButDrawRectIsDegenerate) {
  TGfxRect r;
  r.SetRect(2, 1, 0, 3);
  Canvas->SetColor(0x000000);
  Canvas->FillRect(r);
  EXPECT_EQ(InkCount(), 0);
  // X sizes are unsigned 16-bit numbers, so a width of -5 sent as it is would turn into 65531 and
  // flood the window.
  Canvas->FillRectangle(2, 1, -5, 3);
  EXPECT_EQ(InkCount(), 0);
  // With no width the outline shrinks to a single column: x = 2, rows 1 to 3.
  Canvas->DrawRect(r);
  const std::vector<std::string> expected = {"....", "..#.", "..#.", "..#.", "...."};
  EXPECT_EQ(InkMap(4, 5), expected);
}

TEST_F(CanvasTest, FillRectangleUsesTheColour) {
  Canvas->SetColor(0x00FF0000);
  Canvas->FillRectangle(5, 6, 3, 2);
  EXPECT_EQ(Pixel(5, 6), Red);
  EXPECT_EQ(Pixel(7, 7), Red);
  EXPECT_EQ(Pixel(8, 7), White);
  EXPECT_EQ(Pixel(7, 8), White);
  EXPECT_EQ(InkCount(), 6);
}

TEST_F(CanvasTest, XorHighlightShowsSelectionOnWhiteAndUndoesItself) {
  // A green strip in columns 0 to 4 puts two colours under the highlight, which covers columns and
  // rows 2 to 11.
  Canvas->SetColor(0x0000FF00);
  Canvas->FillRectangle(0, 0, 5, Size);
  const std::vector<unsigned long> before = Pixels();
  Canvas->XorFillRectangle(2, 2, 10, 10);
  // White turns navy because 0xFFFFFF ^ 0xFFFF7F = 0x000080; the green at (3, 3) becomes 0xFF007F.
  // The same XOR once more gives back the old values, so a highlight is removed by drawing it
  // again at the same place.
  EXPECT_EQ(Pixel(8, 8), 0x000080u);
  EXPECT_EQ(Pixel(3, 3), 0x00FF00u ^ 0xFFFF7Fu);
  EXPECT_EQ(Pixel(12, 12), White);
  Canvas->XorFillRectangle(2, 2, 10, 10);
  EXPECT_EQ(Pixels(), before);
  // The GC is back to plain copying in pixel 0.
  Canvas->FillRectangle(20, 20, 2, 2);
  EXPECT_EQ(Pixel(20, 20), Black);
}

TEST_F(CanvasTest, ClearFillsTargetAndLeavesBlack) {
  Canvas->SetColor(0x00FF0000);
  Canvas->Clear(0x000000FF);
  EXPECT_EQ(Pixel(0, 0), 0x0000FFu);
  EXPECT_EQ(Pixel(Size - 1, Size - 1), 0x0000FFu);
  // No colour is set after the Clear: the line must come out black and not in the red chosen
  // before. It includes both end points, so x = 10 is drawn and x = 11 is not.
  Canvas->DrawLine(0, 5, 10, 5);
  EXPECT_EQ(Pixel(0, 5), Black);
  EXPECT_EQ(Pixel(10, 5), Black);
  EXPECT_EQ(Pixel(11, 5), 0x0000FFu);
}

TEST_F(CanvasTest, LineStyleWidthAndDashes) {
  Canvas->SetColor(0x000000);
  Canvas->SetLineStyle(3, false);
  EXPECT_EQ(Canvas->LineWidth, 3);
  EXPECT_EQ(Canvas->LineStyle, 0);
  // A line of width 3 is centred on y = 10 and covers rows 9 to 11.
  Canvas->DrawLine(5, 10, 30, 10);
  EXPECT_EQ(Pixel(15, 8), White);
  EXPECT_EQ(Pixel(15, 9), Black);
  EXPECT_EQ(Pixel(15, 11), Black);
  EXPECT_EQ(Pixel(15, 12), White);
  // Projecting caps reach half the width beyond the end points.
  EXPECT_EQ(Pixel(4, 10), Black);
  EXPECT_EQ(Pixel(31, 10), Black);

  Canvas->Clear(0xFFFFFF);
  Canvas->SetLineStyle(0, true);
  EXPECT_EQ(Canvas->LineStyle, 1);
  Canvas->DrawLine(0, 20, Size - 1, 20);
  int inked = 0;
  for (int x = 0; x < Size; ++x)
    inked += Pixel(x, 20) == Black;
  // The dash lengths are left open: some pixels of the row must be drawn and some left out.
  EXPECT_GT(inked, 0);
  EXPECT_LT(inked, Size);
}

TEST_F(CanvasTest, FillTriangle) {
  Canvas->SetColor(0x000000);
  // The slanted edge runs along x + y = 8, so (1, 1) lies inside and (7, 7) beyond it.
  Canvas->FillTriangle(0, 0, 8, 0, 0, 8);
  EXPECT_EQ(Pixel(1, 1), Black);
  EXPECT_EQ(Pixel(6, 0), Black);
  EXPECT_EQ(Pixel(7, 7), White);
  EXPECT_EQ(Pixel(0, 9), White);
}

TEST_F(CanvasTest, DrawStringAtTopPutsAscendersAtTheTopEdge) {
  TGFXFONT *font = Canvas->Font;
  ASSERT_NE(font, nullptr);
  const Text16 text = Str8To16("lH");
  const std::vector<uint16_t> chars = Text16Chars(text);
  XGlyphInfo ink{};
  XftTextExtents16(GfxDisplay, font->GetXftFont(), chars.data(), static_cast<int>(chars.size()),
                   &ink);
  // The glyphs' ink starts ink.y above the baseline, which lies Ascent below the given y.
  const int top = font->Ascent() - ink.y;
  ASSERT_GE(top, 0);
  ASSERT_LT(top, font->Ascent() / 2);

  Canvas->DrawString(2, 0, text);
  const std::vector<std::string> rows = InkMap(Size, Size);
  int first = -1;
  for (int y = 0; y < Size && first < 0; ++y)
    if (rows[y].find('#') != std::string::npos)
      first = y;
  EXPECT_EQ(first, top);
  // Neither letter goes below the baseline, so the row just above it must hold their feet.
  EXPECT_NE(rows[font->Ascent() - 1].find('#'), std::string::npos);
  // The text colour is black: the stem of the "l" is solid.
  bool solid = false;
  for (int x = 0; x < Size; ++x)
    solid = solid || Pixel(x, font->Ascent() - 2) == Black;
  EXPECT_TRUE(solid);
}

TEST_F(CanvasTest, DrawStringOfEmptyTextAndTextColour) {
  Canvas->DrawString(0, 0, "");
  EXPECT_EQ(InkCount(), 0);
  Canvas->SetTextColor(0x00FF0000);
  // Xft channels have 16 bits; the 8-bit value moves into the upper byte, 0xFF becoming 0xFF00.
  EXPECT_EQ(Canvas->TextXftColor.red, 0xFF00);
  EXPECT_EQ(Canvas->TextXftColor.blue, 0);
  // A null font must not leave the canvas without one, as drawing needs a font.
  Canvas->SetFont(nullptr);
  EXPECT_NE(Canvas->Font, nullptr);
  // Smoothing blends the edges of a glyph with the background. Large strokes are wide enough to
  // hold pixels of the pure text colour.
  auto big = GetFont("Arial-24");
  Canvas->SetFont(big.get());
  Canvas->DrawString(0, 0, Str8To16("W"));
  bool red = false;
  for (unsigned long p : Pixels())
    red = red || p == Red;
  EXPECT_TRUE(red);
  // The canvas lives until TearDown, but big gives up its font at the end of this test. The canvas
  // is therefore handed back the style's font first.
  Canvas->SetFont(GetStyle()->DefaultFont());
}

// The grid's font has no glyph for the line-break mark; a font that has one draws it instead of
// the box the font shows for a character it lacks (as for U+E000, which no font has).
TEST_F(CanvasTest, ACharacterTheFontLacksIsDrawnFromAFontThatHasIt) {
  auto grid = GetFont("#Grid");
  ASSERT_NE(grid, nullptr);
  constexpr uint16_t Mark = 0x21B5, Unknown = 0xE000;
  ASSERT_FALSE(XftCharExists(GfxDisplay, grid->GetXftFont(), Mark))
      << "the grid's font has the mark itself: this case no longer tells anything";
  EXPECT_EQ(grid->Resource->FontFor('a'), grid->GetXftFont());
  ::XftFont *other = grid->Resource->FontFor(Mark);
  EXPECT_NE(other, grid->GetXftFont());
  EXPECT_TRUE(XftCharExists(GfxDisplay, other, Mark));
  // When no font has the character, the search ends at the grid's own font, which then draws its
  // box.
  EXPECT_EQ(grid->Resource->FontFor(Unknown), grid->GetXftFont());

  Canvas->SetFont(grid.get());
  auto drawn = [&](uint16_t c) {
    Canvas->SetColor(static_cast<TCOLORVALUE>(White));
    Canvas->FillRectangle(0, 0, Size, Size);
    Canvas->DrawString(2, 2, Char16(c));
    return InkMap(Size, Size);
  };
  // Equal maps would mean that the mark came out as the same box as the unknown character.
  EXPECT_NE(drawn(Mark), drawn(Unknown));
  EXPECT_GT(InkCount(), 0);
  Canvas->SetFont(GetStyle()->DefaultFont());
}

// A character beyond 16 bits arrives as a surrogate pair and is drawn as its one glyph, just
// where Xft draws the code point itself: U+1D538 of DejaVu Sans, one of the listed fonts.
TEST_F(CanvasTest, ASurrogatePairIsDrawnAsTheGlyphOfItsCharacter) {
  auto dejavu = GetFont("DejaVu Sans-20");
  ASSERT_NE(dejavu, nullptr);
  // In 16-bit units this is the pair 0xD835, 0xDD38: 0x1D538 - 0x10000 = 0xD538, whose upper ten
  // bits 0x35 are added to 0xD800 and lower ten bits 0x138 to 0xDC00.
  constexpr FcChar32 DoubleStruckA = 0x1D538;
  ASSERT_TRUE(XftCharExists(GfxDisplay, dejavu->GetXftFont(), DoubleStruckA));
  Canvas->SetFont(dejavu.get());
  Canvas->SetTextColor(0x000000);
  const Text16 pair = Utf8ToText16("\xF0\x9D\x94\xB8");
  auto drawn = [&](const std::function<void()> &draw) {
    Canvas->Clear(static_cast<TCOLORVALUE>(White));
    draw();
    return InkMap(Size, Size);
  };
  const std::vector<std::string> byCanvas = drawn([&] { Canvas->DrawString(2, 2, pair); });
  const std::vector<std::string> byXft = drawn([&] {
    XftColor black{};
    // An alpha of 0 would draw nothing, so the zeroed colour has to be made opaque.
    black.color.alpha = 0xFFFF;
    // Xft takes the baseline while DrawString takes the top of the line, hence the ascent added to
    // y.
    XftDrawString32(Canvas->WindowDraw, &black, dejavu->GetXftFont(), 2, 2 + dejavu->Ascent(),
                    &DoubleStruckA, 1);
  });
  // The text counts in bytes here, two to a unit, so the cut at 2 parts the surrogates. Drawn one
  // after the other they show what a canvas that ignores pairs would give.
  const std::vector<std::string> halves = drawn([&] {
    Canvas->DrawString(2, 2, pair.substr(0, 2));
    Canvas->DrawString(2 + dejavu->CharWidth(0xD835), 2, pair.substr(2));
  });
  EXPECT_EQ(byCanvas, byXft);
  EXPECT_NE(byCanvas, halves);
  // Compares with an empty window, since two blank maps would also be equal.
  EXPECT_NE(byCanvas, drawn([] {}));
  Canvas->SetFont(GetStyle()->DefaultFont());
}

TEST_F(CanvasTest, ClipRectangleLimitsLinesFillsAndText) {
  TGfxRect clip;
  clip.SetRect(5, 5, 10, 10);
  Canvas->SetClipRect(clip);
  Canvas->SetColor(0x000000);
  Canvas->FillRectangle(0, 0, Size, Size);
  // The clip covers columns and rows 5 to 14, which makes 10 x 10 = 100 pixels.
  EXPECT_EQ(InkCount(), 100);
  EXPECT_EQ(Pixel(5, 5), Black);
  EXPECT_EQ(Pixel(14, 14), Black);
  EXPECT_EQ(Pixel(15, 15), White);
  TGfxRect got;
  Canvas->GetClipRect(got);
  EXPECT_EQ(got.Left, 5);
  EXPECT_EQ(got.Width, 10);
  EXPECT_TRUE(Canvas->WindowClipSet);

  Canvas->Clear(0xFFFFFF);
  Canvas->SetTextColor(0x000000);
  // Xft keeps a clip of its own beside that of the GC, so text needs its own check after the fill.
  // The text starts left of and above the clip.
  Canvas->DrawString(0, 0, Str8To16("WWWWWWWW"));
  const std::vector<std::string> rows = InkMap(Size, Size);
  for (int y = 0; y < Size; ++y) {
    for (int x = 0; x < Size; ++x) {
      if (rows[y][x] == '#') {
        EXPECT_TRUE(x >= 5 && x < 15 && y >= 5 && y < 15) << x << "," << y;
      }
    }
  }

  Canvas->ClearClipRect();
  EXPECT_FALSE(Canvas->WindowClipSet);
  Canvas->FillRectangle(0, 0, Size, Size);
  EXPECT_EQ(Pixel(0, 0), Black);
  EXPECT_EQ(Pixel(Size - 1, Size - 1), Black);
}

TEST_F(CanvasTest, IntersectClipRect) {
  TGfxRect a, b, c;
  a.SetRect(0, 0, 20, 20);
  b.SetRect(10, 10, 20, 20);
  Canvas->SetClipRect(a);
  // Rows and columns 0 to 19 and 10 to 29 share 10 to 19, again 100 pixels.
  Canvas->IntersectClipRect(b);
  Canvas->SetColor(0x000000);
  Canvas->FillRectangle(0, 0, Size, Size);
  EXPECT_EQ(InkCount(), 100);
  EXPECT_EQ(Pixel(10, 10), Black);
  EXPECT_EQ(Pixel(19, 19), Black);

  Canvas->ClearClipRect();
  Canvas->Clear(0xFFFFFF);
  c.SetRect(25, 25, 5, 5);
  Canvas->SetClipRect(a);
  // The rectangles do not meet: a ends at 19 and c starts at 25. The record then holds c as it was
  // given, yet nothing may be drawn, so GetClipRect alone does not tell whether any drawing can
  // show.
  Canvas->IntersectClipRect(c);
  TGfxRect got;
  Canvas->GetClipRect(got);
  EXPECT_EQ(got.Left, 25);
  EXPECT_EQ(got.Top, 25);
  EXPECT_EQ(got.Width, 5);
  EXPECT_EQ(got.Height, 5);
  Canvas->SetColor(0x000000);
  Canvas->FillRectangle(0, 0, Size, Size);
  Canvas->DrawString(0, 0, Str8To16("WWWW"));
  EXPECT_EQ(InkCount(), 0);
}

// Text drawn into a 10 x 10 clip must stay inside it whichever target it goes to, also after the
// back buffer has been made anew by a resize.
TEST_F(CanvasTest, ClipHoldsForTextOnEveryTargetAndAfterAResize) {
  auto big = GetFont("Arial-24");
  ASSERT_NE(big, nullptr);
  Canvas->SetFont(big.get());
  Canvas->SetTextColor(0x000000);
  TGfxRect clip;
  clip.SetRect(5, 5, 10, 10);
  const struct {
    const char *Name;
    bool SetClipBuffered; // the clip was given while drawing into the back buffer
    bool DrawBuffered;
    bool Resize;
  } cases[] = {
      {"direct", false, false, false},
      {"set direct, drawn buffered", false, true, false},
      {"set buffered, drawn direct", true, false, false},
      {"buffered after a resize", false, true, true},
      {"set buffered, drawn buffered after a resize", true, true, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    // Takes back what the case before left in the window: its clip and its ink.
    Canvas->SetBuffered(false);
    Canvas->ClearClipRect();
    Canvas->Clear(0xFFFFFF);
    Canvas->SetBuffered(c.SetClipBuffered);
    Canvas->SetClipRect(clip);
    if (c.Resize)
      Canvas->MoveResizeWindow(20, 20, Size, Size);
    // The clip in force must hold across this switch, even though the record that GetClipRect
    // reads is kept for each target apart.
    Canvas->SetBuffered(c.DrawBuffered);
    // The Clear above reached only the window. The back buffer has pixels of its own, and the swap
    // would bring them along.
    if (c.DrawBuffered)
      Canvas->Clear(0xFFFFFF);
    Canvas->DrawString(0, 0, Str8To16("WWWW"));
    // The first text begins above the clip; this one begins inside it and runs out through the
    // bottom, so both edges are tried.
    Canvas->DrawString(0, 10, Str8To16("WWWW"));
    if (c.DrawBuffered)
      Canvas->SwapBuffer();
    const std::vector<std::string> rows = InkMap(Size, Size);
    int inside = 0, outside = 0;
    for (int y = 0; y < Size; ++y)
      for (int x = 0; x < Size; ++x)
        if (rows[y][x] == '#')
          ++(x >= 5 && x < 15 && y >= 5 && y < 15 ? inside : outside);
    // Without this a clip that swallowed all the text would pass as well.
    EXPECT_GT(inside, 0);
    EXPECT_EQ(outside, 0);
  }
  Canvas->SetBuffered(false);
  Canvas->SetFont(GetStyle()->DefaultFont());
}

// A canvas that was never clipped draws everywhere, so a first IntersectClipRect clips to its
// rectangle and not to nothing.
TEST_F(CanvasTest, IntersectClipRectOnAFreshCanvasClipsToTheRectangle) {
  TGfxRect r;
  // Covers columns 3 to 8 and rows 4 to 8, the block filled into the expected map below.
  r.SetRect(3, 4, 6, 5);
  Canvas->IntersectClipRect(r);
  Canvas->SetColor(0x000000);
  Canvas->FillRectangle(0, 0, Size, Size);
  std::vector<std::string> expected(12, std::string(12, '.'));
  for (int y = 4; y < 9; ++y)
    for (int x = 3; x < 9; ++x)
      expected[y][x] = '#';
  EXPECT_EQ(InkMap(12, 12), expected);
}

TEST_F(CanvasTest, BufferedDrawingShowsOnlyAfterSwap) {
  ASSERT_NE(Canvas->BackBuffer, 0u);
  Canvas->SetBuffered(true);
  ASSERT_TRUE(Canvas->Buffered);
  EXPECT_EQ(Canvas->CurrentTarget(), Canvas->BackBuffer);
  Canvas->Clear(0xFFFFFF);
  Canvas->SetColor(0x00FF0000);
  Canvas->FillRectangle(4, 4, 8, 8);
  // The fill is in the back buffer only; reading the window must still find it white.
  EXPECT_EQ(InkCount(), 0);
  Canvas->SwapBuffer();
  EXPECT_EQ(Pixel(4, 4), Red);
  EXPECT_EQ(Pixel(11, 11), Red);
  EXPECT_EQ(Pixel(12, 12), White);
  Canvas->SetBuffered(false);
  EXPECT_EQ(Canvas->CurrentTarget(), Canvas->Window);
}

// A window the server gave no back buffer: buffering stays off, swapping sends nothing that the
// server could refuse, and drawing shows at once.
TEST_F(CanvasTest, WithoutBackBufferEverythingIsDrawnDirectly) {
  // Leave the canvas as a server that refuses back buffers would have left it.
  XftDrawDestroy(Canvas->BufferDraw);
  // The Xft draw was made on the back buffer, so it is destroyed before the buffer's name is given
  // up.
  XdbeDeallocateBackBufferName(GfxDisplay, Canvas->BackBuffer);
  Canvas->BufferDraw = nullptr;
  Canvas->BackBuffer = 0;
  testing::internal::CaptureStdout();
  Canvas->SetBuffered(true);
  EXPECT_FALSE(Canvas->Buffered);
  EXPECT_EQ(Canvas->CurrentTarget(), Canvas->Window);
  Canvas->SetColor(Red);
  Canvas->FillRectangle(2, 2, 4, 4);
  EXPECT_EQ(Pixel(3, 3), Red);
  Canvas->SwapBuffer();
  // X errors arrive later than the request that caused them. This waits for any still on the way
  // while standard output is being captured.
  XSync(GfxDisplay, False);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "no X error";
  EXPECT_EQ(Pixel(3, 3), Red);
}

TEST_F(CanvasTest, ClipRecordsAreKeptPerTarget) {
  TGfxRect direct, buffered, got;
  direct.SetRect(1, 2, 3, 4);
  buffered.SetRect(5, 6, 7, 8);
  Canvas->SetClipRect(direct);
  Canvas->SetBuffered(true);
  // The clip just set belongs to the window's record; the back buffer starts with none.
  EXPECT_FALSE(Canvas->CurrentClipSet());
  Canvas->SetClipRect(buffered);
  Canvas->GetClipRect(got);
  EXPECT_EQ(got.Left, 5);
  // Clears the record of the current target only, so the window's clip is still there after
  // switching back.
  Canvas->ClearClipRect();
  EXPECT_FALSE(Canvas->BufferClipSet);
  Canvas->SetBuffered(false);
  EXPECT_TRUE(Canvas->WindowClipSet);
  Canvas->GetClipRect(got);
  EXPECT_EQ(got.Left, 1);
  EXPECT_EQ(got.Height, 4);
}

TEST_F(CanvasTest, MoveResizeWindowReallocatesTheBackBuffer) {
  Canvas->SetBuffered(true);
  // X refuses a window of width 0, so the size is raised to at least 1.
  Canvas->MoveResizeWindow(30, 30, 0, 25);
  TGfxRect r;
  Canvas->GetWinRect(r);
  EXPECT_EQ(r.Width, 1);
  EXPECT_EQ(r.Height, 25);
  EXPECT_NE(Canvas->BackBuffer, 0u);
  EXPECT_NE(Canvas->BufferDraw, nullptr);
  EXPECT_TRUE(Canvas->Buffered);
  Canvas->MoveResizeWindow(20, 20, Size, Size);
  Canvas->Clear(0xFFFFFF);
  Canvas->SetColor(0x00FF0000);
  Canvas->FillRectangle(0, 0, 3, 3);
  // Text goes through the Xft draw of the new back buffer and the fill through the GC, so both are
  // used after the resize.
  Canvas->DrawString(5, 5, Str8To16("x"));
  Canvas->SwapBuffer();
  EXPECT_EQ(Pixel(2, 2), Red);
  EXPECT_EQ(Pixel(30, 30), White);
}

} // namespace
