#include "db/sqlresult.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <string_view>
#include <utility>

#include "core/text16.h"
#include "db/odbcdiag.h"
#include "db/odbctext.h"
#include "db/sqlcancel.h"
#include "db/sqlconvert.h"

namespace {

// The first piece of a character or binary value; longer values take further calls.
constexpr SQLLEN FirstPieceSize = 256;
// The status of a column that is not fetched.
constexpr int UnfetchedStatus = 9999;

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

// The longest piece of a long value read per call: a value in another encoding than its kept
// form is converted a piece at a time, never whole beside it.
constexpr SQLLEN LongPieceSize = 1 << 20;

// Turns the pieces of a value of the C type into its kept form as they arrive: character data
// (UTF-16 or UTF-8) into the escaped 8-bit form, binary data as it is.
class TVALUEPIECES {
public:
  TVALUEPIECES(std::string &out, SQLSMALLINT cType) : FOut(out), FCType(cType) { FOut.clear(); }

  void Add(const char *bytes, size_t count) {
    if (FCType == SQL_C_BINARY)
      FOut.append(bytes, count);
    else if (FCType == SQL_C_WCHAR)
      AddUtf16(bytes, count);
    else
      AddUtf8(bytes, count);
  }
  // What is left of a sequence that the last piece cut (a UTF-8 character, half a code unit)
  // stands for itself, as it would at the end of the whole value.
  void Finish() {
    if (!FCarry.empty())
      FOut += FromUtf8(FCarry.data(), FCarry.size());
    FCarry.clear();
  }

private:
  std::string &FOut;
  SQLSMALLINT FCType;
  std::string FCarry;
  std::u16string FUnits;

  void AddUtf16(const char *bytes, size_t count) {
    const size_t units = count / 2;
    bool plain = true;
    for (size_t i = 0; i < units && plain; ++i)
      plain = bytes[2 * i + 1] == '\0' && static_cast<unsigned char>(bytes[2 * i]) < 0x80 &&
              bytes[2 * i] != '^';
    if (plain) {
      for (size_t i = 0; i < units; ++i)
        FOut += bytes[2 * i];
      return;
    }
    // Each code unit has an escaped form of its own: the pieces' forms join as the whole's.
    FUnits.resize(units);
    std::memcpy(FUnits.data(), bytes, 2 * units);
    FOut += FromUtf16(FUnits.data(), units);
  }

