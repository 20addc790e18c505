#include "console/power_of_ten.h"

#include <cmath>
#include <cstdint>

#include "runtime/extended_format.h"

namespace console {

using runtime::Extended;

namespace {

// log2(10) rounded to a 64-bit significand.
constexpr Extended kLog2Ten = 3.32192809488736234787031942948939017586L;

// Returns 2^x - 1 for 0 <= x <= 0.5, the range of the unit's own
// instruction, at 64-bit precision.
Extended two_to_the_minus_one(Extended x) {
#if defined(__x86_64__) || defined(__i386__)
  asm("f2xm1" : "+t"(x));
  return x;
#else
  return std::exp2(x) - 1;
#endif
}

// Returns floor(t) for a t of modest size.
int whole_part_below(Extended t) {
  int i = static_cast<int>(t);  // truncates toward zero
  if (static_cast<Extended>(i) > t) --i;
  return i;
}

// Returns x * 2^n exactly for a normal x whose result stays normal, and
// through ldexp (with its rounding, overflow and underflow) otherwise.
Extended times_power_of_two(Extended x, int n) {
  runtime::ExtendedFields fields = runtime::extended_fields(x);
  const int biased = fields.biased_exponent() + n;
  if (fields.biased_exponent() != 0 &&
      fields.biased_exponent() != runtime::kExtendedMaxBiasedExponent && biased > 0 &&
      biased < runtime::kExtendedMaxBiasedExponent) {
    fields.sign_exponent = static_cast<std::uint16_t>((fields.sign_exponent & 0x8000u) |
                                                      static_cast<unsigned>(biased));
    return runtime::extended_from_fields(fields);
  }
  return std::ldexp(x, n);
}

}  // namespace

BinaryPower computed_power_of_ten(int j) {
  const Extended t = static_cast<Extended>(j) * kLog2Ten;
  const int i = whole_part_below(t);
  const Extended f = t - static_cast<Extended>(i);        // exact: 0 <= f < 1
  const Extended root = two_to_the_minus_one(f / 2) + 1;  // 2^(f/2)
  return BinaryPower{root * root, i};
}

Extended power_of_ten(int j) {
  if (j >= 0 && j < kExactPowerCount) return kPowersOfTen[j];
  const BinaryPower power = computed_power_of_ten(j);
  return std::ldexp(power.significand, power.exponent);
}

Extended scale_by_power_of_ten(Extended a, int j) {
  if (j >= 0 && j < kExactPowerCount) return a * kPowersOfTen[j];
  const BinaryPower power = computed_power_of_ten(j);
  const runtime::ExtendedFields fields = runtime::extended_fields(a);
  if (fields.biased_exponent() == 0 ||
      fields.biased_exponent() == runtime::kExtendedMaxBiasedExponent) {
    return a * std::ldexp(power.significand, power.exponent);
  }
  // a = s * 2^e with 1 <= |s| < 2: one rounding of s * significand, then an
  // exact scaling, gives the same result as a * (significand * 2^exponent).
  runtime::ExtendedFields unit = fields;
  unit.sign_exponent = static_cast<std::uint16_t>(
      (fields.sign_exponent & 0x8000u) | static_cast<unsigned>(runtime::kExtendedExponentBias));
  const int e = fields.biased_exponent() - runtime::kExtendedExponentBias;
  return times_power_of_two(runtime::extended_from_fields(unit) * power.significand,
                            e + power.exponent);
}

}  // namespace console
