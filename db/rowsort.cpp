#include "db/rowsort.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "db/sqlconvert.h"

namespace {

// How the values of a column order.
enum class TOrder { Integer, LargeInt, Double, DateTime, Decimal, Text, Binary, Untyped };

// Where a value sorts before its own kind is looked at. In a column without a type the numbers
// are its values and the texts come after them, as SQLite orders them.
enum : uint32_t { ClassNull = 0, ClassValue = 1, ClassKeptText = 2 };

// One record's sort key: the class, a 64-bit number that orders as the value does (exactly for
// integers and doubles, a lower bound of the difference for the rest), and the packed value for
// the comparisons that the number leaves tied.
struct TKey {
  uint64_t Major;
  const uint8_t *Value;
  int32_t Record;
  uint16_t Class;
  // A date-time followed by the driver's text, which has digits beyond the value's.
  bool Exact;
};

template <typename T> T Load(const uint8_t *p) {
  T value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

std::string_view TextOf(const uint8_t *value) {
  return {reinterpret_cast<const char *>(value) + sizeof(uint32_t), Load<uint32_t>(value)};
}

bool IsBinaryType(int16_t sqlType) {
  return sqlType == SQL_BINARY || sqlType == SQL_VARBINARY || sqlType == SQL_LONGVARBINARY;
}

TOrder OrderOf(const TSQLFIELD &field) {
  switch (field.Kind) {
  case fkInteger:
    return TOrder::Integer;
  case fkLargeInt:
    return TOrder::LargeInt;
  case fkFloat:
    return TOrder::Double;
  case fkDateTime:
    return TOrder::DateTime;
  case fkNumeric:
    return TOrder::Decimal;
  default:
    return IsBinaryType(field.SqlType) ? TOrder::Binary
           : field.Untyped             ? TOrder::Untyped
                                       : TOrder::Text;
  }
}

uint64_t OrderedInt(int64_t value) { return static_cast<uint64_t>(value) ^ (uint64_t{1} << 63); }

// The bits of a double flipped so that unsigned order is numeric order (-0 taken as 0).
uint64_t OrderedDouble(double value) {
  const auto bits = std::bit_cast<uint64_t>(value == 0 ? 0.0 : value);
  return bits >> 63 ? ~bits : bits | (uint64_t{1} << 63);
}

// The next character of escaped text at i, moved past it, as a key of its code point: the
// UTF-16 code units of the escaped form are mapped so that surrogates order above the rest of the
// basic plane, as the code points they stand for do.
uint32_t NextCodePoint(std::string_view s, size_t &i) {
  auto c = static_cast<unsigned char>(s[i++]);
  uint32_t value = c;
  if (c == '^') {
    if (i < s.size() && s[i] == '^') {
      ++i;
    } else {
      value = 0;
      while (i < s.size() && s[i] >= '0' && s[i] <= '9')
        value = std::min<uint32_t>(value * 10 + (s[i++] - '0'), 0x10000);
      if (value > 0xFFFF)
        value = 0xFFFD;
      if (i < s.size() && s[i] == ';')
        ++i;
    }
  }
  if (value >= 0xD800 && value <= 0xDFFF)
    return value + 0x2000;
  return value >= 0xE000 ? value - 0x800 : value;
}

int CompareEscaped(std::string_view a, std::string_view b) {
  if (a.find('^') == std::string_view::npos && b.find('^') == std::string_view::npos) {
    // Bytes of the escaped form are ISO 8859-1 characters: their order is the code points'.
    const int c = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
    return c ? c : (a.size() < b.size() ? -1 : a.size() > b.size());
  }
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const uint32_t ca = NextCodePoint(a, i), cb = NextCodePoint(b, j);
    if (ca != cb)
      return ca < cb ? -1 : 1;
  }
  return i < a.size() ? 1 : j < b.size() ? -1 : 0;
}

// The first characters of escaped text packed big-endian, one byte each. At the first character
// above U+00FF the rest is filled with 0xFF: the prefix then still orders no text wrongly, and
// texts it cannot tell apart tie and are compared in full.
uint64_t TextPrefix(std::string_view s) {
  uint64_t prefix = 0;
  size_t i = 0;
  for (int k = 0; k < 8; ++k) {
    uint32_t c = 0;
    if (i < s.size()) {
      c = NextCodePoint(s, i);
      if (c > 0xFF)
        return k == 0 ? ~uint64_t{0} : (prefix << (8 * (8 - k))) | (~uint64_t{0} >> (8 * k));
    }
    prefix = (prefix << 8) | c;
  }
  return prefix;
}

uint64_t BytePrefix(std::string_view s) {
  uint64_t prefix = 0;
  for (size_t k = 0; k < 8; ++k)
    prefix = (prefix << 8) | (k < s.size() ? static_cast<unsigned char>(s[k]) : 0);
  return prefix;
}

int CompareBytes(std::string_view a, std::string_view b) {
  const int c = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
  return c ? c : (a.size() < b.size() ? -1 : a.size() > b.size());
}

// An exact decimal text ("-12.50"): sign, whole digits without leading zeros, fraction digits
// without trailing zeros.
struct TDecimal {
  bool Negative;
  std::string_view Whole, Fraction;
};

TDecimal SplitDecimal(std::string_view s) {
  TDecimal d{!s.empty() && s[0] == '-', {}, {}};
  if (d.Negative)
    s.remove_prefix(1);
  const size_t point = s.find('.');
  d.Whole = s.substr(0, point);
  d.Fraction = point == std::string_view::npos ? std::string_view() : s.substr(point + 1);
  while (!d.Whole.empty() && d.Whole[0] == '0')
    d.Whole.remove_prefix(1);
  while (!d.Fraction.empty() && d.Fraction.back() == '0')
    d.Fraction.remove_suffix(1);
  if (d.Whole.empty() && d.Fraction.empty())
    d.Negative = false;
  return d;
}

int CompareDecimals(std::string_view a, std::string_view b) {
  const TDecimal x = SplitDecimal(a), y = SplitDecimal(b);
  if (x.Negative != y.Negative)
    return x.Negative ? -1 : 1;
  int magnitude = 0;
  if (x.Whole.size() != y.Whole.size())
    magnitude = x.Whole.size() < y.Whole.size() ? -1 : 1;
  else if (int c = x.Whole.compare(y.Whole))
    magnitude = c;
  else
    magnitude = x.Fraction.compare(y.Fraction);
  magnitude = magnitude < 0 ? -1 : magnitude > 0;
  return x.Negative ? -magnitude : magnitude;
}

double DecimalValue(std::string_view s) {
  double value = 0;
  std::from_chars(s.data(), s.data() + s.size(), value);
  return value;
}

bool IsTimeType(int16_t sqlType) { return sqlType == SQL_TYPE_TIME || sqlType == SQL_TIME; }

// The instant of a stored date-time: from the driver's text where the row keeps it (it has the
// digits and the zone offset that the value lacks), else from the value.
TInstant InstantOf(const TSQLFIELD &field, const uint8_t *value, bool exact) {
  TInstant instant;
  if (exact && ParseInstantText(std::string(TextOf(value + sizeof(double))),
                                IsTimeType(field.SqlType), instant))
    return instant;
  return InstantOfDateTime(Load<double>(value));
}

// An untyped value: a number, ordered by its double (exact decimals exactly on a tie), or a
// text after every number.
TKey UntypedKey(std::string_view text, const uint8_t *value, int32_t record) {
  double number = 0;
  if (ParseNumberText(std::string(text), number))
    return {OrderedDouble(number), value, record, ClassValue, false};
  return {TextPrefix(text), value, record, ClassKeptText, false};
}

TKey KeyOf(const TSQLFIELD &field, TOrder order, TPackedRow row, int32_t record) {
  const TSQLFIELD::TStored stored = field.ValueIn(row);
  if (!stored.At || field.Kind == fkUnknown)
    return {0, nullptr, record, ClassNull, false};
  const uint8_t *value = stored.At;
  if (stored.Text)
    return {TextPrefix(TextOf(value)), value, record, ClassKeptText, false};
  switch (order) {
  case TOrder::Integer:
    return {OrderedInt(Load<int32_t>(value)), value, record, ClassValue, false};
  case TOrder::LargeInt:
    return {OrderedInt(Load<int64_t>(value)), value, record, ClassValue, false};
  case TOrder::Double:
    return {OrderedDouble(Load<double>(value)), value, record, ClassValue, false};
  case TOrder::DateTime:
    return {OrderedInt(InstantOf(field, value, stored.Exact).Microseconds), value, record,
            ClassValue, stored.Exact};
  case TOrder::Decimal:
    return {OrderedDouble(DecimalValue(TextOf(value))), value, record, ClassValue, false};
  case TOrder::Binary:
    return {BytePrefix(TextOf(value)), value, record, ClassValue, false};
  case TOrder::Untyped:
    return UntypedKey(TextOf(value), value, record);
  default:
    return {TextPrefix(TextOf(value)), value, record, ClassValue, false};
  }
}

// The nanoseconds beyond the microsecond of a date-time key, which a few drivers send.
int32_t NanosecondsOf(const TSQLFIELD &field, const TKey &key) {
  return key.Exact ? InstantOf(field, key.Value, true).Nanoseconds : 0;
}

// Two untyped numbers that their doubles cannot tell apart: exactly when both are decimals.
int CompareUntypedNumbers(std::string_view a, std::string_view b) {
  const std::string x(a), y(b);
  return IsDecimalText(x) && IsDecimalText(y) ? CompareDecimals(a, b) : 0;
}

// The order of two keys of the same column; the number decides unless it ties.
template <TOrder order> int CompareKeys(const TSQLFIELD &field, const TKey &a, const TKey &b) {
  if (a.Class != b.Class)
    return a.Class < b.Class ? -1 : 1;
  if (a.Major != b.Major)
    return a.Major < b.Major ? -1 : 1;
  if (a.Class == ClassNull)
    return 0;
  if (a.Class == ClassKeptText)
    return CompareEscaped(TextOf(a.Value), TextOf(b.Value));
  if constexpr (order == TOrder::DateTime) {
    const int32_t x = NanosecondsOf(field, a), y = NanosecondsOf(field, b);
    return x < y ? -1 : x > y;
  } else if constexpr (order == TOrder::Untyped)
    return CompareUntypedNumbers(TextOf(a.Value), TextOf(b.Value));
  else if constexpr (order == TOrder::Decimal)
    return CompareDecimals(TextOf(a.Value), TextOf(b.Value));
  else if constexpr (order == TOrder::Text)
    return CompareEscaped(TextOf(a.Value), TextOf(b.Value));
  else if constexpr (order == TOrder::Binary)
    return CompareBytes(TextOf(a.Value), TextOf(b.Value));
  else
    return 0;
}

template <TOrder order>
void SortKeys(const TSQLFIELD &field, std::vector<TKey> &keys, bool descending) {
  std::stable_sort(keys.begin(), keys.end(), [&](const TKey &a, const TKey &b) {
    return descending ? CompareKeys<order>(field, b, a) < 0 : CompareKeys<order>(field, a, b) < 0;
  });
}

// Whether the escaped text is its bytes' characters in their order, none of them NUL: no escape
// and no NUL byte, so that its bytes compare as its characters and a missing byte (0) orders
// before any.
bool IsPlainText(std::string_view s) {
  return s.find('^') == std::string_view::npos && s.find('\0') == std::string_view::npos;
}

// The bytes of the text from offset on that both of two texts have in common.
size_t CommonLength(std::string_view a, std::string_view b, size_t offset) {
  const size_t n = std::min(a.size(), b.size());
  while (offset < n && a[offset] == b[offset])
    ++offset;
  return offset;
}

// Orders a range of text keys by their class and number, equal keys in record order (which is
// what a stable sort would keep, in either direction).
void SortByMajor(std::vector<TKey>::iterator first, std::vector<TKey>::iterator last,
                 bool descending) {
  std::sort(first, last, [descending](const TKey &a, const TKey &b) {
    if (a.Class != b.Class)
      return descending ? a.Class > b.Class : a.Class < b.Class;
    if (a.Major != b.Major)
      return descending ? a.Major > b.Major : a.Major < b.Major;
    return a.Record < b.Record;
  });
}

// Whether a run of texts is mostly repetitions, judged by a sample of its first texts: it is
// then cheaper to order its distinct texts once than to tell the repetitions apart again.
bool MostlyRepeated(std::vector<TKey>::iterator first, std::vector<TKey>::iterator last) {
  constexpr ptrdiff_t Sample = 1024;
  if (last - first < 4 * Sample)
    return false;
  std::unordered_set<std::string_view> distinct;
  for (auto k = first; k != first + Sample; ++k)
    distinct.insert(TextOf(k->Value));
  return distinct.size() * 2 < Sample;
}

// Orders a run of texts by the rank of each among the run's distinct texts, which are compared in
// full once; equal texts keep their record order.
void SortByDistinctTexts(std::vector<TKey>::iterator first, std::vector<TKey>::iterator last,
                         bool descending) {
  // Each text is looked up once: its key keeps where its rank will be (the map's entries stay
  // where they are) until the ranks are known.
  std::unordered_map<std::string_view, uint64_t> ranks;
  std::vector<uint64_t *> rankOf(static_cast<size_t>(last - first));
  for (auto k = first; k != last; ++k)
    rankOf[static_cast<size_t>(k - first)] = &ranks.emplace(TextOf(k->Value), 0).first->second;
  std::vector<std::pair<std::string_view, uint64_t *>> texts;
  texts.reserve(ranks.size());
  for (auto &entry : ranks)
    texts.emplace_back(entry.first, &entry.second);
  std::sort(texts.begin(), texts.end(),
            [](const auto &a, const auto &b) { return CompareEscaped(a.first, b.first) < 0; });
  for (size_t i = 0; i < texts.size(); ++i)
    *texts[i].second = i;
  for (auto k = first; k != last; ++k)
    k->Major = *rankOf[static_cast<size_t>(k - first)];
  SortByMajor(first, last, descending);
}

// The texts of a range of keys in full, equal ones in the range's order.
void SortByWholeTexts(std::vector<TKey>::iterator first, std::vector<TKey>::iterator last,
                      bool descending) {
  std::stable_sort(first, last, [descending](const TKey &a, const TKey &b) {
    return descending ? CompareEscaped(TextOf(b.Value), TextOf(a.Value)) < 0
                      : CompareEscaped(TextOf(a.Value), TextOf(b.Value)) < 0;
  });
}

// Orders a run of texts that share their prefix: where all are plain, by the 8 bytes after the
// bytes they all share (the rest of a long common prefix is skipped at once), then each run of
// equal bytes after those the same way; otherwise by comparing them in full. The runs still to
// order wait in a list rather than on the stack, which a deep one would exhaust.
void RefineTextRun(std::vector<TKey>::iterator first, std::vector<TKey>::iterator last,
                   bool descending) {
  struct TPending {
    std::vector<TKey>::iterator First, Last;
    size_t Offset; // the bytes before it are the same in every text of the run
  };
  std::vector<TPending> pending{{first, last, 0}};
  while (!pending.empty()) {
    const TPending run = pending.back();
    pending.pop_back();
    const std::string_view head = TextOf(run.First->Value);
    size_t common = head.size();
    bool plain = true, equal = true;
    for (auto k = run.First; k != run.Last && plain; ++k) {
      const std::string_view text = TextOf(k->Value);
      plain = IsPlainText(text);
      const size_t shared = CommonLength(head, text, run.Offset);
      common = std::min(common, shared);
      equal = equal && shared == head.size() && text.size() == head.size();
    }
    if (!plain) {
      SortByWholeTexts(run.First, run.Last, descending);
      continue;
    }
    // Texts equal in every byte keep their record order.
    if (equal)
      continue;
    for (auto k = run.First; k != run.Last; ++k) {
      const std::string_view text = TextOf(k->Value);
      k->Major = BytePrefix(text.substr(std::min(common, text.size())));
    }
    SortByMajor(run.First, run.Last, descending);
    for (auto part = run.First; part != run.Last;) {
      auto end =
          std::find_if(part, run.Last, [&](const TKey &k) { return k.Major != part->Major; });
      // A run whose 8 bytes end with a missing one holds texts that all end there: equal.
      if (end - part > 1 && (part->Major & 0xFF) != 0)
        pending.push_back({part, end, common + 8});
      part = end;
    }
  }
}

// Texts in the order of their characters: by the prefix of each, then each run of texts that
// share it by the bytes after the part they all share, so that a long common prefix costs a
// pass rather than a comparison in full at every step of the sort.
void SortTextKeys(std::vector<TKey> &keys, bool descending) {
  SortByMajor(keys.begin(), keys.end(), descending);
  for (auto run = keys.begin(); run != keys.end();) {
    auto end = std::find_if(run, keys.end(), [&](const TKey &k) {
      return k.Class != run->Class || k.Major != run->Major;
    });
    if (end - run > 1 && run->Class != ClassNull) {
      if (MostlyRepeated(run, end))
        SortByDistinctTexts(run, end, descending);
      else
        RefineTextRun(run, end, descending);
    }
    run = end;
  }
}

// Calls f with the comparison's order as a template argument, so that each order's comparison
// is compiled on its own; the orders whose number always decides share one.
template <typename F> void WithOrder(TOrder order, F &&f) {
  switch (order) {
  case TOrder::DateTime:
    return f(std::integral_constant<TOrder, TOrder::DateTime>());
  case TOrder::Decimal:
    return f(std::integral_constant<TOrder, TOrder::Decimal>());
  case TOrder::Text:
    return f(std::integral_constant<TOrder, TOrder::Text>());
  case TOrder::Binary:
    return f(std::integral_constant<TOrder, TOrder::Binary>());
  case TOrder::Untyped:
    return f(std::integral_constant<TOrder, TOrder::Untyped>());
  default:
    return f(std::integral_constant<TOrder, TOrder::Integer>());
  }
}

} // namespace

