// The rows a reader sees of a result: which record each shown row stands for, and how many rows
// are shown. Every reader of shown rows (the grid's cells and copies, F4, the export, the title)
// asks the view, so that an order, and any other way of choosing the shown rows, reaches all of
// them at once. The view does not own the rows. With no order it is the identity over the rows
// published when it last took them in, so that it follows a result that is still fetching.
// A copy is a steady picture of what was shown, which another thread may read while the rows
// grow (published rows never change).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "db/rowfilter.h"
#include "db/rowsort.h"
#include "db/sqlrows.h"

class TROWVIEW {
public:
  // Shows the rows (or none) published so far, in their own order.
  void SetRows(const TSQLROWS *rows);
  const TSQLROWS *Rows() const { return FRows; }
  // Takes in the rows published since the last call; false when there were none. With an
  // order the new rows take their places in it.
  bool TakeNewRows();
  // How many rows are shown: rows 1..ShownRows.
  int32_t ShownRows() const { return FFilter ? static_cast<int32_t>(FKept.size()) : FTaken; }
  // How many rows were taken in, shown or not.
  int32_t TakenRows() const { return FTaken; }
  // The 1-based record shown at the row; 0 outside 1..ShownRows.
  int32_t RecordAt(int32_t row) const;
  // The packed record shown at the row; nullptr outside 1..ShownRows.
  TPackedRow PackedRowAt(int32_t row) const;
  // Shows the rows in the order of the field's values (1-based index); sdNone brings back the
  // rows' own order.
  void SortBy(int32_t fieldIndex, TSortDirection direction);
  // Shows only the rows the filter keeps (none: every row), in the view's order; the rows taken
  // in later are filtered as they come. A filter that narrows the one before looks only at that
  // one's rows.
  void SetFilter(std::shared_ptr<const TROWFILTER> filter);
  const TROWFILTER *Filter() const { return FFilter.get(); }
  // The field the rows are ordered by, 0 for their own order, and the direction.
  int32_t SortField() const { return FSortField; }
  TSortDirection SortDirection() const { return FSortDirection; }

private:
  const TSQLROWS *FRows = nullptr;
  int32_t FTaken = 0;
  std::shared_ptr<const TROWFILTER> FFilter;
  // With a filter, the records it keeps in their own order.
  std::vector<int32_t> FKept;
  // Record numbers by shown row; empty for the rows' own order.
  std::vector<int32_t> FOrder;
  int32_t FSortField = 0;
  TSortDirection FSortDirection = sdNone;

  // Appends the records first..last that the filter keeps to FKept.
  void KeepRecords(int32_t first, int32_t last);
  // Puts the shown records in the view's order again.
  void Reorder();
};
