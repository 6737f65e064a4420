/*
 * Keeps a running sum of decimal texts without rounding. Add parses a text into digits and a
 * scale, brings the number and the stored limbs to one common scale, and adds the digits to the
 * positive or the negative store. Total takes the smaller store from the larger; Sum prints that
 * difference and Average divides it digit by digit. Minimum and maximum are compared as parsed
 * numbers but kept as the text given.
 */
#include "core/decimalsum.h"

#include <algorithm>
#include <charconv>

namespace {

constexpr uint32_t LIMB_BASE = 1000000000;
constexpr size_t LIMB_DIGITS = 9;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Adds the decimal digits (most significant first) into the limbs.
void AddDigits(std::vector<uint32_t> &limbs, std::string_view digits) {
  // Cuts nine digits at a time from the right end: "1234567890" adds 234567890 to limb 0 and 1 to
  // limb 1. The loop runs on past the last digit while a carry is left, adding a limb if needed.
  size_t limb = 0;
  uint32_t carry = 0;
  for (size_t end = digits.size(); end > 0 || carry; ++limb) {
    uint32_t part = 0;
    if (end > 0) {
      const size_t begin = end > LIMB_DIGITS ? end - LIMB_DIGITS : 0;
      std::from_chars(digits.data() + begin, digits.data() + end, part);
      end = begin;
    }
    if (limb == limbs.size())
      limbs.push_back(0);
    // At most 999999999 + 999999999 + 1, which fits 32 bits, so the carry is 0 or 1.
    const uint32_t sum = limbs[limb] + part + carry;
    carry = sum >= LIMB_BASE;
    limbs[limb] = carry ? sum - LIMB_BASE : sum;
  }
}

// Takes up to nine powers a round, so 11 multiplies by 10^9 and then by 100. Each product stays
// below 10^18 and the carry below 10^9, so one new limb a round is enough.
void MultiplyByPowerOfTen(std::vector<uint32_t> &limbs, int32_t power) {
  for (; power > 0; power -= 9) {
    const uint64_t factor = power >= 9 ? LIMB_BASE : [power] {
      uint64_t f = 1;
      for (int32_t i = 0; i < power; ++i)
        f *= 10;
      return f;
    }();
    uint64_t carry = 0;
    for (uint32_t &limb : limbs) {
      const uint64_t product = limb * factor + carry;
      limb = static_cast<uint32_t>(product % LIMB_BASE);
      carry = product / LIMB_BASE;
    }
    if (carry)
      limbs.push_back(static_cast<uint32_t>(carry));
  }
}

// Limbs below the first one written are padded to nine digits: {5, 1} gives "1000000005". Zero
// limbs at the top are skipped, so zero comes out as "".
std::string LimbDigits(const std::vector<uint32_t> &limbs) {
  std::string digits;
  for (size_t i = limbs.size(); i-- > 0;) {
    char part[LIMB_DIGITS + 1];
    const auto end = std::to_chars(part, part + sizeof part, limbs[i]).ptr;
    const std::string_view text(part, end - part);
    if (!digits.empty())
      digits.append(LIMB_DIGITS - text.size(), '0');
    if (!digits.empty() || text != "0")
      digits += text;
  }
  return digits;
}

// Compares two digit strings without leading zeros by value.
int CompareDigits(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return a.size() < b.size() ? -1 : 1;
  return a.compare(b) < 0 ? -1 : a == b ? 0 : 1;
}

// a - b for digit strings without leading zeros, a >= b.
std::string SubtractDigits(const std::string &a, const std::string &b) {
  std::string result(a.size(), '0');
  int borrow = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    // d lies between -10 and 9, so adding 10 before the remainder gives the right digit: "100" -
    // "1" yields "099", trimmed below to "99".
    int d = (a[a.size() - 1 - i] - '0') - borrow - (i < b.size() ? b[b.size() - 1 - i] - '0' : 0);
    borrow = d < 0;
    result[a.size() - 1 - i] = static_cast<char>('0' + (d + 10) % 10);
  }
  const size_t first = result.find_first_not_of('0');
  return first == std::string::npos ? "" : result.substr(first);
}

} // namespace

