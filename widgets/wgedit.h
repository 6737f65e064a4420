// The single-line text field: a sunken white box with one line of Text16 text, a cursor, a
// selection made with Shift or the mouse, word-wise movement with Ctrl, the clipboard keys,
// horizontal scrolling that keeps the cursor in view, undo and redo, the PRIMARY selection, and
// a password mode that shows one asterisk per character (and keeps no history and offers no
// selection). Positions count characters: p lies after the first p of them. Tabs are drawn as
// white space to the next tab stop.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "core/text16.h"
#include "draw/gfxfont.h"
#include "widgets/gfxwidget.h"
#include "widgets/undohistory.h"

class TWGEDIT : public TWIDGET {
public:
  // 120 pixels wide, the "#Edit1" font height + 6 high, focusable, empty, with the I-beam.
  explicit TWGEDIT(TCOMPONENT *owner);
  ~TWGEDIT() override;

  const char *ClassName() const override { return "TWGEDIT"; }
  // Consumes characters, the clipboard keys, the cursor and editing keys and the chords Ctrl+A
  // (select all), Ctrl+Z (undo), Ctrl+Shift+Z and Ctrl+Y (redo); Tab, Return, Up, Down, the other
  // function keys and other characters typed with Ctrl or Alt go on unconsumed.
  void DoKeyDown(uint16_t &key, uint16_t &shift, bool &consumed) override;
  // Takes the focus and puts the cursor at the nearest position; Shift extends the selection.
  // The middle button then pastes the PRIMARY selection there.
  void DoMouseDown(int x, int y, int button, int shift) override;
  // Offers a selection made with the mouse as the PRIMARY selection.
  void DoMouseUp(int x, int y, int button, int shift) override;
  // Drags the selection while button 1 is held.
  void DoMouseMove(int x, int y, int buttons, int shift) override;
  // The second click selects the word under the pointer, the third the whole text.
  void DoDoubleClick(int x, int y, int button, int shift) override;
  void DoPaint() override;

  // Cursor to the end, no selection, scrolled back, the undo history cleared; no OnChange.
  void SetText(const Text16 &text);
  void SetText8(const std::string &text) { SetText(Str8To16(text)); }
  std::string GetText8() const { return Str16To8(TEXT); }
  std::string GetFontName() const;
  // Reopens the font; the edit keeps its size.
  void SetFontName(const std::string &description);
  // The selected characters of TEXT (never the asterisks); empty without a selection.
  Text16 GetSelectedText() const;
  // Removes the selected characters and leaves the cursor where they were; no repaint.
  void DeleteSelection();
  void CopyToClipboard();
  // Replaces the selection with the clipboard text, cut to FMaxLength.
  void PasteFromClipboard();
  // Scrolls horizontally so that the cursor stays two pixels inside the box.
  void ScrollToCursor();
  void SelectAll();
  // Take back the last step, or make the last one taken back again; false when there is none
  // (always in password mode).
  bool Undo();
  bool Redo();

  // TEXT, or one asterisk per character in password mode: what is shown and measured.
  Text16 DisplayText() const;
  // The position of the display text nearest to the window x; the cursor wins ties, then the
  // earlier position.
  int NearestPosition(int x) const;

  Text16 TEXT;
  // Most characters typing and pasting may produce; 0 or less = no limit.
  int32_t FMaxLength = 0;
  int32_t FCursorPos = 0;
  // Pixels between the left inner edge and the text at scroll offset 0.
  int32_t FSideMargin = 3;
  // The selection anchor.
  int32_t FSelStart = 0;
  // Cursor minus anchor: negative when the selection extends left of the anchor; 0 = none.
  int32_t FSelLength = 0;
  // Shift was held for the last cursor-movement key.
  bool FSelecting = false;
  std::unique_ptr<TGFXFONT> FFont;
  // Pixels of the text scrolled out left of the margin.
  int32_t FDrawOffset = 0;
  bool FPasswordMode = false;
  TUNDOHISTORY FHistory;
  // After a key that changed TEXT.
  TNotifyEvent OnChange;

private:
  bool MoveCursor(uint16_t key, uint16_t shift);
  bool EditKey(uint16_t key);
  bool InsertCharacter(uint16_t key);
  void ClipboardKey(int action);
  // A change by the user: characters from..to replaced by text, the cursor after it and no
  // selection; recorded in the history unless in password mode.
  void Edit(int from, int to, const Text16 &text, TEditKind kind);
  void ApplyStep(const TTextChange &step, bool undo);
  TTextMarks Marks() const;
  void OfferSelection();
  // Inserts the PRIMARY selection at the cursor; false when the edit was freed meanwhile.
  bool PastePrimary();
  // The selected characters from..to in text order.
  int SelectionFrom() const { return std::min(FSelStart, FSelStart + FSelLength); }
  int SelectionTo() const { return std::max(FSelStart, FSelStart + FSelLength); }
  // Draws the display characters first..last - 1, each run between tabs where it belongs.
  void DrawText(TGFXCANVAS *canvas, const Text16 &display, int first, int last, int x0) const;
  // Pixel width of the first p characters.
  int PrefixWidth(const Text16 &display, int p) const;
  // The first position whose prefix is at least pixel wide; the length + 1 when none is.
  int FirstPositionAt(const Text16 &display, int pixel) const;
  void Repaint();

  // Cleared by the destructor: a paste waits in a nested event loop, and whatever it delivers
  // may free the edit; the key handler must not go on then.
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
  // The clicks in quick succession at one place so far (2 after a double click), and before
  // this press; where the last press was.
  int FClickCount = 0, FClicksBefore = 0;
  int FPressX = -1000, FPressY = -1000;
};

// An edit at (x, y) of the owner, width wide; the height is set only when above 0.
TWGEDIT *CreateEdit(TCOMPONENT *owner, int x, int y, int width, int height);
