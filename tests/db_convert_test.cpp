// The conversions of result values: date-times as days since 1899-12-30 and back to text, the
// rejection of dates without a calendar value, number texts with "." as decimal separator, and
// the kind of every SQL type code.
#include <gtest/gtest.h>

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>

#include "db/sqlconvert.h"
#include "db/sqlresult.h"

namespace {

// Holds one moment in three forms: calendar parts, day count and text. Parts left out of a braced
// row are zero, so a row with three numbers means midnight, and the expected text then has no time
// of day.
struct TDateCase {
  TDateTimeParts parts;
  double value;
  const char *text;
};

// Day 0 is 1899-12-30, so 1900-01-01 is 2. Before that day the time of day is added to the
// magnitude: 06:00 on day -1 is -(1 + 0.25) = -1.25, not -0.75. The last row is one millisecond
// before the end of year 9999; its text must drop the .999, as rounding up would leave the valid
// years.
const TDateCase DateCases[] = {
    {{1899, 12, 30}, 0, "1899-12-30"},
    {{1900, 1, 1}, 2, "1900-01-01"},
    {{2024, 1, 31}, 45322, "2024-01-31"},
    {{2024, 2, 29, 12}, 45351.5, "2024-02-29 12:00:00"},
    {{2024, 1, 31, 13, 45, 7}, 45322 + (13 * 3600 + 45 * 60 + 7) / 86400.0, "2024-01-31 13:45:07"},
    {{1899, 12, 29, 6}, -1.25, "1899-12-29 06:00:00"},
    {{1, 1, 1}, -693593, "0001-01-01"},
    {{9999, 12, 31, 23, 59, 59, 999}, 2958465 + 86399999 / 86400000.0, "9999-12-31 23:59:59"},
};

TEST(DbDateTime, EncodeDecodeAndText) {
  for (const auto &c : DateCases) {
    SCOPED_TRACE(c.text);
    // Lies far below the smallest expected value, -693593, so an output left unset cannot pass the
    // comparison.
    double value = -1e9;
    ASSERT_TRUE(EncodeDateTime(c.parts, value));
    // 1e-9 of a day is about 0.09 ms, so a result that is off by a whole millisecond still fails.
    EXPECT_NEAR(value, c.value, 1e-9);
    EXPECT_EQ(FormatDateTime(value), c.text);
    // Decodes the value just encoded, not the one in the table, so the parts must survive the
    // round trip down to the millisecond, which the text does not show.
    TDateTimeParts back = DecodeDateTime(value);
    EXPECT_EQ(back.Year, c.parts.Year);
    EXPECT_EQ(back.Month, c.parts.Month);
    EXPECT_EQ(back.Day, c.parts.Day);
    EXPECT_EQ(back.Hour, c.parts.Hour);
    EXPECT_EQ(back.Minute, c.parts.Minute);
    EXPECT_EQ(back.Second, c.parts.Second);
    EXPECT_EQ(back.Millisecond, c.parts.Millisecond);
  }
}

TEST(DbDateTime, DatesWithoutCalendarValueAreRejected) {
  // The rows step just outside the bounds: years 0 and 10000, 29 February in a non-leap year, 31
  // April, hour 24, minute and second 60, millisecond 1000. None may be carried over into the next
  // unit.
  const TDateTimeParts rejected[] = {
      {0, 0, 0},
      {0, 1, 1},
      {-1, 1, 1},
      {10000, 1, 1},
      {2023, 2, 29},
      {2024, 13, 1},
      {2024, 4, 31},
      {2024, 1, 0},
      {2024, 1, 1, 24},
      {2024, 1, 1, 0, 60},
      {2024, 1, 1, 0, 0, 60},
      {2024, 1, 1, 0, 0, 0, 1000},
  };
  for (const auto &p : rejected) {
    double value = 7;
    EXPECT_FALSE(EncodeDateTime(p, value)) << p.Year << "-" << p.Month << "-" << p.Day << " "
                                           << p.Hour << ":" << p.Minute << ":" << p.Second;
  }
}

// Number texts are checked under a German locale, whose decimal separator is ",": compiled into
// a private directory with localedef, as no such locale is installed.
class DbNumberText : public ::testing::Test {
protected:
  // Runs once before the first test of the suite. The directory must exist and LOCPATH must name
  // it before SetUp calls setlocale, because the C library looks there for the compiled locale.
  static void SetUpTestSuite() {
    // Must be a writable array: mkdtemp replaces the six X characters in place with the name it
    // created.
    char dir[] = "/tmp/orva-locale.XXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    LocaleDir = dir;
    std::string command =
        "localedef -i de_DE -f UTF-8 " + LocaleDir + "/de_DE.UTF-8 >/dev/null 2>&1";
    // The exit status is not looked at here; if the build fails, setlocale in SetUp finds no
    // locale and the assertion there reports it.
    std::system(command.c_str());
    setenv("LOCPATH", dir, 1);
  }
  static void TearDownTestSuite() { std::system(("rm -rf " + LocaleDir).c_str()); }
  // Switches the whole process to the German locale before each test and proves with printf that
  // 1.5 comes out as "1,5". Without that proof the tests could pass under a locale that still
  // writes a point.
  void SetUp() override {
    ASSERT_TRUE(std::setlocale(LC_ALL, "de_DE.UTF-8")) << "localedef could not build de_DE";
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", 1.5);
    ASSERT_STREQ(text, "1,5");
  }
  // The locale is process-wide, so it is put back for tests outside this fixture.
  void TearDown() override { std::setlocale(LC_ALL, "C"); }
  static inline std::string LocaleDir;
};

TEST_F(DbNumberText, GeneralFormat) {
  // The expected texts have at most 15 significant digits: 1/3 ends after fifteen threes, and
  // 123456789012345 still fits without an exponent. 1e20 and 1e-7 switch to an exponent of at
  // least two digits.
  const std::pair<double, const char *> cases[] = {
      {0.1, "0.1"}, {12.5, "12.5"},  {-2.75, "-2.75"}, {1.0 / 3, "0.333333333333333"},
      {100, "100"}, {1e20, "1e+20"}, {1e-7, "1e-07"},  {123456789012345.0, "123456789012345"},
  };
  for (const auto &[value, text] : cases)
    EXPECT_EQ(FormatGeneral(value), text);
}

// The shape check may say "as itself" only where the general format writes the text again; it
// must say so for the plain decimals drivers write.
TEST(DbFloatText, TheGeneralFormatsOwnTextsAreToldByTheirShape) {
  // The limits are 15 significant digits and four decimal places before an exponent is needed:
  // 0.0001 stays, while 0.00001 would be written as 1e-05. Zeros ahead of the first significant
  // digit do not count, so 0.000123456789012345 still has 15. A text such as 25.0 is refused
  // because its last zero would be lost.
  const std::pair<const char *, bool> cases[] = {
      {"0", true},
      {"-0", true},
      {"25", true},
      {"-12.5", true},
      {"0.25", true},
      {"0.0001", true},
      {"0.00001", false},
      {"1200", true},
      {"123456789012345", true},
      {"1234567890123456", false},
      {"0.123456789012345", true},
      {"0.1234567890123456", false},
      {"25.0", false},
      {"007", false},
      {"1e5", false},
      {".5", false},
      {"5.", false},
      {"", false},
      {"-", false},
      {"1.5x", false},
      {"inf", false},
      {"0.000123456789012345", true},
  };
  for (const auto &[text, own] : cases) {
    EXPECT_EQ(IsGeneralFormatText(text), own) << text;
    double value = 0;
    if (own) {
      ASSERT_TRUE(ParseDouble(text, value)) << text;
      EXPECT_EQ(FormatGeneral(value), text);
    }
  }
  // Random decimals of every length and place: "as itself" is never wrong.
  std::srand(7);
  for (int n = 0; n < 200000; ++n) {
    std::string text = std::rand() % 2 ? "-" : "";
    // Up to 16 whole digits and 18 decimals, so the texts fall on both sides of the 15-digit
    // limit.
    const int whole = std::rand() % 17, fraction = std::rand() % 19;
    text += whole ? std::to_string(1 + std::rand() % 9) : "0";
    for (int d = 1; d < whole; ++d)
      text += static_cast<char>('0' + std::rand() % 10);
    if (fraction) {
      text += '.';
      // About 70% of the decimals come out as zero (2/3 plus a tenth of the remaining third),
      // which gives many texts with trailing zeros or long runs of zeros after the point.
      for (int d = 0; d < fraction; ++d)
        text += static_cast<char>('0' + (std::rand() % 3 ? 0 : std::rand() % 10));
    }
    double value = 0;
    // Texts the shape check refuses are passed over: a needless refusal goes unnoticed here, and
    // just a wrong "as itself" fails.
    if (IsGeneralFormatText(text) && ParseDouble(text, value)) {
      ASSERT_EQ(FormatGeneral(value), text);
    }
  }
}

// Plain decimals take a quicker way than from_chars: to the very same double, bit for bit; other
// texts parse as from_chars takes them, whole.
TEST(DbFloatText, EveryDecimalParsesToTheNearestDouble) {
  std::srand(11);
  for (int n = 0; n < 200000; ++n) {
    std::string text = std::rand() % 2 ? "-" : "";
    // Up to 34 digits in all, far more than a double can hold, so correct rounding is exercised
    // too. Leading zeros may occur, as the first digit is drawn like the others.
    const int whole = 1 + std::rand() % 17, fraction = std::rand() % 18;
    for (int d = 0; d < whole; ++d)
      text += static_cast<char>('0' + std::rand() % 10);
    if (fraction)
      text += '.';
    for (int d = 0; d < fraction; ++d)
      text += static_cast<char>('0' + std::rand() % 10);
    double expected = 0, parsed = 0;
    std::from_chars(text.data(), text.data() + text.size(), expected);
    ASSERT_TRUE(ParseDouble(text, parsed)) << text;
    // Comparing bytes tells -0.0 from 0.0, which == would treat as equal; a text such as "-0" can
    // be drawn here.
    ASSERT_EQ(std::memcmp(&parsed, &expected, sizeof parsed), 0) << text;
  }
  for (const std::string text : {"5.", ".5", "1e5", "1.2.3", "-", "", "0x10", "+1"}) {
    double value = 0, expected = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), expected);
    // from_chars also succeeds on a prefix: for "0x10" it reads "0" and stops at the x, so the end
    // must be compared as well. For the empty text the end matches trivially, and the error alone
    // marks it as refused.
    EXPECT_EQ(ParseDouble(text, value), error == std::errc() && end == text.data() + text.size())
        << text;
  }
}

