/*
 * Handles mouse and keyboard presses with one pair of methods and draws the button from the flags
 * they leave. HandlePress puts the button down and releases the others of its group under the same
 * parent; HandleRelease then decides between clicking, staying down and coming up. A plain button
 * clicks on release, a grouped one as soon as a press puts it down. Leaving with the mouse raises
 * a plain button without ending the press, so entering again lowers it and the release still
 * clicks.
 */
#include "widgets/wgbutton.h"

#include <algorithm>
#include <utility>

#include "display/keycodes.h"
#include "draw/gfxcanvas.h"
#include "draw/gfximage.h"
#include "draw/gfxstyle.h"
#include "widgets/gfxform.h"

namespace {

bool IsPressKey(uint16_t key) { return key == KEY_RETURN || key == 0x20; }

} // namespace

TWGBUTTON::TWGBUTTON(TCOMPONENT *owner) : TWIDGET(owner) {
  TEXT = Str8To16("Button");
  FFont = GetFont("#Label1");
  FFocusable = true;
  FBackgroundColor = CLR_BUTTON_FACE;
  WIDTH = 96;
  HEIGHT = FontHeight(FFont.get()) + 8;
}

TWGBUTTON::~TWGBUTTON() = default;

void TWGBUTTON::Repaint() {
  if (HasWindow())
    DoPaint();
}

void TWGBUTTON::SetText(const Text16 &text) {
  if (text == TEXT)
    return;
  TEXT = text;
  Repaint();
}

std::string TWGBUTTON::GetFontName() const { return FontDescOf(FFont.get()); }

void TWGBUTTON::SetFontName(const std::string &description) {
  if (ReplaceFont(FFont, description))
    Repaint();
}

void TWGBUTTON::SetImageName(const std::string &name) {
  IMAGENAME = name;
  FImage = GetImage(name);
  Repaint();
}

void TWGBUTTON::SetImageMargin(int32_t margin) {
  IMAGEMARGIN = margin;
  Repaint();
}

void TWGBUTTON::SetImageSpacing(int32_t spacing) {
  IMAGESPACING = spacing;
  Repaint();
}

void TWGBUTTON::Click() {
  // The form gets its result before OnClick runs, so a handler can still replace it.
  if (TGFXFORM *form = GetParentForm(this))
    form->FModalResult = MODALRESULT;
  if (OnClick)
    OnClick(this);
}

void TWGBUTTON::HandlePress() {
  // Taken before FDown is set below: it tells a press that puts a grouped button down from one on
  // a button already down, and HandleRelease depends on the difference.
  FGroupClicked = IsGrouped() && !FDown;
  if (FParent) {
    for (TCOMPONENT *c : FParent->Components()) {
      auto *other = dynamic_cast<TWGBUTTON *>(c);
      if (!other || other == this || other->GROUPINDEX != GROUPINDEX || !other->FDown)
        continue;
      other->FDown = false;
      if (other->IsGrouped())
        other->Repaint();
    }
  }
  FDown = true;
  FMousePressed = true;
  Repaint();
  if (FGroupClicked)
    Click();
}

void TWGBUTTON::HandleRelease() {
  if (IsGrouped()) {
    // With ALLOWALLUP the first press lowers the button and clicks, and FGroupClicked keeps its
    // own release from raising it; the second press finds it down, so the second release raises it
    // and clicks again.
    if (FDown && !FGroupClicked && ALLOWALLUP) {
      FDown = false;
      Repaint();
      Click();
    }
  } else {
    if (FDown && FMousePressed)
      Click();
    FDown = false;
    Repaint();
  }
  FGroupClicked = false;
  FMousePressed = false;
}

void TWGBUTTON::DoKeyDown(uint16_t &key, uint16_t &shift, bool &consumed) {
  TWIDGET::DoKeyDown(key, shift, consumed);
  if (IsPressKey(key)) {
    HandlePress();
    consumed = true;
  }
}

void TWGBUTTON::DoKeyUp(uint16_t &key, uint16_t &shift, bool &consumed) {
  TWIDGET::DoKeyUp(key, shift, consumed);
  if (IsPressKey(key)) {
    HandleRelease();
    consumed = true;
  }
}

void TWGBUTTON::DoMouseDown(int x, int y, int button, int shift) {
  TWIDGET::DoMouseDown(x, y, button, shift);
  if (button == 1)
    HandlePress();
}

void TWGBUTTON::DoMouseUp(int x, int y, int button, int shift) {
  TWIDGET::DoMouseUp(x, y, button, shift);
  if (button == 1)
    HandleRelease();
}

