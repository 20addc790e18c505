// Powers of ten in extended precision: exact from 10^0 to 10^18, computed
// from log2(10) for every other exponent. Shared by the number display and
// the number syntax, so both scale by the same powers.
#pragma once

#include "runtime/arithmetic.h"

namespace console {

// The exact powers 10^0 to 10^18 (each one is exact in a 64-bit double).
inline constexpr int kExactPowerCount = 19;
// clang-format off
inline constexpr runtime::Extended kPowersOfTen[kExactPowerCount] = {
    1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,  1e8L,  1e9L,
    1e10L, 1e11L, 1e12L, 1e13L, 1e14L, 1e15L, 1e16L, 1e17L, 1e18L};
// clang-format on

// A computed power of ten as significand * 2^exponent, so that it is
// defined for every exponent, also where 10^j itself leaves the Extended range.
struct BinaryPower {
  runtime::Extended significand = 1;  // (2^(f/2))^2, from 1 to about 2
  int exponent = 0;
};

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