TSortDirection NextSortDirection(TSortDirection direction) {
  switch (direction) {
  case sdNone:
    return sdAscending;
  case sdAscending:
    return sdDescending;
  default:
    return sdNone;
  }
}

int CompareFieldValues(const TSQLFIELD &field, TPackedRow a, TPackedRow b) {
  const TOrder order = OrderOf(field);
  const TKey x = KeyOf(field, order, a, 1), y = KeyOf(field, order, b, 2);
  int result = 0;
  WithOrder(order, [&](auto o) { result = CompareKeys<decltype(o)::value>(field, x, y); });
  return result;
}

int CompareEscapedText(std::string_view a, std::string_view b) { return CompareEscaped(a, b); }

int CompareDecimalText(std::string_view a, std::string_view b) { return CompareDecimals(a, b); }

TInstant StoredInstant(const TSQLFIELD &field, const TSQLFIELD::TStored &stored) {
  return InstantOf(field, stored.At, stored.Exact);
}

std::vector<int32_t> SortedRecords(const TSQLROWS &rows, int32_t count, int32_t fieldIndex,
                                   TSortDirection direction) {
  if (direction == sdNone)
    return {};
  std::vector<int32_t> records(static_cast<size_t>(std::max(0, count)));
  for (int32_t n = 1; n <= count; ++n)
    records[static_cast<size_t>(n - 1)] = n;
  return SortRecords(rows, std::move(records), fieldIndex, direction);
}

std::vector<int32_t> SortRecords(const TSQLROWS &rows, std::vector<int32_t> records,
                                 int32_t fieldIndex, TSortDirection direction) {
  if (direction == sdNone)
    return records;
  const TSQLFIELD &field = *rows.FieldByIndex(fieldIndex);
  const TOrder order = OrderOf(field);
  std::vector<TKey> keys;
  keys.reserve(records.size());
  for (int32_t n : records)
    keys.push_back(KeyOf(field, order, rows.PackedRowAt(n), n));
  const bool descending = direction == sdDescending;
  if (order == TOrder::Text)
    SortTextKeys(keys, descending);
  else
    WithOrder(order, [&](auto o) { SortKeys<decltype(o)::value>(field, keys, descending); });
  for (size_t i = 0; i < keys.size(); ++i)
    records[i] = keys[i].Record;
  return records;
}
