// Conversions of result values: date-times as days since 1899-12-30 plus the time of day as a
// fraction of a day, their texts, and numbers written and read with "." as the decimal separator
// whatever the process locale.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// A calendar date and time of day as the parts of an ODBC timestamp.
struct TDateTimeParts {
  int Year = 0, Month = 0, Day = 0;
  int Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
};

// Days from 1970-01-01 of a date of the proleptic Gregorian calendar (year 0 is 1 BC).
int64_t DaysFromCivil(int64_t year, int month, int day);

// The date-time value of the parts; false when they are no date of the years 1 to 9999 or no
// time of day (a zero date, for example), so that the caller can treat the value as missing.
bool EncodeDateTime(const TDateTimeParts &parts, double &value);
// The parts of a value that EncodeDateTime produced.
TDateTimeParts DecodeDateTime(double value);
// "yyyy-mm-dd" for a whole day, else "yyyy-mm-dd hh:nn:ss" (24-hour clock).
std::string FormatDateTime(double value);

// The database's text of a date ("yyyy-mm-dd"), optionally followed by a blank or "T" and a time
// of day ("hh:nn", "hh:nn:ss", "hh:nn:ss.fff...") and a zone offset that is dropped ("+01",
// "-05:30"), as a date-time value; false when the text is not such a date-time of the years 1
// to 9999 (another calendar, an era suffix, a text that is no date at all).
bool ParseDateTimeText(std::string_view text, double &value);
// A time of day "hh:nn", "hh:nn:ss" or "hh:nn:ss.fff..." (digits beyond milliseconds dropped)
// as a fraction of a day; false for anything else.
bool ParseTimeText(std::string_view text, double &value);
// "hh:nn:ss" of the time of day of a value.
std::string FormatTime(double value);

// A point in time that orders chronologically as two 64-bit numbers compare: microseconds from
// 0001-01-01 00:00 (a time of day is taken on 1899-12-30, as its value holds it), and the
// nanoseconds beyond them.
struct TInstant {
  int64_t Microseconds = 0;
  int32_t Nanoseconds = 0;
};
// The instant of a date-time value (to the millisecond it holds), days before 1899-12-30
// included, whose time of day counts away from zero.
TInstant InstantOfDateTime(double value);
// The instant of a text that ParseDateTimeText (or, with timeOnly, ParseTimeText) accepts, with
// every digit of its fraction up to nanoseconds and its zone offset applied, so that values of
// different offsets order as the moments they stand for; false for any other text.
bool ParseInstantText(const std::string &text, bool timeOnly, TInstant &instant);

// Exact decimal text as the driver renders a NUMERIC value: an optional "-", digits, optionally
// "." and digits.
bool IsDecimalText(std::string_view text);
// The decimal text with at least the given digits after the point, padded with zeros; digits
// beyond them are kept, so that nothing exact is lost.
std::string PadDecimals(const std::string &text, int digits);

// A number as databases write one in text: an optional "-", digits, optionally "." and digits,
// optionally an exponent ("1.0e+20"), as a double; false for anything else (also "inf", "nan").
bool ParseNumberText(std::string_view text, double &value);

// General format with 15 significant digits ("0.1", "1e+20").
std::string FormatGeneral(double value);
// Whether the text is, by its shape alone, what FormatGeneral writes for the double it parses
// to: a plain decimal ("-12.5", "0.0025", "1200") of at most 15 significant digits, without
// leading zeros or a trailing zero after the point, whose first significant digit stands at
// most four places after the point (the general format writes smaller numbers with an
// exponent). False says only that the shape does not tell.
bool IsGeneralFormatText(std::string_view text);

// The whole text as a number; false when it is not one or does not fit.
bool ParseInt64(std::string_view text, int64_t &value);
bool ParseDouble(std::string_view text, double &value);
// The whole text as a number; the default when it is not one (or out of range).
int32_t TextToInt(const std::string &text, int32_t fallback);
double TextToFloat(const std::string &text, double fallback);
// "h:n", "h:n:s" or "h:n:s.z" as a fraction of a day; 0 when the text is no time of day.
double TextToTime(const std::string &text);
