/*
 * Names result tabs from their SQL and moves the query window between them. One grid at a time is
 * the window's Grid, with its result in ResultSet; other tabs hold theirs in Parked, so SelectGrid
 * parks the old result before it changes Grid and unparks the new one after. ClearMessages resets
 * a run's counters; the run's first result then makes ReplaceLastRun free the unpinned tabs,
 * AddResultTab adds the results, AddStatementMessage lists the statements and EndRunTabs picks the
 * tab to end on. ShowTab and CloseTab refuse to leave a result with pending edits.
 */
#include "app/resulttabs.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "app/appsql.h"
#include "app/messagelist.h"
#include "app/querystatus.h"
#include "app/sqlrun.h"
#include "app/sqlzoom.h"
#include "db/rowedit.h"
#include "db/sqlresult.h"
#include "db/sqlsession.h"
#include "dialogs/gfxdialogs.h"
#include "display/keycodes.h"
#include "grids/wgfilterline.h"
#include "widgets/wgedit.h"
#include "widgets/wgmemo.h"
#include "widgets/wgstatusbar.h"
#include "widgets/wgtabrow.h"

namespace {

// Bytes from 0x80 up count as name characters, so a UTF-8 name stays in one token. The casts
// matter because isalnum is undefined for a negative char.
bool IsNameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// The statement's words and names in order, strings and comments left out; a quoted name is
// one token without its quotes, "." joins the parts of a qualified name, and every other
// character is a token of its own.
std::vector<std::string> Tokens(const std::string &sql) {
  std::vector<std::string> tokens;
  bool joinNext = false;
  auto add = [&](std::string token, bool name) {
    // A dot sets joinNext, and a name that follows is appended to the last token: shop . "Order
    // Lines" becomes shop.Order Lines. Any other token clears the flag.
    if (name && joinNext && !tokens.empty())
      tokens.back() += "." + token;
    else
      tokens.push_back(std::move(token));
    joinNext = false;
  };
  for (size_t i = 0; i < sql.size();) {
    const char c = sql[i];
    if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
      // The searches in these branches may yield npos, which is beyond any size and ends the loop:
      // an unclosed comment, string or quoted name runs to the end of the text.
      i = sql.find('\n', i);
    } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
      i = sql.find("*/", i + 2);
      i = i == std::string::npos ? i : i + 2;
    } else if (c == '\'') {
      // A doubled quote inside a string reads as two strings side by side, which leaves out the
      // same text.
      i = sql.find('\'', i + 1);
      i = i == std::string::npos ? i : i + 1;
    } else if (c == '"' || c == '`' || c == '[') {
      const char close = c == '[' ? ']' : c;
      const size_t end = sql.find(close, i + 1);
      add(sql.substr(i + 1, end == std::string::npos ? end : end - i - 1), true);
      i = end == std::string::npos ? end : end + 1;
    } else if (IsNameChar(c)) {
      size_t end = i;
      while (end < sql.size() && IsNameChar(sql[end]))
        ++end;
      add(sql.substr(i, end - i), true);
      i = end;
    } else if (c == '.' && !tokens.empty()) {
      joinNext = true;
      ++i;
    } else {
      if (!std::isspace(static_cast<unsigned char>(c)))
        add(std::string(1, c), false);
      ++i;
    }
  }
  return tokens;
}

// Compares without regard to case, but only the token is folded, so word must be given in
// capitals.
bool IsWord(const std::string &token, const char *word) {
  size_t i = 0;
  for (; word[i]; ++i)
    if (i >= token.size() || std::toupper(static_cast<unsigned char>(token[i])) != word[i])
      return false;
  return i == token.size();
}

} // namespace

std::string FirstTable(const std::string &sql) {
  const std::vector<std::string> tokens = Tokens(sql);
  // A FROM followed by a bracket is passed over, so a subquery's own FROM answers instead: SELECT
  // * FROM (SELECT a FROM t) x gives t.
  for (size_t i = 0; i + 1 < tokens.size(); ++i)
    if (IsWord(tokens[i], "FROM") && IsNameChar(tokens[i + 1][0]))
      return tokens[i + 1];
  return "";
}

std::string ResultCaption(size_t number, const std::string &sql) {
  const std::string table = FirstTable(sql);
  return table.empty() ? "Result " + std::to_string(number) : std::to_string(number) + ": " + table;
}

// --- TRESULTGRID ------------------------------------------------------------------------------

