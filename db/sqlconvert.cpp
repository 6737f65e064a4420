/*
 * Converts between the text of numbers, dates and times and their binary values. A date-time is a
 * double counting days from 1899-12-30 with the time of day as its fraction, or a TInstant of
 * microseconds since 0001-01-01 plus leftover nanoseconds. The text parsers move a pointer through
 * small readers (Digits, TimeParts, ZoneOffset) that fill a TDateTimeParts, and EncodeDateTime
 * then checks the ranges. Both forms rest on the day count of DaysFromCivil.
 */
#include "db/sqlconvert.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

constexpr int64_t MSecsPerDay = 86400000;

// Turns days since 1970-01-01 into a date, the inverse of DaysFromCivil. The count is shifted to
// start at 0000-03-01 and split into eras of 400 years, or 146097 days. Years begin in March here,
// so that a leap day is the last day of its year. For z = 0 the shifted count is 719468: era 4,
// doe 135080, yoe 369, doy 306 and mp 10, which gives 1970-01-01.
void CivilFromDays(int64_t z, TDateTimeParts &parts) {
  z += 719468;
  // Integer division rounds towards zero, so negative counts are lowered first to get the floor.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  parts.Day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  parts.Month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  parts.Year = static_cast<int>(yoe + era * 400 + (parts.Month <= 2));
}

// The day number of a zero date-time value, -25569 when counted from 1970-01-01.
const int64_t DayZero = DaysFromCivil(1899, 12, 30);

bool IsDigitChar(char c) { return c >= '0' && c <= '9'; }

bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeapYear(y) ? 29 : days[m - 1];
}

// Succeeds only when the whole text is used up. The value may be written even on failure: "12x"
// leaves 12 in it and returns false, so callers must look at the result first.
template <typename T> bool ParseWhole(const char *first, const char *last, T &value) {
  auto [end, error] = std::from_chars(first, last, value);
  return error == std::errc() && end == last;
}

// Reads exactly n digits at p as a number; false when there are fewer.
bool Digits(const char *&p, const char *end, int n, int &value) {
  if (end - p < n)
    return false;
  value = 0;
  for (int i = 0; i < n; ++i, ++p) {
    if (!IsDigitChar(*p))
      return false;
    value = value * 10 + (*p - '0');
  }
  return true;
}

// "hh:nn[:ss[.fff...]]" at p into the parts; p ends after what was read. nanos, when given, gets
// the fraction of the second to the nanosecond.
bool TimeParts(const char *&p, const char *end, TDateTimeParts &parts, int64_t *nanos = nullptr) {
  if (!Digits(p, end, 2, parts.Hour) || p == end || *p++ != ':' || !Digits(p, end, 2, parts.Minute))
    return false;
  if (p == end || *p != ':')
    return true;
  ++p;
  if (!Digits(p, end, 2, parts.Second))
    return false;
  if (p == end || *p != '.')
    return true;
  ++p;
  if (p == end || !IsDigitChar(*p))
    return false;
  // The first digit is worth 100000000 nanoseconds, so ".5" gives 500000000 and 500 milliseconds.
  // After nine digits the scale is 0 and further digits are read but add nothing, so the fraction
  // is cut and not rounded.
  int64_t scale = 100000000;
  int64_t fraction = 0;
  for (; p < end && IsDigitChar(*p); ++p, scale /= 10)
    fraction += (*p - '0') * scale;
  parts.Millisecond = static_cast<int>(fraction / 1000000);
  if (nanos)
    *nanos = fraction;
  return true;
}