  void AddUtf8(const char *bytes, size_t count) {
    // ASCII without the escape character is its own escaped form, appended as it is.
    if (FCarry.empty() && IsPlainAscii({bytes, count})) {
      FOut.append(bytes, count);
      return;
    }
    std::string_view piece(bytes, count);
    if (!FCarry.empty()) {
      FCarry.append(piece);
      piece = FCarry;
    }
    // A character that the piece cuts short waits for the rest of its bytes.
    size_t keep = piece.size();
    for (size_t back = 1; back <= 3 && back <= piece.size(); ++back) {
      const auto byte = static_cast<unsigned char>(piece[piece.size() - back]);
      if (byte < 0x80)
        break;
      if (byte >= 0xC0) {
        const size_t length = byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
        if (length > back)
          keep = piece.size() - back;
        break;
      }
    }
    FOut += FromUtf8(piece.data(), keep);
    FCarry = std::string(piece.substr(keep));
  }
};

// Reads a character or binary value whole into value, in its kept form: a first piece of 256
// bytes (into a buffer on the stack, so that the short values of most columns cost no
// allocation), then, while the driver reports truncation, pieces of at most LongPieceSize of
// the rest it announces, or of LongPieceSize when it cannot say how much remains (SQL_NO_TOTAL).
// Returns the first failing status, else the first call's.
SQLRETURN GetLongData(SQLHSTMT stmt, SQLUSMALLINT column, SQLSMALLINT cType, std::string &value,
                      SQLLEN &ind) {
  const SQLLEN terminator = cType == SQL_C_CHAR ? 1 : cType == SQL_C_WCHAR ? sizeof(SQLWCHAR) : 0;
  char firstPiece[FirstPieceSize];
  ind = 0;
  SQLRETURN first = SQLGetData(stmt, column, cType, firstPiece, FirstPieceSize, &ind);
  TVALUEPIECES pieces(value, cType);
  if (!OdbcSucceeded(first) || ind == SQL_NULL_DATA)
    return first;
  SQLLEN room = FirstPieceSize - terminator;
  if (ind >= 0 && ind <= room) {
    pieces.Add(firstPiece, static_cast<size_t>(ind));
    pieces.Finish();
    return first;
  }
  // The kept form of ASCII has a byte per character; a character beyond ISO 8859-1 takes an
  // escape of several. Room for a quarter more is reserved, so that a few such characters do not
  // make the string double at its end (the room not written to takes no memory).
  if (ind > 0) {
    const auto bytes = static_cast<size_t>(cType == SQL_C_WCHAR ? ind / 2 : ind);
    value.reserve(bytes + bytes / 4 + 64);
  }
  pieces.Add(firstPiece, first == SQL_SUCCESS && terminator
                             ? TerminatedLength(firstPiece, FirstPieceSize, terminator)
                             : static_cast<size_t>(room));
  std::string piece;
  SQLRETURN ret = first;
  while (ret == SQL_SUCCESS_WITH_INFO) {
    const SQLLEN size =
        (ind >= 0 ? std::min<SQLLEN>(ind - room, LongPieceSize) : LongPieceSize) + terminator;
    piece.resize(static_cast<size_t>(size));
    ind = 0;
    ret = SQLGetData(stmt, column, cType, piece.data(), size, &ind);
    if (ret == SQL_NO_DATA)
      break;
    if (!OdbcSucceeded(ret)) {
      first = ret;
      break;
    }
    room = size - terminator;
    if (ind >= 0 && ind <= room)
      pieces.Add(piece.data(), static_cast<size_t>(ind));
    else if (ret == SQL_SUCCESS && terminator)
      pieces.Add(piece.data(), TerminatedLength(piece.data(), size, terminator));
    else
      pieces.Add(piece.data(), static_cast<size_t>(room));
  }
  pieces.Finish();
  return first;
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

// The database's own text where the driver renders a value otherwise: PostgreSQL writes a
// boolean as "t" or "f" (its driver as 1 or 0, -1 with TrueIsMinus1) and a UUID in lower case
// (its driver in upper case). RendersOtherwise tells the columns whose values may need it.
bool RendersOtherwise(const TSQLFIELD &field) {
  return field.Kind == fkString && (field.TypeName == "bool" || field.SqlType == SQL_GUID);
}

void RestoreDatabaseText(TSQLFIELD &field) {
  std::string &text = field.StrValue;
  if (field.TypeName == "bool" && (text == "1" || text == "-1" || text == "0"))
    text = text == "0" ? "f" : "t";
  else if (field.SqlType == SQL_GUID)
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'A' && c <= 'F' ? static_cast<char>(c + 32) : c; });
}

// Completes the staging of a value whose kept form is in StrValue: its offset put back when the
// driver dropped it, parsed into its kind, marked when the kind cannot hold it. A value that is
// only passed on as the driver's text (parse false) is marked as text without being parsed.
void FinishStaged(TSQLFIELD &field, bool isNull, bool parse) {
  field.IsNull = isNull;
  field.StagedInRow = false;
  if (!isNull && field.Zone)
    field.StrValue = WithUtcOffset(field.StrValue, *field.Zone);
  if (!isNull && RendersOtherwise(field))
    RestoreDatabaseText(field);
  field.StagedBytes = field.StrValue;
  field.StagedPlain = false;
  field.IsText = !field.IsNull && (!parse || !field.ParseStaged());
}

// Whether the driver's texts of the field are its values as they are: no time zone or database
// text changes them.
bool PassesAsItIs(const TSQLFIELD &field) { return !field.Zone && !RendersOtherwise(field); }

// Stages a value of a field that PassesAsItIs where its bytes in the block can stand for it as
// they are, plain ASCII, parsed as FinishStaged does. False when they cannot, and the value is
// staged as a copy.
bool StageInPlace(TSQLFIELD &field, std::string_view bytes, bool parse) {
  if (!IsPlainAscii(bytes))
    return false;
  field.IsNull = false;
  field.StagedInRow = false;
  field.StagedBytes = bytes;
  field.StagedPlain = true;
  field.IsText = !parse || !field.ParseStaged();
  return true;
}