void TRESULTGRID::DoKeyDown(uint16_t &key, uint16_t &shift, bool &consumed) {
  // The window's handler goes first and can keep the key from the grid. The selection is reported
  // after the grid has handled the key, whether or not the key changed it.
  if (OnKeyPress) {
    OnKeyPress(this, key, shift, consumed);
    if (consumed)
      return;
  }
  TWGDBGRID::DoKeyDown(key, shift, consumed);
  if (OnSelectionChange)
    OnSelectionChange(this);
}

void TRESULTGRID::DoMouseUp(int x, int y, int button, int shift) {
  TWGDBGRID::DoMouseUp(x, y, button, shift);
  if (OnSelectionChange)
    OnSelectionChange(this);
}

// --- TRESULTTABS ------------------------------------------------------------------------------

size_t TRESULTTABS::RowBytesBeside(const TWGDBGRID *grid) const {
  // A hidden tab's grid still points to its parked result, so the loop finds the bytes through the
  // grid for shown and parked results alike.
  size_t bytes = 0;
  for (const TRESULTTAB &tab : Tabs)
    if (tab.Grid != grid && tab.Grid->ResultSet)
      bytes += tab.Grid->ResultSet->RowBytes();
  return bytes;
}

void TRESULTTABS::ShowInRow() const {
  std::vector<std::string> captions;
  std::vector<bool> pinned;
  for (const TRESULTTAB &tab : Tabs) {
    captions.push_back(tab.Caption);
    pinned.push_back(tab.Pinned);
  }
  if (HasMessages) {
    captions.push_back("Messages");
    pinned.push_back(false);
  }
  Row->SetTabs(std::move(captions), std::move(pinned));
  Row->SetActive(Active);
}

// --- the query window's tabs ----------------------------------------------------------------

TRESULTGRID *TSQLFORM::NewResultGrid() {
  // Grids of closed tabs are used again before a new one is made; their handlers are already set
  // and do not depend on the tab they serve.
  if (!Tabs.FreeGrids.empty()) {
    TRESULTGRID *grid = Tabs.FreeGrids.back();
    Tabs.FreeGrids.pop_back();
    return grid;
  }
  auto *grid = NewWidget<TRESULTGRID>(this);
  grid->SetAnchors(anleft | anright | antop | anbottom);
  grid->SetVisible(false);
  // Made while the window is on screen: it is shown as soon as it is made visible.
  if (FShowing)
    grid->DoShow();
  grid->OnKeyPress = [this](TWIDGET *, uint16_t &key, uint16_t &shift, bool &consumed) {
    // While a statement runs the tab keys are not taken here and go on to the grid.
    consumed = !Running() && TabKey(key, shift);
  };
  // Hidden grids have these handlers too, and their events must not overwrite the status of the
  // shown result, hence the test of the sender.
  grid->OnSelectionChange = [this](TWIDGET *sender) {
    if (sender == Grid)
      StatusBar->SetSection(STATUS_SELECTION, SelectionStatus(*Grid));
  };
  grid->OnViewChange = [this](TWIDGET *sender) {
    if (sender == Grid)
      ShowRowsStatus();
  };
  // The shown result's edits: a hidden grid is not painted, and the shown one changes only once
  // its edits are applied or dropped (see ShowTab).
  grid->Edits = FEdits.get();
  grid->OnDoubleClick = [this](TWIDGET *sender, int, int y, int &, int &) {
    // A double-click at or above this height hits the margin or the headers, not a cell, and opens
    // no editor.
    if (sender == Grid && y > Grid->Margin + Grid->HeaderHeight && !Running())
      EditFocusedCell();
  };
  ApplyZoom(*Memo, *grid, FZoom);
  return grid;
}

// Scales the hidden grids, those in the pool included, so that each already has the current zoom
// when it is shown.
void TSQLFORM::ZoomOtherGrids() {
  for (const TRESULTTAB &tab : Tabs.Tabs)
    if (tab.Grid != Grid)
      ApplyZoom(*Memo, *tab.Grid, FZoom);
  for (TRESULTGRID *grid : Tabs.FreeGrids)
    ApplyZoom(*Memo, *grid, FZoom);
}