// "+hh", "-hh:mm", "+hhmm", "+hh:mm:ss" and the like up to the end of the text; seconds gets the
// offset east of UTC.
bool ZoneOffset(const char *p, const char *end, int64_t *seconds = nullptr) {
  // No zone at all is valid and leaves seconds untouched, so the caller must set it beforehand.
  if (p == end)
    return true;
  if (*p != '+' && *p != '-')
    return false;
  const int sign = *p++ == '-' ? -1 : 1;
  int digits = 0;
  int64_t units[3] = {0, 0, 0};
  for (; p < end; ++p) {
    if (IsDigitChar(*p)) {
      // Digits pair up into hours, minutes and seconds: "+0530" fills the units with 5 and 30,
      // which makes 19800 seconds. Digits beyond the sixth are skipped, which also keeps the index
      // within units.
      if (digits < 6)
        units[digits / 2] = units[digits / 2] * 10 + (*p - '0');
      ++digits;
    } else if (*p != ':') {
      return false;
    }
  }
  if (seconds)
    *seconds = sign * ((units[0] * 60 + units[1]) * 60 + units[2]);
  return digits >= 2;
}

constexpr int64_t MicrosPerDay = MSecsPerDay * 1000;

} // namespace

// Counts the days from 1970-01-01 to a date. January and February belong to the year before, so
// March 1 has doy 0 and January 1 has doy 306. For 1970-01-01 that gives era 4, yoe 369 and doe
// 135080, and the sum comes to 0. The date itself is not checked here.
int64_t DaysFromCivil(int64_t y, int m, int d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// Accepts a date with an optional time and zone. The zone is only checked for its form:
// "12:00+02:00" stays 12:00 in the value. The fraction of a second is kept to the millisecond.
bool ParseDateTimeText(std::string_view text, double &value) {
  const char *p = text.data(), *end = p + text.size();
  TDateTimeParts parts;
  if (!Digits(p, end, 4, parts.Year) || p == end || *p++ != '-' ||
      !Digits(p, end, 2, parts.Month) || p == end || *p++ != '-' || !Digits(p, end, 2, parts.Day))
    return false;
  if (p < end && (*p == ' ' || *p == 'T')) {
    ++p;
    if (!TimeParts(p, end, parts))
      return false;
  }
  return ZoneOffset(p, end) && EncodeDateTime(parts, value);
}

TInstant InstantOfDateTime(double value) {
  const double days = std::trunc(value);
  // The fraction counts forward from the start of the day even for negative values: -1.25 is 06:00
  // on 1899-12-29. The cap below stops rounding from reaching the next day.
  const int64_t ms = std::llround(std::fabs(value - days) * MSecsPerDay);
  const int64_t day = static_cast<int64_t>(days) + DayZero - DaysFromCivil(1, 1, 1);
  return {day * MicrosPerDay + std::min(ms, MSecsPerDay - 1) * 1000, 0};
}

bool ParseInstantText(const std::string &text, bool timeOnly, TInstant &instant) {
  const char *p = text.data(), *end = p + text.size();
  // A time of day is on the day its value has, 1899-12-30, so that both forms compare.
  TDateTimeParts parts{1899, 12, 30};
  if (!timeOnly &&
      (!Digits(p, end, 4, parts.Year) || p == end || *p++ != '-' ||
       !Digits(p, end, 2, parts.Month) || p == end || *p++ != '-' || !Digits(p, end, 2, parts.Day)))
    return false;
  int64_t nanos = 0, offset = 0;
  if (timeOnly || (p < end && (*p == ' ' || *p == 'T'))) {
    if (!timeOnly)
      ++p;
    if (!TimeParts(p, end, parts, &nanos))
      return false;
  }
  // Encoding serves here only to check the ranges of the parts; the double is dropped because it
  // would lose the digits below a millisecond.
  double checked = 0;
  if (!ZoneOffset(p, end, &offset) || !EncodeDateTime(parts, checked))
    return false;
  const int64_t day = DaysFromCivil(parts.Year, parts.Month, parts.Day) - DaysFromCivil(1, 1, 1);
  // Taking off the offset brings the moment to UTC: 01:00+02:00 becomes -3600 seconds, which falls
  // on the previous day once added to the day's microseconds.
  const int64_t seconds = (parts.Hour * 60 + parts.Minute) * 60 + parts.Second - offset;
  // A fraction of .1234567 is 123456700 nanoseconds, stored as 123456 microseconds and 700
  // nanoseconds.
  instant = {day * MicrosPerDay + seconds * 1000000 + nanos / 1000,
             static_cast<int32_t>(nanos % 1000)};
  return true;
}

// The date is day 0 of the value, so the result is the bare fraction: "06:00" gives 0.25. A zone
// or other trailing text makes it fail.
bool ParseTimeText(std::string_view text, double &value) {
  const char *p = text.data(), *end = p + text.size();
  TDateTimeParts parts{1899, 12, 30};
  return TimeParts(p, end, parts) && p == end && EncodeDateTime(parts, value);
}

std::string FormatTime(double value) {
  TDateTimeParts p = DecodeDateTime(value);
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", p.Hour, p.Minute, p.Second);
  return text;
}

// Takes "5." and ".5" but not "-" or ".", since at least one digit is needed. A plus sign or an
// exponent is refused.
bool IsDecimalText(std::string_view text) {
  size_t i = text.empty() || text[0] != '-' ? 0 : 1;
  size_t digits = 0;
  for (; i < text.size() && IsDigitChar(text[i]); ++i)
    ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    for (; i < text.size() && IsDigitChar(text[i]); ++i)
      ++digits;
  }
  return digits > 0 && i == text.size();
}

