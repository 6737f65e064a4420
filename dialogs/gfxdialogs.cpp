#include "dialogs/gfxdialogs.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "display/keycodes.h"
#include "draw/gfxcanvas.h"
#include "widgets/wgbutton.h"

namespace {

constexpr char CR = 13;
constexpr char LF = 10;

Text16 Chars16(const Text16 &s, int first, int count) { return s.substr(2 * first, 2 * count); }

// Room kept free above and below the box for the window manager's title bar and frame.
constexpr int WindowFrameAllowance = 60;

} // namespace

TMESSAGEBOX::TMESSAGEBOX(TCOMPONENT *owner) : TGFXFORM(owner) {
  // A box shown before any other form must not become the main form, whose closing halts.
  if (GfxMainForm == this)
    GfxMainForm = nullptr;
  FFont = GetFont("#Label1");
  FLineHeight = FontHeight(FFont.get()) + 4;
  FMinWidth = 200;
  FOkButton = NewWidget<TWGBUTTON>(this);
  FOkButton->SetText8("OK");
  FOkButton->WIDTH = 80;
  FOkButton->OnClick = [this](TWIDGET *) { FModalResult = 1; };
  FButtons.push_back(FOkButton);
  FSizeable = false;
}

TMESSAGEBOX::~TMESSAGEBOX() = default;

void TMESSAGEBOX::SetMessage(const std::string &text) {
  FLines.Clear();
  FHiddenLines = 0;
  FMaxLines =
      std::max(1, (GfxScreenHeight - WindowFrameAllowance - 3 * FMargin - FOkButton->HEIGHT) /
                      std::max(FLineHeight, 1));
  Text16 pending;
  std::string segment;
  int widest = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c != CR && c != LF) {
      segment += c;
      continue;
    }
    pending += Str8To16(segment);
    segment.clear();
    AddLine(pending, false, widest);
    if (c == CR && i + 1 < text.size() && text[i + 1] == LF)
      ++i;
  }
  pending += Str8To16(segment);
  AddLine(pending, true, widest);
  if (FHiddenLines > 0) {
    // The last line that fits says how many are left out.
    FLines.Delete(FLines.Count() - 1);
    // Appended, not joined with operator+, which GCC 12 flags (-Wrestrict) in a Release build.
    std::string count = "(";
    count += std::to_string(FHiddenLines + 1);
    count += " more lines)";
    const Text16 note = Str8To16(count);
    FLines.Add(note);
    widest = std::max(widest, TextWidth(FFont.get(), note));
  }
  const int32_t row =
      static_cast<int32_t>(FButtons.size()) * (FOkButton->WIDTH + FMargin) - FMargin;
  WIDTH = std::max({widest + 20, FMinWidth, row + 2 * FMargin});
  int32_t left = WIDTH / 2 - row / 2;
  for (TWGBUTTON *button : FButtons) {
    button->TOP = FLines.Count() * FLineHeight + 2 * FMargin;
    button->LEFT = left;
    left += button->WIDTH + FMargin;
  }
  HEIGHT = FOkButton->TOP + FOkButton->HEIGHT + FMargin;
}

void TMESSAGEBOX::SetButtons(const std::vector<std::string> &captions) {
  for (size_t i = 0; i < captions.size(); ++i) {
    if (i >= FButtons.size()) {
      TWGBUTTON *button = NewWidget<TWGBUTTON>(this);
      button->WIDTH = FOkButton->WIDTH;
      button->OnClick = [this, result = static_cast<int32_t>(i + 1)](TWIDGET *) {
        FModalResult = result;
      };
      FButtons.push_back(button);
    }
    FButtons[i]->SetText8(captions[i]);
  }
}

// Moves the pending line into FLines, wrapped at FMaxLineWidth into the longest pieces that fit
// (at least one character each). A wrapped line that did not end the text keeps its last piece
// pending, so the next text line continues it. Each piece is measured once as it is filled, so
// that a line of millions of characters wraps in linear time; a tab reaches the next tab stop
// from the start of its piece, where the piece is drawn.
void TMESSAGEBOX::AddLine(Text16 &pending, bool final, int &widest) {
  TGFXFONT *font = FFont.get();
  const int count = Length16(pending);
  auto advance = [&](int k, int64_t x) { return font ? font->Advance(pending, k + 1, x) : 0; };
  int first = 0;
  int64_t rest = 0;
  for (;;) {
    int p = 0;
    int64_t width = 0;
    for (; first + p < count; ++p) {
      const int step = advance(first + p, width);
      if (width + step > FMaxLineWidth)
        break;
      width += step;
    }
    if (first + p == count) {
      rest = width; // what is left fits on one line
      break;
    }
    if (p == 0)
      width = advance(first + p++, 0);
    widest = static_cast<int>(std::max<int64_t>(widest, width));
    Emit(pending, first, p);
    first += p;
  }
  pending.erase(0, 2 * static_cast<size_t>(first));
  if (final || first == 0) {
    Emit(pending, 0, Length16(pending));
    pending.clear();
  }
  widest = static_cast<int>(std::max<int64_t>(widest, rest));
}

// Only the lines that fit on the screen are kept; the others are counted.
void TMESSAGEBOX::Emit(const Text16 &s, int first, int count) {
  if (FLines.Count() < FMaxLines)
    FLines.Add(Chars16(s, first, count));
  else
    ++FHiddenLines;
}

void TMESSAGEBOX::DoPaint() {
  TGFXCANVAS *canvas = GetCanvas();
  if (!canvas)
    return;
  canvas->Clear(FBackgroundColor);
  canvas->SetFont(FFont.get());
  int y = FMargin;
  for (const auto &item : FLines.Items()) {
    canvas->DrawString(WIDTH / 2 - TextWidth(FFont.get(), item.Text) / 2, y, item.Text);
    y += FLineHeight;
  }
}

void TMESSAGEBOX::DoKeyDown(uint16_t &key, uint16_t &shift, bool &consumed) {
  TGFXFORM::DoKeyDown(key, shift, consumed);
  if (key == KEY_ESCAPE)
    Close();
}

void ShowMessageBox(const std::string &text, const std::string &title) {
  // Without a display there is no one to show it to; callers write their lines themselves.
  if (!DisplayIsOpen())
    return;
  std::unique_ptr<TMESSAGEBOX> box(NewWidget<TMESSAGEBOX>(nullptr));
  box->SetWindowTitle8(title);
  box->SetMessage(text);
  box->ShowModal();
}

void ShowMessageBox(const std::string &text) { ShowMessageBox(text, "Message"); }

int ShowQuestionBox(const std::string &text, const std::string &title,
                    const std::vector<std::string> &buttons) {
  if (!DisplayIsOpen())
    return -1;
  std::unique_ptr<TMESSAGEBOX> box(NewWidget<TMESSAGEBOX>(nullptr));
  box->SetWindowTitle8(title);
  box->SetButtons(buttons);
  box->SetMessage(text);
  const int32_t result = box->ShowModal();
  return result > 0 ? result - 1 : -1;
}
