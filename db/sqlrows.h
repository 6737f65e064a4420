// The packed-row storage of result sets: TSQLFIELD describes a column and converts its packed
// value; TSQLROWS keeps every row of a result as one packed record (in large blocks it owns),
// within a memory limit taken from the system, and lets any record be made current or read in
// place. The rows published so far can be read on any thread while the fetching thread adds more.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/component.h"
#include "db/dberror.h"

class TSQLROWS;
class TTIMEZONE;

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
// stands for a value the column's kind could not hold. An offset with PackedExactFlag set points
// at a float or date-time followed by the driver's own text in the string layout: kept where the
// value as shown would say otherwise (a fraction of a second, float digits beyond those shown),
// so that an export writes what the database sent. Offsets stay below both flags: a row is at
// most 1 GiB.
using TPackedRow = const uint8_t *;
constexpr uint32_t PackedTextFlag = 0x80000000u;
constexpr uint32_t PackedExactFlag = 0x40000000u;

// The description of one result column and the accessor of its value in the current record.
class TSQLFIELD : public TOBJECT {
public:
  TSQLFIELD(TSQLROWS *owner, int32_t columnNumber);

  // The current record's value; NULL reads as "" or 0. Raise "Reading at EOF" without a current
  // record; AsInteger raises ERangeError for values outside 32 bits.
  std::string AsString() const;
  int32_t AsInteger() const;
  double AsFloat() const;
  double AsDateTime() const;
  // The value in the packed row, as AsString gives it for the current record.
  std::string StringIn(TPackedRow row) const;
  // The value in the packed row as the driver's text: decimals without padding, floats and
  // date-times with every digit the driver sent; "" for NULL, which IsNullIn tells apart.
  std::string DriverTextIn(TPackedRow row) const;
  bool IsNullIn(TPackedRow row) const;
  // Whether the column shows numbers (right-aligned): one of the number kinds, or a column
  // without a type whose first value was a number.
  bool HoldsNumbers() const;
  // Parses StagedBytes into the staging value of the kind; false when the kind cannot hold it (a
  // text in a number column, a date of another era, a 64-bit value in a 32-bit column), so that
  // the text is kept instead.
  bool ParseStaged();

  TSQLROWS *Owner;
  int32_t ColumnNumber;
  std::string Name;
  TSQLFieldKind Kind = fkUnknown;
  int16_t SqlType = 0;
  uint32_t ColumnSize = 0;
  int16_t DecimalDigits = 0;
  bool Nullable = false;
  // The driver's name of the column's type ("int4", "bool", "varchar(20)").
  std::string TypeName;
  // Where the column's values come from, as the driver tells: the table (or view), its schema
  // and catalog, and the column's name there; all empty for an expression.
  std::string BaseTable, BaseSchema, BaseCatalog, BaseColumn;
  // The session's time zone, for a column whose values the driver gives on the session's clock
  // with their offset dropped (PostgreSQL's timestamptz): each value gets it back, is shown with
  // it and exported with it, as the database writes it.
  std::shared_ptr<const TTIMEZONE> Zone;
  // The database keeps a type per value and the column declares none (an SQLite expression):
  // the column is text, each value of which may be a number, whatever the driver guessed from
  // the values it saw.
  bool Untyped = false;
  // For an untyped column: its first value was a number. Set before any reader sees the field.
  bool NumberValues = false;

  // Staging: the value of the row that was fetched last, before it is packed. StagedBytes holds
  // the driver's text of every value in the escaped 8-bit form: StrValue, or the bytes of the
  // block of rows it was fetched into where those are that form as they are (StagedPlain: plain
  // ASCII), valid until the next row is staged. IsText says that the kind could not hold it.
  bool IsNull = false;
  bool IsText = false;
  // The value as shown would differ from the driver's text: the row keeps that text beside it.
  bool KeepsDriverText = false;
  std::string StrValue;
  std::string_view StagedBytes;
  bool StagedPlain = false;
  // StrValue was long and went once the newest record held it, so that a long value is not
  // kept twice: the staged value is read from that record.
  bool StagedInRow = false;
  int32_t IntValue = 0;
  int64_t Int64Value = 0;
  double FloatValue = 0;
  double DateTimeValue = 0;

  // Where the value of the packed row is stored, for readers that compare values in place.
  struct TStored {
    const uint8_t *At; // the value's bytes in the record, nullptr for NULL
    bool Text;         // stored as a text in the string layout
    bool Exact;        // the number is followed by the driver's text
  };
  TStored ValueIn(TPackedRow row) const;

private:
  std::string StringIn(TStored value) const;
  // The current record's value; raises "Reading at EOF" unless a record that was fetched is
  // current.
  TStored CurrentValue() const;
};

