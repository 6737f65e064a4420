// The history window (Ctrl+H in a query window): the statements run, newest first, each with its
// time, data source and rows, narrowed by what is typed into the filter; Return or a double click
// takes the chosen statement into the editor, Escape closes the window.
#pragma once

#include <string>
#include <vector>

#include "app/history.h"
#include "core/stringlist.h"
#include "widgets/gfxform.h"

class TWGEDIT;
class TWGLABEL;
class TWGTEXTLISTBOX;

// Shows the window modally over the entries (oldest first, as ReadHistory gives them); true and
// the chosen statement, false when it was closed without one.
bool ChooseFromHistory(const std::vector<THISTORYENTRY> &entries, std::string &sql);

// One line of the list for the entry: time, data source, rows, the statement on one line.
std::string HistoryListLine(const THISTORYENTRY &entry);

class TSQLHISTORYFORM : public TGFXFORM {
public:
  explicit TSQLHISTORYFORM(TCOMPONENT *owner);

  const char *ClassName() const override { return "TSQLHISTORYFORM"; }
  void DoAfterCreate() override;

  // The entries to choose from, oldest first; the list shows them newest first.
  void SetEntries(const std::vector<THISTORYENTRY> &entries);
  // Lists the entries whose line holds the filter's text (ASCII letters of any case).
  void ApplyFilter();
  // Ends the window with the focused entry, when there is one.
  void Choose();
  // The chosen statement, once the window ended with one.
  std::string Chosen() const { return FChosen; }

  TWGLABEL *lblFilter = nullptr;
  TWGEDIT *edFilter = nullptr;
  TWGTEXTLISTBOX *lstStatements = nullptr;

private:
  // Newest first; FShown indexes the ones listed.
  std::vector<THISTORYENTRY> FEntries;
  std::vector<size_t> FShown;
  TStringList FItems;
  std::string FChosen;
};
