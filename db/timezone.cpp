#include "db/timezone.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>

#include "db/sqlconvert.h"

namespace {

constexpr int64_t SecondsPerDay = 86400;
// Wider than any offset (at most 26 hours): the transitions this far around a local time decide
// its offset.
constexpr int64_t Margin = 2 * SecondsPerDay;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A big-endian signed integer of n bytes at p.
int64_t BigEndian(const unsigned char *p, int n) {
  uint64_t value = 0;
  for (int i = 0; i < n; ++i)
    value = value << 8 | p[i];
  if (n < 8 && (p[0] & 0x80))
    value -= uint64_t{1} << (8 * n);
  return static_cast<int64_t>(value);
}

// The year of a day counted from 1970-01-01.
int64_t YearOfDay(int64_t day) {
  int64_t year = 1970 + day / 366;
  while (DaysFromCivil(year + 1, 1, 1) <= day)
    ++year;
  while (DaysFromCivil(year, 1, 1) > day)
    --year;
  return year;
}

bool IsLeap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysIn(int64_t year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeap(year) ? 29 : days[month - 1];
}

// Reads a number of at most maxDigits digits at text[i].
bool Number(const std::string &text, size_t &i, int maxDigits, int &value) {
  const size_t start = i;
  value = 0;
  while (i < text.size() && IsDigit(text[i]) && i - start < static_cast<size_t>(maxDigits))
    value = value * 10 + (text[i++] - '0');
  return i > start;
}

// "[+-]hh[:mm[:ss]]" at text[i], in seconds.
bool SignedTime(const std::string &text, size_t &i, int32_t &seconds) {
  int sign = 1;
  if (i < text.size() && (text[i] == '+' || text[i] == '-'))
    sign = text[i++] == '-' ? -1 : 1;
  int hours = 0, minutes = 0, secs = 0;
  if (!Number(text, i, 3, hours))
    return false;
  if (i < text.size() && text[i] == ':' && (++i, !Number(text, i, 2, minutes)))
    return false;
  if (i < text.size() && text[i] == ':' && (++i, !Number(text, i, 2, secs)))
    return false;
  seconds = sign * ((hours * 60 + minutes) * 60 + secs);
  return true;
}

// A zone abbreviation: three or more letters, or anything but ">" inside angle brackets.
bool Abbreviation(const std::string &text, size_t &i) {
  const size_t start = i;
  if (i < text.size() && text[i] == '<') {
    const size_t end = text.find('>', i);
    if (end == std::string::npos)
      return false;
    i = end + 1;
    return end - start > 1;
  }
  while (i < text.size() && std::isalpha(static_cast<unsigned char>(text[i])))
    ++i;
  return i - start >= 3;
}

// A name that stays inside the zone folder: letters, digits and "_+-/" in parts that are not "."
// or "..", not starting with "/".
bool IsSafeZoneName(const std::string &name) {
  if (name.empty() || name.front() == '/')
    return false;
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '+' && c != '-' &&
        c != '/' && c != '.')
      return false;
  size_t start = 0;
  for (;;) {
    const size_t end = std::min(name.find('/', start), name.size());
    const std::string part = name.substr(start, end - start);
    if (part.empty() || part == "." || part == "..")
      return false;
    if (end == name.size())
      return true;
    start = end + 1;
  }
}

} // namespace

std::shared_ptr<const TTIMEZONE> TTIMEZONE::Load(const std::string &name,
                                                 const std::string &folder) {
  if (IsSafeZoneName(name)) {
    std::ifstream in(folder + "/" + name, std::ios::binary);
    if (in) {
      const std::string bytes(std::istreambuf_iterator<char>(in), {});
      if (auto zone = FromTzif(bytes))
        return zone;
    }
  }
  return FromPosix(name);
}