bool ParseDecimal(std::string_view text, TDECIMAL &number) {
  number = {};
  size_t i = 0;
  if (i < text.size() && (text[i] == '-' || text[i] == '+'))
    number.Negative = text[i++] == '-';
  bool anyDigit = false, point = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (IsDigit(c)) {
      anyDigit = true;
      // Leading zeros are dropped but still counted in the scale after the point: "0.05" becomes
      // Digits "5", Scale 2.
      if (!number.Digits.empty() || c != '0')
        number.Digits += c;
      if (point)
        ++number.Scale;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (!anyDigit)
    return false;
  if (i < text.size()) {
    if (text[i] != 'e' && text[i] != 'E')
      return false;
    ++i;
    // from_chars reads a minus sign but not a plus, so the plus is passed over here.
    if (i < text.size() && text[i] == '+')
      ++i;
    int32_t exponent = 0;
    const auto [end, error] = std::from_chars(text.data() + i, text.data() + text.size(), exponent);
    // The bound on the exponent also bounds the zeros appended below.
    if (error != std::errc() || end != text.data() + text.size() || exponent > 4096 ||
        exponent < -4096)
      return false;
    number.Scale -= exponent;
  }
  // A negative scale is turned into trailing zeros: "12.5e3" has Digits "125" and Scale -2, and
  // becomes "12500" with Scale 0.
  if (number.Scale < 0) {
    if (!number.Digits.empty())
      number.Digits.append(-number.Scale, '0');
    number.Scale = 0;
  }
  // Zero never carries a sign, which CompareDecimal relies on when it decides by sign alone.
  if (number.Digits.empty())
    number.Negative = false;
  return true;
}

int CompareDecimal(const TDECIMAL &a, const TDECIMAL &b) {
  if (a.Negative != b.Negative)
    return a.Negative ? -1 : 1;
  // Aligned at the larger scale (the shorter fraction taken as padded with zeros), the digit
  // strings compare by length, then digit by digit.
  const int32_t scale = std::max(a.Scale, b.Scale);
  // 1.5 against 1.25 compares "150" with "125", both of length 3, and the second digit decides.
  // Zero counts as length 0, below every other magnitude.
  const size_t x = a.Digits.empty() ? 0 : a.Digits.size() + (scale - a.Scale);
  const size_t y = b.Digits.empty() ? 0 : b.Digits.size() + (scale - b.Scale);
  int order = x < y ? -1 : x > y ? 1 : 0;
  for (size_t i = 0; order == 0 && i < x; ++i) {
    const char p = i < a.Digits.size() ? a.Digits[i] : '0';
    const char q = i < b.Digits.size() ? b.Digits[i] : '0';
    order = p < q ? -1 : p > q ? 1 : 0;
  }
  return a.Negative ? -order : order;
}

std::string FormatDecimal(const TDECIMAL &number) {
  std::string digits = number.Digits;
  // Leaves at least one digit before the point: "5" at scale 2 becomes "005", then "0.05"; zero's
  // "" at scale 0 becomes "0".
  if (digits.size() <= static_cast<size_t>(number.Scale))
    digits.insert(0, number.Scale + 1 - digits.size(), '0');
  if (number.Scale > 0)
    digits.insert(digits.size() - number.Scale, 1, '.');
  return (number.Negative ? "-" : "") + digits;
}

bool TDECIMALSUM::Add(std::string_view text) {
  TDECIMAL number;
  if (!ParseDecimal(text, number))
    return false;
  // Must come before the padding, whose length FScale - number.Scale may not be negative.
  if (number.Scale > FScale)
    Rescale(number.Scale);
  if (!number.Digits.empty()) {
    FPadded.assign(number.Digits);
    FPadded.append(FScale - number.Scale, '0');
    AddDigits(number.Negative ? FNegative : FPositive, FPadded);
  }
  // The strict comparison keeps the first of equal values: after "1.0", a "1.00" changes neither
  // text. The maximum comes second because it moves the number away.
  if (FCount == 0 || CompareDecimal(number, FMin) < 0) {
    FMin = number;
    FMinText = text;
  }
  if (FCount == 0 || CompareDecimal(number, FMax) > 0) {
    FMax = std::move(number);
    FMaxText = text;
  }
  ++FCount;
  return true;
}

// Both stores and FScale change together; otherwise their digits would no longer line up.
void TDECIMALSUM::Rescale(int32_t scale) {
  MultiplyByPowerOfTen(FPositive, scale - FScale);
  MultiplyByPowerOfTen(FNegative, scale - FScale);
  FScale = scale;
}

TDECIMAL TDECIMALSUM::Total() const {
  const std::string positive = LimbDigits(FPositive), negative = LimbDigits(FNegative);
  TDECIMAL total;
  total.Scale = FScale;
  // Equal stores take this branch, so a sum of zero is not negative.
  if (CompareDigits(positive, negative) >= 0) {
    total.Digits = SubtractDigits(positive, negative);
  } else {
    total.Negative = true;
    total.Digits = SubtractDigits(negative, positive);
  }
  return total;
}

std::string TDECIMALSUM::Sum() const { return FormatDecimal(Total()); }

std::string TDECIMALSUM::Average() const {
  if (FCount == 0)
    return "";
  // The quotient to one place more than shown, by long division, then rounded on that place.
  TDECIMAL average = Total();
  // With sum 20 and count 3 the quotient is 66666666; its last 6 rounds the rest up to 6666667,
  // shown as 6.666667. The sign is left out of the division, so halves round away from zero.
  const std::string dividend = average.Digits + std::string(AverageDigits + 1, '0');
  std::string quotient;
  uint64_t remainder = 0;
  for (char c : dividend) {
    remainder = remainder * 10 + static_cast<uint64_t>(c - '0');
    const uint64_t digit = remainder / static_cast<uint64_t>(FCount);
    remainder %= static_cast<uint64_t>(FCount);
    if (!quotient.empty() || digit)
      quotient += static_cast<char>('0' + digit);
  }
  const bool roundUp = !quotient.empty() && quotient.back() >= '5';
  if (!quotient.empty())
    quotient.pop_back();
  std::vector<uint32_t> limbs;
  AddDigits(limbs, quotient);
  if (roundUp)
    AddDigits(limbs, "1");
  average.Digits = LimbDigits(limbs);
  average.Scale += AverageDigits;
  // Trailing zeros after the point say nothing.
  while (average.Scale > 0 && !average.Digits.empty() && average.Digits.back() == '0') {
    average.Digits.pop_back();
    --average.Scale;
  }
  // A small negative average can round to nothing; without this it would print as a negative zero
  // with six places.
  if (average.Digits.empty()) {
    average.Negative = false;
    average.Scale = 0;
  }
  return FormatDecimal(average);
}
