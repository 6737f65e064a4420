#include "db/sqlresult.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>

#include "core/stringlist.h"
#include "core/text16.h"
#include "db/odbcconn.h"
#include "db/odbctext.h"
#include "db/sqlconvert.h"

static_assert(std::endian::native == std::endian::little, "packed rows are little-endian");

namespace {

constexpr int32_t InitialRowCapacity = 256;
// Rows are packed one after the other into blocks that grow from 16 KiB to 1 MiB, so that a
// large result costs a few hundred allocations instead of one per row.
constexpr size_t FirstBlockSize = 16 * 1024;
constexpr size_t LargestBlockSize = 1024 * 1024;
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

// Bytes before the terminator (a NUL of terminator bytes) in a piece of size bytes.
size_t TerminatedLength(const char *piece, SQLLEN size, SQLLEN terminator) {
  SQLLEN n = 0;
  while (n + terminator <= size &&
         !std::all_of(piece + n, piece + n + terminator, [](char c) { return c == '\0'; }))
    n += terminator;
  return static_cast<size_t>(n);
}

// The UTF-16 bytes (low byte first) of a character value in its escaped 8-bit form, in place.
void EscapeUtf16(std::string &value) {
  const size_t units = value.size() / 2;
  bool plain = true;
  for (size_t i = 0; i < units && plain; ++i)
    plain = value[2 * i + 1] == '\0' && static_cast<unsigned char>(value[2 * i]) < 0x80 &&
            value[2 * i] != '^';
  if (!plain) {
    std::u16string text(units, u'\0');
    std::memcpy(text.data(), value.data(), 2 * units);
    value = FromUtf16(text.data(), units);
    return;
  }
  for (size_t i = 0; i < units; ++i)
    value[i] = value[2 * i];
  value.resize(units);
}

// UTF-8 bytes of a value in their escaped 8-bit form, in place.
void EscapeUtf8(std::string &value) {
  if (std::any_of(value.begin(), value.end(),
                  [](char c) { return static_cast<unsigned char>(c) >= 0x80 || c == '^' || !c; }))
    value = FromUtf8(value.data(), value.size());
}

// Reads a character or binary value whole: a first piece of 256 bytes (into a buffer on the
// stack, so that the short values of most columns cost no allocation), then, while the driver
// reports truncation, the rest it announces, or as much again as has arrived when it cannot say
// how much remains (SQL_NO_TOTAL). Returns the first failing status, else the first call's.
SQLRETURN GetLongData(SQLHSTMT stmt, SQLUSMALLINT column, SQLSMALLINT cType, std::string &value,
                      SQLLEN &ind) {
  const SQLLEN terminator = cType == SQL_C_CHAR ? 1 : cType == SQL_C_WCHAR ? sizeof(SQLWCHAR) : 0;
  char firstPiece[FirstPieceSize];
  ind = 0;
  SQLRETURN first = SQLGetData(stmt, column, cType, firstPiece, FirstPieceSize, &ind);
  if (!OdbcSucceeded(first) || ind == SQL_NULL_DATA) {
    value.clear();
    return first;
  }
  SQLLEN room = FirstPieceSize - terminator;
  if (ind >= 0 && ind <= room) {
    value.assign(firstPiece, static_cast<size_t>(ind));
    return first;
  }
  size_t have = first == SQL_SUCCESS && terminator
                    ? TerminatedLength(firstPiece, FirstPieceSize, terminator)
                    : static_cast<size_t>(room);
  value.assign(firstPiece, have);
  SQLRETURN ret = first;
  while (ret == SQL_SUCCESS_WITH_INFO) {
    const SQLLEN piece =
        (ind >= 0 ? ind - room : std::max<SQLLEN>(static_cast<SQLLEN>(have), FirstPieceSize)) +
        terminator;
    value.resize(have + piece);
    ind = 0;
    ret = SQLGetData(stmt, column, cType, value.data() + have, piece, &ind);
    if (ret == SQL_NO_DATA)
      break;
    if (!OdbcSucceeded(ret)) {
      first = ret;
      break;
    }
    room = piece - terminator;
    if (ind >= 0 && ind <= room)
      have += static_cast<size_t>(ind);
    else if (ret == SQL_SUCCESS && terminator)
      have += TerminatedLength(value.data() + have, piece, terminator);
    else
      have += static_cast<size_t>(room);
  }
  value.resize(have);
  return first;
}

bool IsTimeType(int16_t sqlType) { return sqlType == SQL_TYPE_TIME || sqlType == SQL_TIME; }

// The number or date-time in the field's text, into its staging value; false when the kind
// cannot hold it (a text in a number column, a date of another era, a 64-bit value in a 32-bit
// column), so that the text is kept instead.
bool ParseStaged(TSQLFIELD &field) {
  const std::string &text = field.StrValue;
  switch (field.Kind) {
  case fkInteger: {
    int64_t v = 0;
    if (!ParseInt64(text, v) || v < INT32_MIN || v > INT32_MAX)
      return false;
    field.IntValue = static_cast<int32_t>(v);
    return true;
  }
  case fkLargeInt:
    return ParseInt64(text, field.Int64Value);
  case fkFloat:
    return ParseDouble(text, field.FloatValue);
  case fkNumeric:
    // Kept as its exact decimal text; only a text that is no decimal (NaN) is marked.
    return IsDecimalText(text);
  case fkDateTime:
    return IsTimeType(field.SqlType) ? ParseTimeText(text, field.DateTimeValue)
                                     : ParseDateTimeText(text, field.DateTimeValue);
  default:
    return true;
  }
}

// The C type a field's value is read as: binary data as bytes, character data as UTF-16 from
// drivers with the wide calls and as UTF-8 from the others, numbers and date-times as the
// driver's text (ASCII), which is parsed here, strictly: a driver converting to a C type turns
// what it cannot convert into NULL or a wrong number ("12abc" gives 12).
SQLSMALLINT FetchType(const TSQLFIELD &field, bool wide) {
  if (field.Kind != fkString)
    return SQL_C_CHAR;
  if (IsBinaryType(field.SqlType))
    return SQL_C_BINARY;
  return wide ? SQL_C_WCHAR : SQL_C_CHAR;
}

// Completes the staging of a value whose bytes of C type cType are in StrValue: parsed into its
// kind, marked when the kind cannot hold it, escaped.
void FinishStaged(TSQLFIELD &field, SQLSMALLINT cType, bool isNull) {
  field.IsNull = isNull;
  field.IsText = !field.IsNull && !ParseStaged(field);
  if (cType == SQL_C_WCHAR)
    EscapeUtf16(field.StrValue);
  else if (field.IsText || (cType == SQL_C_CHAR && field.Kind == fkString))
    EscapeUtf8(field.StrValue);
}

// Reads the column of the row SQLFetch positioned on into the field's staging value, text in
// its escaped 8-bit form.
int FetchFieldValue(SQLHSTMT stmt, TSQLFIELD &field, bool wide) {
  if (field.Kind == fkUnknown)
    return UnfetchedStatus;
  const auto column = static_cast<SQLUSMALLINT>(field.ColumnNumber);
  const SQLSMALLINT cType = FetchType(field, wide);
  SQLLEN ind = 0;
  SQLRETURN ret = GetLongData(stmt, column, cType, field.StrValue, ind);
  // A value that could not be read is stored as NULL, never as the row before's value.
  FinishStaged(field, cType, !OdbcSucceeded(ret) || ind == SQL_NULL_DATA);
  return ret;
}

// Rows per SQLFetch of block fetching.
constexpr SQLULEN BlockRows = 1000;
// The most bytes a bound row may take (the buffers of a block hold BlockRows of them), and the
// longest character or binary column that is bound.
constexpr SQLLEN MaxBoundRowBytes = 4096;
constexpr uint32_t MaxBoundColumnSize = 1000;

// The bytes of a bound buffer for one value of the field, terminator included; 0 when the
// column is not bound (unfetched) and -1 when its values have no modest bound. The texts of
// numbers and date-times have a length of their own; character and binary columns are bound up
// to a size of MaxBoundColumnSize (long types included: drivers report them with a declared
// size, or with a cap of their own far above it). A value longer than its buffer (a driver's own
// format, a size the driver reported short) is read again whole.
SQLLEN BoundWidth(const TSQLFIELD &field, bool wide) {
  switch (field.Kind) {
  case fkUnknown:
    return 0;
  case fkInteger:
    return 16;
  case fkLargeInt:
    return 24;
  case fkFloat:
    return 32;
  case fkNumeric:
    return std::min<SQLLEN>(field.ColumnSize, 60) + 4;
  case fkDateTime:
    return 40;
  default:
    break;
  }
  if (field.ColumnSize == 0 || field.ColumnSize > MaxBoundColumnSize)
    return -1;
  const SQLSMALLINT cType = FetchType(field, wide);
  const SQLLEN size = field.ColumnSize;
  return cType == SQL_C_BINARY ? size : cType == SQL_C_WCHAR ? 2 * (size + 1) : 4 * size + 1;
}

// Bytes of the field's staging value in a packed row; nothing for NULL and unfetched columns.
size_t PackedSize(const TSQLFIELD &field) {
  if (field.Kind == fkUnknown || field.IsNull)
    return 0;
  if (field.IsText || field.Kind == fkString || field.Kind == fkNumeric)
    return sizeof(uint32_t) + field.StrValue.size();
  return field.Kind == fkInteger ? sizeof(int32_t) : sizeof(double);
}

uint8_t *PackValue(uint8_t *p, const TSQLFIELD &field) {
  if (field.IsText || field.Kind == fkString || field.Kind == fkNumeric) {
    p = Store(p, static_cast<uint32_t>(field.StrValue.size()));
    std::memcpy(p, field.StrValue.data(), field.StrValue.size());
    return p + field.StrValue.size();
  }
  switch (field.Kind) {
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

std::string TextAt(const uint8_t *value) {
  return std::string(reinterpret_cast<const char *>(value) + sizeof(uint32_t),
                     Load<uint32_t>(value));
}

int32_t RoundToInt(double value) {
  double rounded = std::nearbyint(value);
  if (!(rounded >= INT32_MIN && rounded <= INT32_MAX))
    throw ERangeError();
  return static_cast<int32_t>(rounded);
}

// A number kept as text: a whole number in 64 bits keeps the range rule of the integers (a 32-bit
// column holding 10000000000 raises), a decimal rounds as a float does, anything else is 0.
int32_t TextToInteger(const std::string &text) {
  int64_t whole = 0;
  if (ParseInt64(text, whole)) {
    if (whole < INT32_MIN || whole > INT32_MAX)
      throw ERangeError();
    return static_cast<int32_t>(whole);
  }
  double number = 0;
  if (ParseDouble(text, number))
    return RoundToInt(number);
  return 0;
}

// A single-precision value as its own shortest text: 0.1 rather than 0.100000001490116.
std::string FormatSingle(double value) {
  char text[32];
  auto result = std::to_chars(text, text + sizeof text, static_cast<float>(value));
  return std::string(text, result.ptr);
}

TFETCHERRORHOOK FetchErrorHook;

// Half of the memory the system reports available now, the most a result's rows may take; no
// limit when the system does not say.
size_t HalfOfAvailableMemory() {
  std::ifstream meminfo("/proc/meminfo");
  std::string key;
  size_t kib = 0;
  while (meminfo >> key >> kib) {
    if (key == "MemAvailable:")
      return kib * 1024 / 2;
    meminfo.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
  }
  return std::numeric_limits<size_t>::max();
}

[[noreturn]] void RaiseAtEof() { throw EDatabaseError("Reading at EOF"); }

} // namespace

// Column-wise bound buffers of BlockRows rows for every fetched column, bound to the statement
// for as long as the block lives; afterwards the statement fetches one row at a time again.
class TSQLRESULT::TRowBlock {
public:
  TRowBlock(SQLHSTMT stmt, const std::vector<std::unique_ptr<TSQLFIELD>> &fields, bool wide)
      : Status(BlockRows), FStmt(stmt) {
    for (const auto &field : fields) {
      const SQLLEN width = BoundWidth(*field, wide);
      FColumns.push_back({FetchType(*field, wide), width,
                          std::vector<char>(static_cast<size_t>(width) * BlockRows),
                          std::vector<SQLLEN>(width ? BlockRows : 0)});
    }
    SQLSetStmtAttr(FStmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(BlockRows), 0);
    SQLSetStmtAttr(FStmt, SQL_ATTR_ROWS_FETCHED_PTR, &Rows, 0);
    SQLSetStmtAttr(FStmt, SQL_ATTR_ROW_STATUS_PTR, Status.data(), 0);
  }
  ~TRowBlock() {
    SQLFreeStmt(FStmt, SQL_UNBIND);
    SQLSetStmtAttr(FStmt, SQL_ATTR_ROW_STATUS_PTR, nullptr, 0);
    SQLSetStmtAttr(FStmt, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0);
    SQLSetStmtAttr(FStmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN{1}), 0);
  }
  TRowBlock(const TRowBlock &) = delete;
  TRowBlock &operator=(const TRowBlock &) = delete;

  // The next block of rows. Rows and Status are cleared first, so that what a failing fetch
  // leaves unset counts as no row.
  SQLRETURN Fetch() {
    if (!FBound)
      Bind();
    Rows = 0;
    std::fill(Status.begin(), Status.end(), SQLUSMALLINT{SQL_ROW_NOROW});
    return SQLFetch(FStmt);
  }
  // The rows the block delivered: after a failed fetch those before the first the driver did
  // not say it read, else those before the first missing one.
  size_t Delivered(bool failed) const {
    const size_t rows = failed ? BlockRows : std::min<size_t>(Rows, BlockRows);
    size_t n = 0;
    while (n < rows && (Status[n] == SQL_ROW_SUCCESS || Status[n] == SQL_ROW_SUCCESS_WITH_INFO ||
                        (!failed && Status[n] == SQL_ROW_ERROR)))
      ++n;
    return n;
  }
  // Whether reading row r failed in the driver (its values are then read one by one).
  bool Failed(size_t r) const { return Status[r] == SQL_ROW_ERROR; }
  // Stages field's value of row r; false when it did not fit its buffer.
  bool Stage(TSQLFIELD &field, size_t r) {
    const TColumn &column = FColumns[field.ColumnNumber - 1];
    const SQLLEN ind = column.Ind[r];
    if (ind == SQL_NULL_DATA) {
      field.StrValue.clear();
      FinishStaged(field, column.CType, true);
      return true;
    }
    const SQLLEN terminator = column.CType == SQL_C_CHAR    ? 1
                              : column.CType == SQL_C_WCHAR ? sizeof(SQLWCHAR)
                                                            : 0;
    if (ind < 0 || ind > column.Width - terminator)
      return false;
    field.StrValue.assign(column.Data.data() + r * static_cast<size_t>(column.Width),
                          static_cast<size_t>(ind));
    FinishStaged(field, column.CType, false);
    return true;
  }
  // Makes row r the statement's current row for SQLGetData, with the buffers unbound (they
  // keep the block's values; Fetch binds them again).
  SQLRETURN Position(size_t r) {
    SQLFreeStmt(FStmt, SQL_UNBIND);
    FBound = false;
    return SQLSetPos(FStmt, static_cast<SQLSETPOSIROW>(r + 1), SQL_POSITION, SQL_LOCK_NO_CHANGE);
  }

  SQLULEN Rows = 0;
  std::vector<SQLUSMALLINT> Status;

private:
  struct TColumn {
    SQLSMALLINT CType;
    SQLLEN Width; // bytes per value, 0 for a column that is not fetched
    std::vector<char> Data;
    std::vector<SQLLEN> Ind;
  };
  SQLHSTMT FStmt;
  std::vector<TColumn> FColumns;
  bool FBound = false;

  void Bind() {
    for (size_t i = 0; i < FColumns.size(); ++i) {
      TColumn &column = FColumns[i];
      if (column.Width)
        SQLBindCol(FStmt, static_cast<SQLUSMALLINT>(i + 1), column.CType, column.Data.data(),
                   column.Width, column.Ind.data());
    }
    FBound = true;
  }
};

void SetFetchErrorHook(TFETCHERRORHOOK hook) { FetchErrorHook = std::move(hook); }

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

TSQLFIELD::TStored TSQLFIELD::CurrentValue() const {
  const uint8_t *row = Owner->Eof ? nullptr : Owner->CurrentRow();
  if (!row)
    RaiseAtEof();
  uint32_t offset = Load<uint32_t>(row + sizeof(uint32_t) * (ColumnNumber - 1));
  if (!offset)
    return {nullptr, false};
  return {row + (offset & ~PackedTextFlag), (offset & PackedTextFlag) != 0};
}

std::string TSQLFIELD::AsString() const {
  const TStored value = CurrentValue();
  if (!value.At)
    return "";
  if (value.Text)
    return TextAt(value.At);
  switch (Kind) {
  case fkString:
    return TextAt(value.At);
  case fkInteger:
    return std::to_string(Load<int32_t>(value.At));
  case fkLargeInt:
    return std::to_string(Load<int64_t>(value.At));
  case fkFloat:
    return SqlType == SQL_REAL ? FormatSingle(Load<double>(value.At))
                               : FormatGeneral(Load<double>(value.At));
  case fkNumeric:
    return PadDecimals(TextAt(value.At), DecimalDigits);
  case fkDateTime:
    return IsTimeType(SqlType) ? FormatTime(Load<double>(value.At))
                               : FormatDateTime(Load<double>(value.At));
  default:
    return "";
  }
}

int32_t TSQLFIELD::AsInteger() const {
  const TStored value = CurrentValue();
  if (!value.At)
    return 0;
  if (value.Text || Kind == fkNumeric)
    return TextToInteger(TextAt(value.At));
  switch (Kind) {
  case fkString:
    return TextToInt(TextAt(value.At), 0);
  case fkInteger:
    return Load<int32_t>(value.At);
  case fkLargeInt: {
    int64_t v = Load<int64_t>(value.At);
    if (v < INT32_MIN || v > INT32_MAX)
      throw ERangeError();
    return static_cast<int32_t>(v);
  }
  case fkFloat:
    return RoundToInt(Load<double>(value.At));
  case fkDateTime:
    return static_cast<int32_t>(std::trunc(Load<double>(value.At)));
  default:
    return 0;
  }
}

double TSQLFIELD::AsFloat() const {
  const TStored value = CurrentValue();
  if (!value.At)
    return 0;
  if (value.Text || Kind == fkString || Kind == fkNumeric)
    return TextToFloat(TextAt(value.At), 0);
  switch (Kind) {
  case fkInteger:
    return Load<int32_t>(value.At);
  case fkLargeInt:
    return static_cast<double>(Load<int64_t>(value.At));
  default:
    return Load<double>(value.At);
  }
}

double TSQLFIELD::AsDateTime() const {
  const TStored value = CurrentValue();
  if (value.At && (value.Text || Kind == fkString))
    return TextToTime(TextAt(value.At));
  return AsFloat();
}

TSQLRESULT::TSQLRESULT(TOdbcHandle &&stmt, bool wideDriver, bool blockFetch)
    : StmtHandle(std::move(stmt)), FWideDriver(wideDriver), FBlockFetch(blockFetch),
      FMemoryLimit(HalfOfAvailableMemory()) {
  SQLSMALLINT columns = 0;
  SQLNumResultCols(StmtHandle.Get(), &columns);
  FieldCount = columns;
  for (int32_t i = 1; i <= FieldCount; ++i)
    Fields.push_back(std::make_unique<TSQLFIELD>(this, i));
  RowCapacity = InitialRowCapacity;
  RowTable = std::make_unique<TPackedRow[]>(RowCapacity);
  DescribeColumns();
  // Only a result that the driver holds whole (it can tell how many rows it has) is read in
  // blocks: a driver that reads on from the server inside a block fetch may fail there, and
  // the rows of the block it had already read are then lost, where row by row they are kept.
  SQLLEN rows = -1;
  FBlockFetch = FBlockFetch && OdbcSucceeded(SQLRowCount(StmtHandle.Get(), &rows)) && rows >= 0;
  // INSERT, UPDATE and DDL have no result columns and nothing to fetch.
  if (FieldCount == 0)
    EndFetch(feComplete);
  else
    FetchNext();
}

TSQLRESULT::~TSQLRESULT() {
  // The rows and fields go first; the statement handle they were read from is released last.
  RowTable.reset();
  FBlocks.clear();
  Fields.clear();
  StmtHandle.Reset();
}

void TSQLRESULT::DescribeColumns() {
  // The name buffer holds 47 characters with the terminating NUL.
  constexpr SQLSMALLINT nameSize = 47;
  for (auto &field : Fields) {
    SQLSMALLINT nameLength = 0, sqlType = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    const auto column = static_cast<SQLUSMALLINT>(field->ColumnNumber);
    if (FWideDriver) {
      SQLWCHAR name[nameSize];
      if (!OdbcSucceeded(SQLDescribeColW(StmtHandle.Get(), column, name, nameSize, &nameLength,
                                         &sqlType, &size, &digits, &nullable)))
        continue;
      field->Name = FromUtf16(reinterpret_cast<char16_t *>(name),
                              std::clamp<size_t>(nameLength, 0, nameSize - 1));
    } else {
      // Room for 46 characters of up to four UTF-8 bytes each; the name is cut to 46 after.
      SQLCHAR name[4 * (nameSize - 1) + 1];
      if (!OdbcSucceeded(SQLDescribeCol(StmtHandle.Get(), column, name, sizeof name, &nameLength,
                                        &sqlType, &size, &digits, &nullable)))
        continue;
      std::string bytes(reinterpret_cast<char *>(name),
                        std::clamp<size_t>(nameLength, 0, sizeof name - 1));
      Text16 text = Str8To16(FromUtf8(bytes.data(), bytes.size()));
      SetLength16(text, std::min(Length16(text), nameSize - 1));
      field->Name = Str16To8(text);
    }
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
  if (FStopRequested) {
    EndFetch(feStopped);
    return;
  }
  SQLRETURN ret = SQLFetch(StmtHandle.Get());
  if (!OdbcSucceeded(ret)) {
    if (ret < 0)
      ReportFetchError(ret);
    EndFetch(ret < 0 ? feError : feComplete);
    return;
  }
  ReadRowValues();
  if (!StoreRow()) {
    EndFetch(feMemoryLimit);
    return;
  }
  Eof = false;
  ++RecNo;
}

void TSQLRESULT::EndFetch(TFetchEnd reason) {
  Eof = true;
  AllFetched = true;
  FFetchEnd = reason;
  // The rows not read stay with the driver: close the cursor so that the connection is free.
  if (reason == feStopped || reason == feMemoryLimit)
    SQLFreeStmt(StmtHandle.Get(), SQL_CLOSE);
}

void TSQLRESULT::ReadRowValues() {
  for (auto &field : Fields) {
    int status = FetchFieldValue(StmtHandle.Get(), *field, FWideDriver);
    if (!OdbcSucceeded(status))
      WriteDiagnosticLine(std::to_string(status) +
                          " - Error retrieving field value: " + field->Name);
  }
}

void TSQLRESULT::ReportFetchError(int ret) {
  WriteDiagnosticLine("fetch res=" + std::to_string(ret));
  int32_t native = 0;
  std::string message;
  GetDiagnostic(ODBC_HANDLE_STMT, StmtHandle.Get(), native, message, FWideDriver);
  WriteDiagnosticLine("SQL ERROR: " + std::to_string(native));
  WriteDiagnosticLine(message);
  if (FetchErrorHook)
    FetchErrorHook(message, "SQL error: " + std::to_string(native));
}

bool TSQLRESULT::StoreRow() {
  size_t size = sizeof(uint32_t) * FieldCount;
  for (const auto &field : Fields)
    size += PackedSize(*field);
  const size_t capacity = RowCount == RowCapacity ? 2 * static_cast<size_t>(RowCapacity)
                                                  : static_cast<size_t>(RowCapacity);
  const bool newBlock = size > FBlockFree;
  const size_t block = newBlock ? NextBlockSize(size) : 0;
  if (FBlockBytes + block + capacity * sizeof(TPackedRow) > FMemoryLimit)
    return false;
  if (RowCount == RowCapacity) {
    auto table = std::make_unique<TPackedRow[]>(capacity);
    std::copy(RowTable.get(), RowTable.get() + RowCount, table.get());
    RowTable = std::move(table);
    RowCapacity = static_cast<int32_t>(capacity);
  }
  if (newBlock) {
    FBlocks.push_back(std::make_unique_for_overwrite<uint8_t[]>(block));
    FBlockBytes += block;
    FNextRow = FBlocks.back().get();
    FBlockFree = block;
  }
  uint8_t *row = FNextRow;
  FNextRow += size;
  FBlockFree -= size;
  uint8_t *offsets = row;
  uint8_t *value = row + sizeof(uint32_t) * FieldCount;
  for (const auto &field : Fields) {
    uint32_t offset = 0;
    if (PackedSize(*field) > 0)
      offset = static_cast<uint32_t>(value - row) | (field->IsText ? PackedTextFlag : 0);
    offsets = Store(offsets, offset);
    if (offset)
      value = PackValue(value, *field);
  }
  RowTable[RowCount++] = row;
  return true;
}

void TSQLRESULT::FetchAll() {
  // Reports at whole multiples of the interval, so that the caller's check costs nothing per row.
  int32_t nextReport = (RowCount / FetchProgressInterval + 1) * FetchProgressInterval;
  if (!AllFetched && FetchesInBlocks())
    FetchBlocks(nextReport);
  while (!AllFetched) {
    FetchNext();
    ReportProgress(nextReport);
  }
  First();
}

void TSQLRESULT::ReportProgress(int32_t &nextReport) {
  if (RowCount == nextReport && !AllFetched) {
    nextReport += FetchProgressInterval;
    if (FOnFetchProgress)
      FOnFetchProgress(RowCount);
  }
}

bool TSQLRESULT::FetchesInBlocks() const {
  if (!FBlockFetch)
    return false;
  SQLLEN rowBytes = 0;
  for (const auto &field : Fields) {
    const SQLLEN width = BoundWidth(*field, FWideDriver);
    if (width < 0)
      return false;
    rowBytes += width;
  }
  return rowBytes <= MaxBoundRowBytes;
}

// Each row of a block is staged and stored as FetchNext would do it, with the stop request, the
// memory limit and the progress callback seen before and after every row; the rows the driver
// delivered beyond a stop stay unread.
void TSQLRESULT::FetchBlocks(int32_t &nextReport) {
  TRowBlock block(StmtHandle.Get(), Fields, FWideDriver);
  while (!AllFetched) {
    if (FStopRequested) {
      EndFetch(feStopped);
      return;
    }
    const SQLRETURN ret = block.Fetch();
    const size_t rows = OdbcSucceeded(ret) || ret < 0 ? block.Delivered(ret < 0) : 0;
    // The end of the data (also a block without rows, which would otherwise come again).
    if (ret >= 0 && rows == 0) {
      EndFetch(feComplete);
      return;
    }
    for (size_t r = 0; r < rows && !AllFetched; ++r) {
      if (FStopRequested) {
        EndFetch(feStopped);
        return;
      }
      if (!StageBlockRow(block, r))
        return;
      if (!StoreRow()) {
        EndFetch(feMemoryLimit);
        return;
      }
      Eof = false;
      ++RecNo;
      ReportProgress(nextReport);
    }
    // A failed fetch: the rows before it are kept.
    if (!AllFetched && !OdbcSucceeded(ret)) {
      ReportFetchError(ret);
      EndFetch(feError);
    }
  }
}

bool TSQLRESULT::StageBlockRow(TRowBlock &block, size_t r) {
  bool whole = !block.Failed(r);
  for (auto &field : Fields)
    if (field->Kind != fkUnknown && whole)
      whole = block.Stage(*field, r);
  if (!whole) {
    // A value longer than the size the driver reported, or a row the driver could not convert:
    // the row is read again from its place in the block, value by value as the row by row path
    // reads it.
    const SQLRETURN ret = block.Position(r);
    if (!OdbcSucceeded(ret)) {
      ReportFetchError(ret);
      EndFetch(feError);
      return false;
    }
    ReadRowValues();
    return true;
  }
  for (auto &field : Fields)
    if (field->Kind == fkUnknown)
      WriteDiagnosticLine(std::to_string(UnfetchedStatus) +
                          " - Error retrieving field value: " + field->Name);
  return true;
}

size_t TSQLRESULT::NextBlockSize(size_t rowSize) const {
  const size_t doubled = FirstBlockSize << std::min<size_t>(FBlocks.size(), 16);
  return std::max(rowSize, std::min(doubled, LargestBlockSize));
}

void TSQLRESULT::SetFetchProgress(TFETCHPROGRESS callback) {
  FOnFetchProgress = std::move(callback);
}

void TSQLRESULT::RequestStop() { FStopRequested = true; }

void TSQLRESULT::LowerMemoryLimit(size_t bytes) { FMemoryLimit = std::min(FMemoryLimit, bytes); }

size_t TSQLRESULT::RowBytes() const {
  return FBlockBytes + static_cast<size_t>(RowCapacity) * sizeof(TPackedRow);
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
  return RowTable[RecNo - 1];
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
    const bool text =
        (offset & PackedTextFlag) || field->Kind == fkString || field->Kind == fkNumeric;
    offset &= ~PackedTextFlag;
    if (text)
      end = offset + sizeof(uint32_t) + Load<uint32_t>(row + offset);
    else
      end = offset + (field->Kind == fkInteger ? sizeof(int32_t) : sizeof(double));
  }
  return end;
}

std::string TSQLRESULT::StagedText(int i) const {
  const TSQLFIELD &field = *FieldByIndex(i);
  if (field.Kind == fkUnknown)
    return "?Unknown?";
  if (field.IsNull)
    return "<null>";
  if (field.IsText)
    return field.StrValue;
  switch (field.Kind) {
  case fkString:
  case fkNumeric:
    return field.StrValue;
  case fkInteger:
    return std::to_string(field.IntValue);
  case fkLargeInt:
    return std::to_string(field.Int64Value);
  case fkFloat:
    return FormatGeneral(field.FloatValue);
  default:
    return FormatDateTime(field.DateTimeValue);
  }
}
