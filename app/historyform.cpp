/*
 * Runs a modal picker over past statements and hands back the SQL of the picked one. SetEntries
 * stores the entries and ApplyFilter rebuilds two parallel lists from them: the visible lines in
 * FItems and, in FShown, the index of each line's entry. Choose goes the other way, from the
 * focused row through FShown to the statement, and sets the modal result that ChooseFromHistory
 * tests. DoAfterCreate must have made the widgets before SetEntries runs, because ApplyFilter uses
 * both the edit and the list.
 */
#include "app/historyform.h"
#include "core/stringlist.h"

#include <algorithm>
#include <functional>
#include <memory>

#include "core/text16.h"
#include "dialogs/dialogparts.h"
#include "display/keycodes.h"
#include "widgets/wgedit.h"
#include "widgets/wglabel.h"
#include "widgets/wglistbox.h"

namespace {

// The list box of the window: a double click takes the item.
class THISTORYLIST : public TWGTEXTLISTBOX {
public:
  using TWGTEXTLISTBOX::TWGTEXTLISTBOX;
  void DoDoubleClick(int, int, int, int) override {
    if (OnPick)
      OnPick();
  }
  std::function<void()> OnPick;
};

// A CR is dropped rather than replaced, so a CRLF line end gives one blank, not two.
std::string OneLine(const std::string &sql) {
  std::string out;
  for (char c : sql)
    if (c == '\n')
      out += ' ';
    else if (c != '\r')
      out += c == '\t' ? ' ' : c;
  return out;
}

} // namespace

std::string HistoryListLine(const THISTORYENTRY &e) {
  std::string time = e.Time;
  // A time of any other length is shown as it stands.
  if (time.size() == 20) // "2026-12-25T03:10:00Z" as "2026-12-25 03:10:00"
    time = time.substr(0, 10) + " " + time.substr(11, 8);
  // A failure hides the row count, and a negative count shows as "-".
  const std::string rows = e.Failed ? "failed"
                           : e.Rows < 0
                               ? "-"
                               : std::to_string(e.Rows) + (e.Affected ? " affected" : " rows");
  return time + "  " + e.DataSource + "  " + rows + "  " + OneLine(e.Sql);
}

bool ChooseFromHistory(const std::vector<THISTORYENTRY> &entries, std::string &sql) {
  std::unique_ptr<TSQLHISTORYFORM> form(NewWidget<TSQLHISTORYFORM>(nullptr));
  form->SetEntries(entries);
  if (form->ShowModal() <= 0)
    return false;
  sql = form->Chosen();
  return true;
}

TSQLHISTORYFORM::TSQLHISTORYFORM(TCOMPONENT *owner) : TGFXFORM(owner) {}

void TSQLHISTORYFORM::DoAfterCreate() {
  TGFXFORM::DoAfterCreate();
  SetWindowTitle8("History");
  SetDimensions(100, 100, 600, 360);
  lblFilter = PlaceLabel(this, 8, 8, 584, 16, "Filter:");
  edFilter = CreateEdit(this, 8, 28, 584, 0);
  edFilter->SetAnchors(anleft | anright | antop);
  edFilter->OnChange = [this](TWIDGET *) { ApplyFilter(); };
  auto *list = NewWidget<THISTORYLIST>(this);
  // The top is 36 plus the edit's height. With an edit 24 high, the list starts at 60, is 292 high
  // and ends at 352, 8 above the form's bottom.
  list->SetDimensions(8, 28 + edFilter->HEIGHT + 8, 584, 360 - 36 - edFilter->HEIGHT - 8);
  list->SetAnchors(anleft | anright | antop | anbottom);
  list->SetItems(&FItems);
  list->OnPick = [this] { Choose(); };
  lstStatements = list;
  // Up and Down in the filter move through the list; Return takes the entry, from the filter
  // or the list; Escape closes.
  OnKeyPress = [this](TWIDGET *, uint16_t &key, uint16_t &shift, bool &consumed) {
    if (shift & SS_CHAR)
      return;
    if ((key == KEY_UP || key == KEY_DOWN) && FActiveWidget == edFilter) {
      consumed = true;
      // At least 1 even for an empty list, since std::clamp needs its upper bound not below the
      // lower one.
      const int32_t last = std::max<int32_t>(1, lstStatements->ItemCount());
      lstStatements->SetFocusItem(
          std::clamp(lstStatements->FFocusItem + (key == KEY_UP ? -1 : 1), 1, last));
    } else if (key == KEY_RETURN) {
      consumed = true;
      Choose();
    } else if (key == KEY_ESCAPE) {
      consumed = true;
      Close();
    }
  };
  SetActiveWidget(edFilter);
}

void TSQLHISTORYFORM::SetEntries(const std::vector<THISTORYENTRY> &entries) {
  FEntries.assign(entries.rbegin(), entries.rend());
  ApplyFilter();
}

void TSQLHISTORYFORM::ApplyFilter() {
  const std::string filter = AsciiLower(edFilter->GetText8());
  FShown.clear();
  FItems.Clear();
  for (size_t i = 0; i < FEntries.size(); ++i) {
    const std::string line = HistoryListLine(FEntries[i]);
    // An empty filter is found at position 0 of any line, so it lists all entries.
    if (AsciiLower(line).find(filter) == std::string::npos)
      continue;
    FShown.push_back(i);
    FItems.Add(Str8To16(line));
  }
  // The old scroll position and focus may lie beyond the shorter new list.
  lstStatements->FFirstItem = 1;
  lstStatements->SetFocusItem(1);
  lstStatements->UpdateScrollBar();
  if (lstStatements->HasWindow())
    lstStatements->DoPaint();
}

void TSQLHISTORYFORM::Choose() {
  const int32_t item = lstStatements->FFocusItem;
  // Rows count from 1. With nothing listed the window stays open.
  if (item < 1 || item > static_cast<int32_t>(FShown.size()))
    return;
  // With FShown {0, 4}, row 2 takes FEntries[4].
  FChosen = FEntries[FShown[item - 1]].Sql;
  FModalResult = 1;
}