TEST(DbDecimalText, PaddedNeverCut) {
  // Works on the text, not on a double: 12345678901234567.89 has more digits than a double keeps
  // and must come back unchanged. Excess decimals are neither cut nor rounded, so 1.005 stays as
  // it is for 2 digits, and 0 digits adds no point to "7".
  const std::tuple<const char *, int, const char *> cases[] = {
      {"12.5", 2, "12.50"},
      {"-3", 3, "-3.000"},
      {"7", 0, "7"},
      {"12345678901234567.89", 2, "12345678901234567.89"},
      {"0.33333333333333333333", 6, "0.33333333333333333333"},
      {"1.005", 2, "1.005"},
  };
  for (const auto &[text, digits, padded] : cases) {
    EXPECT_TRUE(IsDecimalText(text)) << text;
    EXPECT_EQ(PadDecimals(text, digits), padded) << text << " " << digits;
  }
  for (const char *text : {"", "-", ".", "NaN", "1e5", "1.2.3", "+1", "1,5", " 1"})
    EXPECT_FALSE(IsDecimalText(text)) << text;
}

struct TDateTextCase {
  const char *text;
  bool valid;
  const char *shown; // FormatDateTime of the value
};

TEST(DbDateTimeText, TheDatabasesForms) {
  // The expected texts show that a zone offset is accepted but not applied: 10:00:00-05:30 stays
  // 10:00:00. Seconds may be missing, but an hour alone is refused, as are one-digit months and
  // years past 9999.
  const TDateTextCase cases[] = {
      {"2024-01-31", true, "2024-01-31"},
      {"2024-01-31 13:45:07", true, "2024-01-31 13:45:07"},
      {"2024-01-31T13:45:07", true, "2024-01-31 13:45:07"},
      {"2024-01-31 13:45", true, "2024-01-31 13:45:00"},
      {"2024-01-31 13:45:07.250", true, "2024-01-31 13:45:07"},
      {"2024-01-31 13:45:07.123456789", true, "2024-01-31 13:45:07"},
      {"2024-01-31 10:00:00+00", true, "2024-01-31 10:00:00"},
      {"2024-01-31 10:00:00-05:30", true, "2024-01-31 10:00:00"},
      {"0001-01-01", true, "0001-01-01"},
      {"0000-00-00 00:00:00", false, ""},
      {"2024-13-45", false, ""},
      {"4713-01-01 00:00:00 BC", false, ""},
      {"infinity", false, ""},
      {"10000-01-01", false, ""},
      {"x2024-01-31", false, ""},
      {"2024-01-31 25:00:00", false, ""},
      {"2024-01-31 12", false, ""},
      {"2024-1-31", false, ""},
  };
  for (const auto &c : cases) {
    double value = 0;
    EXPECT_EQ(ParseDateTimeText(c.text, value), c.valid) << c.text;
    if (c.valid) {
      EXPECT_EQ(FormatDateTime(value), c.shown) << c.text;
    }
  }
  // The shown text leaves out fractions of a second, so the .250 is checked through the decoded
  // milliseconds.
  double value = 0;
  ASSERT_TRUE(ParseDateTimeText("2024-01-31 13:45:07.250", value));
  EXPECT_EQ(DecodeDateTime(value).Millisecond, 250);
}