// Reads the column of the row SQLFetch positioned on into the field's staging value, text in
// its escaped 8-bit form.
int FetchFieldValue(SQLHSTMT stmt, TSQLFIELD &field, bool wide, bool parse) {
  if (field.Kind == fkUnknown)
    return UnfetchedStatus;
  const auto column = static_cast<SQLUSMALLINT>(field.ColumnNumber);
  const SQLSMALLINT cType = FetchType(field, wide);
  SQLLEN ind = 0;
  SQLRETURN ret = GetLongData(stmt, column, cType, field.StrValue, ind);
  // A value that could not be read is stored as NULL, never as the row before's value.
  FinishStaged(field, !OdbcSucceeded(ret) || ind == SQL_NULL_DATA, parse);
  return ret;
}

// Rows per SQLFetch of block fetching: FetchAll's, whose rows take far more memory than the
// block, and a reader's that passes each row on, whose memory is little more than the block's.
constexpr SQLULEN BlockRows = 1000;
constexpr SQLULEN StagingBlockRows = 256;
// The longest a block filled row by row waits for more rows before its rows are staged.
constexpr auto RowByRowBlockTime = std::chrono::milliseconds(20);
// The most bytes a bound row may take (the buffers of a block hold BlockRows of them), and the
// longest character or binary column that is bound.
constexpr SQLLEN MaxBoundRowBytes = 4096;
constexpr uint32_t MaxBoundColumnSize = 1000;

// The bytes of a bound buffer for one value of the field, terminator included; 0 when the
// column is not bound (unfetched) and -1 when its values have no modest bound. The texts of
// numbers and date-times have a length of their own; character and binary columns are bound up
// to a size of MaxBoundColumnSize (long types included: drivers report them with a declared
// size, or with a cap of their own far above it). A value longer than its buffer (a driver's own
// format, a size the driver reported short) is read again whole. A character column's size
// counts characters, and one beyond 16 bits takes two UTF-16 units (four UTF-8 bytes): the
// buffer holds that many for every character, since a driver may cut such a value to the buffer
// without a word and report the length of what it stored.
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
  return cType == SQL_C_BINARY ? size : cType == SQL_C_WCHAR ? 2 * (2 * size + 1) : 4 * size + 1;
}

// The driver's text of a column attribute; "" when it has none. The texts read are ASCII names.
std::string ColumnAttributeText(SQLHSTMT stmt, SQLUSMALLINT column, SQLUSMALLINT attribute) {
  char text[128];
  SQLSMALLINT length = 0;
  if (!OdbcSucceeded(SQLColAttribute(stmt, column, attribute, text, sizeof text, &length, nullptr)))
    return "";
  return std::string(text, std::clamp<size_t>(length, 0, sizeof text - 1));
}

} // namespace