void TSQLFORM::MoveResultsBy(int dx, int dy, int dw, int dh) {
  Tabs.Row->MoveAndResizeBy(dx, dy, dw, 0);
  FilterLine->MoveAndResizeBy(dx, dy, dw, 0);
  // Of the grids only the shown one moves; another takes over its place and size in SelectGrid
  // when its turn comes.
  Grid->MoveAndResizeBy(dx, dy, dw, dh);
  Tabs.Messages->MoveAndResizeBy(dx, dy, dw, dh);
}

void TSQLFORM::SelectGrid(TRESULTGRID *grid) {
  if (grid == Grid)
    return;
  // Both calls work on the old Grid, so they must come before it changes: ParkShown finds the tab
  // by it, and ForgetEdits closes the cell editor in it. UnparkShown then looks up the tab of the
  // new one.
  ParkShown();
  ForgetEdits();
  grid->SetDimensions(Grid->LEFT, Grid->TOP, Grid->WIDTH, Grid->HEIGHT);
  Grid = grid;
  UnparkShown();
  // The filter line follows the shown grid, which keeps its own filter.
  FilterLine->Grid = Grid;
  FilterLine->Edit->SetText8(Grid->FilterLine());
  FilterLine->ShowState();
}

void TSQLFORM::ShowResultWidget(TWIDGET *shown, TWIDGET *previous) {
  // Read before anything is hidden, so that the focus can pass to shown if it was on a widget that
  // goes.
  const TWIDGET *focused = FActiveWidget;
  shown->SetDimensions(Grid->LEFT, Grid->TOP, Grid->WIDTH, Grid->HEIGHT);
  if (!shown->FVisible)
    shown->SetVisible(true);
  bool hadFocus = false;
  // After SelectGrid, Grid is already the new grid, so the old one is reached only through
  // previous. The same widget may stand here twice; the test of FVisible then skips the second
  // hiding.
  for (TWIDGET *w : {previous, static_cast<TWIDGET *>(Grid), static_cast<TWIDGET *>(Tabs.Messages)})
    if (w && w != shown) {
      hadFocus = hadFocus || w == focused;
      if (w->FVisible)
        w->SetVisible(false);
    }
  if (hadFocus)
    SetActiveWidget(shown);
}

void TSQLFORM::ParkShown() {
  // Moving the pointer leaves the result at the same address, so the grid can go on pointing to it
  // while it is parked. If no tab has this grid, ResultSet stays as it is.
  for (TRESULTTAB &tab : Tabs.Tabs)
    if (tab.Grid == Grid && ResultSet)
      tab.Parked = std::move(ResultSet);
}

// The reverse of ParkShown: a tab with nothing parked leaves ResultSet unchanged, so calling it
// twice does no more than once.
void TSQLFORM::UnparkShown() {
  for (TRESULTTAB &tab : Tabs.Tabs)
    if (tab.Grid == Grid && tab.Parked)
      ResultSet = std::move(tab.Parked);
}

void TSQLFORM::ShowTab(size_t index) {
  if (index >= Tabs.Count())
    return;
  // The active tab may be shown again with edits pending: SelectGrid then finds the same grid and
  // returns before it would drop them.
  if (index != Tabs.Active && !KeepsNoEdits())
    return;
  TRESULTGRID *previous = Grid;
  if (index < Tabs.Tabs.size()) {
    SelectGrid(Tabs.Tabs[index].Grid);
    FShownSql = Tabs.Tabs[index].Sql;
    ShowResultWidget(Grid, previous);
  } else {
    // Grid, ResultSet and FShownSql stay with the last result shown, to which a later ShowTab can
    // return without unparking.
    ShowResultWidget(Tabs.Messages, previous);
  }
  Tabs.Active = index;
  Tabs.Row->SetActive(index);
  ShowResultStatus();
}

void TSQLFORM::ShowResultStatus() {
  ShowRowsStatus();
  const bool grid = !Tabs.MessagesShown() && ResultSet && ResultSet->FieldCount > 0;
  StatusBar->SetSection(STATUS_SELECTION, grid ? SelectionStatus(*Grid) : "");
}

bool TSQLFORM::KeepsNoEdits() {
  if (FEdits->Empty())
    return true;
  ShowMessageBox("The edits of this result are not applied yet: apply them with Ctrl+Shift+S, or "
                 "drop them with Escape twice in the grid, before another tab is shown.",
                 "Edits pending");
  return false;
}

bool TSQLFORM::IsTabGrid(const TRESULTGRID *grid) const {
  return std::any_of(Tabs.Tabs.begin(), Tabs.Tabs.end(),
                     [grid](const TRESULTTAB &tab) { return tab.Grid == grid; });
}

