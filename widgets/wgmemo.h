// The memo: the multi-line plain-text editor. It keeps its text as a list of Text16 lines, shows
// them in a sunken white box with a text cursor and an inverted selection, scrolls vertically by
// lines and horizontally by pixels with two scroll bars that appear only when needed, and is
// edited with the keyboard, the mouse, the clipboard and the PRIMARY selection, with undo and
// redo. Tab (unless FWantTabs), Escape, the function keys and the Ctrl and Alt chords it has no
// use for are left to the parent, so that a form sees F1, F4 and F9 while the memo has the focus.
// Tabs are drawn as white space to the next tab stop; SQL highlighting, a gutter of line numbers,
// the marking of the bracket that pairs with the one at the cursor, toggling line comments and the
// highlighting of what a find bar found can be turned on.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/stringlist.h"
#include "core/text16.h"
#include "core/textsearch.h"
#include "draw/gfxfont.h"
#include "widgets/gfxwidget.h"
#include "widgets/sqlhighlight.h"
#include "widgets/undohistory.h"

class TWGSCROLLBAR;
struct TGlyphPlace;

// Thickness of both scroll bars.
constexpr int SCROLLBAR_SIZE = 18;
// Pixels per horizontal wheel step.
constexpr int WHEEL_COLUMN_STEP = 16;

class TWGMEMO : public TWIDGET {
public:
  // 120 pixels wide, three "#Edit1" lines high, empty, focusable, with the text I-beam.
  explicit TWGMEMO(TCOMPONENT *owner);
  ~TWGMEMO() override;

  const char *ClassName() const override { return "TWGMEMO"; }
  // Places the scroll bars along the right and bottom edges and decides their visibility.
  void DoShow() override;
  // Frame, lines, and with the focus the selection and the cursor, into the back buffer.
  void DoPaint() override;
  // Consumes characters, the clipboard keys, cursor movement, editing keys and the chords Ctrl+A
  // (select all), Ctrl+Z (undo), Ctrl+Shift+Z and Ctrl+Y (redo); Tab unless FWantTabs, Escape,
  // function keys, key code 0 and other characters typed with Ctrl or Alt stay unconsumed for
  // the parent.
  void DoKeyDown(uint16_t &key, uint16_t &shift, bool &consumed) override;
  // Any button places the cursor (Shift extends the selection); button 1 starts a drag
  // selection, the middle button pastes the PRIMARY selection there.
  void DoMouseDown(int x, int y, int button, int shift) override;
  // Offers a selection made by dragging as the PRIMARY selection.
  void DoMouseUp(int x, int y, int button, int shift) override;
  // With button 1 held after a press, moves the cursor and the selection end; beyond the top or
  // bottom edge it scrolls, further the farther the pointer is.
  void DoMouseMove(int x, int y, int buttons, int shift) override;
  // The second click selects the word under the pointer, the third the line.
  void DoDoubleClick(int x, int y, int button, int shift) override;
  // Scrolls by lines, or by WHEEL_COLUMN_STEP pixels while the horizontal bar shows.
  void DoMouseWheel(int direction, int amount) override;
  // Keeps the bars along the edges.
  void DoResize(int dw, int dh) override;

  // The lines as 8-bit text joined by CR LF, no break after the last; "" when empty.
  std::string Text() const;
  // The cursor as a byte offset into Text().
  size_t CursorOffset() const;
  void SetText(const std::string &text) { SetText16(Str8To16(text)); }
  // CR, LF and CR LF each end a line; a final break adds no empty line. Resets cursor, selection
  // and horizontal scrolling, and clears the undo history. OnChange is not fired.
  void SetText16(const Text16 &text);
  // Puts the text in place of the whole text as one step that Undo takes back (a file opened or
  // a statement taken from the history must not cost the user what was typed); the cursor goes to
  // the start.
  void ReplaceAllText(const std::string &text);
  // Turns SQL highlighting of the lines on or off.
  void SetHighlighting(bool on);
  bool Highlighting() const { return FHighlighter != nullptr; }
  // Shows or hides the line numbers left of the text.
  void SetGutter(bool on);
  // The width of the gutter: room for the digits of the last line's number (at least two) and a
  // margin at each side; 0 while hidden.
  int GutterWidth() const;
  // Where the text starts in the window when not scrolled: the side margin right of the gutter.
  int TextLeft() const { return GutterWidth() + FSideMargin; }
  // Turns the marking of bracket pairs on or off.
  void SetBracketMatching(bool on);
  // The bracket at the cursor (the character after it, else the one before it) and the bracket it
  // pairs with, counting only brackets outside strings, quoted names and comments when the memo
  // highlights SQL; false when there is none within MaxBracketLines lines of the cursor.
  bool BracketPair(TTextPlace &bracket, TTextPlace &partner);
  // Ctrl+/: comments the lines of the selection (or the cursor's line) with FLineComment at their
  // least indentation, or, when every line that is not blank has it, removes it (and one blank
  // after it), as one step that Ctrl+Z takes back. Nothing when FLineComment is empty.
  void ToggleLineComment();
  // Puts the cursor at the start of line n (kept within the text) and scrolls it into view.
  void GoToLine(int n);
  // Selects from..to, the cursor at to, scrolled into view.
  void SelectRange(TTextPlace from, TTextPlace to);
  // The selection in text order, or the cursor twice when there is none.
  void SelectionRange(TTextPlace &from, TTextPlace &to) const;
  // Puts each replacement in place of its match (the matches in order, not overlapping) as one
  // step that Ctrl+Z takes back; the cursor goes after the last replacement. OnChange is not fired.
  void ReplaceMatches(const std::vector<TTEXTMATCH> &matches, const std::vector<TTextLines> &texts);
  // What a search found, highlighted under the text (the match at index current framed as well),
  // as found in the text at revision Revision(). After a change of the text the next paint asks
  // FRefreshFound for the matches in the new text, or drops them without it.
  void SetFound(std::vector<TTEXTMATCH> found, int current);
  const std::vector<TTEXTMATCH> &Found() const { return FFound; }
  // Counts the changes of the text.
  uint64_t Revision() const { return FRevision; }
  // The lines, each Text16 without breaks; the integer beside each is its pixel width.
  const TStringList &LINES() const { return FLines; }
  std::string GetFontName() const;
  // Changes the font; line height and size stay as they are.
  void SetFontName(const std::string &description);