TEST(DbDateTimeText, TimesOfDay) {
  const std::tuple<const char *, double, const char *> valid[] = {
      {"12:30:15", (12 * 3600 + 30 * 60 + 15) / 86400.0, "12:30:15"},
      {"00:00:00", 0, "00:00:00"},
      {"23:59:59.999", (86400 - 0.001) / 86400, "23:59:59"},
      {"06:00", 0.25, "06:00:00"},
      {"12:30:15.5", (12 * 3600 + 30 * 60 + 15.5) / 86400.0, "12:30:15"},
  };
  for (const auto &[text, fraction, shown] : valid) {
    // Starts at -1 because 0 is the right answer for 00:00:00 and would hide an output that was
    // not written.
    double value = -1;
    ASSERT_TRUE(ParseTimeText(text, value)) << text;
    EXPECT_NEAR(value, fraction, 1e-9) << text;
    EXPECT_EQ(FormatTime(value), shown);
  }
  // 24:00:00 is refused rather than read as the end of the day, and the hour needs two digits and
  // a minute part.
  for (const char *text : {"25:99:99", "24:00:00", "xx", "12", "12:30:15 BC", "1:30"}) {
    double value = 0;
    EXPECT_FALSE(ParseTimeText(text, value)) << text;
  }
}

TEST_F(DbNumberText, DateTimeText) { EXPECT_EQ(FormatDateTime(45322.5), "2024-01-31 12:00:00"); }