void TSQLFORM::FreeTab(size_t index) {
  TRESULTTAB &tab = Tabs.Tabs[index];
  // The grid lets go of the result before its ownership passes to the session. The shown tab's
  // result is in Parked only after ParkShown, so a caller that frees that tab must park first, as
  // ReplaceLastRun and, through SelectGrid, CloseTab do.
  tab.Grid->SetResultSet(nullptr, true);
  OwnSession().Release(std::move(tab.Parked));
  // The shown grid stays, empty, until a tab takes its place.
  if (tab.Grid != Grid) {
    tab.Grid->SetVisible(false);
    Tabs.FreeGrids.push_back(tab.Grid);
  }
  Tabs.Tabs.erase(Tabs.Tabs.begin() + static_cast<std::ptrdiff_t>(index));
}

void TSQLFORM::ReplaceLastRun() {
  // The flag limits this to once per run: later results find it set and leave the tabs the run has
  // added.
  if (std::exchange(Tabs.LastRunReplaced, true))
    return;
  ParkShown();
  // Backwards, because FreeTab erases the entry and shifts those behind it.
  for (size_t i = Tabs.Tabs.size(); i-- > 0;)
    if (!Tabs.Tabs[i].Pinned)
      FreeTab(i);
  // Gives the window its result back if the shown tab was pinned and so is still there.
  UnparkShown();
  Tabs.Active = 0;
  Tabs.ShowInRow();
}

void TSQLFORM::AddResultTab(std::unique_ptr<TSQLRESULT> opened, const std::string &captionSql) {
  ReplaceLastRun();
  // A new result drops the edits of the one shown.
  ForgetEdits();
  TRESULTGRID *previous = Grid;
  // True when ReplaceLastRun has just freed the shown grid's tab, or when it never had one; the
  // grid is then used again for the new result.
  const bool untabbed = !IsTabGrid(previous);
  // The filter of the result shown filters the next one too.
  const std::string filter = previous->FilterLine();
  TRESULTTAB tab;
  tab.Caption = ResultCaption(++Tabs.RunResults, captionSql.empty() ? FRun->Sql() : captionSql);
  // An empty grid that stood in for the results becomes the first tab's.
  tab.Grid = untabbed ? previous : NewResultGrid();
  tab.Sql = FRun->Sql();
  Tabs.Tabs.push_back(std::move(tab));
  SelectGrid(Tabs.Tabs.back().Grid);
  Grid->SetFilterLine(filter);
  // SelectGrid has parked the result of the tab shown before, which this assignment would
  // otherwise destroy. The window must own the new result before the grid gets its plain pointer.
  ResultSet = std::move(opened);
  Grid->SetResultSet(ResultSet.get(), true);
  Tabs.ShowInRow();
  ShowTab(Tabs.Tabs.size() - 1);
  // An empty grid that stood in for the results goes back to the pool.
  if (untabbed && previous != Grid) {
    previous->SetVisible(false);
    Tabs.FreeGrids.push_back(previous);
  }
}

void TSQLFORM::PinTab(size_t index) {
  if (index >= Tabs.Tabs.size())
    return;
  Tabs.Tabs[index].Pinned = !Tabs.Tabs[index].Pinned;
  Tabs.ShowInRow();
}

void TSQLFORM::CloseTab(size_t index) {
  if (index >= Tabs.Tabs.size() || (Tabs.Tabs[index].Grid == Grid && !KeepsNoEdits()))
    return;
  TRESULTGRID *gone = Tabs.Tabs[index].Grid;
  TRESULTGRID *previous = Grid;
  // Another tab's grid (or an empty one) becomes the window's before this one goes.
  if (gone == Grid) {
    // The neighbour on the right, else the one on the left. With a single tab index - 1 wraps
    // round, but the next line does not use it then.
    const size_t other = index + 1 < Tabs.Tabs.size() ? index + 1 : index - 1;
    SelectGrid(Tabs.Tabs.size() > 1 ? Tabs.Tabs[other].Grid : NewResultGrid());
  }
  FreeTab(index);
  // With tabs 0, 1 and 2 and tab 1 active, closing tab 0 moves Active to 0, while closing tab 1
  // leaves it at 1, where the former tab 2 now stands.
  if (Tabs.Active > index || Tabs.Active >= Tabs.Count())
    Tabs.Active = Tabs.Active > 0 ? Tabs.Active - 1 : 0;
  Tabs.ShowInRow();
  if (Tabs.Count() > 0) {
    ShowTab(Tabs.Active);
  } else {
    ShowResultWidget(Grid, previous);
    ShowResultStatus();
  }
  if (gone != Grid && gone->FVisible)
    gone->SetVisible(false);
}