// Row-wise bound buffers of a number of rows for every fetched column, bound to the statement
// for as long as the block lives; afterwards the statement fetches one row at a time again.
// A block is filled by one SQLFetch of many rows, or, for a driver that cannot read a value
// inside such a block again, by one SQLFetch per row, each into the next row of the buffers
// (SQL_ATTR_ROW_BIND_OFFSET_PTR): the driver then runs through a block's rows before they are
// staged, which costs far less than taking turns with the staging row by row. Such a block ends
// early after a row that must be read again value by value, which stays the current row, and
// once it has taken RowByRowBlockTime or a stop is requested, so that rows that come slowly show
// as they come and a stop is seen between them.
class TSQLRESULT::TRowBlock {
public:
  // manyPerCall: one SQLFetch fills the block, else one per row; parse: whether staged values
  // are parsed into their kinds (see FinishStaged); stop: the result set's stop request.
  TRowBlock(SQLHSTMT stmt, const std::vector<std::unique_ptr<TSQLFIELD>> &fields, bool wide,
            SQLULEN rows, bool manyPerCall, bool parse, const std::atomic<bool> &stop)
      : Status(rows), FStmt(stmt), FRows(rows), FPerRow(!manyPerCall), FParse(parse), FStop(stop) {
    for (const auto &field : fields) {
      FFields.push_back(field.get());
      const SQLLEN width = BoundWidth(*field, wide);
      const SQLSMALLINT cType = FetchType(*field, wide);
      const size_t dataAt = FRowSize, indAt = Aligned(dataAt + static_cast<size_t>(width));
      FColumns.push_back(
          {cType, width, dataAt, indAt, cType == SQL_C_CHAR && PassesAsItIs(*field)});
      FRowSize = width ? indAt + sizeof(SQLLEN) : dataAt;
    }
    FData.resize(FRowSize * rows);
    SQLSetStmtAttr(FStmt, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(FRowSize), 0);
    if (FPerRow) {
      SQLSetStmtAttr(FStmt, SQL_ATTR_ROW_BIND_OFFSET_PTR, &FOffset, 0);
      SQLSetStmtAttr(FStmt, SQL_ATTR_ROW_STATUS_PTR, &FRowStatus, 0);
      return;
    }
    SQLSetStmtAttr(FStmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(rows), 0);
    SQLSetStmtAttr(FStmt, SQL_ATTR_ROWS_FETCHED_PTR, &Rows, 0);
    SQLSetStmtAttr(FStmt, SQL_ATTR_ROW_STATUS_PTR, Status.data(), 0);
  }
  ~TRowBlock() {
    KeepStaged();
    SQLFreeStmt(FStmt, SQL_UNBIND);
    SQLSetStmtAttr(FStmt, SQL_ATTR_ROW_STATUS_PTR, nullptr, 0);
    SQLSetStmtAttr(FStmt, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0);
    SQLSetStmtAttr(FStmt, SQL_ATTR_ROW_BIND_OFFSET_PTR, nullptr, 0);
    SQLSetStmtAttr(FStmt, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN),
                   0);
    SQLSetStmtAttr(FStmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN{1}), 0);
  }
  TRowBlock(const TRowBlock &) = delete;
  TRowBlock &operator=(const TRowBlock &) = delete;

  // The next block of rows. Rows and Status are cleared first, so that what a failing fetch
  // leaves unset counts as no row.
  SQLRETURN Fetch() {
    KeepStaged();
    if (!FBound)
      Bind();
    Rows = 0;
    std::fill(Status.begin(), Status.end(), SQLUSMALLINT{SQL_ROW_NOROW});
    return FPerRow ? FetchRowByRow() : SQLFetch(FStmt);
  }
  // The rows the block delivered: after a failed fetch those before the first the driver did
  // not say it read, else those before the first missing one.
  size_t Delivered(bool failed) const {
    const size_t rows = failed ? FRows : std::min<size_t>(Rows, FRows);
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
    const SQLLEN ind = Indicator(column, r);
    if (ind == SQL_NULL_DATA) {
      field.StrValue.clear();
      FinishStaged(field, true, false);
      return true;
    }
    if (!Fits(column, ind))
      return false;
    const std::string_view bytes(RowAt(r) + column.DataAt, static_cast<size_t>(ind));
    if (column.InPlace && StageInPlace(field, bytes, FParse))
      return true;
    TVALUEPIECES pieces(field.StrValue, column.CType);
    pieces.Add(bytes.data(), bytes.size());
    pieces.Finish();
    FinishStaged(field, false, FParse);
    return true;
  }
  // Makes row r the statement's current row for SQLGetData, with the buffers unbound (they
  // keep the block's values; Fetch binds them again).
  SQLRETURN Position(size_t r) {
    SQLFreeStmt(FStmt, SQL_UNBIND);
    FBound = false;
    // A block filled row by row ends at the row to read again, which is the current row.
    if (FPerRow)
      return SQL_SUCCESS;
    return SQLSetPos(FStmt, static_cast<SQLSETPOSIROW>(r + 1), SQL_POSITION, SQL_LOCK_NO_CHANGE);
  }

  SQLULEN Rows = 0;
  std::vector<SQLUSMALLINT> Status;

