// The find bar: a strip below an editor (not a modal box) with a find field, the options "Match
// case", "Whole word" and "Regular expression" as check boxes, and a status text (how many
// matches, or why the pattern is wrong). On a memo it highlights every match as one types and
// selects the one at or after where the search started; with its replace row it replaces the
// current match or every match (in the whole text or in the selection) as one step that Ctrl+Z
// takes back. It also serves as the memo's "go to line" field, and can search another widget
// through a handler of its own (the grid's values). Escape closes it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/textsearch.h"
#include "widgets/gfxwidget.h"
#include "widgets/undohistory.h"

class TWGBUTTON;
class TWGCHECKBOX;
class TWGEDIT;
class TWGLABEL;
class TWGMEMO;

// F3 (its X keysym): the next match; with Shift the previous one.
constexpr uint16_t KEY_FIND_NEXT = 0xFFC0;

// What the bar is open for: finding, finding and replacing, or the number of a line to go to.
enum class TFINDMODE { Find, Replace, GoToLine };

// A search of something else than a memo: finds the next match (the previous one when backward;
// where the search stands when here, as while the find text is typed) and shows it; false when
// nothing matches.
using TFindEvent = std::function<bool(TTEXTSEARCH &search, bool backward, bool here)>;

class TWGFINDBAR : public TWIDGET {
public:
  // Hidden, with its fields and boxes made; the owner opens it.
  explicit TWGFINDBAR(TCOMPONENT *owner);
  ~TWGFINDBAR() override;

  const char *ClassName() const override { return "TWGFINDBAR"; }
  // Lays the rows out again along the new width.
  void DoResize(int dw, int dh) override;
  // Reached by the keys its fields leave: Escape closes the bar; Return (Shift+Return backwards)
  // and F3 (Shift+F3) find the next match, Return in the replace field replaces the current one
  // and Ctrl+Return there replaces all; in go-to-line mode Return goes to the line.
  void DoKeyDown(uint16_t &key, uint16_t &shift, bool &consumed) override;
  // Releases go on to the form, as they do from a widget placed on the form itself.
  void DoKeyUp(uint16_t &key, uint16_t &shift, bool &consumed) override;

  // Opens on the memo, shown and with the focus in its field. A selection within one line
  // becomes the find text; a selection of several lines becomes the range that "In selection"
  // replaces in (the box checked). The memo must have the same owner and be made before the bar,
  // so that the bar, which the memo calls back, goes first.
  void OpenOnMemo(TWGMEMO *memo, TFINDMODE mode);
  // Opens to search with the handler instead of a memo (no replace row).
  void OpenOnOther(TFindEvent find);
  // Hides the bar, drops the memo's highlighting, then OnClose.
  void Close();
  // The next (or previous) match, from the memo's cursor or selection on, wrapping around at
  // the end; false when there is none. Also while the bar is hidden, with its last find text.
  bool FindNext(bool backward);
  // Replaces the current match (the memo's selection when it is one) and selects the next one;
  // without a current match it only finds the next one.
  void ReplaceOne();
  // Replaces every match (only those in the range, with "In selection"); the count replaced
  // shows in the status.
  void ReplaceAll();
  // The find text compiled, and the matches in the memo found again.
  void Search();

  // The rows the mode needs, each as high as a button with a little room.
  int WantedHeight() const;
  TFINDMODE Mode() const { return FMode; }
  // Open on a memo, not on another widget.
  bool OnMemo() const { return FMemo != nullptr; }
  // The find text that the bar holds, as UTF-8.
  std::string FindText() const;
  std::string StatusText() const;

  TWGLABEL *FindLabel = nullptr;
  TWGEDIT *FindEdit = nullptr;
  TWGCHECKBOX *CaseBox = nullptr;
  TWGCHECKBOX *WordBox = nullptr;
  TWGCHECKBOX *RegexBox = nullptr;
  TWGLABEL *StatusLabel = nullptr;
  TWGLABEL *ReplaceLabel = nullptr;
  TWGEDIT *ReplaceEdit = nullptr;
  TWGBUTTON *ReplaceButton = nullptr;
  TWGBUTTON *ReplaceAllButton = nullptr;
  TWGCHECKBOX *SelectionBox = nullptr;
  // After Close: the owner gives the room back and puts the focus where it belongs.
  TNotifyEvent OnClose;

private:
  void Layout();
  void ShowRows();
  // Shows the rows of the mode with the find field's text selected and the focus in it.
  void ShowWithFocus();
  TSEARCHOPTIONS Options() const;
  // FMatches: the matches of the compiled search in the memo's text (in the range with "In
  // selection"), found again only when the text or the search changed since.
  void FindInMemo();
  // Rebuilds the searched text when the memo's text changed since.
  void TakeText();
  // Takes the memo's selection as the range of "In selection".
  void TakeRange();
  // The index of the match that the memo's selection is, or -1.
  int CurrentMatch() const;
  // Selects match index in the memo and highlights every match.
  void ShowMatch(int index);
  void SetStatus(const std::string &text);
  // The status after a search: the count, the current match, or the pattern's error.
  void CountStatus();
  void GoToLine();
  // The replacement of each match, as lines; false (the error in the status) when the
  // replacement text names a group the pattern does not have.
  bool Replacements(const std::vector<TTEXTMATCH> &matches, std::vector<TTextLines> &texts);

  TFINDMODE FMode = TFINDMODE::Find;
  TWGMEMO *FMemo = nullptr;
  TFindEvent FOtherFind;
  TTEXTSEARCH FSearch;
  TSEARCHTEXT FText;
  // The memo's revision that FText holds; none before the first search.
  uint64_t FTextRevision = UINT64_MAX;
  std::vector<TTEXTMATCH> FMatches;
  // The revision of FText that FMatches were found in; none after a change of the search.
  uint64_t FMatchesRevision = UINT64_MAX;
  // Where the search started: typing the find text selects the first match from here on.
  TTextPlace FOrigin;
  // The range of "In selection": its start, and its end counted from the end of the text, so
  // that replacing inside it keeps both right.
  size_t FRangeStart = 0, FRangeFromEnd = 0;
  bool FHasRange = false;
};
