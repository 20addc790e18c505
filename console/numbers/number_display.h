// The display text of a number: sign position, up to 16 significant digits,
// plain notation from 0.1 to below 10^16, exponent form outside, one blank.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/arithmetic/arithmetic.h"

namespace console {

// A value as significant decimal digits times a power of ten.
struct DecimalDigits {
  char sign_char = ' ';  // ' ' for zero and positive values, '-' for negative ones
  char digits[17] = {};  // most significant first, no leading zero
  int digit_count = 0;   // 1 to 17
  int shift = 0;         // value = digits * 10^shift
};

// The longest display text: 24 bytes for every value that a Single or a
// quotient of Singles can give; 25 with an exponent of four digits, which
// only extended values from 10^1000 up or below 10^-999 have.
inline constexpr int kMaxNumberTextBytes = 25;

// The display text of a number: 3 to 24 bytes, held without allocation.
struct NumberText {
  char bytes[kMaxNumberTextBytes] = {};
  std::uint8_t length = 0;
  std::string_view view() const { return {bytes, length}; }
};

// Returns the decimal digits of a finite value (zero and subnormals give "0").
DecimalDigits to_decimal_digits(runtime::Extended value);

// Returns the display text of the digits.
NumberText lay_out_number(const DecimalDigits& d);

// Returns the display text of a finite value. A value that is not finite
// has no display text: the result is empty, and the caller raises the error.
NumberText format_number(runtime::Extended value);

// The whole numbers whose hundredths format_hundredths writes: 0 to 2^24 - 1,
// every one of them a Single.
inline constexpr std::uint32_t kHundredthsLimit = std::uint32_t{1} << 24;

// Returns the display text of n / 100 for a whole n below kHundredthsLimit:
// the bytes of format_number for the extended quotient, which lies far
// closer to the two-decimal value than half a unit of its 16th digit, so
// that they are written from n alone (" 40.71 ", " .3 ", " 7E-002 ", " 0 ").
NumberText format_hundredths(std::uint32_t n);

}  // namespace console
