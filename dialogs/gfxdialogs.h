// The dialogs: the modal message box, the only way the system shows information and errors.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/stringlist.h"
#include "draw/gfxfont.h"
#include "widgets/gfxform.h"

class TWGBUTTON;

// Shows the 8-bit text in a modal box with an OK button and returns when it has been closed;
// returns at once when no display is open. The box never becomes the main form.
void ShowMessageBox(const std::string &text, const std::string &title);
void ShowMessageBox(const std::string &text);
// Shows the text in a modal box with a button per caption, the first the default; returns the
// index of the button pressed, or -1 when the box was closed otherwise (Escape, the window
// manager's close button, no display).
int ShowQuestionBox(const std::string &text, const std::string &title,
                    const std::vector<std::string> &buttons);
// Shows rows of two columns (a key and what it does) in a modal box as wide as its widest row, the
// second column wrapped at word boundaries where the screen is narrower.
void ShowTableBox(const std::vector<std::pair<std::string, std::string>> &rows,
                  const std::string &title);
// Whether the table box shows every row on this screen (a large font on a small screen leaves
// some out).
bool TableFitsScreen(const std::vector<std::pair<std::string, std::string>> &rows);

// A piece of a wrapped line: its first character (from 0), how many characters it shows and
// their width.
struct TWRAPPIECE {
  int First = 0;
  int Count = 0;
  int64_t Width = 0;
  bool operator==(const TWRAPPIECE &) const = default;
};
// The advance of character k (from 0) of a line when it starts x pixels from its piece's start.
using TADVANCE = std::function<int(int k, int64_t x)>;
// The line broken into pieces no wider than maxWidth, at word boundaries:
// a piece ends before the spaces after its last whole word, and the next one starts after them;
// only a word wider than the line is broken, into the longest parts that fit (at least one
// character each). A line that fits is one piece.
std::vector<TWRAPPIECE> WrapLine(const Text16 &line, int64_t maxWidth, const TADVANCE &advance);

// A fixed-size box of centred text lines above an OK button (or the buttons of a question); Escape
// or the window manager's close button close it as well, and Ctrl+C copies its text.
class TMESSAGEBOX : public TGFXFORM {
public:
  explicit TMESSAGEBOX(TCOMPONENT *owner);
  ~TMESSAGEBOX() override;

  const char *ClassName() const override { return "TMESSAGEBOX"; }
  void DoPaint() override;
  void DoKeyDown(uint16_t &key, uint16_t &shift, bool &consumed) override;

  // Splits the 8-bit text into display lines at CR, LF and CR LF, wraps lines wider than
  // FMaxLineWidth at word boundaries (see WrapLine), then sizes the box and places the buttons. The
  // box stays inside the screen: when there are more lines than fit, the last one that fits is
  // replaced by
  // "(N more lines)", N counting it and every line after it.
  void SetMessage(const std::string &text);
  // Two columns instead of centred lines: each row's key on the left, what it does beside it,
  // left-aligned and wrapped to the room the screen leaves. Ctrl+C copies "key: what" lines.
  void SetTable(const std::vector<std::pair<std::string, std::string>> &rows);
  // The buttons of a question in place of OK, left to right; the first is the default.
  void SetButtons(const std::vector<std::string> &captions);
  // The index of the button pressed, -1 before one is.
  int PressedButton() const { return FPressed; }
  // Display lines left out because the screen is too low for them.
  int32_t HiddenLines() const { return FHiddenLines; }

  // The display lines, each a Text16.
  TStringList FLines;
  std::unique_ptr<TGFXFONT> FFont;
  // Top margin, gap above the button and bottom margin.
  int32_t FMargin = 10;
  int32_t FLineHeight = 0;
  int32_t FMaxLineWidth = 500;
  TWGBUTTON *FOkButton = nullptr;
  // Every button along the bottom, FOkButton first.
  std::vector<TWGBUTTON *> FButtons;
  // The table's second column starts here (0: centred lines, no table).
  int32_t FColumnX = 0;

private:
  void AddLine(Text16 &pending, bool final, int &widest);
  void Emit(const Text16 &s, int first, int count);
  // The box as wide as the widest line (at least FMinWidth, and the buttons' row), the buttons
  // centred below the lines.
  void PlaceButtons(int widest);
  // What Ctrl+C copies: the message as it was given.
  std::string FText;
  int FPressed = -1;
  // The key of each table row, beside its first line; "" on the lines that continue a row.
  std::vector<Text16> FKeys;

  // Display lines that fit on the screen, and those left out of FLines.
  int32_t FMaxLines = 1;
  int32_t FHiddenLines = 0;
};