private:
  struct TColumn {
    SQLSMALLINT CType;
    SQLLEN Width;  // bytes per value, 0 for a column that is not fetched
    size_t DataAt; // where its value and its indicator are in a row of the buffers
    size_t IndAt;
    // Plain ASCII values are staged in place (see StageInPlace).
    bool InPlace;
  };
  SQLHSTMT FStmt;
  SQLULEN FRows;
  bool FPerRow;
  bool FParse;
  const std::atomic<bool> &FStop;
  std::vector<TSQLFIELD *> FFields;
  std::vector<TColumn> FColumns;
  size_t FRowSize = 0;
  std::vector<char> FData;
  bool FBound = false;
  // Filled row by row: the offset of the row the next SQLFetch fills, and its status.
  SQLULEN FOffset = 0;
  SQLUSMALLINT FRowStatus = SQL_ROW_NOROW;

  static size_t Aligned(size_t at) { return (at + alignof(SQLLEN) - 1) & ~(alignof(SQLLEN) - 1); }
  char *RowAt(size_t r) { return FData.data() + r * FRowSize; }
  SQLLEN Indicator(const TColumn &column, size_t r) {
    SQLLEN ind;
    std::memcpy(&ind, RowAt(r) + column.IndAt, sizeof ind);
    return ind;
  }
  // Whether a value of the column's indicator is whole in its buffer.
  static bool Fits(const TColumn &column, SQLLEN ind) {
    const SQLLEN terminator = column.CType == SQL_C_CHAR    ? 1
                              : column.CType == SQL_C_WCHAR ? sizeof(SQLWCHAR)
                                                            : 0;
    return ind >= 0 && ind <= column.Width - terminator;
  }
  // Whether every value of row r is whole in the buffers.
  bool RowFits(size_t r) {
    for (const TColumn &column : FColumns)
      if (column.Width) {
        const SQLLEN ind = Indicator(column, r);
        if (ind != SQL_NULL_DATA && !Fits(column, ind))
          return false;
      }
    return true;
  }

  // Fills the block with one SQLFetch per row. Ends at the end of the data (SQL_NO_DATA only
  // when no row came), at a failing fetch (its status; the rows before it are delivered), after
  // a row that failed in the driver or does not fit, and when its time is up or a stop came.
  SQLRETURN FetchRowByRow() {
    const auto end = std::chrono::steady_clock::now() + RowByRowBlockTime;
    SQLRETURN last = SQL_SUCCESS;
    for (size_t r = 0; r < FRows; ++r) {
      FOffset = r * FRowSize;
      FRowStatus = SQL_ROW_NOROW;
      const SQLRETURN ret = SQLFetch(FStmt);
      if (ret == SQL_NO_DATA)
        return r ? last : ret;
      if (!OdbcSucceeded(ret))
        return ret;
      Status[r] = FRowStatus == SQL_ROW_ERROR ? SQL_ROW_ERROR : SQL_ROW_SUCCESS;
      Rows = r + 1;
      last = ret;
      if (Failed(r) || !RowFits(r) || FStop.load(std::memory_order_relaxed) ||
          std::chrono::steady_clock::now() > end)
        break;
    }
    return last;
  }

  // The values staged in place are copied out of the buffers before they are filled again or go.
  void KeepStaged() {
    for (TSQLFIELD *field : FFields)
      if (field->StagedBytes.data() != field->StrValue.data()) {
        field->StrValue.assign(field->StagedBytes);
        field->StagedBytes = field->StrValue;
      }
  }

  void Bind() {
    for (size_t i = 0; i < FColumns.size(); ++i) {
      TColumn &column = FColumns[i];
      if (column.Width)
        SQLBindCol(FStmt, static_cast<SQLUSMALLINT>(i + 1), column.CType,
                   FData.data() + column.DataAt, column.Width,
                   reinterpret_cast<SQLLEN *>(FData.data() + column.IndAt));
    }
    FBound = true;
  }
};