  int LineCount() const { return FLines.Count(); }
  // Line n (from 1), or the empty string outside the text; an empty memo first gets one empty
  // line, so that the cursor always stands on a line.
  const Text16 &GetLine(int n);
  void SetLine(int n, const Text16 &s);
  const Text16 &CurrentLine() { return GetLine(FCursorLine); }
  // Pixel width of the current line up to the cursor.
  int CursorX();
  // Whole lines that fit into the text area, at least one.
  int VisibleLines() const;
  int VisibleWidth() const;
  void UpdateLongestLine();
  void UpdateScrollBars();
  // Scrolls so that the cursor is in view, then updates the bars.
  void KeepCursorVisible();
  // Puts the cursor on the position of the current line nearest to the pixel x.
  void MoveCursorToX(int px);
  bool HasSelection() const { return FSelEndLine > 0; }
  // No selection, the anchor at the cursor.
  void ResetSelection();
  void DeleteSelection();
  // The selected text, lines joined by CR LF, as 8-bit text.
  std::string SelectedText();
  void CopyToClipboard();
  // Returns false when the memo was destroyed while the paste waited for the clipboard owner;
  // the caller must then not touch it any more.
  bool PasteFromClipboard();
  // Selects the whole text.
  void SelectAll();
  // A one-line text typed in by a program as if the user had (one undo step, OnChange not
  // fired): it replaces the selection, or else the replaceBefore characters before the cursor,
  // and the cursor goes after it.
  void InsertAtCursor(const Text16 &text, int32_t replaceBefore = 0);
  // Take back the last step, or make the last one taken back again; false when there is none.
  bool Undo();
  bool Redo();

  TStringList FLines;
  // When positive, typing stops once the text holds that many characters (line breaks not
  // counted); 0 = unlimited.
  int32_t FMaxLength = 0;
  // Characters of the cursor's line before the cursor.
  int32_t FCursorPos = 0;
  // From 1.
  int32_t FCursorLine = 1;
  int32_t FSideMargin = 3;
  // The selection anchor and end; FSelEndLine 0 means no selection.
  int32_t FSelStartLine = 0;
  int32_t FSelEndLine = 0;
  int32_t FSelStartPos = 0;
  int32_t FSelEndPos = 0;
  // Shift was held for the navigation key being handled.
  bool FSelecting = false;
  // A press inside the memo is being dragged.
  bool FMouseSelecting = false;
  std::unique_ptr<TGFXFONT> FFont;
  // Horizontal scroll offset, pixels.
  int32_t FHOffset = 0;
  int32_t FLineHeight = 0;
  // From 1.
  int32_t FFirstLine = 1;
  TWGSCROLLBAR *FVScrollBar = nullptr; // owned as a child
  TWGSCROLLBAR *FHScrollBar = nullptr; // owned as a child
  int32_t FLongestLineWidth = 0;
  // Tab inserts a tab character instead of moving the focus (Ctrl+Tab still moves it).
  bool FWantTabs = false;
  // Drawn in a muted colour while the text is empty: what to do with the memo.
  Text16 FHint;
  // What Ctrl+/ puts before a line ("--" for SQL); empty: Ctrl+/ is left to the parent.
  Text16 FLineComment;
  TUNDOHISTORY FHistory;
  TNotifyEvent OnChange;
  // Asked at a paint for the matches of a find bar in a text that changed since SetFound.
  std::function<void()> FRefreshFound;

  // How far BracketPair looks for a partner, in lines from the cursor's line.
  static constexpr int MaxBracketLines = 2000;

private:
  using TTextPos = TTextPlace;
  // The selection with its ends in text order.
  struct TSelRange {
    TTextPos Start, End;
  };