std::shared_ptr<const TTIMEZONE> TTIMEZONE::FromTzif(const std::string &bytes) {
  constexpr size_t HeaderSize = 44;
  const auto *data = reinterpret_cast<const unsigned char *>(bytes.data());
  auto header = [&](size_t at, int64_t counts[6]) {
    if (bytes.size() < at + HeaderSize || bytes.compare(at, 4, "TZif") != 0)
      return false;
    for (int k = 0; k < 6; ++k)
      counts[k] = BigEndian(data + at + 20 + 4 * k, 4);
    return std::all_of(counts, counts + 6, [](int64_t c) { return c >= 0; });
  };
  // Counts: UT/local indicators, standard/wall indicators, leap seconds, transitions, types,
  // abbreviation bytes.
  int64_t counts[6];
  if (!header(0, counts))
    return nullptr;
  auto blockSize = [&](int timeSize) {
    return counts[3] * timeSize + counts[3] + counts[4] * 6 + counts[5] +
           counts[2] * (timeSize + 4) + counts[1] + counts[0];
  };
  size_t at = HeaderSize;
  int timeSize = 4;
  // From version 2 on the times of a second block have 64 bits, and a rule follows it.
  if (bytes[4] >= '2') {
    at += static_cast<size_t>(blockSize(4));
    if (!header(at, counts))
      return nullptr;
    at += HeaderSize;
    timeSize = 8;
  }
  const int64_t transitions = counts[3], types = counts[4];
  if (types < 1 || bytes.size() < at + static_cast<size_t>(blockSize(timeSize)))
    return nullptr;
  const unsigned char *times = data + at;
  const unsigned char *indices = times + transitions * timeSize;
  const unsigned char *infos = indices + transitions;
  auto offsetOf = [&](int64_t type) {
    return static_cast<int32_t>(BigEndian(infos + 6 * type, 4));
  };
  auto zone = std::make_shared<TTIMEZONE>();
  zone->FInitialOffset = offsetOf(0);
  for (int64_t k = 0; k < transitions; ++k) {
    if (indices[k] >= types)
      return nullptr;
    zone->FTransitions.push_back({BigEndian(times + k * timeSize, timeSize), offsetOf(indices[k])});
  }
  if (timeSize == 8) {
    const size_t footer = at + static_cast<size_t>(blockSize(8));
    const size_t end = bytes.find('\n', footer + 1);
    if (footer < bytes.size() && bytes[footer] == '\n' && end != std::string::npos)
      zone->FHasRule = ParseRule(bytes.substr(footer + 1, end - footer - 1), zone->FRule);
  }
  return zone;
}

std::shared_ptr<const TTIMEZONE> TTIMEZONE::FromPosix(const std::string &text) {
  auto zone = std::make_shared<TTIMEZONE>();
  if (!ParseRule(text, zone->FRule))
    return nullptr;
  zone->FHasRule = true;
  zone->FInitialOffset = zone->FRule.StdOffset;
  return zone;
}

bool TTIMEZONE::ParseRule(const std::string &text, TRule &rule) {
  size_t i = 0;
  int32_t west = 0;
  if (!Abbreviation(text, i) || !SignedTime(text, i, west))
    return false;
  // POSIX counts offsets west of UTC.
  rule = TRule{};
  rule.StdOffset = rule.DstOffset = -west;
  if (i == text.size())
    return true;
  if (!Abbreviation(text, i))
    return false;
  rule.HasDst = true;
  rule.DstOffset = rule.StdOffset + 3600;
  if (i < text.size() && text[i] != ',') {
    if (!SignedTime(text, i, west))
      return false;
    rule.DstOffset = -west;
  }
  // Without dates, the rule of the United States, as PostgreSQL and the C library take it.
  const std::string dates = i == text.size() ? ",M3.2.0,M11.1.0" : text.substr(i);
  size_t j = 0;
  auto day = [&](TRule::TDay &d) {
    if (j >= dates.size() || dates[j++] != ',')
      return false;
    d = TRule::TDay{};
    if (j < dates.size() && (dates[j] == 'M' || dates[j] == 'J'))
      d.Kind = dates[j++];
    else
      d.Kind = 'D';
    if (d.Kind == 'M') {
      if (!Number(dates, j, 2, d.Month) || j >= dates.size() || dates[j++] != '.' ||
          !Number(dates, j, 1, d.Week) || j >= dates.size() || dates[j++] != '.' ||
          !Number(dates, j, 1, d.Weekday) || d.Month < 1 || d.Month > 12 || d.Week < 1 ||
          d.Week > 5 || d.Weekday > 6)
        return false;
    } else if (!Number(dates, j, 3, d.Number) || d.Number > 365 ||
               (d.Kind == 'J' && d.Number < 1)) {
      return false;
    }
    if (j < dates.size() && dates[j] == '/') {
      ++j;
      return SignedTime(dates, j, d.Time);
    }
    return true;
  };
  return day(rule.Start) && day(rule.End) && j == dates.size();
}

