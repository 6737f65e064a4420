/*
 * Lays out a row of tabs whose widths come from their captions, paints it, and turns a mouse press
 * into a tab index. Painting and hit testing both start at FFirst and add up TabWidth, so what is
 * drawn and what is clicked stay in step. SetTabs and SetActive settle FActive, let
 * KeepActiveShown move FFirst, and then repaint if there is a window.
 */
#include "widgets/wgtabrow.h"

#include <utility>

#include "draw/gfxcanvas.h"
#include "draw/gfxstyle.h"

namespace {

// Room left and right of a caption, and above and below it.
constexpr int PAD_X = 8;
constexpr int PAD_Y = 3;
// Put before the caption of a pinned tab.
const char *const PinMark = "^8226 ";

} // namespace

TWGTABROW::TWGTABROW(TCOMPONENT *owner) : TWIDGET(owner) {
  FFont = GetFont("#Label1");
  // The extra pixel holds the bottom line, which DoPaint draws at HEIGHT - 1.
  HEIGHT = FontHeight(FFont.get()) + 2 * PAD_Y + 1;
  WIDTH = 200;
}

TWGTABROW::~TWGTABROW() = default;

void TWGTABROW::SetTabs(std::vector<std::string> captions, std::vector<bool> pinned) {
  FTabs.clear();
  for (size_t i = 0; i < captions.size(); ++i)
    FTabs.push_back({std::move(captions[i]), i < pinned.size() && pinned[i]});
  // With FActive 4 and three new captions, the last tab, 2, becomes active. An empty row uses 0,
  // which is then no valid index.
  if (FActive >= FTabs.size())
    FActive = FTabs.empty() ? 0 : FTabs.size() - 1;
  KeepActiveShown();
  if (HasWindow())
    DoPaint();
}

void TWGTABROW::SetActive(size_t index) {
  if (index >= FTabs.size() || index == FActive)
    return;
  FActive = index;
  KeepActiveShown();
  if (HasWindow())
    DoPaint();
}

void TWGTABROW::KeepActiveShown() {
  if (FFirst > FActive || FFirst >= FTabs.size())
    FFirst = FActive;
  auto widthUpTo = [&] {
    int width = 0;
    for (size_t i = FFirst; i <= FActive && i < FTabs.size(); ++i)
      width += TabWidth(FTabs[i]);
    return width;
  };
  // With widths 80, 90 and 70, WIDTH 200 and tab 2 active, 240 is too wide, so FFirst goes from 0
  // to 1 (160). A single tab wider than the row stops the loop at the left edge.
  while (FFirst < FActive && widthUpTo() > WIDTH)
    ++FFirst;
}

Text16 TWGTABROW::ShownCaption(const TTAB &tab) const {
  return Str8To16(tab.Pinned ? PinMark + tab.Caption : tab.Caption);
}

int TWGTABROW::TabWidth(const TTAB &tab) const {
  return TextWidth(FFont.get(), ShownCaption(tab)) + 2 * PAD_X;
}

// Tabs scrolled off to the left are never returned. With FFirst 2 and widths 40 and 60, x 39 gives
// 2 and x 40 gives 3.
size_t TWGTABROW::TabAt(int x) const {
  int left = 0;
  for (size_t i = FFirst; i < FTabs.size(); ++i) {
    left += TabWidth(FTabs[i]);
    if (x < left)
      return i;
  }
  return FTabs.size();
}

void TWGTABROW::DoMouseDown(int x, int y, int button, int shift) {
  TWIDGET::DoMouseDown(x, y, button, shift);
  const size_t index = TabAt(x);
  if (index < FTabs.size() && OnTabClick)
    OnTabClick(this, index, button);
}

void TWGTABROW::DoPaint() {
  TGFXCANVAS *canvas = GetCanvas();
  if (!canvas)
    return;
  canvas->SetBuffered(true);
  canvas->Clear(FBackgroundColor);
  canvas->SetFont(FFont.get());
  // The line under the row, broken under the active tab.
  canvas->SetColor(CLR_SHADOW);
  canvas->DrawLine(0, HEIGHT - 1, WIDTH, HEIGHT - 1);
  int x = 0;
  for (size_t i = FFirst; i < FTabs.size() && x < WIDTH; ++i) {
    const int width = TabWidth(FTabs[i]);
    const bool active = i == FActive;
    const int top = active ? 0 : 2;
    // The fill reaches down to HEIGHT - 1 and so wipes out the bottom line drawn earlier; that
    // line must come first.
    if (active) {
      canvas->SetColor(CLR_TEXT_BACKGROUND);
      canvas->FillRectangle(x + 1, top + 1, width - 1, HEIGHT - top - 1);
    }
    canvas->SetColor(CLR_SHADOW);
    canvas->DrawLine(x, top, x + width, top);
    canvas->DrawLine(x, top, x, HEIGHT - 1);
    canvas->DrawLine(x + width, top, x + width, HEIGHT - 1);
    canvas->SetTextColor(CLR_TEXT);
    canvas->DrawString(x + PAD_X, top + PAD_Y - (active ? 0 : 1), ShownCaption(FTabs[i]));
    x += width;
  }
  canvas->SwapBuffer();
}
