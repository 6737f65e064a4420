// In-memory result sets: TSQLRESULT owns the statement handle of one executed statement,
// describes its columns as TSQLFIELDs, fetches every row into one packed record per row (kept in
// large blocks) and then lets any record be made current; TSQLFIELD reads the current record's
// value of its column as text, integer, float or date-time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/component.h"
#include "db/dberror.h"
#include "db/odbchandle.h"

class TSQLRESULT;

// Reports a fetch error to the user: the driver's message and the title "SQL error: " plus the
// native error. The toolkit side installs it (a message box); the database layer opens no
// windows. Without a hook a fetch error is only written to standard output.
using TFETCHERRORHOOK = std::function<void(const std::string &text, const std::string &title)>;
void SetFetchErrorHook(TFETCHERRORHOOK hook);

// How a column's values are fetched, stored and converted. Every value except binary data is
// read as the driver's text; numbers and date-times are parsed from it, and a value that its
// kind cannot hold (text in a number column, a date of another era) is kept as its text.
enum TSQLFieldKind {
  fkUnknown = 0,  // not fetched; reads as NULL (a column whose description failed)
  fkString = 1,   // text as received, or bytes (SQL_C_BINARY) for binary types
  fkInteger = 2,  // signed 32-bit
  fkLargeInt = 3, // signed 64-bit
  fkFloat = 4,    // double (REAL columns shown with single precision)
  fkNumeric = 5,  // exact decimal text, shown with at least the column's decimal digits
  fkDateTime = 6, // double: days since 1899-12-30 plus the time as a fraction of a day; TIME
                  // columns hold only the fraction and show as "hh:nn:ss"
};

// The kind for an SQL data type code of SQLDescribeCol. Codes without a kind of their own
// (GUID, intervals, driver-specific types) are fetched as text.
TSQLFieldKind FieldKindOfSqlType(int16_t sqlType);

// A packed row (the result set keeps its rows one after the other in large blocks it owns): for
// each column a 32-bit offset from the start of the block to its value (0 for
// NULL), then the non-NULL values in column order without padding: a string or decimal as
// 32-bit length and its bytes, the other numbers and date-times as their 4 or 8 bytes. All
// little-endian. An offset with PackedTextFlag set points at a text in the string layout that
// stands for a value the column's kind could not hold.
using TPackedRow = const uint8_t *;
constexpr uint32_t PackedTextFlag = 0x80000000u;

// The description of one result column and the accessor of its value in the current record.
class TSQLFIELD : public TOBJECT {
public:
  TSQLFIELD(TSQLRESULT *owner, int32_t columnNumber);

  // The current record's value; NULL reads as "" or 0. Raise "Reading at EOF" without a current
  // record; AsInteger raises ERangeError for values outside 32 bits.
  std::string AsString() const;
  int32_t AsInteger() const;
  double AsFloat() const;
  double AsDateTime() const;

  TSQLRESULT *Owner;
  int32_t ColumnNumber;
  std::string Name;
  TSQLFieldKind Kind = fkUnknown;
  int16_t SqlType = 0;
  uint32_t ColumnSize = 0;
  int16_t DecimalDigits = 0;
  bool Nullable = false;

  // Staging: the value of the row that was fetched last, before it is packed. StrValue holds
  // the driver's text of every value; IsText says that the kind could not hold it.
  bool IsNull = false;
  bool IsText = false;
  std::string StrValue;
  int32_t IntValue = 0;
  int64_t Int64Value = 0;
  double FloatValue = 0;
  double DateTimeValue = 0;

private:
  struct TStored {
    const uint8_t *At; // the value's bytes in the current record, nullptr for NULL
    bool Text;         // stored as a text in the string layout
  };
  // Raises "Reading at EOF" unless a record that was fetched is current.
  TStored CurrentValue() const;
};

// How fetching ended: still going, at the end of the data, on a fetch error, on a stop request,
// or because the next row would have passed the memory limit.
enum TFetchEnd { feFetching, feComplete, feError, feStopped, feMemoryLimit };

// Called by FetchAll every FetchProgressInterval rows with the rows fetched so far; the caller
// may repaint, look at its input and call RequestStop.
using TFETCHPROGRESS = std::function<void(int32_t rows)>;
constexpr int32_t FetchProgressInterval = 1024;

class TSQLRESULT : public TOBJECT {
public:
  // Takes the statement handle of an executed statement, describes its columns and fetches the
  // first row. A statement without result columns is complete at once, with no rows. wideDriver
  // says whether the statement's driver has the wide calls (character data is then fetched as
  // UTF-16, else as UTF-8); names and values are kept in the escaped 8-bit form either way.
  // blockFetch allows FetchAll to read many rows per driver call (see FetchesInBlocks); only for
  // drivers that can read a value of a row inside such a block again (SQL_GD_BLOCK), and used
  // only when the driver holds the whole result (not while it streams it from the server).
  explicit TSQLRESULT(TOdbcHandle &&stmt, bool wideDriver = true, bool blockFetch = false);
  ~TSQLRESULT() override;
  TSQLRESULT(const TSQLRESULT &) = delete;
  TSQLRESULT &operator=(const TSQLRESULT &) = delete;

