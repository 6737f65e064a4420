// The dialogs: the modal message box, the only way the system shows information and errors.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/stringlist.h"
#include "draw/gfxfont.h"
#include "widgets/gfxform.h"

class TWGBUTTON;

// Shows the 8-bit text in a modal box with an OK button and returns when it has been closed;
// returns at once when no display is open. The box never becomes the main form.
void ShowMessageBox(const std::string &text, const std::string &title);
void ShowMessageBox(const std::string &text);
// The same box with a row of buttons in place of OK, the first the default; returns the index of
// the button pressed, or -1 when the box was closed otherwise (Escape, the window manager's
// close button) or no display is open.
int ShowQuestionBox(const std::string &text, const std::string &title,
                    const std::vector<std::string> &buttons);

// A fixed-size box of centred text lines above an OK button; Escape or the window manager's close
// button close it as well.
class TMESSAGEBOX : public TGFXFORM {
public:
  explicit TMESSAGEBOX(TCOMPONENT *owner);
  ~TMESSAGEBOX() override;

  const char *ClassName() const override { return "TMESSAGEBOX"; }
  void DoPaint() override;
  void DoKeyDown(uint16_t &key, uint16_t &shift, bool &consumed) override;

  // Splits the 8-bit text into display lines at CR, LF and CR LF, wraps lines wider than
  // FMaxLineWidth character by character, then sizes the box and places the button. The box stays
  // inside the screen: when there are more lines than fit, the last one that fits is replaced by
  // "(N more lines)", N counting it and every line after it.
  void SetMessage(const std::string &text);
  // Buttons with these captions in place of OK (the first is FOkButton), side by side under the
  // text; pressing button i closes the box with the modal result i + 1. Before SetMessage.
  void SetButtons(const std::vector<std::string> &captions);

  // The display lines, each a Text16.
  TStringList FLines;
  std::unique_ptr<TGFXFONT> FFont;
  // Top margin, gap above the button and bottom margin.
  int32_t FMargin = 10;
  int32_t FLineHeight = 0;
  int32_t FMaxLineWidth = 500;
  TWGBUTTON *FOkButton = nullptr;
  // Every button under the text, FOkButton first.
  std::vector<TWGBUTTON *> FButtons;

private:
  void AddLine(std::string &pending, bool final, int &widest);
  void Emit(const Text16 &s, int first, int count);

  // Display lines that fit on the screen, and those left out of FLines.
  int32_t FMaxLines = 1;
  int32_t FHiddenLines = 0;
};
