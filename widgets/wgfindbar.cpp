/*
 * Drives a search from the text and option boxes of a small form. Search compiles them into
 * FSearch, FindInMemo copies the memo's text into FText and fills FMatches, and ShowMatch selects
 * one match and hands the whole list to the memo for highlighting. Two revision numbers say which
 * state of the memo FText and FMatches belong to, so moving between matches costs no new search
 * while the text stands still. Edits go through the memo's ReplaceMatches; its repaint then calls
 * back through FRefreshFound to find the matches again. With a handler in FOtherFind instead of a
 * memo, the compiled search goes to that handler and FMatches stays empty.
 */
#include "widgets/wgfindbar.h"

#include <algorithm>
#include <utility>

#include "display/keycodes.h"
#include "draw/gfxfont.h"
#include "widgets/wgbutton.h"
#include "widgets/wgcheckbox.h"
#include "widgets/wgedit.h"
#include "widgets/wglabel.h"
#include "widgets/wgmemo.h"

namespace {

// Pixels between the bar's edge and its first widget, and between two widgets of a row.
constexpr int Margin = 4;
constexpr int Gap = 6;
// The find and replace fields take the room the rest of the row leaves, within these bounds.
constexpr int MinFieldWidth = 120;
constexpr int MaxFieldWidth = 320;

// The text cut into lines at each line feed, as Text16.
TTextLines LinesOf(const std::string &utf8) {
  TTextLines lines;
  size_t start = 0;
  for (;;) {
    const size_t end = utf8.find('\n', start);
    // A line feed at the end leaves an empty last line, and empty text gives one empty line:
    // "a\nb\n" becomes "a", "b" and "". The result therefore has at least one line, which the memo
    // needs when it joins texts.
    lines.push_back(Utf8ToText16(utf8.substr(start, end == std::string::npos ? end : end - start)));
    if (end == std::string::npos)
      return lines;
    start = end + 1;
  }
}

std::string Count(size_t n, const char *one, const char *many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Both ends must agree: a selection that only starts where the match starts is not that match.
bool IsMatchAt(const TTEXTMATCH &m, TTextPlace from, TTextPlace to) {
  return TTextPlace{m.Line, m.Pos} == from && TTextPlace{m.EndLine, m.EndPos} == to;
}

} // namespace

TWGFINDBAR::TWGFINDBAR(TCOMPONENT *owner) : TWIDGET(owner) {
  FFocusable = true;
  FVisible = false;
  FindLabel = CreateLabel(this, 0, 0, "Find:");
  FindEdit = CreateEdit(this, 0, 0, MinFieldWidth, 0);
  FindEdit->OnChange = [this](TWIDGET *) { Search(); };
  CaseBox = CreateCheckBox(this, 0, 0, "Match case");
  WordBox = CreateCheckBox(this, 0, 0, "Whole word");
  RegexBox = CreateCheckBox(this, 0, 0, "Regular expression");
  for (TWGCHECKBOX *box : {CaseBox, WordBox, RegexBox})
    box->OnChange = [this](TWIDGET *) { Search(); };
  StatusLabel = CreateLabel(this, 0, 0, "");
  ReplaceLabel = CreateLabel(this, 0, 0, "Replace:");
  ReplaceEdit = CreateEdit(this, 0, 0, MinFieldWidth, 0);
  ReplaceButton = CreateButton(this, 0, 0, 0, "Replace", [this](TWIDGET *) { ReplaceOne(); });
  ReplaceAllButton =
      CreateButton(this, 0, 0, 0, "Replace all", [this](TWIDGET *) { ReplaceAll(); });
  for (TWGBUTTON *button : {ReplaceButton, ReplaceAllButton})
    button->WIDTH = TextWidth(button->FFont.get(), button->TEXT) + 4 * Gap;
  SelectionBox = CreateCheckBox(this, 0, 0, "In selection");
  SelectionBox->OnChange = [this](TWIDGET *) {
    // The range is the selection at the moment the box is checked. Search follows in both cases,
    // because it discards the matches that were filtered by the box's former state.
    if (SelectionBox->FChecked)
      TakeRange();
    Search();
  };
  // Tab goes from the find field to the replace field, then to the buttons and the boxes.
  int order = 0;
  for (TWIDGET *w :
       {static_cast<TWIDGET *>(FindEdit), static_cast<TWIDGET *>(ReplaceEdit),
        static_cast<TWIDGET *>(ReplaceButton), static_cast<TWIDGET *>(ReplaceAllButton),
        static_cast<TWIDGET *>(SelectionBox), static_cast<TWIDGET *>(CaseBox),
        static_cast<TWIDGET *>(WordBox), static_cast<TWIDGET *>(RegexBox)})
    w->FTabOrder = order++;
  // WantedHeight reads the height of ReplaceButton, so this has to come after the buttons are
  // made.
  HEIGHT = WantedHeight();
}

// The bar goes before the memo it serves (the newest component first): the memo must not ask a
// bar that is gone.
TWGFINDBAR::~TWGFINDBAR() {
  // The callback in the memo captures this bar.
  if (FMemo)
    FMemo->FRefreshFound = nullptr;
}

void TWGFINDBAR::DoResize(int dw, int dh) {
  TWIDGET::DoResize(dw, dh);
  Layout();
}

int TWGFINDBAR::WantedHeight() const {
  // A row is a button and the margin below it; one more margin goes on top. With buttons 24 pixels
  // high a row takes 28, so the bar is 32 high with one row and 60 with two.
  const int row = ReplaceButton->HEIGHT + Margin;
  return (FMode == TFINDMODE::Replace ? 2 : 1) * row + Margin;
}

void TWGFINDBAR::Layout() {
  const int row = ReplaceButton->HEIGHT + Margin;
  auto place = [row](TWIDGET *w, int x, int r, int width) {
    // Centres the widget on the height of a button: one 20 pixels high beside a button of 24
    // starts 2 pixels lower. The width is kept at 1 or more, since the room left for the status
    // can come out negative in a narrow bar.
    w->SetDimensions(x, Margin + r * row + (row - Margin - w->HEIGHT) / 2, std::max(width, 1), 0);
  };
  // Both texts of the first label are measured whatever the mode, so the fields keep their place
  // when "Find:" turns into "Line:".
  const int labels = std::max({TextWidth(FindLabel->FFont.get(), Str8To16("Find:")),
                               TextWidth(FindLabel->FFont.get(), Str8To16("Line:")),
                               TextWidth(ReplaceLabel->FFont.get(), ReplaceLabel->TEXT)});
  int x = Margin;
  place(FindLabel, x, 0, labels);
  place(ReplaceLabel, x, 1, labels);
  x += labels + Gap;
  const bool find = FMode != TFINDMODE::GoToLine, replace = FMode == TFINDMODE::Replace;
  // The status goes on the row that has room for it: the replace row's end when it shows.
  int boxes = 0;
  for (TWIDGET *w : {static_cast<TWIDGET *>(CaseBox), static_cast<TWIDGET *>(WordBox),
                     static_cast<TWIDGET *>(RegexBox)})
    boxes += find ? w->WIDTH + Gap : 0;
  const int status =
      replace ? 0 : TextWidth(StatusLabel->FFont.get(), Str8To16("9999 of 9999 matches"));
  // For example, with WIDTH 800, x 60, boxes 300 and status 150 the field gets 800 - 60 - 300 -
  // 150 - 12 - 4 = 274 pixels. With WIDTH 600 only 74 would be left, so it gets 120 and the
  // widgets after it move right, past the bar's edge if need be.
  const int field =
      std::clamp(WIDTH - x - boxes - status - 2 * Gap - Margin, MinFieldWidth, MaxFieldWidth);
  place(FindEdit, x, 0, field);
  place(ReplaceEdit, x, 1, field);
  // x1 runs along the first row and x2 along the second; the status is put where the one for its
  // row ends.
  int x1 = x + field + Gap, x2 = x1;
  for (TWIDGET *w : {static_cast<TWIDGET *>(CaseBox), static_cast<TWIDGET *>(WordBox),
                     static_cast<TWIDGET *>(RegexBox)})
    if (find) {
      place(w, x1, 0, w->WIDTH);
      x1 += w->WIDTH + Gap;
    }
  for (TWIDGET *w :
       {static_cast<TWIDGET *>(ReplaceButton), static_cast<TWIDGET *>(ReplaceAllButton),
        static_cast<TWIDGET *>(SelectionBox)}) {
    place(w, x2, 1, w->WIDTH);
    x2 += w->WIDTH + Gap;
  }
  const int statusX = replace ? x2 : x1;
  place(StatusLabel, statusX, replace ? 1 : 0, WIDTH - statusX - Margin);
}

void TWGFINDBAR::ShowRows() {
  const bool find = FMode != TFINDMODE::GoToLine;
  const bool replace = FMode == TFINDMODE::Replace;
  FindLabel->SetText8(find ? "Find:" : "Line:");
  for (TWIDGET *w : {static_cast<TWIDGET *>(CaseBox), static_cast<TWIDGET *>(WordBox),
                     static_cast<TWIDGET *>(RegexBox)})
    w->SetVisible(find);
  for (TWIDGET *w :
       {static_cast<TWIDGET *>(ReplaceLabel), static_cast<TWIDGET *>(ReplaceEdit),
        static_cast<TWIDGET *>(ReplaceButton), static_cast<TWIDGET *>(ReplaceAllButton),
        static_cast<TWIDGET *>(SelectionBox)})
    w->SetVisible(replace);
  HEIGHT = WantedHeight();
  Layout();
}

void TWGFINDBAR::OpenOnMemo(TWGMEMO *memo, TFINDMODE mode) {
  // Only the memo being served may call back, so the former one is released before FMemo changes.
  if (FMemo && FMemo != memo)
    FMemo->FRefreshFound = nullptr;
  FMemo = memo;
  FOtherFind = nullptr;
  FMode = mode;
  // Another memo may happen to have the same revision number, so both are reset to force a fresh
  // copy of the text and a fresh search.
  FTextRevision = FMatchesRevision = UINT64_MAX;
  TTextPlace from, to;
  memo->SelectionRange(from, to);
  // Set only here: while the find text is typed, each search starts again from this place and not
  // from the match selected last.
  FOrigin = from;
  if (mode == TFINDMODE::GoToLine) {
    FindEdit->SetText8(std::to_string(memo->FCursorLine));
    SetStatus("Line 1 to " + std::to_string(std::max(1, memo->LineCount())));
  } else {
    // Positions count from 0 and Copy16 counts from 1: a selection from 3 to 7 copies 4 characters
    // starting at the 4th.
    if (from.Line == to.Line && from.Pos < to.Pos)
      FindEdit->SetText(Copy16(memo->GetLine(from.Line), from.Pos + 1, to.Pos - from.Pos));
    SelectionBox->SetChecked(from.Line < to.Line);
    // The range has to be stored before the Search below, which selects a match and so replaces
    // the memo's selection.
    if (from.Line < to.Line)
      TakeRange();
  }
  // The memo calls this while painting, when its text has changed since the last SetFound.
  // SetFound does not repaint during a paint, so this does not recurse. When it returns early the
  // memo drops its old highlighting, whose positions no longer fit the text.
  memo->FRefreshFound = [this] {
    if (!FVisible || FMode == TFINDMODE::GoToLine)
      return;
    FindInMemo();
    FMemo->SetFound(FMatches, CurrentMatch());
    CountStatus();
  };
  // The bar must be visible before Search runs, because ShowMatch passes no matches for
  // highlighting while it is hidden.
  ShowWithFocus();
  if (mode != TFINDMODE::GoToLine)
    Search();
}

void TWGFINDBAR::ShowWithFocus() {
  ShowRows();
  SetVisible(true);
  if (FParent)
    FParent->SetActiveWidget(this);
  SetActiveWidget(FindEdit);
  FindEdit->SelectAll();
}

void TWGFINDBAR::OpenOnOther(TFindEvent find) {
  // The memo is about to be forgotten, so its highlighting and its callback have to go first.
  if (FMemo) {
    FMemo->SetFound({}, -1);
    FMemo->FRefreshFound = nullptr;
  }
  FMemo = nullptr;
  FOtherFind = std::move(find);
  FMode = TFINDMODE::Find;
  ShowWithFocus();
  // No search runs on opening: until the find text or an option changes, FindNext hands the
  // handler the pattern compiled last.
  SetStatus("");
}

void TWGFINDBAR::Close() {
  // A second call does nothing, so OnClose runs once for each time the bar is hidden here.
  if (!FVisible)
    return;
  SetVisible(false);
  // FMemo itself stays set, so that FindNext still works on it while the bar is hidden.
  if (FMemo)
    FMemo->SetFound({}, -1);
  if (OnClose)
    OnClose(this);
}

std::string TWGFINDBAR::FindText() const { return Text16ToUtf8(FindEdit->TEXT); }

std::string TWGFINDBAR::StatusText() const { return StatusLabel->GetText8(); }

void TWGFINDBAR::SetStatus(const std::string &text) { StatusLabel->SetText(Utf8ToText16(text)); }

TSEARCHOPTIONS TWGFINDBAR::Options() const {
  return {CaseBox->FChecked, WordBox->FChecked, RegexBox->FChecked};
}

void TWGFINDBAR::TakeText() {
  if (!FMemo || FTextRevision == FMemo->Revision())
    return;
  // GetLine gives an empty memo its first line, so that LineCount is at least 1 for the copy. That
  // does not change the revision.
  FMemo->GetLine(1);
  FText.Assign(FMemo->LineCount(), [this](int n) -> const Text16 & { return FMemo->GetLine(n); });
  FTextRevision = FMemo->Revision();
}

void TWGFINDBAR::TakeRange() {
  if (!FMemo)
    return;
  // The offsets below are places in FText, so it must hold the memo's present text.
  TakeText();
  TTextPlace from, to;
  FMemo->SelectionRange(from, to);
  FRangeStart = FText.OffsetOf(from.Line, from.Pos);
  // With 100 bytes of text and the range from 20 to 50, this is 50. After a replacement inside the
  // range adds 10 bytes, the end is found at 110 - 50 = 60.
  FRangeFromEnd = FText.Buffer().size() - FText.OffsetOf(to.Line, to.Pos);
  FHasRange = from != to;
}

void TWGFINDBAR::FindInMemo() {
  TakeText();
  // Search resets FMatchesRevision, so a changed pattern or option gets past this test even when
  // the text is the same.
  if (FMatchesRevision == FTextRevision)
    return;
  FMatches = FSearch.FindAll(FText);
  FMatchesRevision = FTextRevision;
  if (FMode == TFINDMODE::Replace && SelectionBox->FChecked) {
    // The text may have become shorter than the part after the range; the minimum keeps the
    // unsigned subtraction from wrapping, and the end becomes 0.
    const size_t end = FText.Buffer().size() - std::min(FRangeFromEnd, FText.Buffer().size());
    // A match must lie wholly inside: with the range 20 to 60, 5 bytes at 55 stay and 5 bytes at
    // 56 go. When the box was checked without a selection there is no range, and every match goes.
    std::erase_if(FMatches, [&](const TTEXTMATCH &m) {
      return !FHasRange || m.Offset < FRangeStart || m.Offset + m.Bytes > end;
    });
  }
}

int TWGFINDBAR::CurrentMatch() const {
  if (!FMemo || !FMemo->HasSelection())
    return -1;
  TTextPlace from, to;
  FMemo->SelectionRange(from, to);
  // The binary search relies on FMatches being in text order.
  auto it = std::lower_bound(FMatches.begin(), FMatches.end(), from,
                             [](const TTEXTMATCH &m, TTextPlace p) {
                               return TTextPlace{m.Line, m.Pos} < p;
                             });
  return it != FMatches.end() && IsMatchAt(*it, from, to) ? static_cast<int>(it - FMatches.begin())
                                                          : -1;
}

void TWGFINDBAR::CountStatus() {
  // The order matters: a wrong pattern and an empty field also leave FMatches empty, but must not
  // read as "No matches".
  if (!FSearch.Error().empty()) {
    SetStatus(FSearch.Error());
    return;
  }
  if (FindEdit->TEXT.empty()) {
    SetStatus("");
    return;
  }
  if (FMatches.empty()) {
    SetStatus("No matches");
    return;
  }
  const int current = CurrentMatch();
  // The index counts from 0 and the text from 1: index 2 of 7 matches shows "3 of 7 matches".
  SetStatus(current < 0 ? Count(FMatches.size(), "match", "matches")
                        : std::to_string(current + 1) + " of " +
                              Count(FMatches.size(), "match", "matches"));
}

void TWGFINDBAR::ShowMatch(int index) {
  // The index must be valid; callers make sure that FMatches is not empty.
  const TTEXTMATCH &m = FMatches[index];
  FMemo->SelectRange({m.Line, m.Pos}, {m.EndLine, m.EndPos});
  // F3 with the bar closed moves on without highlighting.
  FMemo->SetFound(FVisible ? FMatches : std::vector<TTEXTMATCH>{}, index);
}

void TWGFINDBAR::Search() {
  if (FMode == TFINDMODE::GoToLine)
    return;
  FMatches.clear();
  FMatchesRevision = UINT64_MAX;
  if (!FSearch.SetPattern(FindText(), Options())) {
    if (FMemo)
      FMemo->SetFound({}, -1);
    SetStatus(FSearch.Error());
    return;
  }
  if (FOtherFind) {
    // The last argument lets the handler stay on the present place if it matches, so typing more
    // of a word does not jump ahead.
    const bool found = FSearch.Ready() && FOtherFind(FSearch, false, true);
    SetStatus(!FSearch.Error().empty()          ? FSearch.Error()
              : FindEdit->TEXT.empty() || found ? ""
                                                : "No matches");
    return;
  }
  if (!FMemo)
    return;
  FindInMemo();
  // As one types, the first match from where the search started is the current one.
  auto it = std::lower_bound(FMatches.begin(), FMatches.end(), FOrigin,
                             [](const TTEXTMATCH &m, TTextPlace p) {
                               return TTextPlace{m.Line, m.Pos} < p;
                             });
  if (FMatches.empty())
    FMemo->SetFound({}, -1);
  else
    ShowMatch(it == FMatches.end() ? 0 : static_cast<int>(it - FMatches.begin()));
  CountStatus();
}

bool TWGFINDBAR::FindNext(bool backward) {
  if (FMode == TFINDMODE::GoToLine || !FSearch.Ready())
    return false;
  if (FOtherFind) {
    const bool found = FOtherFind(FSearch, backward, false);
    SetStatus(found ? "" : "No matches");
    return found;
  }
  if (!FMemo)
    return false;
  FindInMemo();
  if (FMatches.empty()) {
    FMemo->SetFound({}, -1);
    CountStatus();
    return false;
  }
  TTextPlace from, to;
  FMemo->SelectionRange(from, to);
  auto startOf = [](const TTEXTMATCH &m) { return TTextPlace{m.Line, m.Pos}; };
  int index;
  if (backward) {
    auto it = std::lower_bound(FMatches.begin(), FMatches.end(), from,
                               [&](const TTEXTMATCH &m, TTextPlace p) { return startOf(m) < p; });
    // The match before the first one that starts at or after the selection: with starts at 0, 10
    // and 20 and the selection at 10, that is index 0. From the first match it wraps to the last.
    index = it == FMatches.begin() ? static_cast<int>(FMatches.size()) - 1
                                   : static_cast<int>(it - FMatches.begin()) - 1;
  } else {
    // From the end of the selection on: a match the selection is counts as passed.
    auto it = std::lower_bound(FMatches.begin(), FMatches.end(), to,
                               [&](const TTEXTMATCH &m, TTextPlace p) { return startOf(m) < p; });
    if (it != FMatches.end() && FMemo->HasSelection() && IsMatchAt(*it, from, to))
      ++it;
    index = it == FMatches.end() ? 0 : static_cast<int>(it - FMatches.begin());
  }
  ShowMatch(index);
  CountStatus();
  return true;
}

// The list must come in empty and leaves with one entry for each match, as ReplaceMatches ignores
// lists of different lengths. FText must still be the text the matches were found in, so callers
// run FindInMemo first.
bool TWGFINDBAR::Replacements(const std::vector<TTEXTMATCH> &matches,
                              std::vector<TTextLines> &texts) {
  const std::string replaceText = Text16ToUtf8(ReplaceEdit->TEXT);
  // Plain text replaces every match by the same lines.
  if (!FSearch.RegularExpression()) {
    texts.assign(matches.size(), LinesOf(replaceText));
    return true;
  }
  for (const TTEXTMATCH &m : matches) {
    std::string replaced;
    if (!FSearch.Replacement(FText, m, replaceText, replaced)) {
      // The list may be partly filled by now; callers replace nothing when this returns false.
      SetStatus(FSearch.Error());
      return false;
    }
    texts.push_back(LinesOf(replaced));
  }
  return true;
}

void TWGFINDBAR::ReplaceOne() {
  if (!FMemo || !FSearch.Ready())
    return;
  FindInMemo();
  const int current = CurrentMatch();
  // The first press only selects a match, so the user sees what the next press will replace.
  if (current < 0) {
    FindNext(false);
    return;
  }
  std::vector<TTextLines> texts;
  if (!Replacements({FMatches[current]}, texts))
    return;
  // The match is passed as a copy, since the repaint inside this call may refill FMatches.
  FMemo->ReplaceMatches({FMatches[current]}, texts);
  // The memo leaves its cursor after the inserted text, so replacing "a" by "aa" does not find its
  // own result next.
  FindNext(false);
}

void TWGFINDBAR::ReplaceAll() {
  if (!FMemo || !FSearch.Ready())
    return;
  FindInMemo();
  std::vector<TTextLines> texts;
  if (FMatches.empty() || !Replacements(FMatches, texts)) {
    CountStatus();
    return;
  }
  // Counted beforehand, because the repaint refills FMatches with what the new text matches.
  const size_t replaced = FMatches.size();
  // The memo's repaint finds the matches in the new text (FRefreshFound).
  FMemo->ReplaceMatches(FMatches, texts);
  // Set last: the refresh during the repaint writes its own count into the status.
  SetStatus(std::to_string(replaced) + " replaced");
}

void TWGFINDBAR::GoToLine() {
  const std::string text = FindEdit->GetText8();
  // Nine digits at most keep the number within an int, so std::stoi below cannot overflow. Signs
  // and blanks are refused too.
  const bool digits =
      !text.empty() && text.size() <= 9 &&
      std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!digits || !FMemo) {
    SetStatus("Not a line number");
    return;
  }
  // Close runs the owner's OnClose, so the memo is remembered before it.
  TWGMEMO *memo = FMemo;
  Close();
  memo->GoToLine(std::stoi(text));
}

