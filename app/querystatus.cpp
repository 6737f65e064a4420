/*
 * Turns what the window knows into short status texts. The formatters for connection, time and
 * rows work on their arguments alone, while SelectionStatus words the figures SummarizeSelection
 * gathers from the grid. That method clips the range to the shown rows, picks its number fields
 * and feeds their values to one TDECIMALSUM.
 */
#include "app/querystatus.h"

#include <algorithm>
#include <vector>

#include "core/decimalsum.h"
#include "db/sqlresult.h"
#include "grids/wgdbgrid.h"

std::string ConnectionStatus(const std::string &source, const std::string &server,
                             const std::string &database, const std::string &user) {
  std::string text = source;
  for (const std::string &part : {server, database, user.empty() ? "" : "user " + user}) {
    if (part.empty())
      continue;
    if (!text.empty())
      text += ", ";
    text += part;
  }
  return text;
}

std::string ElapsedStatus(std::chrono::milliseconds elapsed) {
  const int64_t ms = elapsed.count();
  if (ms < 10000)
    return std::to_string(ms) + " ms";
  // Adding 50 rounds to the nearest tenth: 12460 ms give 125 tenths, shown as 12.5 s, and 59960 ms
  // give 600, shown as 60.0 s.
  const int64_t tenths = (ms + 50) / 100;
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " s";
}

std::string RowsStatus(int64_t rows) {
  return std::to_string(rows) + (rows == 1 ? " row" : " rows");
}

TSELECTIONSUMMARY SummarizeSelection(const TWGDBGRID &grid) {
  TSELECTIONSUMMARY summary;
  if (!grid.HasRange() || !grid.ResultSet)
    return summary;
  int32_t top, left, bottom, right;
  grid.RangeBounds(top, left, bottom, right);
  const TROWVIEW &view = grid.View();
  // Rows of the range beyond the view's shown ones are neither counted nor read; if none remain,
  // the summary stays empty.
  bottom = std::min(bottom, view.ShownRows());
  if (bottom < top)
    return summary;
  // Rows 2 to 4 by columns 1 to 2 make 3 * 2 = 6 cells; the cast comes first so that the product
  // is taken in 64 bits.
  summary.Cells = static_cast<int64_t>(bottom - top + 1) * (right - left + 1);
  // The fields of the range's number columns; the others only count.
  std::vector<const TSQLFIELD *> fields;
  for (int32_t col = left; col <= right; ++col) {
    const TDBCOLUMN *column = grid.GetColumn(col - 1);
    // FieldIndex counts from 1 while Fields counts from 0; a column without a field of the result
    // is passed over.
    if (column && column->FieldIndex > 0 && column->FieldIndex <= grid.ResultSet->FieldCount) {
      const TSQLFIELD *field = grid.ResultSet->Fields[column->FieldIndex - 1].get();
      if (field->HoldsNumbers())
        fields.push_back(field);
    }
  }
  if (fields.empty())
    return summary;
  TDECIMALSUM sum;
  for (int32_t row = top; row <= bottom; ++row) {
    const TPackedRow packed = view.PackedRowAt(row);
    for (const TSQLFIELD *field : fields)
      if (!field->IsNullIn(packed))
        sum.Add(field->DriverTextIn(packed));
  }
  // With no number found, the texts stay empty and SelectionStatus gives the cell count alone.
  summary.Numbers = sum.Count();
  if (summary.Numbers > 0) {
    summary.Sum = sum.Sum();
    summary.Average = sum.Average();
    summary.Min = sum.Min();
    summary.Max = sum.Max();
  }
  return summary;
}

std::string SelectionStatus(const TWGDBGRID &grid) {
  const TSELECTIONSUMMARY summary = SummarizeSelection(grid);
  if (summary.Cells == 0)
    return "";
  std::string text = std::to_string(summary.Cells) + (summary.Cells == 1 ? " cell" : " cells");
  if (summary.Numbers > 0)
    text += ", sum " + summary.Sum + ", avg " + summary.Average + ", min " + summary.Min +
            ", max " + summary.Max;
  return text;
}
