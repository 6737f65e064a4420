#include "dialogs/gfxdialogs.h"

#include <algorithm>

#include "draw/gfxcanvas.h"
#include "draw/text16.h"
#include "widgets/wgbutton.h"

namespace {

constexpr char CR = 13;
constexpr char LF = 10;

int TextWidth(const TGFXFONT *font, const Text16 &text) { return font ? font->TextWidth(text) : 0; }

Text16 Chars16(const Text16 &s, int first, int count) { return s.substr(2 * first, 2 * count); }

// The longest prefix, in characters, of the count characters from first on that is at most max
// pixels wide; at least one character, at most count - 1. The whole run is known to be wider.
// Doubling, then halving keeps a very long line from being measured once per character.
int FittingPrefix(TGFXFONT *font, const Text16 &s, int first, int count, int max) {
  auto fits = [&](int n) { return TextWidth(font, Chars16(s, first, n)) <= max; };
  int good = 0, bad = count;
  int probe = 1;
  while (probe < bad && fits(probe)) {
    good = probe;
    probe *= 2;
  }
  bad = std::min(bad, probe);
  while (bad - good > 1) {
    int mid = (good + bad) / 2;
    (fits(mid) ? good : bad) = mid;
  }
  return std::max(good, 1);
}

} // namespace

TMESSAGEBOX::TMESSAGEBOX(TCOMPONENT *owner) : TGFXFORM(owner) {
  FFont = GetFont("#Label1");
  FLineHeight = (FFont ? FFont->Height() : 0) + 4;
  FMinWidth = 200;
  FOkButton = NewWidget<TWGBUTTON>(this);
  FOkButton->SetText8("OK");
  FOkButton->WIDTH = 80;
  FOkButton->OnClick = [this](TWIDGET *) { FModalResult = 1; };
  FSizeable = false;
}

TMESSAGEBOX::~TMESSAGEBOX() = default;

void TMESSAGEBOX::SetMessage(const std::string &text) {
  FLines.Clear();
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
  WIDTH = std::max(widest + 20, FMinWidth);
  FOkButton->TOP = FLines.Count() * FLineHeight + 2 * FMargin;
  FOkButton->LEFT = WIDTH / 2 - FOkButton->WIDTH / 2;
  HEIGHT = FOkButton->TOP + FOkButton->HEIGHT + FMargin;
}

// Moves the pending line into FLines, wrapped at FMaxLineWidth. A wrapped line that did not end
// the text keeps its last piece pending, so the next text line continues it.
void TMESSAGEBOX::AddLine(Text16 &pending, bool final, int &widest) {
  TGFXFONT *font = FFont.get();
  int width = TextWidth(font, pending);
  if (width <= FMaxLineWidth) {
    FLines.Add(pending);
    pending.clear();
  } else {
    int first = 0, count = Length16(pending);
    while (width > FMaxLineWidth) {
      int p = FittingPrefix(font, pending, first, count, FMaxLineWidth);
      Text16 piece = Chars16(pending, first, p);
      widest = std::max(widest, TextWidth(font, piece));
      FLines.Add(piece);
      first += p;
      count -= p;
      width = TextWidth(font, Chars16(pending, first, count));
    }
    pending = Chars16(pending, first, count);
    if (final) {
      FLines.Add(pending);
      pending.clear();
    }
  }
  widest = std::max(widest, width);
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
  std::unique_ptr<TMESSAGEBOX> box(NewWidget<TMESSAGEBOX>(nullptr));
  box->SetWindowTitle8(title);
  box->SetMessage(text);
  box->ShowModal();
}

void ShowMessageBox(const std::string &text) { ShowMessageBox(text, "Message"); }
