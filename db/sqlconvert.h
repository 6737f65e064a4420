// Conversions of result values: date-times as days since 1899-12-30 plus the time of day as a
// fraction of a day, their texts, and numbers written and read with "." as the decimal separator
// whatever the process locale.
#pragma once

#include <cstdint>
#include <string>

// A calendar date and time of day as the parts of an ODBC timestamp.
struct TDateTimeParts {
  int Year = 0, Month = 0, Day = 0;
  int Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
};

// The date-time value of the parts; false when they are no date of the years 1 to 9999 or no
// time of day (a zero date, for example), so that the caller can treat the value as missing.
bool EncodeDateTime(const TDateTimeParts &parts, double &value);
// The parts of a value that EncodeDateTime produced.
TDateTimeParts DecodeDateTime(double value);
// "yyyy-mm-dd" for a whole day, else "yyyy-mm-dd hh:nn:ss" (24-hour clock).
std::string FormatDateTime(double value);

// General format with 15 significant digits ("0.1", "1e+20").
std::string FormatGeneral(double value);
// Fixed-point with the given digits after the point (0 to 18); general format for values of 19
// digits and more before the point.
std::string FormatFixed(double value, int digits);

// The whole text as a number; the default when it is not one (or out of range).
int32_t TextToInt(const std::string &text, int32_t fallback);
double TextToFloat(const std::string &text, double fallback);
// "h:n", "h:n:s" or "h:n:s.z" as a fraction of a day; 0 when the text is no time of day.
double TextToTime(const std::string &text);
