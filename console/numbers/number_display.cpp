#include "console/numbers/number_display.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "console/numbers/power_of_ten.h"
#include "runtime/arithmetic/extended_format.h"

namespace console {

using runtime::Extended;

namespace {

// log10(2) rounded to a 64-bit significand, for the estimate of the decimal
// exponent.
constexpr Extended kLog10Two = runtime::exact_extended(0x9A209A84FBCFF799, -65);

// The largest decimal exponent estimate of a whole number that is shown
// with all its digits (every whole number below 2^52).
constexpr int kLargestWholeEstimate = 15;
// The scaled value lies from 10^15 to below 10^16: 16 significant digits.
constexpr Extended kSixteenDigitsLow = 1000000000000000;
constexpr int kSignificantDigits = 16;

// Writes the decimal digits of n (at most 17 of them) into d, most
// significant first.
void put_digits(std::uint64_t n, DecimalDigits& d) {
  char reversed[20];
  int count = 0;
  do {
    reversed[count++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  for (int i = 0; i < count; ++i) d.digits[i] = reversed[count - 1 - i];
  d.digit_count = count;
}

// Returns whether a normal value with fields `fields` and unbiased exponent
// e is a whole number.
bool is_whole(const runtime::ExtendedFields& fields, int e) {
  if (e < 0) return false;
  if (e >= 63) return true;
  return (fields.significand << (e + 1)) == 0;
}

// Appends bytes to a number text under construction.
struct TextBuilder {
  char bytes[40];
  int length = 0;
  void put(char c) { bytes[length++] = c; }
  void put(const char* digits, int count) {
    for (int i = 0; i < count; ++i) put(digits[i]);
  }
  void put_zeros(int count) {
    for (int i = 0; i < count; ++i) put('0');
  }
  // Removes the zeros at the end of the digit run after the point, and the
  // point itself when no digit is left behind it.
  void trim_fraction(int point_index) {
    while (length > point_index + 1 && bytes[length - 1] == '0') --length;
    if (length == point_index + 1) --length;
  }
};

// Appends the exponent field: "E", its sign and at least three digits.
void put_exponent(TextBuilder& text, char sign, int value) {
  text.put('E');
  text.put(sign);
  char reversed[12];
  int count = 0;
  do {
    reversed[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (count < 3) reversed[count++] = '0';
  while (count > 0) text.put(reversed[--count]);
}

}  // namespace

DecimalDigits to_decimal_digits(Extended value) {
  DecimalDigits d;
  if (!runtime::is_normal(value)) {
    // Zero of either sign and subnormals show as "0"; a value that is not
    // finite has no digits (format_number raises error 6 before this).
    d.digits[0] = '0';
    d.digit_count = 1;
    return d;
  }
  const runtime::ExtendedFields fields = runtime::extended_fields(value);
  if (fields.negative()) d.sign_char = '-';
  const Extended a = runtime::absolute(value);
  const int e = fields.biased_exponent() - runtime::kExtendedExponentBias;

  const int k = static_cast<int>(runtime::nearest_integer(static_cast<Extended>(e) * kLog10Two));

  if (k >= 0 && k <= kLargestWholeEstimate && is_whole(fields, e)) {
    put_digits(fields.significand >> (63 - e), d);
    return d;
  }

  int j = kSignificantDigits - 1 - k;
  Extended y = scale_by_power_of_ten(a, j);
  if (y < kSixteenDigitsLow) {
    y = y * 10;
    ++j;
  }
  put_digits(static_cast<std::uint64_t>(runtime::nearest_integer(y)), d);  // ties to even
  d.shift = -j;
  return d;
}

NumberText lay_out_number(const DecimalDigits& d) {
  const int n = d.digit_count;
  const int q = d.shift;
  TextBuilder text;
  text.put(d.sign_char);

  bool exponent_form = false;
  char exponent_sign = '+';
  int exponent_value = 0;
  if (q == 0) {
    text.put(d.digits, n);
  } else if (q > 0) {
    exponent_form = true;
    exponent_value = n - 1 + q;
  } else {
    const int p = -q;
    if (p >= 17) {
      exponent_form = true;
      exponent_sign = '-';
      exponent_value = p - n + 1;
    } else if (n > p) {
      text.put(d.digits, n - p);
      const int point = text.length;
      text.put('.');
      text.put(d.digits + (n - p), p);
      text.trim_fraction(point);
    } else {
      const int point = text.length;
      text.put('.');
      text.put_zeros(p - n);
      text.put(d.digits, n);
      text.trim_fraction(point);
    }
  }
  if (exponent_form) {
    text.put(d.digits[0]);
    const int point = text.length;
    text.put('.');
    text.put(d.digits + 1, n - 1);
    text.trim_fraction(point);
    put_exponent(text, exponent_sign, exponent_value);
  }
  text.put(' ');

  // Every text of to_decimal_digits fits; only a hand-made shift with an
  // exponent of five digits or more would not, and is cut at the capacity.
  NumberText result;
  const int length = text.length < kMaxNumberTextBytes ? text.length : kMaxNumberTextBytes;
  for (int i = 0; i < length; ++i) result.bytes[i] = text.bytes[i];
  result.length = static_cast<std::uint8_t>(length);
  return result;
}

NumberText format_hundredths(std::uint32_t n) {
  // Written from the end: the closing blank, the digits, the sign position.
  // At most 13 bytes: the blanks, eight whole digits (n / 100 of an
  // uint32_t), the point and two hundredths.
  char text[16];
  static_assert(sizeof text <= sizeof NumberText{}.bytes, "the text fits a number text");
  char* const end = text + sizeof text;
  char* start = end;
  *--start = ' ';
  if (n > 0 && n < 10) {
    // Below 0.1: the exponent form, one significant digit.
    constexpr char kExponent[] = "E-002";
    start -= sizeof kExponent - 1;
    for (std::size_t i = 0; i + 1 < sizeof kExponent; ++i) start[i] = kExponent[i];
    *--start = static_cast<char>('0' + n);
  } else {
    // The point and the hundredths without their trailing zero, the whole
    // part without a leading zero, "0" for nothing at all.
    const std::uint32_t hundredths = n % 100;
    if (hundredths != 0) {
      if (hundredths % 10 != 0) *--start = static_cast<char>('0' + hundredths % 10);
      *--start = static_cast<char>('0' + hundredths / 10);
      *--start = '.';
    }
    std::uint32_t whole = n / 100;
    if (n == 0) *--start = '0';
    for (; whole != 0; whole /= 10) *--start = static_cast<char>('0' + whole % 10);
  }
  *--start = ' ';
  NumberText result;
  const auto length = static_cast<std::uint8_t>(end - start);
  std::memcpy(result.bytes, start, length);
  result.length = length;
  return result;
}

NumberText format_number(Extended value) {
  if (!runtime::is_finite(value)) return NumberText{};
  return lay_out_number(to_decimal_digits(value));
}

}  // namespace console