bool TSQLFORM::TabKey(uint16_t key, uint16_t shift) {
  if (!(shift & SS_CONTROL))
    return false;
  const size_t count = Tabs.Count();
  if ((key == KEY_PGUP || key == KEY_PGDN) && !(shift & (SS_CHAR | SS_SHIFT))) {
    // PgUp adds count - 1 because a size_t cannot go below zero: with three tabs, from tab 0 it
    // gives (0 + 2) % 3 = 2. With fewer than two tabs the key is still taken, so the grid does not
    // get it.
    if (count > 1)
      ShowTab((Tabs.Active + (key == KEY_PGDN ? 1 : count - 1)) % count);
    return true;
  }
  if ((key == 'p' || key == 'P') && (shift & SS_ALT)) {
    PinTab(Tabs.Active);
    return true;
  }
  if ((key == 'w' || key == 'W') && !(shift & SS_ALT)) {
    if (Tabs.Active < Tabs.Tabs.size() && Tabs.Tabs[Tabs.Active].Pinned)
      CloseTab(Tabs.Active);
    return true;
  }
  return false;
}

void TSQLFORM::TabClick(size_t index, int button) {
  if (Running())
    return;
  switch (button) {
  case 1:
    ShowTab(index);
    break;
  case 2:
    CloseTab(index);
    break;
  case 3:
    PinTab(index);
    break;
  default:
    break;
  }
}

void TSQLFORM::AddStatementMessage(const TSTATEMENTPLACE &place) {
  TSTATEMENTMESSAGE message;
  // ClearMessages empties the list, so the numbers start again at 1 after it.
  message.Number = static_cast<int>(Tabs.Messages->Messages().size()) + 1;
  message.Sql = FRun->Sql();
  message.Elapsed = FRun->Took();
  const TRUNERROR &error = FRun->Error();
  message.Failed = FRun->State() == TRUNSTATE::Failed;
  if (message.Failed) {
    message.Outcome = "Error " + (error.SqlState.empty() ? "" : error.SqlState + " ") + "(native " +
                      std::to_string(error.NativeError) + "): " + error.Message;
    // A position found within the statement's text is moved by the statement's own place in the
    // editor. Line and Column are both 0 when there is no place or the error names no position.
    if (place.Line == 0 || !ErrorPosition(error.Message, message.Sql, message.Line, message.Column))
      message.Line = message.Column = 0;
    else
      PlaceInEditor(place, message.Line, message.Column);
  } else {
    std::string outcome;
    for (const std::string &part : FRun->Outcomes())
      outcome += (outcome.empty() ? "" : "; ") + part;
    message.Outcome = outcome.empty() ? "done" : outcome;
  }
  StatusBar->SetSection(STATUS_TIME, ElapsedStatus(message.Elapsed));
  Tabs.Messages->Add(std::move(message));
  // Needed once only: ClearMessages empties the list but leaves HasMessages set, so the tab stays
  // from run to run.
  if (!Tabs.HasMessages) {
    Tabs.HasMessages = true;
    Tabs.ShowInRow();
  }
}

void TSQLFORM::EndRunTabs(bool failed) {
  // A run without a result ends on the Messages tab, the last of the row. If it failed while
  // result tabs are there, the tab shown stays.
  if (Tabs.RunResults == 0 && Tabs.HasMessages && (!failed || Tabs.Tabs.empty()))
    ShowTab(Tabs.Count() - 1);
}

void TSQLFORM::ClearMessages() {
  Tabs.Messages->Clear();
  // Lets ReplaceLastRun work again but frees no tab yet: the old results stay until a new one
  // arrives, and for good if none does.
  Tabs.LastRunReplaced = false;
  Tabs.RunResults = 0;
}

void TSQLFORM::Say(const std::string &title) {
  SetWindowTitle8(title);
  StatusBar->SetSection(STATUS_RUN, title);
}

void TSQLFORM::ShowConnection(const std::string &source, const std::string &server,
                              const std::string &database, const std::string &user) {
  StatusBar->SetSection(STATUS_CONNECTION, ConnectionStatus(source, server, database, user));
}
