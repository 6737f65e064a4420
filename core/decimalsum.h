// Exact arithmetic on numbers written as text, for what a selection of cells adds up to: the
// values are added from their digits (a NUMERIC of 38 digits, a 64-bit integer) so that no digit
// is lost on the way, as it would be through a double.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A number as Add reads it: its digits without leading zeros ("" for zero) and how many of them
// are after the decimal point.
struct TDECIMAL {
  bool Negative = false;
  std::string Digits;
  int32_t Scale = 0;
};

// Reads an optional sign, digits with an optional fraction and an optional exponent ("-12.50",
// "1E+20", ".5"); false for any other text.
bool ParseDecimal(std::string_view text, TDECIMAL &number);
// Orders two numbers by value: below 0 when a < b, 0 when equal, above 0 when a > b.
int CompareDecimal(const TDECIMAL &a, const TDECIMAL &b);
// The number in plain notation with its scale ("-0.50", "120").
std::string FormatDecimal(const TDECIMAL &number);

// The count, sum, average, minimum and maximum of numbers given one by one as text.
class TDECIMALSUM {
public:
  // Adds the number; false, adding nothing, for a text that is no number.
  bool Add(std::string_view text);
  int64_t Count() const { return FCount; }
  // At the largest scale of the numbers added ("0" before any).
  std::string Sum() const;
  // The sum divided by the count to AverageDigits more places than the sum has, rounded half
  // away from zero, without trailing zeros after the point; "" before any number.
  std::string Average() const;
  // The smallest and the largest number as they were written; "" before any.
  const std::string &Min() const { return FMinText; }
  const std::string &Max() const { return FMaxText; }

  static constexpr int32_t AverageDigits = 6;

private:
  // Magnitudes in base 10^9, lowest limb first, of the positive and the negative numbers added,
  // both at FScale.
  using TLIMBS = std::vector<uint32_t>;
  TLIMBS FPositive, FNegative;
  int32_t FScale = 0;
  int64_t FCount = 0;
  TDECIMAL FMin, FMax;
  std::string FMinText, FMaxText;
  // Reused for each number's digits at FScale.
  std::string FPadded;

  // The sum's sign and digits at FScale.
  TDECIMAL Total() const;
  void Rescale(int32_t scale);
};