  // Every change of the lines goes through these three: they keep the widths beside the lines,
  // the longest width and the highlighting states up to date and mark the text modified.
  void StoreLine(int n, Text16 s);
  void InsertLines(int n, std::vector<Text16> lines);
  void DeleteLines(int n, int count);
  void NoteWidth(int32_t width);
  void DropWidth(int32_t width);
  int MeasureLine(const Text16 &s) const;
  int64_t TextLength() const;

  // The text between two places in text order, one entry per line.
  TTextLines TextBetween(TTextPos from, TTextPos to);
  // Writes lines over the text from..to; returns the place after them.
  TTextPos ReplaceText(TTextPos from, TTextPos to, TTextLines lines);
  // A change by the user: replaces from..to by lines, records it in the history and puts the
  // cursor after the new text, without a selection. A replacement by the same text only moves
  // the cursor.
  void Edit(TTextPos from, TTextPos to, TTextLines lines, TEditKind kind);
  // Undo or redo of one step: the text, then the cursor and the selection it had.
  void ApplyStep(TTextPos from, const TTextLines &old, const TTextLines &lines,
                 const TTextMarks &marks);
  TTextMarks Marks() const;
  void SetMarks(const TTextMarks &marks);
  void Select(TTextPos anchor, TTextPos end);

  TSelRange OrderedSelection() const;
  // The characters a..b of line n that the selection covers.
  void SelectedSpan(const TSelRange &sel, int n, int &a, int &b);
  // The line and position under a window point, the line kept within 1..LineCount.
  TTextPos PointToPos(int x, int y);
  bool NavigationKey(uint16_t key, bool ctrl);
  bool EditingKey(uint16_t key);
  // Copy (1), paste (2) or cut (3); false when the memo was destroyed while a paste waited.
  bool ClipboardKey(int action);
  void InsertChar(uint16_t c);
  // Inserts the PRIMARY selection at the cursor; false when the memo was destroyed meanwhile.
  bool PastePrimary();
  // Offers the selection, if there is one, as the PRIMARY selection.
  void OfferSelection();
  // Scrolls by the lines the pointer is beyond the top or bottom edge; the line to select to.
  int DragLine(int y);
  // The visible characters of line n, one list per kind of token, so that each colour is drawn
  // in one request; spans: the highlighting of the line, or nil for one colour.
  using TGlyphLists = std::array<std::vector<TGlyphPlace>, SQL_TOKEN_KINDS>;
  void PlaceGlyphs(int n, int y, const std::vector<TSqlSpan> *spans, TGlyphLists &glyphs);
  // With the focus: the selection and the cursor over line n.
  void DrawMarks(TGFXCANVAS *canvas, int n, int y, const TSelRange *sel);
  // Under the text of the visible lines first..last: the found matches and the bracket pair.
  void DrawFound(TGFXCANVAS *canvas, int first, int last);
  void DrawBrackets(TGFXCANVAS *canvas, int first, int last);
  // Fills (or frames) the characters a..b of line n, which must be visible.
  void MarkChars(TGFXCANVAS *canvas, int n, int a, int b, bool frame);
  // The numbers of the visible lines first..last, over the left edge of the text.
  void DrawGutter(TGFXCANVAS *canvas, int first, int last);
  // The spans of line n when it starts in state (none without highlighting); state becomes the
  // state at its end.
  using TLineKinds = std::vector<TSqlSpan>;
  void LineSpans(int n, TSqlLineState &state, TLineKinds &spans);
  // The state at the start of line n: what the highlighter knows, plain SQL without one.
  TSqlLineState StateAtLine(int n);
  // Looks for the partner of the bracket of the kind at the place, in the direction its kind
  // points (down the text for an opening one).
  bool FindPartner(TTextPlace at, int kind, TTextPlace &partner);
  // The widths that depend on the font alone: a digit's, and every ASCII character's.
  void MeasureFont();
  void Repaint();
  void VScrollMoved(int32_t position);
  void HScrollMoved(int32_t position);

  // Set by every change of the text; the key handler fires OnChange from it.
  bool FModified = false;
  // The longest line may have become shorter: UpdateLongestLine scans the stored widths.
  bool FLongestStale = false;
  // The clicks in quick succession at one place so far (2 after a double click), and before
  // this press; where the last press was.
  int FClickCount = 0, FClicksBefore = 0;
  int FPressX = -1000, FPressY = -1000;
  // The last pointer position of the drag.
  int FDragX = -1000, FDragY = -1000;
  std::unique_ptr<TSQLHIGHLIGHTER> FHighlighter;
  bool FGutter = false;
  // The width of a digit of the line numbers in FFont, and of each ASCII character.
  int FDigitWidth = 0;
  std::array<int, 128> FAsciiWidths{};
  bool FBracketMatching = false;
  uint64_t FRevision = 0;
  std::vector<TTEXTMATCH> FFound;
  int FCurrentFound = -1;
  uint64_t FFoundRevision = 0;
  // Set while DoPaint runs: SetFound called from FRefreshFound must not paint again.
  bool FPainting = false;
  // Expires with the memo; a paste checks it after waiting for the clipboard.
  std::shared_ptr<int> FLifeToken = std::make_shared<int>(0);
};
