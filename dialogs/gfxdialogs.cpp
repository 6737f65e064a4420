#include "dialogs/gfxdialogs.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "display/clipboard.h"
#include "display/gfxdisplay.h"
#include "display/keycodes.h"
#include "draw/gfxcanvas.h"
#include "widgets/wgbutton.h"

namespace {

constexpr char CR = 13;
constexpr char LF = 10;

Text16 Chars16(const Text16 &s, int first, int count) { return s.substr(2 * first, 2 * count); }

// Room kept free above and below the box for the window manager's title bar and frame.
constexpr int WindowFrameAllowance = 60;
// Between two buttons, and around a button's caption.
constexpr int ButtonGap = 10;
constexpr int MinButtonWidth = 80;
// Between the table's two columns, in widths of a space.
constexpr int ColumnGapSpaces = 3;

// Words are what spaces part; a tab belongs to the text around it (the columns of a value).
bool IsBlank(const Text16 &line, int k) { return CharAt16(line, k + 1) == ' '; }

} // namespace

std::vector<TWRAPPIECE> WrapLine(const Text16 &line, int64_t maxWidth, const TADVANCE &advance) {
  std::vector<TWRAPPIECE> pieces;
  const int count = Length16(line);
  int first = 0;
  for (;;) {
    // The piece's characters as long as they fit; the end of the last whole word seen on the way.
    int64_t width = 0, wordWidth = 0;
    int k = first, wordEnd = first;
    bool overflow = false;
    for (; k < count; ++k) {
      if (k > first && IsBlank(line, k) && !IsBlank(line, k - 1)) {
        wordEnd = k;
        wordWidth = width;
      }
      const int step = advance(k, width);
      if (width + step > maxWidth) {
        overflow = true;
        break;
      }
      width += step;
    }
    if (!overflow) {
      pieces.push_back({first, count - first, width});
      return pieces;
    }
    int next = wordEnd;
    if (wordEnd > first) {
      pieces.push_back({first, wordEnd - first, wordWidth});
    } else {
      // A word wider than the line: as much of it as fits, at least one character.
      if (k == first)
        width = advance(k++, 0);
      pieces.push_back({first, k - first, width});
      next = k;
    }
    while (next < count && IsBlank(line, next))
      ++next;
    if (next == count)
      return pieces;
    first = next;
  }
}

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
  FOkButton->OnClick = [this](TWIDGET *) {
    FPressed = 0;
    FModalResult = 1;
  };
  FButtons.push_back(FOkButton);
  FSizeable = false;
}

void TMESSAGEBOX::SetButtons(const std::vector<std::string> &captions) {
  for (size_t i = 0; i < captions.size(); ++i) {
    TWGBUTTON *button = i == 0 ? FOkButton : NewWidget<TWGBUTTON>(this);
    if (i > 0)
      FButtons.push_back(button);
    button->SetText8(captions[i]);
    button->WIDTH =
        std::max(MinButtonWidth, TextWidth(button->FFont.get(), button->TEXT) + 2 * ButtonGap);
    button->OnClick = [this, i](TWIDGET *) {
      FPressed = static_cast<int>(i);
      FModalResult = static_cast<int32_t>(i) + 1;
    };
  }
}

void TMESSAGEBOX::PlaceButtons(int widest) {
  int row = 0;
  for (const TWGBUTTON *button : FButtons)
    row += button->WIDTH + (row > 0 ? ButtonGap : 0);
  WIDTH = std::max({widest + 20, FMinWidth, row + 20});
  int left = WIDTH / 2 - row / 2;
  for (TWGBUTTON *button : FButtons) {
    button->TOP = FLines.Count() * FLineHeight + 2 * FMargin;
    button->LEFT = left;
    left += button->WIDTH + ButtonGap;
  }
  HEIGHT = FOkButton->TOP + FOkButton->HEIGHT + FMargin;
}

TMESSAGEBOX::~TMESSAGEBOX() = default;

void TMESSAGEBOX::SetMessage(const std::string &text) {
  FText = text;
  FLines.Clear();
  FKeys.clear();
  FColumnX = 0;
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
  PlaceButtons(widest);
}