TSQLRESULT::TSQLRESULT(TOdbcHandle &&stmt, TRESULTOPTIONS options)
    : StmtHandle(std::move(stmt)), FOptions(std::move(options)) {
  SQLSMALLINT columns = 0;
  SQLNumResultCols(StmtHandle.Get(), &columns);
  AddFields(columns);
  DescribeColumns();
  DescribeTypes();
  FStagesFromBlocks = !FOptions.KeepFirstRow && FetchesInBlocks();
  SQLLEN rows = -1;
  const bool counted = OdbcSucceeded(SQLRowCount(StmtHandle.Get(), &rows)) && rows >= 0;
  // INSERT, UPDATE and DDL have no result columns and nothing to fetch; what the driver counts
  // for them is the rows they changed.
  if (FieldCount == 0 && counted) {
    AffectedRows = static_cast<int64_t>(rows);
    EndFetch(feComplete);
  } else if (FieldCount == 0) {
    CountColumnlessRows();
  } else if (FOptions.KeepFirstRow) {
    FetchNext();
  } else if (FetchStagedOnly()) {
    // The staged row is the current one for its reader, though no record holds it.
    Eof = false;
  }
  // An untyped column is aligned by its first value, which is all a reader sees at first.
  for (auto &field : Fields) {
    double number = 0;
    field->NumberValues =
        field->Untyped && !Eof && !field->IsNull && ParseNumberText(field->StagedBytes, number);
  }
}

// A query may select no columns (PostgreSQL's "SELECT FROM t") and still have rows, which the
// driver does not count beforehand; for a statement without a result set the first fetch fails,
// which is no error of the statement.
void TSQLRESULT::CountColumnlessRows() {
  // PostgreSQL's driver fetches only with a binding (07005 without one): column 1 is bound to a
  // buffer no value is written to, since there is no column; a driver that refuses the binding
  // fetches without it.
  SQLLEN unused = 0, ind = 0;
  SQLBindCol(StmtHandle.Get(), 1, SQL_C_SBIGINT, &unused, sizeof unused, &ind);
  while (OdbcSucceeded(SQLFetch(StmtHandle.Get())))
    if (!KeepRow())
      break;
  SQLFreeStmt(StmtHandle.Get(), SQL_UNBIND);
  if (!AllFetched)
    EndFetch(feComplete);
}

TSQLRESULT::~TSQLRESULT() {
  // The rows and fields go first; the statement handle they were read from is released last.
  FStagingBlock.reset();
  ReleaseRows();
  StmtHandle.Reset();
}

