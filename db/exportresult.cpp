#include "db/exportresult.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>

#include "db/odbcdiag.h"
#include "db/odbctext.h"
#include "db/sqlresult.h"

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
    return IsBinaryType(field.SqlType) ? ekBinary : ekText;
  }
}

// Whether the escaped 8-bit text is its own UTF-8: ASCII without the escape character.
bool IsPlainAscii(const std::string &text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80 && c != '^'; });
}

// The staged values of a row as the writer's values; texts that need converting to UTF-8 are
// kept in utf8, which must not change size while the values point into it.
void StageValues(const TSQLRESULT &result, const std::vector<TExportColumn> &columns,
                 std::vector<std::string> &utf8, std::vector<TExportValue> &values) {
  for (size_t i = 0; i < columns.size(); ++i) {
    const TSQLFIELD &field = *result.Fields[i];
    TExportValue &value = values[i];
    value.IsNull = field.IsNull || field.Kind == fkUnknown;
    if (value.IsNull)
      value.Bytes = {};
    else if (columns[i].Kind == ekBinary || IsPlainAscii(field.StrValue))
      value.Bytes = field.StrValue;
    else
      value.Bytes = utf8[i] = ToUtf8(field.StrValue);
  }
}

} // namespace

std::vector<TExportColumn> ExportColumns(const TSQLRESULT &result) {
  std::vector<TExportColumn> columns;
  for (const auto &field : result.Fields)
    columns.push_back({ToUtf8(field->Name), KindOf(*field)});
  return columns;
}

TExportEnd ExportRows(TSQLRESULT &result, TEXPORTWRITER &writer, int64_t &rows) {
  const std::vector<TExportColumn> columns = ExportColumns(result);
  std::vector<std::string> utf8(columns.size());
  std::vector<TExportValue> values(columns.size());
  rows = 0;
  // The first row was fetched (and kept) when the result set was opened; the others are staged
  // only.
  for (bool staged = !result.Eof; staged && !writer.Failed(); staged = result.FetchStagedOnly()) {
    StageValues(result, columns, utf8, values);
    writer.WriteRow(values);
    ++rows;
  }
  if (!writer.Finish())
    return xeWriteFailed;
  return result.FetchFailed() ? xeFetchFailed : xeComplete;
}

int64_t AffectedRowCount(const TSQLRESULT &result) {
  SQLLEN count = -1;
  if (!OdbcSucceeded(SQLRowCount(result.StmtHandle.Get(), &count)))
    return -1;
  return count;
}
