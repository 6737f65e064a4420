// Exact arithmetic on numbers as text: sums, averages, minima and maxima of decimals of any
// length and of 64-bit integers at their limits, with exponents, signs and the texts that are no
// numbers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/decimalsum.h"

namespace {

TEST(DecimalSum, AddsExactlyFromTheDigits) {
  const struct {
    const char *Name;
    // In the 64-bit case the first two values already make 18446744073709551614, beyond int64_t,
    // before the third brings the sum back into range.
    std::vector<std::string> Values;
    const char *Sum, *Average, *Min, *Max;
  } cases[] = {
      {"none", {}, "0", "", "", ""},
      {"one", {"42"}, "42", "42", "42", "42"},
      {"decimals a double would round", {"0.1", "0.2", "0.3"}, "0.6", "0.2", "0.1", "0.3"},
      {"38 digits, scale 10",
       {"1234567890123456789012345678.1234567891", "-0.0000000001",
        "9999999999999999999999999999.9999999999"},
       "11234567890123456789012345678.1234567889",
       "3744855963374485596337448559.3744855963",
       "-0.0000000001",
       "9999999999999999999999999999.9999999999"},
      {"64-bit limits",
       {"9223372036854775807", "9223372036854775807", "-9223372036854775808"},
       "9223372036854775806",
       "3074457345618258602",
       "-9223372036854775808",
       "9223372036854775807"},
      {"a negative sum", {"-1.5", "0.25"}, "-1.25", "-0.625", "-1.5", "0.25"},
      {"rounded half away from zero", {"1", "1", "0"}, "2", "0.666667", "0", "1"},
      {"exponents", {"1.5E+3", "2e-2", "-1E0"}, "1499.02", "499.67333333", "-1E0", "1.5E+3"},
      {"zeros", {"-0", "0.00", "+0"}, "0.00", "0", "-0", "-0"},
      {"scales that grow", {"1", "0.5", "0.25", "0.125"}, "1.875", "0.46875", "0.125", "1"},
  };
  for (const auto &c : cases) {
    TDECIMALSUM sum;
    for (const std::string &v : c.Values)
      EXPECT_TRUE(sum.Add(v)) << c.Name << ": " << v;
    EXPECT_EQ(sum.Count(), static_cast<int64_t>(c.Values.size())) << c.Name;
    EXPECT_EQ(sum.Sum(), c.Sum) << c.Name;
    EXPECT_EQ(sum.Average(), c.Average) << c.Name;
    // Minimum and maximum come back in the spelling that was added, as -1E0 and 1.5E+3 show. Of
    // equal values the first stays, so the zeros give -0 for both.
    EXPECT_EQ(sum.Min(), c.Min) << c.Name;
    EXPECT_EQ(sum.Max(), c.Max) << c.Name;
  }
}

TEST(DecimalSum, ATextThatIsNoNumberAddsNothing) {
  TDECIMALSUM sum;
  // 1e99999 has the form of a number but is refused too.
  for (const char *text : {"", "-", ".", "abc", "1.2.3", "12x", "1e", "1e+", "--1", "1e99999"})
    EXPECT_FALSE(sum.Add(text)) << text;
  // A refused text leaves no trace: the count is still 0, and .5 is then summed as the first
  // value.
  EXPECT_EQ(sum.Count(), 0);
  EXPECT_TRUE(sum.Add(".5"));
  EXPECT_EQ(sum.Sum(), "0.5");
}

TEST(DecimalSum, NumbersCompareByValue) {
  const struct {
    const char *A, *B;
    int Order;
  } cases[] = {
      {"1", "2", -1},      {"10", "9", 1},          {"1.50", "1.5", 0}, {"-2", "-10", 1},
      {"-0.1", "0", -1},   {"0", "-0", 0},          {"1e2", "100", 0},  {"0.001", "0.01", -1},
      {"-1.5", "1.5", -1}, {"123.45", "123.5", -1},
  };
  for (const auto &c : cases) {
    TDECIMAL a, b;
    ASSERT_TRUE(ParseDecimal(c.A, a));
    ASSERT_TRUE(ParseDecimal(c.B, b));
    const int order = CompareDecimal(a, b);
    // Only the sign of the result matters, so it is reduced to -1, 0 or 1 before it is compared
    // with Order.
    EXPECT_EQ((order > 0) - (order < 0), c.Order) << c.A << " vs " << c.B;
  }
}

} // namespace
