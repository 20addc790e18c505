// Powers of ten in extended precision: exact from 10^0 to 10^18, computed
// from log2(10) for every other exponent. Shared by the number display and
// the number syntax, so both scale by the same powers.
#pragma once

#include "runtime/arithmetic/arithmetic.h"

namespace console {

// The exact powers 10^0 to 10^18 (each one is exact in a 64-bit double).
inline constexpr int kExactPowerCount = 19;
// clang-format off
inline constexpr runtime::Extended kPowersOfTen[kExactPowerCount] = {
    1LL,                   10LL,                   100LL,                   1000LL,
    10000LL,               100000LL,               1000000LL,               10000000LL,
    100000000LL,           1000000000LL,           10000000000LL,           100000000000LL,
    1000000000000LL,       10000000000000LL,       100000000000000LL,       1000000000000000LL,
    10000000000000000LL,   100000000000000000LL,   1000000000000000000LL};
// clang-format on

// A computed power of ten as significand * 2^exponent, so that it is
// defined for every exponent, also where 10^j itself leaves the Extended range.
struct BinaryPower {
  runtime::Extended significand = 1;  // (2^(f/2))^2, from 1 to about 2
  int exponent = 0;
};

// Returns 2^x for 0 <= x <= 0.5 at 64-bit precision: a polynomial of
// degree 15 (the Taylor series of e^(x ln 2)) evaluated by Horner's rule in
// Extended operations alone, so that every form of Extended gives the same
// bits. Within 2 units of 2^-64 relative to 2^x.
runtime::Extended two_to_the(runtime::Extended x);

// The constant log2(10) rounded to a 64-bit significand.
inline constexpr runtime::Extended kLog2Ten = runtime::exact_extended(0xD49A784BCD1B8AFE, -62);

// Returns 10^j as computed from log2(10): t = j * log2(10), i = floor(t),
// f = t - i, significand = (2^(f/2))^2, exponent i; not exact.
BinaryPower computed_power_of_ten(int j);

// Returns 10^j as an Extended: exact for 0 <= j <= 18, computed otherwise.
runtime::Extended power_of_ten(int j);

// Returns a * 10^j rounded once to a 64-bit significand, with the power as
// power_of_ten(j); a computed power is applied as significand and exponent,
// so the result is defined wherever a * 10^j is.
runtime::Extended scale_by_power_of_ten(runtime::Extended a, int j);

}  // namespace console
