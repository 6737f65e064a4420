/*
 * Draws its text at the top left of its own window; each setter stores a value, skips the work
 * when nothing changed, and repaints only if the window already exists.
 */
#include "widgets/wglabel.h"

#include "draw/gfxcanvas.h"

TWGLABEL::TWGLABEL(TCOMPONENT *owner) : TWIDGET(owner) {
  TEXT = Str8To16("Label");
  FFont = GetFont("#Label1");
  HEIGHT = FontHeight(FFont.get());
  WIDTH = 80;
}

TWGLABEL::~TWGLABEL() = default;

void TWGLABEL::Repaint() {
  if (HasWindow())
    DoPaint();
}

void TWGLABEL::DoPaint() {
  TGFXCANVAS *canvas = GetCanvas();
  if (!canvas)
    return;
  canvas->Clear(FBackgroundColor);
  canvas->SetFont(FFont.get());
  canvas->SetTextColor(COLOR);
  canvas->DrawString(0, 0, TEXT);
}

void TWGLABEL::SetText(const Text16 &text) {
  if (text == TEXT)
    return;
  TEXT = text;
  Repaint();
}

void TWGLABEL::SetColor(TCOLORVALUE color) {
  if (color == COLOR)
    return;
  COLOR = color;
  Repaint();
}

std::string TWGLABEL::GetFontName() const { return FontDescOf(FFont.get()); }

void TWGLABEL::SetFontName(const std::string &description) {
  if (ReplaceFont(FFont, description))
    Repaint();
}

TWGLABEL *CreateLabel(TCOMPONENT *owner, int x, int y, const std::string &text) {
  auto *label = NewWidget<TWGLABEL>(owner);
  label->LEFT = x;
  label->TOP = y;
  label->SetText(Str8To16(text));
  // Measured after SetText, from the text as stored. SetText itself leaves WIDTH alone, so a label
  // whose text changes later keeps this width.
  label->WIDTH = TextWidth(label->FFont.get(), label->TEXT);
  return label;
}
