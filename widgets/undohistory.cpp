/*
 * Groups single edits into undo steps and keeps them on two deques, one to take back and one to
 * make again. Record merges a change into the newest undo step if Continues agrees and no pause
 * came between, and otherwise pushes a new one. Undo and Redo move a step from the back of one
 * deque to the other. FBytes counts the steps of both, so such a move leaves it alone, while
 * recording, joining and dropping must adjust it.
 */
#include "widgets/undohistory.h"

#include <utility>

namespace {

// One empty line: no text at all.
bool IsEmptyText(const TTextLines &text) { return text.size() == 1 && text[0].empty(); }

uint16_t LastChar(const Text16 &s) { return CharAt16(s, Length16(s)); }

} // namespace

bool IsNameChar16(uint16_t c) { return c == '_' || IsWordChar16(Char16(c)); }

TTextPlace EndOfText(TTextPlace start, const TTextLines &text) {
  if (text.size() <= 1)
    return {start.Line, start.Pos + (text.empty() ? 0 : Length16(text[0]))};
  return {start.Line + static_cast<int32_t>(text.size()) - 1, Length16(text.back())};
}

TTextLines JoinTexts(TTextLines a, const TTextLines &b) {
  if (b.empty())
    return a;
  a.back() += b.front();
  a.insert(a.end(), b.begin() + 1, b.end());
  return a;
}

bool TUNDOHISTORY::Continues(const TStep &last, const TTextChange &change, TEditKind kind) const {
  if (!FRunOpen || kind != last.Kind || kind == TEditKind::Other)
    return false;
  const TTextChange &was = last.Change;
  switch (kind) {
  case TEditKind::Typing: {
    if (!IsEmptyText(change.Removed) || change.Inserted.size() != 1 || was.Inserted.size() != 1 ||
        change.Start != EndOfText(was.Start, was.Inserted))
      return false;
    // A new word starts a new step; the blanks after a word stay with it.
    const bool word = IsNameChar16(CharAt16(change.Inserted[0], 1));
    const bool afterWord = IsNameChar16(LastChar(was.Inserted[0]));
    return !word || afterWord;
  }
  case TEditKind::BackSpace:
    return IsEmptyText(change.Inserted) && EndOfText(change.Start, change.Removed) == was.Start;
  case TEditKind::Delete:
    return IsEmptyText(change.Inserted) && change.Start == was.Start;
  case TEditKind::Other:
    break;
  }
  return false;
}

void TUNDOHISTORY::Join(TStep &last, TTextChange change) {
  TTextChange &was = last.Change;
  switch (last.Kind) {
  case TEditKind::Typing:
    was.Inserted[0] += change.Inserted[0];
    break;
  case TEditKind::BackSpace:
    // BackSpace removes the text just in front of what is already held: "c" and then "b" give
    // "bc", and Start moves back with it.
    was.Removed = JoinTexts(std::move(change.Removed), was.Removed);
    was.Start = change.Start;
    break;
  default:
    was.Removed = JoinTexts(std::move(was.Removed), change.Removed);
    break;
  }
  // Before stays as the run's first change had it, so undoing the step puts the cursor back where
  // the run began.
  was.After = change.After;
}

// Each line also costs its string object.
size_t TUNDOHISTORY::SizeOf(const TTextChange &change) {
  size_t bytes = 0;
  for (const TTextLines *text : {&change.Removed, &change.Inserted})
    for (const Text16 &line : *text)
      bytes += line.size() + sizeof(Text16);
  return bytes;
}

void TUNDOHISTORY::Record(TTextChange change, TEditKind kind, TClock::time_point when) {
  for (const TStep &step : FRedo)
    FBytes -= SizeOf(step.Change);
  FRedo.clear();
  const bool paused = when - FLastTime >= RunPause;
  FLastTime = when;
  if (!FUndo.empty() && !paused && Continues(FUndo.back(), change, kind)) {
    FBytes -= SizeOf(FUndo.back().Change);
    Join(FUndo.back(), std::move(change));
    FBytes += SizeOf(FUndo.back().Change);
  } else {
    FBytes += SizeOf(change);
    FUndo.push_back({std::move(change), kind});
  }
  FRunOpen = true;
  DropOldest();
}

// The newest step is kept whatever its size, so that the last change can always be undone.
void TUNDOHISTORY::DropOldest() {
  while (FBytes > FLimitBytes && FUndo.size() > 1) {
    FBytes -= SizeOf(FUndo.front().Change);
    FUndo.pop_front();
  }
}

void TUNDOHISTORY::Clear() {
  FUndo.clear();
  FRedo.clear();
  FBytes = 0;
  FRunOpen = false;
}

const TTextChange *TUNDOHISTORY::Undo() {
  // Otherwise the next typed character could join the step now at the back, which is older than
  // the one undone.
  FRunOpen = false;
  if (FUndo.empty())
    return nullptr;
  FRedo.push_back(std::move(FUndo.back()));
  FUndo.pop_back();
  // Points into the redo list, so it is valid only until that step is redone or Record or Clear
  // empties the list.
  return &FRedo.back().Change;
}

const TTextChange *TUNDOHISTORY::Redo() {
  FRunOpen = false;
  if (FRedo.empty())
    return nullptr;
  FUndo.push_back(std::move(FRedo.back()));
  FRedo.pop_back();
  return &FUndo.back().Change;
}