// Runs under the German locale, so "1,5" and "2,5" must be refused even though the C library would
// now take the comma as decimal separator.
TEST_F(DbNumberText, Parsing) {
  int64_t whole = 0;
  EXPECT_TRUE(ParseInt64("10000000000", whole));
  EXPECT_EQ(whole, 10000000000);
  EXPECT_FALSE(ParseInt64("12abc", whole));
  EXPECT_FALSE(ParseInt64("1.5", whole));
  double number = 0;
  EXPECT_TRUE(ParseDouble("1.0e-07", number));
  EXPECT_EQ(number, 1e-7);
  EXPECT_FALSE(ParseDouble("3.5x", number));
  EXPECT_FALSE(ParseDouble("1,5", number));
  EXPECT_EQ(TextToInt("123", 0), 123);
  EXPECT_EQ(TextToInt("-7", 0), -7);
  EXPECT_EQ(TextToInt("12a", -1), -1);
  EXPECT_EQ(TextToInt("", -1), -1);
  // Eleven nines do not fit a 32-bit int, so the fallback given as second argument comes back
  // instead of a wrapped number.
  EXPECT_EQ(TextToInt("99999999999", 0), 0);
  EXPECT_EQ(TextToFloat("2.5", 0), 2.5);
  EXPECT_EQ(TextToFloat("2,5", 0), 0);
  EXPECT_EQ(TextToFloat("x", 0), 0);
  EXPECT_NEAR(TextToTime("12:30"), 0.5 + 30 / 1440.0, 1e-12);
  EXPECT_NEAR(TextToTime("06:00:30.500"), 0.25 + (30.5 / 86400), 1e-12);
  // A text that is not a time gives 0, the same value as midnight, so a caller cannot tell the two
  // apart from the result.
  EXPECT_EQ(TextToTime("25:00"), 0);
  EXPECT_EQ(TextToTime("12"), 0);
  EXPECT_EQ(TextToTime("noon"), 0);
}

TEST(DbFieldKind, EverySqlTypeCode) {
  const std::pair<int, TSQLFieldKind> listed[] = {
      {-10, fkString},  {-9, fkString},   {-8, fkString}, {-7, fkString},   {-6, fkInteger},
      {-5, fkLargeInt}, {-4, fkString},   {-3, fkString}, {-2, fkString},   {-1, fkString},
      {0, fkNumeric},   {1, fkString},    {2, fkNumeric}, {3, fkNumeric},   {4, fkInteger},
      {5, fkInteger},   {6, fkFloat},     {7, fkFloat},   {8, fkFloat},     {9, fkDateTime},
      {10, fkDateTime}, {11, fkDateTime}, {12, fkString}, {91, fkDateTime}, {92, fkDateTime},
      {93, fkDateTime},
  };
  // Goes through the gaps between the listed codes as well, so a code that is missing from the
  // table must come out as fkString and not as the kind of a neighbour.
  for (int code = -200; code <= 200; ++code) {
    TSQLFieldKind expected = fkString; // GUID, intervals and driver types arrive as text
    for (const auto &[listedCode, kind] : listed)
      if (listedCode == code)
        expected = kind;
    EXPECT_EQ(FieldKindOfSqlType(static_cast<int16_t>(code)), expected) << code;
  }
}

} // namespace