void TMESSAGEBOX::SetTable(const std::vector<std::pair<std::string, std::string>> &rows) {
  FText.clear();
  FLines.Clear();
  FKeys.clear();
  FHiddenLines = 0;
  TGFXFONT *font = FFont.get();
  int keys = 0;
  for (const auto &[key, what] : rows) {
    keys = std::max(keys, TextWidth(font, Str8To16(key)));
    FText += key + ": " + what + "\n";
  }
  FColumnX = FMargin + keys + ColumnGapSpaces * TextWidth(font, Str8To16(" "));
  const int room =
      std::max(FMaxLineWidth, GfxScreenWidth - WindowFrameAllowance - FColumnX - FMargin);
  FMaxLines =
      std::max(1, (GfxScreenHeight - WindowFrameAllowance - 3 * FMargin - FOkButton->HEIGHT) /
                      std::max(FLineHeight, 1));
  int widest = 0;
  for (const auto &[key, what] : rows) {
    const Text16 text = Str8To16(what);
    auto advance = [&](int k, int64_t x) { return font ? font->Advance(text, k + 1, x) : 0; };
    bool firstPiece = true;
    for (const TWRAPPIECE &piece : WrapLine(text, room, advance)) {
      if (FLines.Count() < FMaxLines) {
        FKeys.push_back(Str8To16(firstPiece ? key : ""));
        FLines.Add(Chars16(text, piece.First, piece.Count));
      } else {
        ++FHiddenLines;
      }
      widest = std::max(widest, static_cast<int>(piece.Width));
      firstPiece = false;
    }
  }
  if (FHiddenLines > 0) {
    FLines.Delete(FLines.Count() - 1);
    FKeys.back() = Str8To16("(" + std::to_string(FHiddenLines + 1) + " more lines)");
    FLines.Add(Str8To16(""));
  }
  PlaceButtons(FColumnX - 10 + widest);
}

// Moves the pending line into FLines, wrapped at FMaxLineWidth at word boundaries (WrapLine). A
// wrapped line that did not end the text keeps its last piece pending, so the next text line
// continues it. Each piece is measured as it is filled, so that a line of millions of characters
// wraps in linear time; a tab reaches the next tab stop from the start of its piece, where the
// piece is drawn.
void TMESSAGEBOX::AddLine(Text16 &pending, bool final, int &widest) {
  TGFXFONT *font = FFont.get();
  auto advance = [&](int k, int64_t x) { return font ? font->Advance(pending, k + 1, x) : 0; };
  const std::vector<TWRAPPIECE> pieces = WrapLine(pending, FMaxLineWidth, advance);
  for (size_t i = 0; i + 1 < pieces.size(); ++i) {
    widest = static_cast<int>(std::max<int64_t>(widest, pieces[i].Width));
    Emit(pending, pieces[i].First, pieces[i].Count);
  }
  const TWRAPPIECE &rest = pieces.back();
  widest = static_cast<int>(std::max<int64_t>(widest, rest.Width));
  pending.erase(0, 2 * static_cast<size_t>(rest.First));
  if (final || pieces.size() == 1) {
    Emit(pending, 0, Length16(pending));
    pending.clear();
  }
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
  for (int i = 0; i < FLines.Count(); ++i) {
    const Text16 &line = FLines[i];
    if (FColumnX > 0) {
      canvas->DrawString(FMargin, y, FKeys[static_cast<size_t>(i)]);
      canvas->DrawString(FColumnX, y, line);
    } else {
      canvas->DrawString(WIDTH / 2 - TextWidth(FFont.get(), line) / 2, y, line);
    }
    y += FLineHeight;
  }
}

void TMESSAGEBOX::DoKeyDown(uint16_t &key, uint16_t &shift, bool &consumed) {
  TGFXFORM::DoKeyDown(key, shift, consumed);
  if (key == KEY_ESCAPE && !(shift & SS_CHAR)) {
    Close();
  } else if (!consumed && ClipboardKeyAction(key, shift) == 1) {
    // An error's text, to paste into a report or a search.
    consumed = true;
    SetClipboardText(FText);
  }
}

namespace {

// A box with the title, filled by fill, run modally; the button pressed, -1 for none. Without a
// display there is no one to show it to: callers write their lines themselves.
int RunBox(const std::string &title, const std::function<void(TMESSAGEBOX &)> &fill) {
  if (!DisplayIsOpen())
    return -1;
  std::unique_ptr<TMESSAGEBOX> box(NewWidget<TMESSAGEBOX>(nullptr));
  box->SetWindowTitle8(title);
  fill(*box);
  box->ShowModal();
  return box->PressedButton();
}

} // namespace

void ShowMessageBox(const std::string &text, const std::string &title) {
  RunBox(title, [&](TMESSAGEBOX &box) { box.SetMessage(text); });
}

void ShowMessageBox(const std::string &text) { ShowMessageBox(text, "Message"); }

int ShowQuestionBox(const std::string &text, const std::string &title,
                    const std::vector<std::string> &buttons) {
  return RunBox(title, [&](TMESSAGEBOX &box) {
    box.SetButtons(buttons);
    box.SetMessage(text);
  });
}

void ShowTableBox(const std::vector<std::pair<std::string, std::string>> &rows,
                  const std::string &title) {
  RunBox(title, [&](TMESSAGEBOX &box) { box.SetTable(rows); });
}

bool TableFitsScreen(const std::vector<std::pair<std::string, std::string>> &rows) {
  std::unique_ptr<TMESSAGEBOX> box(NewWidget<TMESSAGEBOX>(nullptr));
  box->SetTable(rows);
  return box->HiddenLines() == 0;
}
