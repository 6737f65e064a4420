/*
 * Maps each shown row number to a record through two optional lists: FKept holds the records that
 * pass the filter, in ascending order, and FOrder holds the shown records after sorting. RecordAt
 * looks in FOrder first, then FKept, and otherwise returns the row number itself. Changes to the
 * rows, filter or sort rebuild the lists they affect, and Reorder comes last because it sorts what
 * FKept then holds.
 */
#include "db/rowview.h"

#include <utility>

void TROWVIEW::SetRows(const TSQLROWS *rows) {
  FRows = rows;
  FTaken = rows ? rows->ReadableRows() : 0;
  FFilter.reset();
  FKept.clear();
  SortBy(0, sdNone);
}

bool TROWVIEW::TakeNewRows() {
  const int32_t published = FRows ? FRows->ReadableRows() : 0;
  if (published == FTaken)
    return false;
  // Taken before FTaken moves on: with 100 rows taken and 150 published, only records 101 to 150
  // go through the filter.
  const int32_t first = FTaken + 1;
  FTaken = published;
  if (FFilter)
    KeepRecords(first, published);
  // Readers order a result once its fetch is over, so an order over rows still arriving is
  // rare: sorting anew keeps it whole, at a cost only that case pays.
  if (FSortDirection != sdNone)
    Reorder();
  return true;
}

int32_t TROWVIEW::RecordAt(int32_t row) const {
  if (row < 1 || row > ShownRows())
    return 0;
  // A sorted view without rows also has an empty FOrder, but the range check has already returned
  // 0 for it.
  if (!FOrder.empty())
    return FOrder[static_cast<size_t>(row - 1)];
  return FFilter ? FKept[static_cast<size_t>(row - 1)] : row;
}

TPackedRow TROWVIEW::PackedRowAt(int32_t row) const {
  const int32_t record = RecordAt(row);
  return record ? FRows->PackedRowAt(record) : nullptr;
}

void TROWVIEW::SortBy(int32_t fieldIndex, TSortDirection direction) {
  const bool ordered = direction != sdNone && FRows;
  FSortField = ordered ? fieldIndex : 0;
  FSortDirection = ordered ? direction : sdNone;
  Reorder();
}

void TROWVIEW::SetFilter(std::shared_ptr<const TROWFILTER> filter) {
  if (!FRows)
    return;
  // Must be asked before the move below, while FFilter is still the old filter.
  const bool narrowing = filter && FFilter && filter->Narrows(*FFilter);
  FFilter = std::move(filter);
  if (narrowing) {
    std::vector<int32_t> kept;
    kept.reserve(FKept.size());
    for (int32_t record : FKept)
      if (FFilter->Keeps(FRows->PackedRowAt(record)))
        kept.push_back(record);
    FKept = std::move(kept);
  } else {
    FKept.clear();
    if (FFilter)
      KeepRecords(1, FTaken);
  }
  Reorder();
}

void TROWVIEW::KeepRecords(int32_t first, int32_t last) {
  for (int32_t record = first; record <= last; ++record)
    if (FFilter->Keeps(FRows->PackedRowAt(record)))
      FKept.push_back(record);
}

void TROWVIEW::Reorder() {
  if (FSortDirection == sdNone)
    FOrder.clear();
  else if (FFilter)
    FOrder = SortRecords(*FRows, FKept, FSortField, FSortDirection);
  else
    FOrder = SortedRecords(*FRows, FTaken, FSortField, FSortDirection);
}