// The rows of a result and the current record. Filled by the result set's fetching (StoreRow
// packs the fields' staging values, PublishRows makes them readable); record movement is allowed
// once AllFetched. While one thread fetches, others may read the published rows in place
// (ReadableRows, AsStringAt, TSQLFIELD::StringIn) and nothing else: a published row never
// changes and never moves, and the fields' descriptions are fixed before fetching starts.
class TSQLROWS : public TOBJECT {
public:
  TSQLROWS();
  TSQLROWS(const TSQLROWS &) = delete;
  TSQLROWS &operator=(const TSQLROWS &) = delete;

  // The memory limit starts at half of the memory the system reports available when the rows
  // are made; a row that would make the rows take more is not stored.
  void LowerMemoryLimit(size_t bytes);
  size_t MemoryLimit() const { return FMemoryLimit; }
  // The bytes the blocks of packed rows and the row table take.
  size_t RowBytes() const;
  // The rows published so far (records 1..ReadableRows()); any thread.
  int32_t ReadableRows() const {
    return static_cast<int32_t>(FPublished.load(std::memory_order_acquire) & ~ClosedBit);
  }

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
  // Field i's text in record n, as AsString(i) gives it with n current, leaving the current
  // record alone; raises "Reading at EOF" when n is no published record. Any thread.
  std::string AsStringAt(int32_t n, int i) const;
  // The packed record n, one of the published rows (any thread); nullptr outside them.
  TPackedRow PackedRowAt(int32_t n) const;

  // The text of field i's staging value (the row fetched last): "<null>" for NULL.
  std::string StagedText(int i) const;

  std::vector<std::unique_ptr<TSQLFIELD>> Fields;
  bool AllFetched = false;
  bool Bof = false;
  bool Eof = true;
  // The entries of the row table: 256 at first, doubling when full (see FSegments).
  int32_t RowCapacity = 0;
  // Rows stored so far; on the fetching thread, or once fetching has ended.
  int32_t RowCount = 0;
  int32_t RecNo = 0;
  int32_t FieldCount = 0;

protected:
  // Makes FieldCount fields owned by this.
  void AddFields(int32_t count);
  // Packs the staging values as a new record; false when that would pass the memory limit or
  // the row would take 1 GiB or more.
  bool StoreRow();
  // Makes the rows stored so far readable on every thread; false when the rows were closed
  // meanwhile: the rows stored since the last publication are then dropped.
  bool PublishRows();
  // Freezes the readable rows: once it has returned no publication adds any. Any thread.
  void CloseRows() { FPublished.fetch_or(ClosedBit, std::memory_order_acq_rel); }
  // Frees the rows and fields.
  void ReleaseRows();

private:
  // The row table in segments that never move, so that a reader's row stays where it is while
  // the table grows: segment 0 holds records 1..256, segment k > 0 the 256 << (k - 1) records
  // after the first 256 << (k - 1).
  static constexpr int MaxSegments = 24;
  std::unique_ptr<TPackedRow[]> FSegments[MaxSegments];
  // RowCount as last published, with ClosedBit once the rows were closed.
  static constexpr uint32_t ClosedBit = 0x80000000u;
  std::atomic<uint32_t> FPublished = 0;
  // The fetching thread's copy of the published count.
  int32_t FPublishedRows = 0;
  size_t FMemoryLimit;
  // Frees a block of records: a mapping of its own (MappedBytes) or an array.
  struct TBlockRelease {
    size_t MappedBytes = 0;
    void operator()(uint8_t *block) const;
  };
  using TRECORDBLOCK = std::unique_ptr<uint8_t[], TBlockRelease>;
  std::vector<TRECORDBLOCK> FBlocks;
  size_t FBlockBytes = 0; // allocated in FBlocks
  uint8_t *FNextRow = nullptr;
  size_t FBlockFree = 0; // bytes left after FNextRow in the last block

  // The size of the next block for a row of rowSize bytes.
  size_t NextBlockSize(size_t rowSize) const;
  // A block of bytes for records.
  static TRECORDBLOCK NewBlock(size_t bytes);
  // Where the table entry of 0-based row i is: its segment and its index there.
  static std::pair<int, uint32_t> SlotOf(int32_t i);
  TPackedRow RowAt(int32_t i) const;
  void CheckFetched() const;
};