void TWGFINDBAR::DoKeyDown(uint16_t &key, uint16_t &shift, bool &consumed) {
  if (!(shift & SS_CHAR)) {
    const bool back = shift & SS_SHIFT;
    const bool inReplace = ReplaceEdit->FFocused;
    consumed = true;
    // The first test that fits wins, so Ctrl+Return in the replace field is tested before plain
    // Return there. Ctrl+Return elsewhere fits none unless the mode is go-to-line, and goes on to
    // the inherited handler.
    if (key == KEY_ESCAPE)
      Close();
    else if (key == KEY_RETURN && FMode == TFINDMODE::GoToLine)
      GoToLine();
    else if (key == KEY_RETURN && inReplace && (shift & SS_CONTROL))
      ReplaceAll();
    else if (key == KEY_RETURN && inReplace)
      ReplaceOne();
    else if ((key == KEY_RETURN && !(shift & SS_CONTROL)) || key == KEY_FIND_NEXT)
      FindNext(back);
    else
      consumed = false;
    if (consumed)
      return;
  }
  TWIDGET::DoKeyDown(key, shift, consumed);
}

void TWGFINDBAR::DoKeyUp(uint16_t &key, uint16_t &shift, bool &consumed) {
  if (FParent)
    FParent->DoKeyUp(key, shift, consumed);
}
