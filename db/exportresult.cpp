/*
 * Turns the fields of a result into TExportValue views and feeds them row by row to a
 * TEXPORTWRITER, either from the staged row while fetching or from packed records already held.
 * Both paths pick kinds through KindOf and build values through SetValue, which is what keeps
 * their bytes alike. The views own nothing: they point into the fields or into strings of the
 * running loop, so a row must be written before the next one replaces them. A loop that runs out
 * of rows ends with the writer's Finish, and a write failure is reported ahead of a fetch failure.
 */
#include "db/exportresult.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>

#include "db/odbctext.h"
#include "db/rowview.h"
#include "db/sqlresult.h"
#include "db/sqlrows.h"

namespace {

bool IsBinaryType(int16_t sqlType) {
  return sqlType == SQL_LONGVARBINARY || sqlType == SQL_VARBINARY || sqlType == SQL_BINARY;
}

TExportKind KindOf(const TSQLFIELD &field) {
  switch (field.Kind) {
  case fkInteger:
  case fkLargeInt:
    return ekInteger;
  case fkNumeric:
    return ekDecimal;
  case fkFloat:
    return ekFloat;
  default:
    // Reached only when the field's kind is not numeric; the type name is tested beside the SQL
    // type, so a column named "bool" is a truth value even if its SQL type is a character one.
    if (field.SqlType == SQL_BIT || field.TypeName == "bool")
      return ekBoolean;
    return IsBinaryType(field.SqlType) ? ekBinary : ekText;
  }
}

// A value of the driver's text (escaped 8-bit, or the bytes of a binary column) as the writer's
// value, which converts the escaped form as it writes it; plain says the text is known to be
// plain ASCII.
void SetValue(TExportValue &value, bool isNull, TExportKind kind, std::string_view text,
              bool plain = false) {
  value.IsNull = isNull;
  value.Bytes = isNull ? std::string_view() : text;
  // Binary bytes must reach the writer raw, so they are never marked; testing plain first spares
  // the scan of a text already known to be ASCII.
  value.Escaped = !isNull && kind != ekBinary && !plain && !IsPlainAscii(text);
}

// The staged values of a row as the writer's values. A long text that the staging let go of
// once its record held it (a first row that was kept) is read from that record into kept.
void StageValues(const TSQLRESULT &result, const std::vector<TExportColumn> &columns,
                 std::vector<std::string> &kept, std::vector<TExportValue> &values) {
  for (size_t i = 0; i < columns.size(); ++i) {
    const TSQLFIELD &field = *result.Fields[i];
    const bool isNull = field.IsNull || field.Kind == fkUnknown;
    if (!isNull && field.StagedInRow) {
      // The view made from kept[i] stays valid until the next row assigns that element; the record
      // read is the last one stored.
      kept[i] = field.DriverTextIn(result.PackedRowAt(result.RowCount));
      SetValue(values[i], false, columns[i].Kind, kept[i]);
    } else
      SetValue(values[i], isNull, columns[i].Kind, field.StagedBytes, field.StagedPlain);
  }
}

} // namespace

std::vector<TExportColumn> ExportColumns(const TSQLRESULT &result) {
  std::vector<TExportColumn> columns;
  for (const auto &field : result.Fields)
    columns.push_back({ToUtf8(field->Name), KindOf(*field)});
  return columns;
}

std::vector<TExportColumn> ExportColumns(const TSQLROWS &rows, const std::vector<int32_t> &fields) {
  std::vector<TExportColumn> columns;
  for (int32_t index : fields) {
    const TSQLFIELD &field = *rows.FieldByIndex(index);
    columns.push_back({ToUtf8(field.Name), KindOf(field)});
  }
  return columns;
}

