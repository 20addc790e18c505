// How far a power of ten of the number code may lie from the exact 10^j, by
// the rules of its computation alone (never by the code's own powers).
#pragma once

#include <mpfr.h>

#include "tests/support/mpfr_number.h"

namespace test_support {

// One rounding to a 64-bit significand: the unit roundoff, 2^-64.
inline constexpr long double kUnitRoundoff = 0x1p-64L;

// The largest |j| of a computed power: the display scales values from the
// smallest normal Extended (2^-16382) up to the largest (below 2^16384),
// j = 15 - k with k about e * log10(2), and the syntax uses 19 to 306.
inline constexpr int kLargestComputedPower = 4951;

// The bound on the root 2^(f/2) of a computed power, relative to the exact
// root, in units of 2^-64: the Horner evaluation of its polynomial, the
// rounding of the final "+ 1" included (checked against MPFR for every f the
// code can meet and for random arguments).
inline constexpr double kRootErrorUnits = 1.5;

// Returns a bound on the relative error of the power the number code uses for 10^j.
// 10^0 to 10^18 are exact: 0. Every other power follows the rule t = j * log2(10),
// i = floor(t), f = t - i, power = (2^(f/2))^2 * 2^i, each step at 64 bits. The
// constant log2(10) and t are rounded by the rule itself, so 2^t lies from 10^j by
// exactly |2^t / 10^j - 1|, computed here from MPFR's log2(10) rounded the same way.
// The steps after t add at most 2 * kRootErrorUnits + 1 units of roundoff: the
// root's error doubles in the squaring, and the rounding of the square adds 1.
// The bound depends on the rule alone, so a worse power no longer widens it.
inline long double power_of_ten_bound(int j) {
  if (j >= 0 && j <= 18) return 0;
  MpfrNumber t(kExtendedBits);
  mpfr_set_ui(t, 10, MPFR_RNDN);
  mpfr_log2(t, t, MPFR_RNDN);       // log2(10) rounded to 64 bits
  mpfr_mul_si(t, t, j, MPFR_RNDN);  // t = j * log2(10), rounded to 64 bits
  MpfrNumber ratio(512);
  mpfr_ui_pow(ratio, 2, t, MPFR_RNDN);  // 2^t, t exact here
  MpfrNumber exact(512);
  mpfr_ui_pow_ui(exact, 10, static_cast<unsigned long>(j < 0 ? -j : j), MPFR_RNDN);
  if (j < 0) {
    mpfr_mul(ratio, ratio, exact, MPFR_RNDN);  // 2^t / 10^j = 2^t * 10^-j
  } else {
    mpfr_div(ratio, ratio, exact, MPFR_RNDN);
  }
  mpfr_sub_ui(ratio, ratio, 1, MPFR_RNDN);
  mpfr_abs(ratio, ratio, MPFR_RNDN);
  // The systematic part plus the four units, each term rounded up.
  return (mpfr_get_ld(ratio, MPFR_RNDU) + (2 * kRootErrorUnits + 1) * kUnitRoundoff) *
         (1 + 0x1p-50L);
}

}  // namespace test_support
