// The undo history of a text editor: every change the user makes is kept as the replacement of
// one span of text by another, with the cursor and selection before and after it, and changes
// that belong together (a run of typed characters, a run of BackSpaces) are joined into the one
// step that Ctrl+Z takes back. Pure logic: the editors apply the steps to their own text.
#pragma once

#include <chrono>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "core/text16.h"
#include "display/keycodes.h"

// A place in a text: the line (from 1; a single-line editor uses line 1) and the characters of
// that line before it.
struct TTextPlace {
  int32_t Line = 1;
  int32_t Pos = 0;
  auto operator<=>(const TTextPlace &) const = default;
};

// The cursor and the selection anchor; Selected says whether the text between them is selected.
struct TTextMarks {
  TTextPlace Cursor, Anchor;
  bool Selected = false;
};

// A text of one or more lines: the parts between its line breaks. One empty line is no text.
using TTextLines = std::vector<Text16>;

// A character of a word or an SQL name (word characters and the underscore): typing runs break
// where a name starts, and a double click selects a whole name.
bool IsNameChar16(uint16_t c);

// The place just after the text when it is written from start on.
TTextPlace EndOfText(TTextPlace start, const TTextLines &text);
// a followed by b: the last line of a and the first of b become one line.
TTextLines JoinTexts(TTextLines a, const TTextLines &b);

// One change: at Start, the text Removed was replaced by Inserted.
struct TTextChange {
  TTextPlace Start;
  TTextLines Removed{Text16()};
  TTextLines Inserted{Text16()};
  TTextMarks Before, After;
};

// Which run a change may continue: typed characters, BackSpaces, Deletes; a change of any other
// kind (a paste, a cut, a deleted selection, a Return) is always a step of its own.
enum class TEditKind { Typing, BackSpace, Delete, Other };

class TUNDOHISTORY {
public:
  using TClock = std::chrono::steady_clock;
  // A run of typing or deleting ends at a pause of this length.
  static constexpr std::chrono::milliseconds RunPause{1000};
  // The steps kept by default: the oldest are dropped once the texts of all steps hold more.
  static constexpr size_t DefaultLimitBytes = 4u << 20;

  explicit TUNDOHISTORY(size_t limitBytes = DefaultLimitBytes) : FLimitBytes(limitBytes) {}

  // Records a change made at the time when. It joins the last step when it continues that
  // step's run without a break: typing on at its end (a word character after a non-word one
  // starts a new step), BackSpace on just before it, Delete on at the same place. Drops the
  // redo list.
  void Record(TTextChange change, TEditKind kind, TClock::time_point when);
  // The next change starts a step of its own (the cursor was moved, the text clicked).
  void BreakRun() { FRunOpen = false; }
  void Clear();
  bool CanUndo() const { return !FUndo.empty(); }
  bool CanRedo() const { return !FRedo.empty(); }
  // The step to take back (the editor replaces its Inserted by its Removed and restores
  // Before); it moves to the redo list. Nil when there is none.
  const TTextChange *Undo();
  // The step to make again (Removed replaced by Inserted, After restored); nil when none.
  const TTextChange *Redo();
  // Bytes of text that the kept steps hold.
  size_t Bytes() const { return FBytes; }

private:
  struct TStep {
    TTextChange Change;
    TEditKind Kind;
  };
  bool Continues(const TStep &last, const TTextChange &change, TEditKind kind) const;
  static void Join(TStep &last, TTextChange change);
  static size_t SizeOf(const TTextChange &change);
  void DropOldest();

  size_t FLimitBytes;
  size_t FBytes = 0;
  std::deque<TStep> FUndo, FRedo;
  // The last step may still be continued.
  bool FRunOpen = false;
  TClock::time_point FLastTime;
};

// The history chords of the editing widgets, on a widget with SelectAll, Undo and Redo: Ctrl+A
// selects all, Ctrl+Z undoes, Ctrl+Shift+Z and Ctrl+Y redo. False for every other key.
template <class TEDITOR> bool EditChord(TEDITOR &editor, uint16_t key, uint16_t shift) {
  if (!(shift & SS_CONTROL))
    return false;
  const uint16_t letter = key >= 'A' && key <= 'Z' ? key - 'A' + 'a' : key;
  if (letter == 'a')
    editor.SelectAll();
  else if (letter == 'y' || (letter == 'z' && (shift & SS_SHIFT)))
    editor.Redo();
  else if (letter == 'z')
    editor.Undo();
  else
    return false;
  return true;
}