void TWGBUTTON::DoMouseLeave() {
  // A grouped button keeps its FDown, which is its toggle state and not just the look of a held
  // press.
  if (FDown && !IsGrouped()) {
    FDown = false;
    Repaint();
  }
}

void TWGBUTTON::DoMouseEnter() {
  if (FMousePressed && !IsGrouped()) {
    FDown = true;
    Repaint();
  }
}

void TWGBUTTON::PaintBevel(TGFXCANVAS *canvas) {
  int w = WIDTH, h = HEIGHT;
  // Outer light, inner light, outer dark, inner dark; a pressed button swaps light and dark.
  canvas->SetColor(FDown ? CLR_DARK_SHADOW : CLR_LIGHT);
  canvas->DrawLine(0, h - 2, 0, 0);
  canvas->DrawLine(0, 0, w - 1, 0);
  canvas->SetColor(FDown ? CLR_SHADOW : CLR_HIGHLIGHT);
  canvas->DrawLine(1, h - 3, 1, 1);
  canvas->DrawLine(1, 1, w - 2, 1);
  canvas->SetColor(FDown ? CLR_LIGHT : CLR_DARK_SHADOW);
  canvas->DrawLine(w - 1, 1, w - 1, h - 1);
  canvas->DrawLine(0, h - 1, w - 1, h - 1);
  canvas->SetColor(FDown ? CLR_HIGHLIGHT : CLR_SHADOW);
  canvas->DrawLine(w - 2, 2, w - 2, h - 2);
  canvas->DrawLine(1, h - 2, w - 2, h - 2);
}

void TWGBUTTON::DoPaint() {
  TGFXCANVAS *canvas = GetCanvas();
  if (!canvas)
    return;
  int w = WIDTH, h = HEIGHT, d = FDown ? 1 : 0;
  canvas->Clear(FBackgroundColor);
  // The clip rectangle set below is not lifted at the end, so an earlier one must go before the
  // bevel is drawn along the edges.
  canvas->ClearClipRect();
  PaintBevel(canvas);
  if (FDefault) {
    canvas->SetColor(CLR_DARK_SHADOW);
    canvas->DrawRectangle(0, 0, w, h);
  }
  if (FFocused) {
    canvas->SetColor(CLR_SELECTION);
    canvas->FillRectangle(3, 3, w - 5, h - 5);
    canvas->SetTextColor(CLR_SELECTION_TEXT);
  } else {
    canvas->SetTextColor(CLR_TEXT);
  }
  TGfxRect clip;
  clip.SetRect(2, 2, w - 4, h - 4);
  canvas->SetClipRect(clip);
  canvas->SetFont(FFont.get());
  int ty = std::max(3, h / 2 - FontHeight(FFont.get()) / 2);
  int tw = TextWidth(FFont.get(), TEXT);
  int tx;
  if (FImage) {
    int iw = FImage->Width, ih = FImage->Height;
    int iy = h / 2 - ih / 2;
    int x;
    // Image and caption are centred as one block: at width 96, an image of 16, a spacing of 4 and
    // a caption of 40 make 60, so the image starts at 48 - 30 = 18.
    if (IMAGEMARGIN == -1) {
      int g = tw + iw + std::max(0, IMAGESPACING);
      x = std::max(3, w / 2 - g / 2);
    } else {
      x = IMAGEMARGIN + 3;
    }
    canvas->DrawImage(x + d, iy + d, FImage);
    x += iw + std::max(0, IMAGESPACING);
    // Centres the caption in what is left beside the image, at least 1 pixel away from it: with
    // width 96, margin 3, an image of 16 and a caption of 40, x is 22 and grows by 35 - 20 = 15 to
    // 37.
    if (IMAGESPACING == -1 && IMAGEMARGIN >= 0)
      x += std::max(1, (w - 3 - x) / 2 - tw / 2);
    tx = x;
  } else {
    tx = w / 2 - tw / 2;
  }
  tx = std::max(3, tx);
  canvas->DrawString(tx + d, ty + d, TEXT);
}

TWGBUTTON *CreateButton(TCOMPONENT *owner, int x, int y, int width, const std::string &caption,
                        TNotifyEvent onClick) {
  auto *button = NewWidget<TWGBUTTON>(owner);
  button->LEFT = x;
  button->TOP = y;
  button->SetText(Str8To16(caption));
  button->WIDTH = width;
  button->OnClick = std::move(onClick);
  return button;
}
