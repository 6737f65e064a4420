/*
 * Keeps indexed text sections and draws the non-empty ones from left to right, each as wide as its
 * text and closed by a vertical line. SetSection stores a change and repaints at once if there is
 * a window; DoPaint lays out everything afresh from the stored sections, so no positions are kept
 * between paints.
 */
#include "widgets/wgstatusbar.h"

#include "draw/gfxcanvas.h"
#include "draw/gfxstyle.h"

namespace {

// Room left and right of each section's text, and above and below the line.
constexpr int PAD_X = 6;
constexpr int PAD_Y = 2;

// Section returns a reference, so its answer for an index out of range must outlive the call.
const std::string NoText;

} // namespace

TWGSTATUSBAR::TWGSTATUSBAR(TCOMPONENT *owner) : TWIDGET(owner) {
  FFont = GetFont("#Label1");
  HEIGHT = FontHeight(FFont.get()) + 2 * PAD_Y;
  WIDTH = 200;
}

TWGSTATUSBAR::~TWGSTATUSBAR() = default;

void TWGSTATUSBAR::SetSection(size_t index, const std::string &text, bool warning) {
  // Indexes skipped over become empty sections, which take no room when drawn.
  if (index >= FSections.size())
    FSections.resize(index + 1);
  TSECTION &section = FSections[index];
  if (section.Text == text && section.Warning == warning)
    return;
  section.Text = text;
  section.Warning = warning;
  if (HasWindow())
    DoPaint();
}

const std::string &TWGSTATUSBAR::Section(size_t index) const {
  return index < FSections.size() ? FSections[index].Text : NoText;
}

bool TWGSTATUSBAR::Warning(size_t index) const {
  return index < FSections.size() && FSections[index].Warning;
}

std::string TWGSTATUSBAR::Text() const {
  std::string text;
  for (const TSECTION &section : FSections) {
    if (section.Text.empty())
      continue;
    if (!text.empty())
      text += " | ";
    text += section.Text;
  }
  return text;
}

void TWGSTATUSBAR::DoPaint() {
  TGFXCANVAS *canvas = GetCanvas();
  if (!canvas)
    return;
  canvas->Clear(FBackgroundColor);
  canvas->SetFont(FFont.get());
  canvas->SetColor(CLR_SHADOW);
  canvas->DrawLine(0, 0, WIDTH, 0);
  int x = 0;
  for (const TSECTION &section : FSections) {
    if (section.Text.empty())
      continue;
    const Text16 text = Str8To16(section.Text);
    const int width = TextWidth(FFont.get(), text) + 2 * PAD_X;
    if (section.Warning) {
      canvas->SetColor(CLR_WARNING_BACKGROUND);
      // Starts at 1 so that the line along the top edge stays visible.
      canvas->FillRectangle(x, 1, width, HEIGHT - 1);
    }
    canvas->SetTextColor(CLR_TEXT);
    canvas->DrawString(x + PAD_X, PAD_Y, text);
    // A first text 40 pixels wide gives width 52: its separator stands at 52, the next section
    // starts at 53.
    x += width;
    canvas->SetColor(CLR_SHADOW);
    canvas->DrawLine(x, 1, x, HEIGHT);
    ++x;
  }
}