TExportEnd ExportStoredRows(const TSQLROWS &rows, const std::vector<int32_t> &fields,
                            int32_t rowCount, const std::function<int32_t(int32_t)> &recordAt,
                            TEXPORTWRITER &writer, const std::atomic<bool> &stop,
                            std::atomic<int32_t> &written) {
  const std::vector<TExportColumn> columns = ExportColumns(rows, fields);
  std::vector<std::string> texts(columns.size());
  std::vector<TExportValue> values(columns.size());
  for (int32_t row = 1; row <= rowCount && !writer.Failed(); ++row) {
    // Stopping skips Finish, so what the writer still buffers does not reach the sink. Relaxed
    // order is enough, as neither the flag nor the counter guards other data.
    if (stop.load(std::memory_order_relaxed))
      return xeStopped;
    const TPackedRow packed = rows.PackedRowAt(recordAt(row));
    for (size_t i = 0; i < columns.size(); ++i) {
      const TSQLFIELD &field = *rows.FieldByIndex(fields[i]);
      const bool isNull = field.Kind == fkUnknown || field.IsNullIn(packed);
      // The text is stored per column because values[i] only points at it until WriteRow has run.
      texts[i] = isNull ? std::string() : field.DriverTextIn(packed);
      SetValue(values[i], isNull, columns[i].Kind, texts[i]);
    }
    writer.WriteRow(values);
    // Counts rows handed to the writer, whose buffer may not have gone to the sink yet.
    written.store(row, std::memory_order_relaxed);
  }
  // Also reports a failure that ended the loop early.
  if (!writer.Finish())
    return xeWriteFailed;
  return xeComplete;
}

TExportEnd ExportStoredRows(const TROWVIEW &view, const std::vector<int32_t> &fields,
                            TEXPORTWRITER &writer, const std::atomic<bool> &stop,
                            std::atomic<int32_t> &written) {
  return ExportStoredRows(
      *view.Rows(), fields, view.ShownRows(), [&view](int32_t row) { return view.RecordAt(row); },
      writer, stop, written);
}

std::string ExportedText(const TROWVIEW &view, const std::vector<int32_t> &fields,
                         std::vector<TExportColumn> columns, int32_t first, int32_t last,
                         TExportFormat format, const TINSERTTARGET &insert) {
  std::string text;
  TEXPORTWRITER writer(format, std::move(columns), [&text](std::string_view bytes) {
    text += bytes;
    return true;
  });
  writer.SetInsertTarget(insert);
  // With first 3, last 10 and 5 rows shown, last becomes 5 and the count 3, so rows 1 to 3 of the
  // export are view rows 3 to 5. A range that is empty after clipping gives a count of 0 instead
  // of a negative one.
  first = std::max(first, 1);
  last = std::min(last, view.ShownRows());
  // Nothing sets this flag and the sink always succeeds, so the result of the export needs no
  // check.
  const std::atomic<bool> stop = false;
  std::atomic<int32_t> written = 0;
  ExportStoredRows(
      *view.Rows(), fields, std::max(0, last - first + 1),
      [&view, first](int32_t row) { return view.RecordAt(first + row - 1); }, writer, stop,
      written);
  return text;
}

TBASETABLE CommonBaseTable(const TSQLROWS &rows, const std::vector<int32_t> &fields) {
  TBASETABLE common;
  for (size_t i = 0; i < fields.size(); ++i) {
    const TSQLFIELD &field = *rows.FieldByIndex(fields[i]);
    const TBASETABLE table{field.BaseCatalog, field.BaseSchema, field.BaseTable};
    // Comparing with the previous field's table is enough, since that one already equalled those
    // before it. The first field has nothing to compare with, and an empty field list gives empty
    // names.
    if (table.Table.empty() ||
        (i > 0 && (table.Table != common.Table || table.Schema != common.Schema ||
                   table.Catalog != common.Catalog)))
      return {};
    common = table;
  }
  return common;
}

TExportEnd ExportRows(TSQLRESULT &result, TEXPORTWRITER &writer, int64_t &rows) {
  const std::vector<TExportColumn> columns = ExportColumns(result);
  std::vector<TExportValue> values(columns.size());
  std::vector<std::string> kept(columns.size());
  rows = 0;
  // The first row was fetched (and kept, unless the result set was told not to) when the result
  // set was opened; the others are staged only.
  for (bool staged = !result.Eof; staged && !writer.Failed(); staged = result.FetchStagedOnly()) {
    StageValues(result, columns, kept, values);
    writer.WriteRow(values);
    ++rows;
  }
  if (!writer.Finish())
    return xeWriteFailed;
  // A failed fetch ends the loop just as the last row does, so the two are told apart only here,
  // after the rows fetched so far went to the sink.
  return result.FetchFailed() ? xeFetchFailed : xeComplete;
}