void TTIMEZONE::RuleTransitions(int64_t year, std::vector<TTransition> &out) const {
  if (!FRule.HasDst)
    return;
  auto dayOf = [year](const TRule::TDay &d) -> int64_t {
    const int64_t first = DaysFromCivil(year, 1, 1);
    if (d.Kind == 'J')
      return first + d.Number - 1 + (IsLeap(year) && d.Number >= 60 ? 1 : 0);
    if (d.Kind == 'D')
      return first + d.Number;
    const int64_t monthStart = DaysFromCivil(year, d.Month, 1);
    // 1970-01-01 was a Thursday (weekday 4).
    const int64_t weekday = ((monthStart + 4) % 7 + 7) % 7;
    int64_t dayOfMonth = (d.Weekday - weekday + 7) % 7 + 7 * (d.Week - 1);
    while (dayOfMonth >= DaysIn(year, d.Month))
      dayOfMonth -= 7;
    return monthStart + dayOfMonth;
  };
  // Summer time starts on standard time's clock and ends on its own.
  const TTransition start{dayOf(FRule.Start) * SecondsPerDay + FRule.Start.Time - FRule.StdOffset,
                          FRule.DstOffset};
  const TTransition end{dayOf(FRule.End) * SecondsPerDay + FRule.End.Time - FRule.DstOffset,
                        FRule.StdOffset};
  if (start.At < end.At) {
    out.push_back(start);
    out.push_back(end);
  } else {
    out.push_back(end);
    out.push_back(start);
  }
}

int32_t TTIMEZONE::OffsetAtLocal(int64_t local) const {
  // The transitions around the local time, and the offset before the first of them.
  const auto first = std::upper_bound(FTransitions.begin(), FTransitions.end(), local - Margin,
                                      [](int64_t at, const TTransition &t) { return at < t.At; });
  int32_t before = first == FTransitions.begin() ? FInitialOffset : std::prev(first)->Offset;
  // Every value of a timestamptz column asks: the lists are kept for the thread's next call.
  thread_local std::vector<TTransition> near, ruled;
  near.clear();
  for (auto t = first; t != FTransitions.end() && t->At <= local + Margin; ++t)
    near.push_back(*t);
  const int64_t last = FTransitions.empty() ? INT64_MIN : FTransitions.back().At;
  if (FHasRule && local + Margin > last) {
    const int64_t year = YearOfDay(local / SecondsPerDay - (local % SecondsPerDay < 0));
    ruled.clear();
    for (int64_t y = year - 1; y <= year + 1; ++y)
      RuleTransitions(y, ruled);
    // When the file's table ends before the years of the rule's changes looked at, the time
    // before them is as at the start of any year: as after the last change of a year.
    if (ruled.empty() ? FTransitions.empty() || last < local - Margin
                      : FTransitions.empty() || last < ruled.front().At)
      before = ruled.empty() ? FRule.StdOffset : ruled.back().Offset;
    for (const TTransition &t : ruled)
      if (t.At > last)
        near.push_back(t);
  }
  // The first stretch of time whose offset puts the local time inside it; in a gap, the first
  // stretch that the local time does not lie beyond.
  int32_t offset = before;
  int64_t from = INT64_MIN;
  std::optional<int32_t> gap;
  for (size_t k = 0; k <= near.size(); ++k) {
    const int64_t until = k < near.size() ? near[k].At : INT64_MAX;
    const int64_t utc = local - offset;
    if (utc >= from && utc < until)
      return offset;
    if (!gap && utc < from)
      gap = offset;
    if (k < near.size()) {
      from = near[k].At;
      offset = near[k].Offset;
    }
  }
  return gap.value_or(offset);
}