bool ParseNumberText(std::string_view text, double &value) {
  // from_chars also takes "inf" and "nan"; a number's text starts with a digit or its point.
  const size_t first = !text.empty() && text[0] == '-' ? 1 : 0;
  return first < text.size() && (IsDigitChar(text[first]) || text[first] == '.') &&
         ParseDouble(text, value);
}

// Adds zeros but never cuts digits: "7" padded to 2 becomes "7.00", while "1.234" stays as it is.
std::string PadDecimals(const std::string &text, int digits) {
  size_t point = text.find('.');
  int have = point == std::string::npos ? 0 : static_cast<int>(text.size() - point - 1);
  if (have >= digits)
    return text;
  std::string result = text;
  if (point == std::string::npos)
    result += '.';
  result.append(static_cast<size_t>(digits - have), '0');
  return result;
}

bool EncodeDateTime(const TDateTimeParts &p, double &value) {
  // The month is checked before the day because DaysInMonth uses it as an array index.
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

// Takes the whole part as the day and the size of the fraction as the time, mirroring
// EncodeDateTime on both sides of zero.
TDateTimeParts DecodeDateTime(double value) {
  TDateTimeParts parts;
  double days = std::trunc(value);
  CivilFromDays(static_cast<int64_t>(days) + DayZero, parts);
  int64_t ms = std::llround(std::fabs(value - days) * MSecsPerDay);
  // A fraction that rounds up to a full day is held at 23:59:59.999, because the date has already
  // been worked out.
  if (ms >= MSecsPerDay)
    ms = MSecsPerDay - 1;
  parts.Millisecond = static_cast<int>(ms % 1000);
  parts.Second = static_cast<int>(ms / 1000 % 60);
  parts.Minute = static_cast<int>(ms / 60000 % 60);
  parts.Hour = static_cast<int>(ms / 3600000);
  return parts;
}

// A whole value is written as a date alone, so midnight shows no time. Milliseconds are left out.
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

// Fifteen significant digits hide the noise of binary fractions: the sum of 0.1 and 0.2 is written
// as 0.3.
std::string FormatGeneral(double value) {
  char text[32];
  auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 15);
  return std::string(text, result.ptr);
}

