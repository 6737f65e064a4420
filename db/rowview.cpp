#include "db/rowview.h"

void TROWVIEW::SetRows(const TSQLROWS *rows) {
  FRows = rows;
  FShown = rows ? rows->ReadableRows() : 0;
  SortBy(0, sdNone);
}

bool TROWVIEW::TakeNewRows() {
  const int32_t published = FRows ? FRows->ReadableRows() : 0;
  if (published == FShown)
    return false;
  FShown = published;
  // Readers order a result once its fetch is over, so an order over rows still arriving is
  // rare: sorting anew keeps it whole, at a cost only that case pays.
  if (FSortDirection != sdNone)
    FOrder = SortedRecords(*FRows, FShown, FSortField, FSortDirection);
  return true;
}

int32_t TROWVIEW::RecordAt(int32_t row) const {
  if (row < 1 || row > FShown)
    return 0;
  return FOrder.empty() ? row : FOrder[static_cast<size_t>(row - 1)];
}

TPackedRow TROWVIEW::PackedRowAt(int32_t row) const {
  const int32_t record = RecordAt(row);
  return record ? FRows->PackedRowAt(record) : nullptr;
}

void TROWVIEW::SortBy(int32_t fieldIndex, TSortDirection direction) {
  const bool ordered = direction != sdNone && FRows;
  FSortField = ordered ? fieldIndex : 0;
  FSortDirection = ordered ? direction : sdNone;
  FOrder = ordered ? SortedRecords(*FRows, FShown, fieldIndex, direction) : std::vector<int32_t>();
}