void TSQLRESULT::DescribeColumns() {
  // The name buffer holds 47 characters with the terminating NUL.
  constexpr SQLSMALLINT nameSize = 47;
  for (auto &field : Fields) {
    SQLSMALLINT nameLength = 0, sqlType = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    const auto column = static_cast<SQLUSMALLINT>(field->ColumnNumber);
    if (FOptions.WideDriver) {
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

void TSQLRESULT::DescribeTypes() {
  for (auto &field : Fields) {
    if (field->Kind == fkUnknown)
      continue;
    const auto column = static_cast<SQLUSMALLINT>(field->ColumnNumber);
    field->TypeName = ColumnAttributeText(StmtHandle.Get(), column, SQL_DESC_TYPE_NAME);
    field->BaseTable = ColumnAttributeText(StmtHandle.Get(), column, SQL_DESC_BASE_TABLE_NAME);
    if (!field->BaseTable.empty()) {
      field->BaseSchema = ColumnAttributeText(StmtHandle.Get(), column, SQL_DESC_SCHEMA_NAME);
      field->BaseCatalog = ColumnAttributeText(StmtHandle.Get(), column, SQL_DESC_CATALOG_NAME);
      field->BaseColumn = ColumnAttributeText(StmtHandle.Get(), column, SQL_DESC_BASE_COLUMN_NAME);
    }
    if (FOptions.SessionZone && field->TypeName == "timestamptz")
      field->Zone = FOptions.SessionZone;
    // The type a driver reports for such a column is a guess from the values it has seen (the
    // first row's, or none while it streams), so the column is text whatever it says.
    if (FOptions.TypesPerValue && field->BaseTable.empty() && !IsBinaryType(field->SqlType)) {
      field->Untyped = true;
      field->Kind = fkString;
    }
  }
}

void TSQLRESULT::FetchNext() {
  if (FetchStagedOnly())
    KeepRow();
}

bool TSQLRESULT::FetchStagedOnly() {
  if (AllFetched)
    return false;
  if (FStopRequested) {
    EndFetch(feStopped);
    return false;
  }
  // A reader that passes each row on reads blocks; FetchNext, which FetchAll may continue with
  // blocks of its own, reads a row.
  if (FPastFirstRow && FStagesFromBlocks)
    return StageFromBlock();
  SQLRETURN ret;
  bool cancelledInFirstRow = false;
  {
    // The first row is part of the execution, where drivers do the statement's work; the
    // fetches after it only hand rows on.
    const bool firstRow = !FPastFirstRow;
    TSQLCANCELCALL call(FOptions.Cancel.get(), std::exchange(FPastFirstRow, true));
    if (!call.Allowed()) {
      // A cancel that the execution let pass (it returned before the driver saw it) cancels the
      // statement all the same; later rows are only stopped.
      if (firstRow)
        FailCancelled();
      else
        EndFetch(feStopped);
      return false;
    }
    ret = SQLFetch(StmtHandle.Get());
    // A streaming driver that runs the statement in its first row may answer a cancel there with
    // no more rows, or with a row of the statement it closed meanwhile (SQLite's with StepAPI,
    // whose cancel also closes the statement): the statement was cancelled, not empty, and that
    // row is not its result. A driver's own error for the cancel is reported as it is.
    cancelledInFirstRow = firstRow && ret >= 0 && call.Cancelled();
  }
  if (cancelledInFirstRow) {
    FailCancelled();
    return false;
  }
  if (ret < 0) {
    FailFetch(ret);
    return false;
  }
  if (!OdbcSucceeded(ret)) {
    EndFetch(feComplete);
    return false;
  }
  ReadRowValues();
  return true;
}

// No lock on this path: a stop request that comes while the row is stored closes the rows, and
// the publication then drops the row instead.
bool TSQLRESULT::KeepRow() {
  if (FStopRequested.load(std::memory_order_relaxed)) {
    EndFetch(feStopped);
    return false;
  }
  if (!StoreRow()) {
    EndFetch(feMemoryLimit);
    return false;
  }
  if (!PublishRows()) {
    EndFetch(feStopped);
    return false;
  }
  Eof = false;
  ++RecNo;
  return true;
}

void TSQLRESULT::EndFetch(TFetchEnd reason) {
  FStagingBlock.reset();
  Eof = true;
  AllFetched = true;
  FFetchEnd = reason;
  // The rows not read stay with the driver: close the cursor so that the connection is free.
  if (reason == feStopped || reason == feMemoryLimit)
    SQLFreeStmt(StmtHandle.Get(), SQL_CLOSE);
}

void TSQLRESULT::ReadRowValues() {
  for (auto &field : Fields) {
    int status = FetchFieldValue(StmtHandle.Get(), *field, WideValues(), FOptions.KeepFirstRow);
    if (!OdbcSucceeded(status))
      WriteDiagnosticLine(std::to_string(status) +
                          " - Error retrieving field value: " + field->Name);
  }
}

// The lines are written by whichever thread fetches; showing the error is left to the owner.
void TSQLRESULT::FailFetch(int ret) {
  // The driver's answer to a cancel that came with the stop: the user asked for it.
  if (FStopRequested) {
    EndFetch(feStopped);
    return;
  }
  WriteDiagnosticLine("fetch res=" + std::to_string(ret));
  GetDiagnostic(ODBC_HANDLE_STMT, StmtHandle.Get(), FFetchError.NativeError, FFetchError.Message,
                FOptions.WideDriver, &FFetchError.SqlState);
  EchoDiagnostic("SQL ERROR: ", FFetchError.NativeError, FFetchError.Message);
  EndFetch(feError);
}

void TSQLRESULT::FailCancelled() {
  if (FStopRequested) {
    EndFetch(feStopped);
    return;
  }
  FFetchError = {-1, "The statement was cancelled.", "HY008"};
  EchoDiagnostic("SQL ERROR: ", FFetchError.NativeError, FFetchError.Message);
  EndFetch(feError);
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
  FFetchOver.store(true, std::memory_order_release);
}

void TSQLRESULT::ReportProgress(int32_t &nextReport) {
  if (RowCount == nextReport && !AllFetched) {
    nextReport += FetchProgressInterval;
    if (FOnFetchProgress)
      FOnFetchProgress(RowCount);
  }
}

bool TSQLRESULT::FetchesInBlocks() const { return FOptions.BlockFetch && RowsFitBlocks(); }

bool TSQLRESULT::RowsFitBlocks() const {
  SQLLEN rowBytes = 0;
  for (const auto &field : Fields) {
    const SQLLEN width = BoundWidth(*field, WideValues());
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
  TRowBlock block(StmtHandle.Get(), Fields, WideValues(), BlockRows, FOptions.ManyRowsPerFetch,
                  FOptions.KeepFirstRow, FStopRequested);
  while (!AllFetched) {
    if (FStopRequested) {
      EndFetch(feStopped);
      return;
    }
    SQLRETURN ret;
    {
      TSQLCANCELCALL call(FOptions.Cancel.get(), true);
      if (!call.Allowed()) {
        EndFetch(feStopped);
        return;
      }
      ret = block.Fetch();
    }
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
      if (!StageBlockRow(block, r) || !KeepRow())
        return;
      ReportProgress(nextReport);
    }
    // A failed fetch: the rows before it are kept.
    if (!AllFetched && !OdbcSucceeded(ret))
      FailFetch(ret);
  }
}

bool TSQLRESULT::StageFromBlock() {
  if (FBlockNext == FBlockRows) {
    if (FBlockFailure) {
      FailFetch(FBlockFailure);
      return false;
    }
    if (!FStagingBlock)
      FStagingBlock = std::make_unique<TRowBlock>(StmtHandle.Get(), Fields, WideValues(),
                                                  StagingBlockRows, FOptions.ManyRowsPerFetch,
                                                  FOptions.KeepFirstRow, FStopRequested);
    SQLRETURN ret;
    {
      TSQLCANCELCALL call(FOptions.Cancel.get(), true);
      if (!call.Allowed()) {
        EndFetch(feStopped);
        return false;
      }
      ret = FStagingBlock->Fetch();
    }
    FBlockRows = OdbcSucceeded(ret) || ret < 0 ? FStagingBlock->Delivered(ret < 0) : 0;
    FBlockNext = 0;
    FBlockFailure = ret < 0 ? ret : 0;
    if (ret < 0 && FBlockRows == 0) {
      FailFetch(ret);
      return false;
    }
    // The end of the data (also a block without rows, which would otherwise come again).
    if (FBlockRows == 0) {
      EndFetch(feComplete);
      return false;
    }
  }
  return StageBlockRow(*FStagingBlock, FBlockNext++);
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
      FailFetch(ret);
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

std::unique_ptr<TSQLRESULT> TSQLRESULT::NextResult() {
  // A closed cursor has dropped the results after it as well.
  if (FFetchEnd == feStopped || FFetchEnd == feMemoryLimit)
    return nullptr;
  // The next result's rows are read with the statement's own row array size, unbound.
  FStagingBlock.reset();
  const SQLRETURN ret = SQLMoreResults(StmtHandle.Get());
  if (ret == SQL_NO_DATA)
    return nullptr;
  if (!OdbcSucceeded(ret)) {
    FailFetch(ret);
    return nullptr;
  }
  if (!AllFetched)
    EndFetch(feComplete);
  return std::make_unique<TSQLRESULT>(std::move(StmtHandle), FOptions);
}

void TSQLRESULT::SetFetchProgress(TFETCHPROGRESS callback) {
  FOnFetchProgress = std::move(callback);
}

void TSQLRESULT::RequestStop() {
  FStopRequested = true;
  CloseRows();
}

bool TSQLRESULT::IsNull(int i) const {
  const TSQLFIELD *field = FieldByIndex(i);
  const uint8_t *row = Eof ? nullptr : CurrentRow();
  if (!row)
    throw EDatabaseError("Reading at EOF");
  return field->IsNullIn(row);
}
