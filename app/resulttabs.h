// The result tabs of a query window: under the editor a tab row over the results, one tab per
// result set of the last run (each in a grid of its own, which keeps its own sort, selection and
// scroll position), the pinned tabs of earlier runs, and the "Messages" tab with a line per
// statement of the last run.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "grids/wgdbgrid.h"

class TMESSAGELIST;
class TSQLRESULT;
class TWGTABROW;

// A result grid of the query window: the window's own keys (the tabs') come first, through
// OnKeyPress, and a change of the selected cells is told through OnSelectionChange.
class TRESULTGRID : public TWGDBGRID {
public:
  explicit TRESULTGRID(TCOMPONENT *owner) : TWGDBGRID(owner) {}
  const char *ClassName() const override { return "TRESULTGRID"; }
  void DoKeyDown(uint16_t &key, uint16_t &shift, bool &consumed) override;
  void DoMouseUp(int x, int y, int button, int shift) override;
  TNotifyEvent OnSelectionChange;
};

// One result tab.
struct TRESULTTAB {
  std::string Caption;
  bool Pinned = false;
  TRESULTGRID *Grid = nullptr;
  // The statement the result came from, run again to read applied edits back.
  std::string Sql;
  // The tab's result while another tab is shown; the shown tab's result is the window's.
  std::unique_ptr<TSQLRESULT> Parked;
};

// The first table the statement names after FROM, as written without its quotes; "" for none.
std::string FirstTable(const std::string &sql);
// A result's caption: "N: table" by the first table of its FROM, else "Result N".
std::string ResultCaption(size_t number, const std::string &sql);

// The tabs and the widgets they show; the window keeps one grid shown in the place of the
// results, and the messages list there while the Messages tab is shown.
struct TRESULTTABS {
  std::vector<TRESULTTAB> Tabs;
  // The Messages tab follows the result tabs once a run has listed a statement.
  bool HasMessages = false;
  // The tab shown, as the row counts them: a result below Tabs.size(), at it the messages.
  size_t Active = 0;
  // The grids of tabs that went, empty and hidden, for the next results.
  std::vector<TRESULTGRID *> FreeGrids;
  // The results the run so far put into tabs, which number their captions.
  size_t RunResults = 0;
  // The pinned tabs and the run's own stay when the run replaces the last run's tabs: once, at
  // its first result.
  bool LastRunReplaced = false;
  TWGTABROW *Row = nullptr;
  TMESSAGELIST *Messages = nullptr;

  bool MessagesShown() const { return HasMessages && Active == Tabs.size(); }
  // How many tabs the row shows.
  size_t Count() const { return Tabs.size() + (HasMessages ? 1 : 0); }
  // The bytes the rows of every result tab take, but the one of the grid given.
  size_t RowBytesBeside(const TWGDBGRID *grid) const;
  // Puts the captions and marks into the row and marks the shown tab.
  void ShowInRow() const;
};
