#include "db/sqlrows.h"

#include <sql.h>
#include <sqlext.h>
#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <string_view>

#include "core/stringlist.h"
#include "db/sqlconvert.h"

// Load and Store copy values in the machine's own byte order, so the documented layout holds only
// where that order is little-endian.
static_assert(std::endian::native == std::endian::little, "packed rows are little-endian");

namespace {

constexpr int32_t InitialRowCapacity = 256;
// Rows are packed one after the other into blocks that grow from 16 KiB to 1 MiB, so that a
// large result costs a few hundred allocations instead of one per row.
constexpr size_t FirstBlockSize = 16 * 1024;
constexpr size_t LargestBlockSize = 1024 * 1024;
// A staged text longer than this is freed once its row is stored.
constexpr size_t LongStagingSize = 1024 * 1024;

// Values are packed without padding and may start at any address; memcpy reads them where a cast
// pointer would be a misaligned access.
template <typename T> T Load(const uint8_t *p) {
  T value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

template <typename T> uint8_t *Store(uint8_t *p, T value) {
  std::memcpy(p, &value, sizeof value);
  return p + sizeof value;
}

bool IsTimeType(int16_t sqlType) { return sqlType == SQL_TYPE_TIME || sqlType == SQL_TIME; }

uint8_t *StoreText(uint8_t *p, std::string_view text) {
  p = Store(p, static_cast<uint32_t>(text.size()));
  std::memcpy(p, text.data(), text.size());
  return p + text.size();
}

// Bytes of the field's staging value in a packed row; nothing for NULL and unfetched columns.
size_t PackedSize(const TSQLFIELD &field) {
  if (field.Kind == fkUnknown || field.IsNull)
    return 0;
  if (field.IsText || field.Kind == fkString || field.Kind == fkNumeric)
    return sizeof(uint32_t) + field.StagedBytes.size();
  const size_t exact = field.KeepsDriverText ? sizeof(uint32_t) + field.StagedBytes.size() : 0;
  return (field.Kind == fkInteger ? sizeof(int32_t) : sizeof(double)) + exact;
}

uint8_t *PackValue(uint8_t *p, const TSQLFIELD &field) {
  if (field.IsText || field.Kind == fkString || field.Kind == fkNumeric)
    return StoreText(p, field.StagedBytes);
  switch (field.Kind) {
  case fkInteger:
    return Store(p, field.IntValue);
  case fkLargeInt:
    return Store(p, field.Int64Value);
  case fkDateTime:
    p = Store(p, field.DateTimeValue);
    break;
  default:
    p = Store(p, field.FloatValue);
    break;
  }
  return field.KeepsDriverText ? StoreText(p, field.StagedBytes) : p;
}

std::string TextAt(const uint8_t *value) {
  return std::string(reinterpret_cast<const char *>(value) + sizeof(uint32_t),
                     Load<uint32_t>(value));
}

int32_t RoundToInt(double value) {
  // In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. The
  // range test is written negated so that NaN, for which every comparison is false, raises as
  // well.
  double rounded = std::nearbyint(value);
  if (!(rounded >= INT32_MIN && rounded <= INT32_MAX))
    throw ERangeError();
  return static_cast<int32_t>(rounded);
}

// A number kept as text: a whole number in 64 bits keeps the range rule of the integers (a 32-bit
// column holding 10000000000 raises), a decimal rounds as a float does, anything else is 0.
int32_t TextToInteger(const std::string &text) {
  // Whole numbers are tried first because a double cannot hold every 64-bit integer exactly.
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

// Shared by StringIn and ShowsOtherThanDriverText, so that the choice to keep the driver's text is
// made on exactly the text a reader will be shown.
std::string ShownFloat(double value, int16_t sqlType) {
  return sqlType == SQL_REAL ? FormatSingle(value) : FormatGeneral(value);
}

std::string ShownDateTime(double value, int16_t sqlType) {
  return IsTimeType(sqlType) ? FormatTime(value) : FormatDateTime(value);
}

// A date-time with its offset from UTC (a timestamptz) shows the offset of its driver's text, and
// its time of day also at midnight: "2024-06-01 00:00:00+02".
std::string ShownWithOffset(double value, const std::string &driverText) {
  constexpr size_t DateLength = 10;
  const size_t offset = driverText.find_first_of("+-", DateLength);
  std::string shown = FormatDateTime(value);
  if (offset == std::string::npos)
    return shown;
  if (shown.size() == DateLength)
    shown += " 00:00:00";
  return shown + driverText.substr(offset);
}

// Whether the float's shown text (ShownFloat) differs from the text it was parsed from: told by
// the text's shape where it can be, else written into a buffer on the stack and compared.
bool ShowsOtherFloat(double value, int16_t sqlType, std::string_view text) {
  if (sqlType != SQL_REAL && IsGeneralFormatText(text))
    return false;
  char shown[32];
  const std::to_chars_result written =
      sqlType == SQL_REAL
          ? std::to_chars(shown, shown + sizeof shown, static_cast<float>(value))
          : std::to_chars(shown, shown + sizeof shown, value, std::chars_format::general, 15);
  return std::string_view(shown, static_cast<size_t>(written.ptr - shown)) != text;
}

// Whether the text has the digits and separators of the pattern, where '9' stands for a digit.
bool HasShape(std::string_view text, std::string_view pattern) {
  if (text.size() != pattern.size())
    return false;
  for (size_t i = 0; i < text.size(); ++i)
    if (pattern[i] == '9' ? text[i] < '0' || text[i] > '9' : text[i] != pattern[i])
      return false;
  return true;
}

// Whether a date-time that parsed would show otherwise than its text: the shown forms are
// "hh:nn:ss" for a time, "yyyy-mm-dd" for a whole day and "yyyy-mm-dd hh:nn:ss" for any other
// moment, and a parsed text of that shape shows as itself, so the shape alone tells.
bool ShowsOtherDateTime(int16_t sqlType, std::string_view text) {
  if (IsTimeType(sqlType))
    return !HasShape(text, "99:99:99");
  if (HasShape(text, "9999-99-99"))
    return false;
  return !HasShape(text, "9999-99-99 99:99:99") || text.compare(11, 8, "00:00:00") == 0;
}

// Whether the staged float or date-time would show otherwise than the driver wrote it.
bool ShowsOtherThanDriverText(const TSQLFIELD &field) {
  if (field.IsNull || field.IsText)
    return false;
  if (field.Kind == fkFloat)
    return ShowsOtherFloat(field.FloatValue, field.SqlType, field.StagedBytes);
  if (field.Kind == fkDateTime)
    return ShowsOtherDateTime(field.SqlType, field.StagedBytes);
  return false;
}

// Half of the memory the system reports available now, the most a result's rows may take; no
// limit when the system does not say.
size_t HalfOfAvailableMemory() {
  std::ifstream meminfo("/proc/meminfo");
  std::string key;
  size_t kib = 0;
  // Each pass reads a key and its number, then skips the rest of the line, such as the unit. A
  // file that cannot be opened, or a line of another form, ends the loop and leaves no limit.
  while (meminfo >> key >> kib) {
    if (key == "MemAvailable:")
      return kib * 1024 / 2;
    meminfo.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
  }
  return std::numeric_limits<size_t>::max();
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
  // A column of unknown type is treated as a decimal, which is stored as text anyway; ParseStaged
  // reports the values that are no decimal.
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

TSQLFIELD::TSQLFIELD(TSQLROWS *owner, int32_t columnNumber)
    : Owner(owner), ColumnNumber(columnNumber) {}

TSQLFIELD::TStored TSQLFIELD::ValueIn(TPackedRow row) const {
  // Offsets count from the start of the row, and the offset table itself comes first, so no value
  // can lie at offset 0 and 0 is free to mean NULL.
  uint32_t offset = Load<uint32_t>(row + sizeof(uint32_t) * (ColumnNumber - 1));
  if (!offset)
    return {nullptr, false, false};
  return {row + (offset & ~(PackedTextFlag | PackedExactFlag)), (offset & PackedTextFlag) != 0,
          (offset & PackedExactFlag) != 0};
}

TSQLFIELD::TStored TSQLFIELD::CurrentValue() const {
  // Eof has to be tested separately: moving past the end sets the flag but leaves RecNo on a
  // record, which CurrentRow would still return.
  const uint8_t *row = Owner->Eof ? nullptr : Owner->CurrentRow();
  if (!row)
    RaiseAtEof();
  return ValueIn(row);
}

bool TSQLFIELD::ParseStaged() {
  const std::string_view text = StagedBytes;
  switch (Kind) {
  case fkInteger: {
    int64_t v = 0;
    if (!ParseInt64(text, v) || v < INT32_MIN || v > INT32_MAX)
      return false;
    IntValue = static_cast<int32_t>(v);
    return true;
  }
  case fkLargeInt:
    return ParseInt64(text, Int64Value);
  case fkFloat:
    return ParseDouble(text, FloatValue);
  case fkNumeric:
    // Kept as its exact decimal text; only a text that is no decimal (NaN) is marked.
    return IsDecimalText(text);
  case fkDateTime:
    return IsTimeType(SqlType) ? ParseTimeText(text, DateTimeValue)
                               : ParseDateTimeText(text, DateTimeValue);
  default:
    return true;
  }
}

std::string TSQLFIELD::AsString() const { return StringIn(CurrentValue()); }

std::string TSQLFIELD::StringIn(TPackedRow row) const { return StringIn(ValueIn(row)); }

std::string TSQLFIELD::StringIn(TStored value) const {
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
    return ShownFloat(Load<double>(value.At), SqlType);
  case fkNumeric:
    return PadDecimals(TextAt(value.At), DecimalDigits);
  case fkDateTime:
    if (Zone && value.Exact)
      return ShownWithOffset(Load<double>(value.At), TextAt(value.At + sizeof(double)));
    return ShownDateTime(Load<double>(value.At), SqlType);
  default:
    return "";
  }
}

std::string TSQLFIELD::DriverTextIn(TPackedRow row) const {
  const TStored value = ValueIn(row);
  // Only floats and date-times carry the exact mark and both are packed as a double, so the
  // driver's text starts 8 bytes after the value.
  if (value.Exact)
    return TextAt(value.At + sizeof(double));
  // A decimal as the driver wrote it, without the padding it is shown with.
  if (value.At && !value.Text && Kind == fkNumeric)
    return TextAt(value.At);
  return StringIn(value);
}

bool TSQLFIELD::IsNullIn(TPackedRow row) const { return ValueIn(row).At == nullptr; }

bool TSQLFIELD::HoldsNumbers() const {
  return Kind == fkInteger || Kind == fkLargeInt || Kind == fkFloat || Kind == fkNumeric ||
         (Untyped && NumberValues);
}

int32_t TSQLFIELD::AsInteger() const {
  const TStored value = CurrentValue();
  if (!value.At)
    return 0;
  // Text kept in a number or date-time column follows the range rule of TextToInteger, while a
  // string column converts with a default of 0.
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
    // Drops the time of day and leaves the day number, cutting toward zero: 2.75 gives 2 and -1.25
    // gives -1.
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
  // Floats and date-times are both stored as a double, so a date-time reads as its day number with
  // the time as fraction.
  default:
    return Load<double>(value.At);
  }
}

double TSQLFIELD::AsDateTime() const {
  // Only texts are parsed as a date or time. NULL goes on to AsFloat and gives 0, and a number is
  // taken as a count of days.
  const TStored value = CurrentValue();
  if (value.At && (value.Text || Kind == fkString))
    return TextToTime(TextAt(value.At));
  return AsFloat();
}

TSQLROWS::TSQLROWS() : RowCapacity(InitialRowCapacity), FMemoryLimit(HalfOfAvailableMemory()) {
  FSegments[0] = std::make_unique<TPackedRow[]>(InitialRowCapacity);
}

// Segment k > 0 starts at 256 << (k - 1), so the segment is the bit width of i / 256.
std::pair<int, uint32_t> TSQLROWS::SlotOf(int32_t i) {
  // For i = 700, 700 / 256 is 2, whose bit width is 2; segment 2 starts at 512, so the entry is at
  // index 188. For i below 256 the quotient is 0 and the segment is 0.
  const auto index = static_cast<uint32_t>(i);
  const int segment = std::bit_width(index / InitialRowCapacity);
  return {segment, index - (segment ? InitialRowCapacity << (segment - 1) : 0)};
}

// Does no range check; callers first compare the record number with RowCount or ReadableRows.
TPackedRow TSQLROWS::RowAt(int32_t i) const {
  const auto [segment, index] = SlotOf(i);
  return FSegments[segment][index];
}

void TSQLROWS::AddFields(int32_t count) {
  FieldCount = count;
  for (int32_t i = 1; i <= FieldCount; ++i)
    Fields.push_back(std::make_unique<TSQLFIELD>(this, i));
}

void TSQLROWS::ReleaseRows() {
  // Only the storage goes: the counts and the write position keep their values, so no row may be
  // stored or read afterwards, and row pointers handed out earlier are dead.
  for (auto &segment : FSegments)
    segment.reset();
  FBlocks.clear();
  Fields.clear();
}

bool TSQLROWS::StoreRow() {
  size_t size = sizeof(uint32_t) * FieldCount;
  for (const auto &field : Fields) {
    field->KeepsDriverText = ShowsOtherThanDriverText(*field);
    size += PackedSize(*field);
  }
  // An offset must stay below the flags: a row of a gibibyte or more is not stored, as one past
  // the memory limit would not be.
  if (size >= PackedExactFlag)
    return false;
  const size_t capacity = RowCount == RowCapacity ? 2 * static_cast<size_t>(RowCapacity)
                                                  : static_cast<size_t>(RowCapacity);
  const bool newBlock = size > FBlockFree;
  const size_t block = newBlock ? NextBlockSize(size) : 0;
  if (FBlockBytes + block + capacity * sizeof(TPackedRow) > FMemoryLimit)
    return false;
  if (RowCount == RowCapacity) {
    // The new segment doubles the table; the entries so far stay where they are.
    FSegments[SlotOf(RowCount).first] =
        std::make_unique<TPackedRow[]>(static_cast<size_t>(RowCapacity));
    RowCapacity = static_cast<int32_t>(capacity);
  }
  if (newBlock) {
    FBlocks.push_back(NewBlock(block));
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
    // What PackedSize gives room for: every value but NULL and unfetched columns.
    uint32_t offset = 0;
    if (field->Kind != fkUnknown && !field->IsNull)
      offset = static_cast<uint32_t>(value - row) | (field->IsText ? PackedTextFlag : 0) |
               (field->KeepsDriverText ? PackedExactFlag : 0);
    offsets = Store(offsets, offset);
    if (offset)
      value = PackValue(value, *field);
    field->StagedInRow = field->StrValue.capacity() > LongStagingSize;
    if (field->StagedInRow) {
      std::string().swap(field->StrValue);
      field->StagedBytes = {};
    }
  }
  const auto [segment, index] = SlotOf(RowCount++);
  FSegments[segment][index] = row;
  return true;
}

bool TSQLROWS::PublishRows() {
  // The exchange expects the last published count without ClosedBit. CloseRows is the only other
  // writer, so a failure means the rows were closed, and every later publication fails too.
  auto expected = static_cast<uint32_t>(FPublishedRows);
  // Release: a reader that sees the count sees the rows and table entries below it.
  if (FPublished.compare_exchange_strong(expected, static_cast<uint32_t>(RowCount),
                                         std::memory_order_release, std::memory_order_relaxed)) {
    FPublishedRows = RowCount;
    return true;
  }
  // Takes back the unpublished rows by count only; their bytes stay in the blocks and still count
  // in RowBytes.
  RowCount = FPublishedRows;
  return false;
}

// The largest blocks are mapped with their pages in place: a million rows fill hundreds of them,
// and the kernel fills a block's pages in one go for less than taking a fault for each page as
// it is first written.
TSQLROWS::TRECORDBLOCK TSQLROWS::NewBlock(size_t bytes) {
  if (bytes == LargestBlockSize) {
    void *block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (block != MAP_FAILED)
      return TRECORDBLOCK(static_cast<uint8_t *>(block), TBlockRelease{bytes});
  }
  return TRECORDBLOCK(new uint8_t[bytes]);
}

void TSQLROWS::TBlockRelease::operator()(uint8_t *block) const {
  if (MappedBytes)
    munmap(block, MappedBytes);
  else
    delete[] block;
}

size_t TSQLROWS::NextBlockSize(size_t rowSize) const {
  // Blocks run 16 KiB, 32 KiB and so on, reaching 1 MiB at the seventh. Capping the shift at 16
  // keeps it valid however many blocks there are, and a row larger than the block size gets a
  // block of exactly its own size.
  const size_t doubled = FirstBlockSize << std::min<size_t>(FBlocks.size(), 16);
  return std::max(rowSize, std::min(doubled, LargestBlockSize));
}

// The limit can only go down; rows already stored stay even when they exceed the new one.
void TSQLROWS::LowerMemoryLimit(size_t bytes) { FMemoryLimit = std::min(FMemoryLimit, bytes); }

size_t TSQLROWS::RowBytes() const {
  return FBlockBytes + static_cast<size_t>(RowCapacity) * sizeof(TPackedRow);
}

void TSQLROWS::CheckFetched() const {
  if (!AllFetched)
    throw EDatabaseError("Movement in not fetched ResultSet");
}

void TSQLROWS::GotoRecord(int32_t n) {
  CheckFetched();
  Eof = false;
  Bof = false;
  // A number outside the records sets a flag but leaves RecNo where it was, so after GotoRecord(0)
  // the fields still read the earlier record.
  if (n < 1)
    Bof = true;
  else if (n > RowCount)
    Eof = true;
  else
    RecNo = n;
}

void TSQLROWS::First() {
  CheckFetched();
  // In an empty result RecNo becomes 1 without such a record; Eof and the range check in
  // CurrentRow keep it from being read.
  RecNo = 1;
  Eof = RowCount < 1;
  Bof = Eof;
}

void TSQLROWS::Last() {
  CheckFetched();
  RecNo = RowCount;
  Eof = RowCount < 1;
  Bof = Eof;
}

void TSQLROWS::Next() {
  CheckFetched();
  // On the last record RecNo stays and only Eof is set. A Prior after that goes to the last record
  // but one: from 10 of 10, Next sets Eof and Prior gives 9.
  if (RecNo < RowCount)
    ++RecNo;
  else
    Eof = true;
  Bof = RowCount < 1;
}

void TSQLROWS::Prior() {
  CheckFetched();
  if (RecNo > 1)
    --RecNo;
  else
    Bof = true;
  Eof = RowCount < 1;
}

TSQLFIELD *TSQLROWS::FieldByIndex(int i) const {
  if (i < 1 || i > FieldCount)
    throw EDatabaseError("Invalid field index");
  return Fields[i - 1].get();
}

TSQLFIELD *TSQLROWS::FieldByName(const std::string &name) const {
  int32_t index = FieldIndexByName(name);
  if (index < 0)
    throw EDatabaseError("Invalid field name: " + name);
  return Fields[index - 1].get();
}

int32_t TSQLROWS::FieldIndexByName(const std::string &name) const {
  // When several columns share a name, the first one is found; the others can be reached only by
  // index.
  for (int32_t i = 0; i < FieldCount; ++i)
    if (CompareTextNoCase(Fields[i]->Name, name) == 0)
      return i + 1;
  return -1;
}

std::string TSQLROWS::FieldName(int i) const { return FieldByIndex(i)->Name; }

const uint8_t *TSQLROWS::CurrentRow() const {
  // Goes by RecNo alone and ignores Eof, so after Next has run past the end it still returns the
  // last record.
  if (RecNo < 1 || RecNo > RowCount)
    return nullptr;
  return RowAt(RecNo - 1);
}

std::string TSQLROWS::AsStringAt(int32_t n, int i) const {
  // The bound is the published count, not RowCount, which belongs to the fetching thread. The
  // acquiring load in ReadableRows pairs with the release in PublishRows, so the row's bytes are
  // visible too.
  const TSQLFIELD *field = FieldByIndex(i);
  if (n < 1 || n > ReadableRows())
    RaiseAtEof();
  return field->StringIn(RowAt(n - 1));
}

TPackedRow TSQLROWS::PackedRowAt(int32_t n) const {
  return n >= 1 && n <= ReadableRows() ? RowAt(n - 1) : nullptr;
}

size_t TSQLROWS::CurrentRowSize() const {
  const uint8_t *row = CurrentRow();
  if (!row)
    return 0;
  // The size is not stored with the row. Values lie in column order, so the end of the last
  // non-NULL one is the end of the row; a row of NULLs is just its offset table.
  size_t end = sizeof(uint32_t) * FieldCount;
  for (const auto &field : Fields) {
    uint32_t offset = Load<uint32_t>(row + sizeof(uint32_t) * (field->ColumnNumber - 1));
    if (!offset)
      continue;
    const bool text =
        (offset & PackedTextFlag) || field->Kind == fkString || field->Kind == fkNumeric;
    const bool exact = offset & PackedExactFlag;
    offset &= ~(PackedTextFlag | PackedExactFlag);
    if (text)
      end = offset + sizeof(uint32_t) + Load<uint32_t>(row + offset);
    else
      end = offset + (field->Kind == fkInteger ? sizeof(int32_t) : sizeof(double));
    // Here end stands just behind the double, where the length of the driver's text is.
    if (exact)
      end += sizeof(uint32_t) + Load<uint32_t>(row + end);
  }
  return end;
}

std::string TSQLROWS::StagedText(int i) const {
  const TSQLFIELD &field = *FieldByIndex(i);
  if (field.Kind == fkUnknown)
    return "?Unknown?";
  if (field.IsNull)
    return "<null>";
  if (field.StagedInRow)
    return field.StringIn(RowAt(RowCount - 1));
  if (field.IsText)
    return std::string(field.StagedBytes);
  switch (field.Kind) {
  case fkString:
  case fkNumeric:
    return std::string(field.StagedBytes);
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