std::string FormatUtcOffset(int32_t seconds) {
  const int32_t magnitude = seconds < 0 ? -seconds : seconds;
  const int hours = magnitude / 3600, minutes = magnitude / 60 % 60, secs = magnitude % 60;
  char text[16];
  const char sign = seconds < 0 ? '-' : '+';
  if (secs)
    std::snprintf(text, sizeof text, "%c%02d:%02d:%02d", sign, hours, minutes, secs);
  else if (minutes)
    std::snprintf(text, sizeof text, "%c%02d:%02d", sign, hours, minutes);
  else
    std::snprintf(text, sizeof text, "%c%02d", sign, hours);
  return text;
}

std::string WithUtcOffset(const std::string &text, const TTIMEZONE &zone) {
  // "Y...Y-MM-DD HH:MM:SS[.fff...][ BC]" with a year of four digits or more.
  size_t i = 0;
  int fields[6] = {0, 0, 0, 0, 0, 0};
  const char separators[6] = {0, '-', '-', ' ', ':', ':'};
  for (int k = 0; k < 6; ++k) {
    if (k > 0 && (i >= text.size() || text[i++] != separators[k]))
      return text;
    const size_t start = i;
    if (!Number(text, i, k == 0 ? 9 : 2, fields[k]) || i - start < (k == 0 ? 4u : 2u))
      return text;
  }
  if (i < text.size() && text[i] == '.') {
    const size_t start = ++i;
    while (i < text.size() && IsDigit(text[i]))
      ++i;
    if (i == start)
      return text;
  }
  const bool bc = text.compare(i, std::string::npos, " BC") == 0;
  if (i != text.size() && !bc)
    return text;
  // Year 1 BC is year 0 of the proleptic calendar.
  const int64_t year = bc ? 1 - static_cast<int64_t>(fields[0]) : fields[0];
  if (fields[1] < 1 || fields[1] > 12 || fields[2] < 1 || fields[2] > DaysIn(year, fields[1]))
    return text;
  const int64_t local = DaysFromCivil(year, fields[1], fields[2]) * SecondsPerDay +
                        (fields[3] * 60 + fields[4]) * 60 + fields[5];
  return text.substr(0, i) + FormatUtcOffset(zone.OffsetAtLocal(local)) + text.substr(i);
}

bool MayChangeTimeZone(const std::string &sql) {
  static const char *const words[] = {"TIMEZONE",   "ZONE",  "RESET",  "DISCARD",
                                      "ROLLBACK",   "ABORT", "COMMIT", "END",
                                      "SET_CONFIG", "CALL",  "DO"};
  auto isWordChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  for (size_t i = 0; i < sql.size();) {
    if (!isWordChar(sql[i])) {
      ++i;
      continue;
    }
    size_t end = i;
    std::string word;
    while (end < sql.size() && isWordChar(sql[end]))
      word += static_cast<char>(std::toupper(static_cast<unsigned char>(sql[end++])));
    if (std::find(std::begin(words), std::end(words), word) != std::end(words))
      return true;
    i = end;
  }
  return false;
}