// Such a decimal comes back from its nearest double as itself: a double keeps any 15
// significant digits, and the general format drops the zeros that it pads them with.
bool IsGeneralFormatText(std::string_view text) {
  constexpr size_t MostDigits = 15, MostLeadingZeros = 3;
  const size_t whole = !text.empty() && text[0] == '-' ? 1 : 0;
  size_t i = whole;
  while (i < text.size() && IsDigitChar(text[i]))
    ++i;
  const size_t wholeDigits = i - whole;
  // Extra leading zeros, as in "007", would be lost on the way through a double.
  if (wholeDigits == 0 || (wholeDigits > 1 && text[whole] == '0'))
    return false;
  size_t fraction = 0;
  if (i < text.size()) {
    if (text[i] != '.')
      return false;
    const size_t start = ++i;
    while (i < text.size() && IsDigitChar(text[i]))
      ++i;
    fraction = i - start;
    // A trailing zero is refused because "1.50" would come back as "1.5".
    if (i != text.size() || fraction == 0 || text[i - 1] == '0')
      return false;
  }
  if (text[whole] != '0')
    return wholeDigits + fraction <= MostDigits;
  // 0.000ddd: the zeros after the point lead, the digits after them count.
  const size_t zeros = text.find_first_not_of('0', whole + 2) - (whole + 2);
  // "0.00123" has 2 leading zeros and a fraction of 5, so 3 digits count. With four leading zeros
  // the general format would switch to an exponent. For a bare "0" the search finds nothing, but
  // fraction == 0 is tested first and the meaningless zeros value is not used.
  return fraction == 0 || (zeros <= MostLeadingZeros && fraction - zeros <= MostDigits);
}

bool ParseInt64(std::string_view text, int64_t &value) {
  return ParseWhole(text.data(), text.data() + text.size(), value);
}

namespace {

// A plain decimal ("-12.25") of at most 15 digits as the one division that from_chars's
// correctly rounded result comes to: both its digits as an integer and the power of ten are
// exact doubles. False for any other text.
bool ParsePlainDecimal(std::string_view text, double &value) {
  constexpr size_t MostDigits = 15;
  static constexpr double Powers[MostDigits + 1] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                    1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  const size_t start = !text.empty() && text[0] == '-' ? 1 : 0;
  int64_t digits = 0;
  size_t count = 0, point = 0, i = start;
  for (; i < text.size(); ++i) {
    if (IsDigitChar(text[i])) {
      if (++count > MostDigits)
        return false;
      digits = digits * 10 + (text[i] - '0');
    } else if (text[i] == '.' && !point && count) {
      point = i;
    } else {
      return false;
    }
  }
  if (count == 0 || (point && point + 1 == text.size()))
    return false;
  // For "-12.25" the digits are 1225 and two of them follow the point, so 1225 / 100 gives 12.25.
  const double whole = static_cast<double>(digits) / Powers[point ? text.size() - point - 1 : 0];
  // The sign is applied to the double, not to the integer, so that "-0" keeps its negative zero.
  value = start ? -whole : whole;
  return true;
}

} // namespace

// The quick path writes value only on success; longer texts and those with exponents go on to
// from_chars.
bool ParseDouble(std::string_view text, double &value) {
  return ParsePlainDecimal(text, value) ||
         ParseWhole(text.data(), text.data() + text.size(), value);
}

// The fallback also covers numbers out of range, such as "3000000000".
int32_t TextToInt(const std::string &text, int32_t fallback) {
  int32_t value = 0;
  return ParseWhole(text.data(), text.data() + text.size(), value) ? value : fallback;
}

double TextToFloat(const std::string &text, double fallback) {
  double value = 0;
  return ParseWhole(text.data(), text.data() + text.size(), value) ? value : fallback;
}

// Reads hours and minutes, then optional seconds and milliseconds, with one or more digits each.
// Bad text gives 0, which a caller cannot tell from midnight.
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
    // from_chars accepts a minus sign, hence the check below zero.
    if (error != std::errc() || parts[count] < 0 || parts[count] > limits[count])
      return 0;
    p = next;
    ++count;
  }
  if (count < 2 || p != end)
    return 0;
  // "18:00" comes to 64800000 milliseconds, which is 0.75 of a day.
  return static_cast<double>(((parts[0] * 60 + parts[1]) * 60 + parts[2]) * 1000 + parts[3]) /
         MSecsPerDay;
}
