/*
 * Shows a box with a caption after it and flips FChecked on a mouse release, Return or space. User
 * input goes through Toggle, which lets SetChecked store and draw the new state before it calls
 * OnChange, so a handler finds FChecked up to date. SetChecked called by itself does not call
 * OnChange, so a program can set the box without setting off the handler.
 */
#include "widgets/wgcheckbox.h"

#include <algorithm>

#include "display/keycodes.h"
#include "draw/gfxcanvas.h"
#include "draw/gfxstyle.h"
#include "widgets/gfxbevel.h"

TWGCHECKBOX::TWGCHECKBOX(TCOMPONENT *owner) : TWIDGET(owner) {
  FText = Str8To16("CheckBox");
  FFont = GetFont("#Label1");
  HEIGHT = FontHeight(FFont.get()) + 4;
  WIDTH = 120;
  FFocusable = true;
}

TWGCHECKBOX::~TWGCHECKBOX() = default;

void TWGCHECKBOX::Repaint() {
  if (HasWindow())
    DoPaint();
}

void TWGCHECKBOX::SetText(const Text16 &text) {
  if (text == FText)
    return;
  FText = text;
  Repaint();
}

void TWGCHECKBOX::SetChecked(bool checked) {
  if (checked == FChecked)
    return;
  FChecked = checked;
  Repaint();
}

std::string TWGCHECKBOX::GetFontName() const { return FontDescOf(FFont.get()); }

void TWGCHECKBOX::SetFontName(const std::string &description) {
  if (ReplaceFont(FFont, description))
    Repaint();
}

void TWGCHECKBOX::Toggle() {
  SetChecked(!FChecked);
  if (OnChange)
    OnChange(this);
}

void TWGCHECKBOX::DoPaint() {
  TGFXCANVAS *canvas = GetCanvas();
  if (!canvas)
    return;
  const int h = HEIGHT;
  canvas->SetFont(FFont.get());
  TCOLORVALUE fill = FFocused ? CLR_SELECTION : FBackgroundColor;
  canvas->SetTextColor(FFocused ? CLR_SELECTION_TEXT : CLR_TEXT);
  canvas->SetColor(fill);
  canvas->FillRectangle(0, 0, WIDTH, h);
  TGfxRect box;
  // Centred in the height; the clamp keeps the top of the box in view when the widget is lower
  // than the box.
  box.SetRect(2, std::max(0, h / 2 - FBoxSize / 2), FBoxSize, FBoxSize);
  canvas->SetColor(CLR_TEXT_BACKGROUND);
  canvas->FillRect(box);
  DrawControlFrame(canvas, box.Left, box.Top, box.Width, box.Height);
  canvas->SetColor(CLR_TEXT);
  const int captionX = box.Right() + 8;
  TGfxRect inner;
  // The cross gets the box less 4 pixels on each side: a box of 16 would leave it 8 by 8.
  inner.SetRect(box.Left + 4, box.Top + 4, box.Width - 8, box.Height - 8);
  canvas->SetLineStyle(2, false);
  if (FChecked) {
    canvas->DrawLine(inner.Left, inner.Top, inner.Right(), inner.Bottom());
    canvas->DrawLine(inner.Right(), inner.Top, inner.Left, inner.Bottom());
  }
  canvas->SetLineStyle(1, false);
  canvas->DrawString(captionX, std::max(0, h / 2 - FontHeight(FFont.get()) / 2), FText);
}

void TWGCHECKBOX::DoMouseUp(int x, int y, int button, int shift) {
  TWIDGET::DoMouseUp(x, y, button, shift);
  Toggle();
}

void TWGCHECKBOX::DoKeyDown(uint16_t &key, uint16_t &shift, bool &consumed) {
  TWIDGET::DoKeyDown(key, shift, consumed);
  if (consumed || (key != 0x20 && key != KEY_RETURN))
    return;
  Toggle();
  // Return toggles as well but stays unconsumed, so the caller can still act on it.
  consumed = key == 0x20;
}

TWGCHECKBOX *CreateCheckBox(TCOMPONENT *owner, int left, int top, const std::string &text) {
  auto *box = NewWidget<TWGCHECKBOX>(owner);
  box->LEFT = left;
  box->TOP = top;
  box->SetText(Str8To16(text));
  // Comes after SetText because it measures the stored caption; a later SetText or SetFontName
  // leaves WIDTH as it is.
  box->WIDTH = TextWidth(box->FFont.get(), box->FText) + 24;
  return box;
}
