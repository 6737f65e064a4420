#include "db/sqlresult.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "core/stringlist.h"
#include "db/odbcconn.h"
#include "db/sqlconvert.h"
#include "dialogs/gfxdialogs.h"

static_assert(std::endian::native == std::endian::little, "packed rows are little-endian");

namespace {

constexpr int32_t InitialRowCapacity = 256;
// The first piece of a character or binary value; longer values take further calls.
constexpr SQLLEN FirstPieceSize = 256;
// The status of a column that is not fetched.
constexpr int UnfetchedStatus = 9999;

template <typename T> T Load(const uint8_t *p) {
  T value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

template <typename T> uint8_t *Store(uint8_t *p, T value) {
  std::memcpy(p, &value, sizeof value);
  return p + sizeof value;
}

bool IsBinaryType(int16_t sqlType) {
  return sqlType == SQL_LONGVARBINARY || sqlType == SQL_VARBINARY || sqlType == SQL_BINARY;
}

// Reads a character or binary value whole: a first piece of 256 bytes, then, while the driver
// reports truncation, the rest it announces, or as much again as has arrived when it cannot say
// how much remains (SQL_NO_TOTAL). Returns the first failing status, else the first call's.
SQLRETURN GetLongData(SQLHSTMT stmt, SQLUSMALLINT column, SQLSMALLINT cType, std::string &value,
                      SQLLEN &ind) {
  const SQLLEN terminator = cType == SQL_C_CHAR ? 1 : 0;
  size_t have = 0;
  SQLLEN piece = FirstPieceSize;
  value.resize(piece);
  ind = 0;
  SQLRETURN first = SQLGetData(stmt, column, cType, value.data(), piece, &ind);
  SQLRETURN ret = first;
  if (!OdbcSucceeded(ret) || ind == SQL_NULL_DATA) {
    value.clear();
    return first;
  }
  for (;;) {
    const SQLLEN room = piece - terminator;
    const bool complete = ind >= 0 && ind <= room;
    if (complete)
      have += ind;
    else if (ret == SQL_SUCCESS && terminator)
      have += std::strlen(value.data() + have);
    else
      have += room;
    if (complete || ret == SQL_SUCCESS)
      break;
    piece = (ind >= 0 ? ind - room : std::max<SQLLEN>(have, FirstPieceSize)) + terminator;
    value.resize(have + piece);
    ind = 0;
    ret = SQLGetData(stmt, column, cType, value.data() + have, piece, &ind);
    if (ret == SQL_NO_DATA)
      break;
    if (!OdbcSucceeded(ret)) {
      first = ret;
      break;
    }
  }
  value.resize(have);
  return first;
}

SQLRETURN GetDateTime(SQLHSTMT stmt, SQLUSMALLINT column, TSQLFIELD &field, SQLLEN &ind) {
  SQL_TIMESTAMP_STRUCT ts{};
  ind = 0;
  SQLRETURN ret = SQLGetData(stmt, column, SQL_C_TIMESTAMP, &ts, sizeof ts, &ind);
  field.DateTimeValue = 0;
  if (OdbcSucceeded(ret) && ind > 0) {
    TDateTimeParts parts{ts.year,
                         ts.month,
                         ts.day,
                         ts.hour,
                         ts.minute,
                         ts.second,
                         static_cast<int>(ts.fraction / 1000000)};
    // A zero date or any other date-time without a calendar value reads as NULL.
    if (!EncodeDateTime(parts, field.DateTimeValue))
      ind = SQL_NULL_DATA;
  }
  return ret;
}

// Reads the column of the row SQLFetch positioned on into the field's staging value.
int FetchFieldValue(SQLHSTMT stmt, TSQLFIELD &field) {
  const auto column = static_cast<SQLUSMALLINT>(field.ColumnNumber);
  SQLLEN ind = 0;
  SQLRETURN ret;
  switch (field.Kind) {
  case fkInteger:
    ret = SQLGetData(stmt, column, SQL_C_LONG, &field.IntValue, sizeof field.IntValue, &ind);
    break;
  case fkLargeInt:
    ret = SQLGetData(stmt, column, SQL_C_SBIGINT, &field.Int64Value, sizeof field.Int64Value, &ind);
    break;
  case fkFloat:
  case fkNumeric:
    ret = SQLGetData(stmt, column, SQL_C_DOUBLE, &field.FloatValue, sizeof field.FloatValue, &ind);
    break;
  case fkDateTime:
    ret = GetDateTime(stmt, column, field, ind);
    break;
  case fkString:
    ret = GetLongData(stmt, column, IsBinaryType(field.SqlType) ? SQL_C_BINARY : SQL_C_CHAR,
                      field.StrValue, ind);
    break;
  default:
    return UnfetchedStatus;
  }
  field.IsNull = ind == SQL_NULL_DATA;
  return ret;
}

// Bytes of the field's staging value in a packed row; nothing for NULL and unfetched columns.
size_t PackedSize(const TSQLFIELD &field) {
  if (field.Kind == fkUnknown || field.IsNull)
    return 0;
  switch (field.Kind) {
  case fkString:
    return sizeof(uint32_t) + field.StrValue.size();
  case fkInteger:
    return sizeof(int32_t);
  default:
    return sizeof(double);
  }
}

uint8_t *PackValue(uint8_t *p, const TSQLFIELD &field) {
  switch (field.Kind) {
  case fkString:
    p = Store(p, static_cast<uint32_t>(field.StrValue.size()));
    std::memcpy(p, field.StrValue.data(), field.StrValue.size());
    return p + field.StrValue.size();
  case fkInteger:
    return Store(p, field.IntValue);
  case fkLargeInt:
    return Store(p, field.Int64Value);
  case fkDateTime:
    return Store(p, field.DateTimeValue);
  default:
    return Store(p, field.FloatValue);
  }
}

int32_t RoundToInt(double value) {
  double rounded = std::nearbyint(value);
  if (!(rounded >= INT32_MIN && rounded <= INT32_MAX))
    throw ERangeError();
  return static_cast<int32_t>(rounded);
}

[[noreturn]] void RaiseAtEof() { throw EDatabaseError("Reading at EOF"); }

} // namespace

TSQLFieldKind FieldKindOfSqlType(int16_t sqlType) {
  switch (sqlType) {
  case SQL_TINYINT:
  case SQL_INTEGER:
  case SQL_SMALLINT:
    return fkInteger;
  case SQL_BIGINT:
    return fkLargeInt;
  case SQL_UNKNOWN_TYPE:
  case SQL_NUMERIC:
  case SQL_DECIMAL:
    return fkNumeric;
  case SQL_FLOAT:
  case SQL_REAL:
  case SQL_DOUBLE:
    return fkFloat;
  case SQL_DATETIME:
  case SQL_TIME:
  case SQL_TIMESTAMP:
  case SQL_TYPE_DATE:
  case SQL_TYPE_TIME:
  case SQL_TYPE_TIMESTAMP:
    return fkDateTime;
  default:
    // The character and binary types, and every type the driver can only render as text.
    return fkString;
  }
}

TSQLFIELD::TSQLFIELD(TSQLRESULT *owner, int32_t columnNumber)
    : Owner(owner), ColumnNumber(columnNumber) {}

const uint8_t *TSQLFIELD::CurrentValue() const {
  const uint8_t *row = Owner->Eof ? nullptr : Owner->CurrentRow();
  if (!row)
    RaiseAtEof();
  uint32_t offset = Load<uint32_t>(row + sizeof(uint32_t) * (ColumnNumber - 1));
  return offset ? row + offset : nullptr;
}

std::string TSQLFIELD::AsString() const {
  const uint8_t *value = CurrentValue();
  if (!value)
    return "";
  switch (Kind) {
  case fkString:
    return std::string(reinterpret_cast<const char *>(value) + sizeof(uint32_t),
                       Load<uint32_t>(value));
  case fkInteger:
    return std::to_string(Load<int32_t>(value));
  case fkLargeInt:
    return std::to_string(Load<int64_t>(value));
  case fkFloat:
    return FormatGeneral(Load<double>(value));
  case fkNumeric:
    return FormatFixed(Load<double>(value), DecimalDigits);
  case fkDateTime:
    return FormatDateTime(Load<double>(value));
  default:
    return "";
  }
}

int32_t TSQLFIELD::AsInteger() const {
  const uint8_t *value = CurrentValue();
  if (!value)
    return 0;
  switch (Kind) {
  case fkString:
    return TextToInt(AsString(), 0);
  case fkInteger:
    return Load<int32_t>(value);
  case fkLargeInt: {
    int64_t v = Load<int64_t>(value);
    if (v < INT32_MIN || v > INT32_MAX)
      throw ERangeError();
    return static_cast<int32_t>(v);
  }
  case fkFloat:
  case fkNumeric:
    return RoundToInt(Load<double>(value));
  case fkDateTime:
    return static_cast<int32_t>(std::trunc(Load<double>(value)));
  default:
    return 0;
  }
}

double TSQLFIELD::AsFloat() const {
  const uint8_t *value = CurrentValue();
  if (!value)
    return 0;
  switch (Kind) {
  case fkString:
    return TextToFloat(AsString(), 0);
  case fkInteger:
    return Load<int32_t>(value);
  case fkLargeInt:
    return static_cast<double>(Load<int64_t>(value));
  case fkFloat:
  case fkNumeric:
  case fkDateTime:
    return Load<double>(value);
  default:
    return 0;
  }
}

double TSQLFIELD::AsDateTime() const {
  if (Kind == fkString)
    return TextToTime(AsString());
  return AsFloat();
}

TSQLRESULT::TSQLRESULT(TOdbcHandle &&stmt) : StmtHandle(std::move(stmt)) {
  SQLSMALLINT columns = 0;
  SQLNumResultCols(StmtHandle.Get(), &columns);
  FieldCount = columns;
  for (int32_t i = 1; i <= FieldCount; ++i)
    Fields.push_back(std::make_unique<TSQLFIELD>(this, i));
  RowCapacity = InitialRowCapacity;
  RowTable = std::make_unique<TPackedRow[]>(RowCapacity);
  DescribeColumns();
  // INSERT, UPDATE and DDL have no result columns and nothing to fetch.
  if (FieldCount == 0)
    AllFetched = true;
  else
    FetchNext();
}

TSQLRESULT::~TSQLRESULT() {
  // The rows and fields go first; the statement handle they were read from is released last.
  RowTable.reset();
  Fields.clear();
  StmtHandle.Reset();
}

void TSQLRESULT::DescribeColumns() {
  for (auto &field : Fields) {
    SQLCHAR name[47];
    SQLSMALLINT nameLength = 0, sqlType = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    if (!OdbcSucceeded(SQLDescribeCol(StmtHandle.Get(), field->ColumnNumber, name, sizeof name,
                                      &nameLength, &sqlType, &size, &digits, &nullable)))
      continue;
    field->Name.assign(reinterpret_cast<char *>(name),
                       std::clamp<size_t>(nameLength, 0, sizeof name - 1));
    field->SqlType = sqlType;
    field->Kind = FieldKindOfSqlType(sqlType);
    field->ColumnSize =
        static_cast<uint32_t>(std::min<SQLULEN>(size, std::numeric_limits<uint32_t>::max()));
    field->DecimalDigits = digits;
    field->Nullable = nullable != SQL_NO_NULLS;
  }
}

void TSQLRESULT::FetchNext() {
  if (AllFetched)
    return;
  SQLRETURN ret = SQLFetch(StmtHandle.Get());
  Eof = !OdbcSucceeded(ret);
  if (!Eof) {
    ++RecNo;
    ReadRowValues();
    return;
  }
  if (ret < 0)
    ReportFetchError(ret);
  AllFetched = true;
}

void TSQLRESULT::ReadRowValues() {
  for (auto &field : Fields) {
    int status = FetchFieldValue(StmtHandle.Get(), *field);
    if (!OdbcSucceeded(status))
      WriteDiagnosticLine(std::to_string(status) +
                          " - Error retrieving field value: " + field->Name);
  }
  StoreRow();
}

void TSQLRESULT::ReportFetchError(int ret) {
  WriteDiagnosticLine("fetch res=" + std::to_string(ret));
  int32_t native = 0;
  std::string message;
  GetDiagnostic(ODBC_HANDLE_STMT, StmtHandle.Get(), native, message);
  WriteDiagnosticLine("SQL ERROR: " + std::to_string(native));
  WriteDiagnosticLine(message);
  ShowMessageBox(message, "SQL error: " + std::to_string(native));
}

void TSQLRESULT::StoreRow() {
  if (RowCount == RowCapacity) {
    auto table = std::make_unique<TPackedRow[]>(static_cast<size_t>(RowCapacity) * 2);
    std::move(RowTable.get(), RowTable.get() + RowCount, table.get());
    RowTable = std::move(table);
    RowCapacity *= 2;
  }
  size_t size = sizeof(uint32_t) * FieldCount;
  for (const auto &field : Fields)
    size += PackedSize(*field);
  auto row = std::make_unique_for_overwrite<uint8_t[]>(size);
  uint8_t *offsets = row.get();
  uint8_t *value = row.get() + sizeof(uint32_t) * FieldCount;
  for (const auto &field : Fields) {
    bool stored = PackedSize(*field) > 0;
    offsets = Store(offsets, static_cast<uint32_t>(stored ? value - row.get() : 0));
    if (stored)
      value = PackValue(value, *field);
  }
  RowTable[RowCount++] = std::move(row);
}

void TSQLRESULT::FetchAll() {
  while (!AllFetched)
    FetchNext();
  First();
}

void TSQLRESULT::CheckFetched() const {
  if (!AllFetched)
    throw EDatabaseError("Movement in not fetched ResultSet");
}

void TSQLRESULT::GotoRecord(int32_t n) {
  CheckFetched();
  Eof = false;
  Bof = false;
  if (n < 1)
    Bof = true;
  else if (n > RowCount)
    Eof = true;
  else
    RecNo = n;
}

void TSQLRESULT::First() {
  CheckFetched();
  RecNo = 1;
  Eof = RowCount < 1;
  Bof = Eof;
}

void TSQLRESULT::Last() {
  CheckFetched();
  RecNo = RowCount;
  Eof = RowCount < 1;
  Bof = Eof;
}

void TSQLRESULT::Next() {
  CheckFetched();
  if (RecNo < RowCount)
    ++RecNo;
  else
    Eof = true;
  Bof = RowCount < 1;
}

void TSQLRESULT::Prior() {
  CheckFetched();
  if (RecNo > 1)
    --RecNo;
  else
    Bof = true;
  Eof = RowCount < 1;
}

TSQLFIELD *TSQLRESULT::FieldByIndex(int i) const {
  if (i < 1 || i > FieldCount)
    throw EDatabaseError("Invalid field index");
  return Fields[i - 1].get();
}

TSQLFIELD *TSQLRESULT::FieldByName(const std::string &name) const {
  int32_t index = FieldIndexByName(name);
  if (index < 0)
    throw EDatabaseError("Invalid field name: " + name);
  return Fields[index - 1].get();
}

int32_t TSQLRESULT::FieldIndexByName(const std::string &name) const {
  for (int32_t i = 0; i < FieldCount; ++i)
    if (CompareTextNoCase(Fields[i]->Name, name) == 0)
      return i + 1;
  return -1;
}

std::string TSQLRESULT::FieldName(int i) const { return FieldByIndex(i)->Name; }

const uint8_t *TSQLRESULT::CurrentRow() const {
  if (RecNo < 1 || RecNo > RowCount)
    return nullptr;
  return RowTable[RecNo - 1].get();
}

size_t TSQLRESULT::CurrentRowSize() const {
  const uint8_t *row = CurrentRow();
  if (!row)
    return 0;
  size_t end = sizeof(uint32_t) * FieldCount;
  for (const auto &field : Fields) {
    uint32_t offset = Load<uint32_t>(row + sizeof(uint32_t) * (field->ColumnNumber - 1));
    if (!offset)
      continue;
    switch (field->Kind) {
    case fkString:
      end = offset + sizeof(uint32_t) + Load<uint32_t>(row + offset);
      break;
    case fkInteger:
      end = offset + sizeof(int32_t);
      break;
    default:
      end = offset + sizeof(double);
    }
  }
  return end;
}

std::string TSQLRESULT::StagedText(int i) const {
  const TSQLFIELD &field = *FieldByIndex(i);
  if (field.Kind == fkUnknown)
    return "?Unknown?";
  if (field.IsNull)
    return "<null>";
  switch (field.Kind) {
  case fkString:
    return field.StrValue;
  case fkInteger:
    return std::to_string(field.IntValue);
  case fkLargeInt:
    return std::to_string(field.Int64Value);
  case fkFloat:
    return FormatGeneral(field.FloatValue);
  case fkNumeric:
    return FormatFixed(field.FloatValue, field.DecimalDigits);
  default:
    return FormatDateTime(field.DateTimeValue);
  }
}
