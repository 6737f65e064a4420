#include "db/sqlconvert.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

constexpr int64_t MSecsPerDay = 86400000;

// Days from 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, int m, int d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, TDateTimeParts &parts) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  parts.Day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  parts.Month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  parts.Year = static_cast<int>(yoe + era * 400 + (parts.Month <= 2));
}

const int64_t DayZero = DaysFromCivil(1899, 12, 30);

bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeapYear(y) ? 29 : days[m - 1];
}

template <typename T> bool ParseWhole(const char *first, const char *last, T &value) {
  auto [end, error] = std::from_chars(first, last, value);
  return error == std::errc() && end == last;
}

} // namespace

bool EncodeDateTime(const TDateTimeParts &p, double &value) {
  if (p.Year < 1 || p.Year > 9999 || p.Month < 1 || p.Month > 12 || p.Day < 1 ||
      p.Day > DaysInMonth(p.Year, p.Month))
    return false;
  if (p.Hour < 0 || p.Hour > 23 || p.Minute < 0 || p.Minute > 59 || p.Second < 0 || p.Second > 59 ||
      p.Millisecond < 0 || p.Millisecond > 999)
    return false;
  double date = static_cast<double>(DaysFromCivil(p.Year, p.Month, p.Day) - DayZero);
  double time =
      static_cast<double>(((p.Hour * 60 + p.Minute) * 60 + p.Second) * 1000 + p.Millisecond) /
      MSecsPerDay;
  // Before 1899-12-30 the day number is negative and the time of day counts away from zero.
  value = date >= 0 ? date + time : date - time;
  return true;
}

TDateTimeParts DecodeDateTime(double value) {
  TDateTimeParts parts;
  double days = std::trunc(value);
  CivilFromDays(static_cast<int64_t>(days) + DayZero, parts);
  int64_t ms = std::llround(std::fabs(value - days) * MSecsPerDay);
  if (ms >= MSecsPerDay)
    ms = MSecsPerDay - 1;
  parts.Millisecond = static_cast<int>(ms % 1000);
  parts.Second = static_cast<int>(ms / 1000 % 60);
  parts.Minute = static_cast<int>(ms / 60000 % 60);
  parts.Hour = static_cast<int>(ms / 3600000);
  return parts;
}

std::string FormatDateTime(double value) {
  TDateTimeParts p = DecodeDateTime(value);
  char text[32];
  if (value == std::trunc(value))
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", p.Year, p.Month, p.Day);
  else
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", p.Year, p.Month, p.Day,
                  p.Hour, p.Minute, p.Second);
  return text;
}

std::string FormatGeneral(double value) {
  char text[32];
  auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 15);
  return std::string(text, result.ptr);
}

std::string FormatFixed(double value, int digits) {
  if (!std::isfinite(value) || std::fabs(value) >= 1e18)
    return FormatGeneral(value);
  char text[48];
  auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed,
                              digits < 0    ? 0
                              : digits > 18 ? 18
                                            : digits);
  return std::string(text, result.ptr);
}

int32_t TextToInt(const std::string &text, int32_t fallback) {
  int32_t value = 0;
  return ParseWhole(text.data(), text.data() + text.size(), value) ? value : fallback;
}

double TextToFloat(const std::string &text, double fallback) {
  double value = 0;
  return ParseWhole(text.data(), text.data() + text.size(), value) ? value : fallback;
}

double TextToTime(const std::string &text) {
  int parts[4] = {0, 0, 0, 0};
  const int limits[4] = {23, 59, 59, 999};
  const char separators[4] = {0, ':', ':', '.'};
  const char *p = text.data(), *end = p + text.size();
  int count = 0;
  while (count < 4 && p < end) {
    if (count > 0) {
      if (*p != separators[count])
        return 0;
      ++p;
    }
    auto [next, error] = std::from_chars(p, end, parts[count]);
    if (error != std::errc() || parts[count] < 0 || parts[count] > limits[count])
      return 0;
    p = next;
    ++count;
  }
  if (count < 2 || p != end)
    return 0;
  return static_cast<double>(((parts[0] * 60 + parts[1]) * 60 + parts[2]) * 1000 + parts[3]) /
         MSecsPerDay;
}