  // Fetches one more row into a new packed record; a fetch error ends fetching, is echoed and
  // handed to the fetch error hook. Nothing happens once AllFetched.
  void FetchNext();
  // Whether fetching ended on an error (the rows before it are kept), not at the end of the data.
  bool FetchFailed() const { return FFetchEnd == feError; }
  // Fetches every remaining row (reporting progress, see SetFetchProgress), then goes to
  // record 1.
  void FetchAll();
  // Whether FetchAll reads the rows in blocks, many per driver call, into bound buffers: when
  // allowed and every column's values have a bounded size that fits a modest buffer (no long
  // character or binary column). A value longer than its buffer (the driver reported a short
  // size) and a row the driver could not convert are read again from the block, value by value;
  // the result is the same either way.
  bool FetchesInBlocks() const;

  // Fetching under the caller's control. A stop request ends fetching before the next row, as
  // the end of the data would, keeping the rows so far; so does a row that would make the rows
  // take more than the memory limit, which starts at half of the memory the system reports
  // available when the result is made. A stopped fetch closes the statement's cursor.
  void SetFetchProgress(TFETCHPROGRESS callback);
  void RequestStop();
  void LowerMemoryLimit(size_t bytes);
  size_t MemoryLimit() const { return FMemoryLimit; }
  // The bytes the blocks of packed rows and the row table take.
  size_t RowBytes() const;
  TFetchEnd FetchEnd() const { return FFetchEnd; }

  // Record movement; each raises "Movement in not fetched ResultSet" before AllFetched.
  void GotoRecord(int32_t n);
  void First();
  void Last();
  void Next();
  void Prior();

  // Fields by 1-based index ("Invalid field index") and by name without regard to ASCII case
  // ("Invalid field name: " + name); FieldIndexByName gives -1 for an unknown name.
  TSQLFIELD *FieldByIndex(int i) const;
  TSQLFIELD *FieldByName(const std::string &name) const;
  int32_t FieldIndexByName(const std::string &name) const;
  std::string FieldName(int i) const;

  // The packed record of RecNo and its size in bytes; nullptr and 0 when RecNo is no record.
  const uint8_t *CurrentRow() const;
  size_t CurrentRowSize() const;

  std::string AsString(int i) const { return FieldByIndex(i)->AsString(); }
  int32_t AsInteger(int i) const { return FieldByIndex(i)->AsInteger(); }
  double AsFloat(int i) const { return FieldByIndex(i)->AsFloat(); }
  double AsDateTime(int i) const { return FieldByIndex(i)->AsDateTime(); }
  std::string AsString(const std::string &name) const { return FieldByName(name)->AsString(); }
  int32_t AsInteger(const std::string &name) const { return FieldByName(name)->AsInteger(); }
  double AsFloat(const std::string &name) const { return FieldByName(name)->AsFloat(); }
  double AsDateTime(const std::string &name) const { return FieldByName(name)->AsDateTime(); }

  // The text of field i's staging value (the row fetched last): "<null>" for NULL.
  std::string StagedText(int i) const;

  std::vector<std::unique_ptr<TSQLFIELD>> Fields;
  bool AllFetched = false;
  bool Bof = false;
  bool Eof = true;
  // Record n is RowTable[n - 1]; the table starts with 256 entries and doubles when full.
  std::unique_ptr<TPackedRow[]> RowTable;
  int32_t RowCapacity = 0;
  int32_t RowCount = 0;
  int32_t RecNo = 0;
  TOdbcHandle StmtHandle;
  int32_t FieldCount = 0;

private:
  // The bound column buffers of block fetching.
  class TRowBlock;

  bool FWideDriver;
  bool FBlockFetch;
  TFetchEnd FFetchEnd = feFetching;
  bool FStopRequested = false;
  size_t FMemoryLimit;
  std::vector<std::unique_ptr<uint8_t[]>> FBlocks;
  size_t FBlockBytes = 0; // allocated in FBlocks
  uint8_t *FNextRow = nullptr;
  size_t FBlockFree = 0; // bytes left after FNextRow in the last block
  TFETCHPROGRESS FOnFetchProgress;

  void DescribeColumns();
  void ReadRowValues();
  // The rest of FetchAll in blocks of rows; ends fetching as the row by row path would.
  void FetchBlocks(int32_t &nextReport);
  // Stages row r of the block (reading it again in place when a value did not fit its buffer);
  // false when that failed, which ends fetching as a fetch error.
  bool StageBlockRow(TRowBlock &block, size_t r);
  // Calls the progress callback when RowCount has reached nextReport, then moves nextReport on.
  void ReportProgress(int32_t &nextReport);
  void EndFetch(TFetchEnd reason);
  void ReportFetchError(int ret);
  // Packs the staging values as a new record; false when that would pass the memory limit.
  bool StoreRow();
  // The size of the next block for a row of rowSize bytes.
  size_t NextBlockSize(size_t rowSize) const;
  void CheckFetched() const;
};
