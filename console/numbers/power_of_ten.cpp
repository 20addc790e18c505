#include "console/numbers/power_of_ten.h"

#include <algorithm>
#include <bit>
#include <cstdint>

#include "runtime/arithmetic/extended_format.h"

namespace console {

using runtime::Extended;

namespace {

// The coefficients (ln 2)^n / n! for n = 1 to 15, each rounded to a 64-bit
// significand (significand, binary exponent).
constexpr Extended coefficient(std::uint64_t significand, int exponent) {
  return runtime::exact_extended(significand, exponent);
}
// clang-format off
constexpr Extended kCoefficients[] = {
    coefficient(0xB17217F7D1CF79AC, -64),  coefficient(0xF5FDEFFC162C7543, -66),
    coefficient(0xE35846B82505FC5A, -68),  coefficient(0x9D955B7DD273B94E, -70),
    coefficient(0xAEC3FF3C53398884, -73),  coefficient(0xA184897C363C3B7A, -76),
    coefficient(0xFFE5FE2C45863436, -80),  coefficient(0xB160111D2E411FEC, -83),
    coefficient(0xDA929E9CAF3E1ED2, -87),  coefficient(0xF267A8AC5C764FB8, -91),
    coefficient(0xF465639A8DD92608, -95),  coefficient(0xE1DEB287E14C2F16, -99),
    coefficient(0xC0B0C98B3687CB14, -103), coefficient(0x98A4B26AC3C54BA0, -107),
    coefficient(0xE1B7421D82010F34, -112)};
// clang-format on
constexpr int kDegree = sizeof kCoefficients / sizeof kCoefficients[0];

// Returns floor(t) for a t of modest size: the nearest integer, one less
// where that lies above t.
int whole_part_below(Extended t) {
  int i = static_cast<int>(runtime::nearest_integer(t));
  if (static_cast<Extended>(i) > t) --i;
  return i;
}

// The largest |n| by which scale_by_power_of_ten moves a factor's exponent:
// a factor of 1 to 2 (or just 2) then stays normal.
constexpr int kLargestFactorShift = runtime::kExtendedExponentBias - 3;

// Returns x * 2^n exactly: x normal (or an unnormal, which stays one), its
// biased exponent plus n still that of a normal value.
Extended times_power_of_two(runtime::ExtendedFields x, int n) {
  x.sign_exponent = static_cast<std::uint16_t>((x.sign_exponent & 0x8000u) |
                                               static_cast<unsigned>(x.biased_exponent() + n));
  return runtime::extended_from_fields(x);
}

}  // namespace

Extended two_to_the(Extended x) {
  Extended sum = kCoefficients[kDegree - 1];
  for (int n = kDegree - 2; n >= 0; --n) sum = sum * x + kCoefficients[n];
  return sum * x + 1;
}

BinaryPower computed_power_of_ten(int j) {
  const Extended t = static_cast<Extended>(j) * kLog2Ten;
  const int i = whole_part_below(t);
  const Extended f = t - static_cast<Extended>(i);  // exact: 0 <= f < 1
  const Extended root = two_to_the(f / 2);          // 2^(f/2)
  return BinaryPower{root * root, i};
}

Extended power_of_ten(int j) {
  if (j >= 0 && j < kExactPowerCount) return kPowersOfTen[j];
  const BinaryPower power = computed_power_of_ten(j);
  return runtime::scale_by_two(power.significand, power.exponent);
}

Extended scale_by_power_of_ten(Extended a, int j) {
  if (j >= 0 && j < kExactPowerCount) return a * kPowersOfTen[j];
  const BinaryPower power = computed_power_of_ten(j);
  runtime::ExtendedFields fields = runtime::extended_fields(a);
  const int biased = fields.biased_exponent();
  if (biased == runtime::kExtendedMaxBiasedExponent || (biased == 0 && fields.significand == 0)) {
    // Zeros, infinities and not-a-numbers: the significand alone gives the
    // result its class and sign, whatever the power's exponent.
    return a * power.significand;
  }
  // a = s * 2^e with 1 <= |s| < 2 (a subnormal's significand shifted up to
  // its leading bit). The power of two 2^(e + exponent) is shared between s
  // and the power's significand so that both stay normal and exact: their
  // product is the one rounding, also where the result overflows or is
  // subnormal.
  int e = biased - runtime::kExtendedExponentBias;
  if (biased == 0) {
    const int shift = std::countl_zero(fields.significand);
    fields.significand <<= shift;
    e = 1 - runtime::kExtendedExponentBias - shift;
  }
  fields.sign_exponent = static_cast<std::uint16_t>(
      (fields.sign_exponent & 0x8000u) | static_cast<unsigned>(runtime::kExtendedExponentBias));
  const int n = e + power.exponent;
  const int half = std::clamp(n / 2, -kLargestFactorShift, kLargestFactorShift);
  const int rest = std::clamp(n - half, -kLargestFactorShift, kLargestFactorShift);
  return times_power_of_two(fields, half) *
         times_power_of_two(runtime::extended_fields(power.significand), rest);
}

}  // namespace console
