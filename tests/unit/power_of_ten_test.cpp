// The powers of ten of the number code against MPFR: the exact table, the
// constant log2(10), and the root 2^x of the computed powers, for every x
// the code can hand to it and for random x.
#include "console/numbers/power_of_ten.h"

#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <limits>
#include <random>

#include "tests/support/extended_values.h"
#include "tests/support/mpfr_number.h"
#include "tests/support/power_of_ten_bound.h"

namespace {

using runtime::Extended;
using test_support::MpfrNumber;

TEST(PowerOfTenTest, TableHoldsTheExactPowers) {
  for (int j = 0; j < console::kExactPowerCount; ++j) {
    SCOPED_TRACE(j);
    MpfrNumber exact(128);
    mpfr_ui_pow_ui(exact, 10, static_cast<unsigned long>(j), MPFR_RNDN);
    MpfrNumber table(test_support::kExtendedBits);
    test_support::set_from_extended(table, console::kPowersOfTen[j]);
    EXPECT_EQ(mpfr_cmp(table, exact), 0);
  }
}

TEST(PowerOfTenTest, LogTwoOfTenIsRoundedOnce) {
  MpfrNumber log2_ten(test_support::kExtendedBits);
  mpfr_set_ui(log2_ten, 10, MPFR_RNDN);
  mpfr_log2(log2_ten, log2_ten, MPFR_RNDN);
  EXPECT_EQ(console::kLog2Ten, test_support::extended_of(log2_ten));
}

// Returns the error of two_to_the(x) relative to the exact 2^x, in units
// of 2^-64.
double root_error_units(Extended x) {
  MpfrNumber exact(256);
  MpfrNumber argument(test_support::kExtendedBits);
  test_support::set_from_extended(argument, x);
  mpfr_ui_pow(exact, 2, argument, MPFR_RNDN);
  MpfrNumber error(256);
  test_support::set_from_extended(error, console::two_to_the(x));
  mpfr_sub(error, error, exact, MPFR_RNDN);
  mpfr_div(error, error, exact, MPFR_RNDN);
  mpfr_mul_2si(error, error, 64, MPFR_RNDN);
  return std::fabs(mpfr_get_d(error, MPFR_RNDN));
}

TEST(PowerOfTenTest, RootIsWithinItsBoundForEveryPowerAndRandomArguments) {
  double largest = 0;
  // Every x = f/2 of a power the display or the syntax computes: t = j *
  // log2(10) rounded to 64 bits, f = t - floor(t), all exact in MPFR.
  for (int j = -test_support::kLargestComputedPower; j <= test_support::kLargestComputedPower;
       ++j) {
    MpfrNumber t(test_support::kExtendedBits);
    mpfr_set_ui(t, 10, MPFR_RNDN);
    mpfr_log2(t, t, MPFR_RNDN);
    mpfr_mul_si(t, t, j, MPFR_RNDN);
    MpfrNumber whole(test_support::kExtendedBits);
    mpfr_floor(whole, t);
    MpfrNumber half(test_support::kExtendedBits);
    mpfr_sub(half, t, whole, MPFR_RNDN);  // exact
    mpfr_div_2ui(half, half, 1, MPFR_RNDN);
    const double error = root_error_units(test_support::extended_of(half));
    EXPECT_LE(error, test_support::kRootErrorUnits) << "j = " << j;
    largest = std::fmax(largest, error);
  }
  std::mt19937_64 random(1024);
  for (int round = 0; round < 100000; ++round) {
    const Extended x =
        runtime::scale_by_two(static_cast<Extended>(random() >> 1), -64);  // [0, 0.5)
    const double error = root_error_units(x);
    EXPECT_LE(error, test_support::kRootErrorUnits);
    largest = std::fmax(largest, error);
  }
  EXPECT_LE(root_error_units(0.5L), test_support::kRootErrorUnits);
  RecordProperty("largest_error_units", std::to_string(largest));
  std::printf("largest error of the root: %.3f units of 2^-64\n", largest);
}

// Returns a * significand * 2^exponent of `power`, computed exactly and
// rounded once by MPFR to the format: 64 bits, its exponent range and its
// subnormals, beyond the range to an infinity.
Extended rounded_product(Extended a, const console::BinaryPower& power) {
  MpfrNumber exact(2 * test_support::kExtendedBits);
  MpfrNumber factor(test_support::kExtendedBits);
  test_support::set_from_extended(exact, a);
  test_support::set_from_extended(factor, power.significand);
  mpfr_mul(exact, exact, factor, MPFR_RNDN);              // exact: 128 bits
  mpfr_mul_2si(exact, exact, power.exponent, MPFR_RNDN);  // exact
  MpfrNumber rounded(test_support::kExtendedBits);
  const mpfr_exp_t emin = mpfr_get_emin();
  const mpfr_exp_t emax = mpfr_get_emax();
  int inexact = mpfr_set(rounded, exact, MPFR_RNDN);
  mpfr_set_emin(test_support::kExtendedEmin);
  mpfr_set_emax(test_support::kExtendedEmax);
  inexact = mpfr_check_range(rounded, inexact, MPFR_RNDN);
  mpfr_subnormalize(rounded, inexact, MPFR_RNDN);
  mpfr_set_emin(emin);
  mpfr_set_emax(emax);
  return test_support::extended_of(rounded);
}

TEST(PowerOfTenTest, ScalingRoundsOnceUpToTheEndsOfTheRange) {
  using Limits = std::numeric_limits<Extended>;
  const Extended smallest_normal = Limits::min();
  const Extended largest = Limits::max();
  struct Case {
    const char* name;
    Extended a;
    int j;
  };
  // 10^4932 is 0.84 * 2^16384: times a below about 1.19 it stays in the
  // top binade, above it overflows (the product of the significands
  // carries); 10^9864 is 2^32767.6.
  const Case cases[] = {
      {"1 * 10^4932, in the top binade", 1, 4932},
      {"1.18 * 10^4932, in the top binade", 1.18L, 4932},
      {"1.1897314953572317 * 10^4932, at the largest value", 1.1897314953572317L, 4932},
      {"1.18973149535723177 * 10^4932, at the largest value", 1.18973149535723177L, 4932},
      {"1.2 * 10^4932 overflows by the carry", 1.2L, 4932},
      {"-1.2 * 10^4932 overflows to minus infinity", -1.2L, 4932},
      {"2 * 10^4932 overflows", 2, 4932},
      {"the largest value * 10^19 overflows", largest, 19},
      {"the smallest normal * 10^9863, a power past the range", smallest_normal, 9863},
      {"the smallest normal * 10^9864 overflows", smallest_normal, 9864},
      {"the largest value * 10^-9863", largest, -9863},
      {"the largest value * 10^-9864, subnormal", largest, -9864},
      {"the largest value * 10^-9880, subnormal", largest, -9880},
      {"the largest value * 10^-9900 underflows to zero", largest, -9900},
      {"the smallest subnormal * 10^4950", Limits::denorm_min(), 4950},
      {"the smallest subnormal * 10^9000", Limits::denorm_min(), 9000},
      {"the largest subnormal * 10^19", smallest_normal - Limits::denorm_min(), 19},
      {"the largest value * 10^9000 overflows", largest, 9000},
      {"the smallest subnormal * 10^-9000 underflows to zero", Limits::denorm_min(), -9000},
      {"zero * 10^5000 is zero", 0, 5000},
      {"minus zero * 10^-5000 is minus zero", -Extended(0), -5000},
      {"infinity * 10^-5000 is infinity", Limits::infinity(), -5000},
      {"minus infinity * 10^5000 is minus infinity", -Limits::infinity(), 5000},
  };
  for (const Case& c : cases) {
    const runtime::ExtendedFields expected =
        runtime::extended_fields(rounded_product(c.a, console::computed_power_of_ten(c.j)));
    const runtime::ExtendedFields scaled =
        runtime::extended_fields(console::scale_by_power_of_ten(c.a, c.j));
    EXPECT_EQ(scaled.sign_exponent, expected.sign_exponent) << c.name;
    EXPECT_EQ(scaled.significand, expected.significand) << c.name;
  }
  // Random significands scaled into the subnormals and to the largest values.
  std::mt19937_64 random(4951);
  for (int round = 0; round < 20000; ++round) {
    const Extended a = runtime::exact_extended(random() | (std::uint64_t{1} << 63), -63);  // [1, 2)
    const int j = round % 2 == 0 ? -4932 - static_cast<int>(random() % 20) : 4932;
    const runtime::ExtendedFields expected =
        runtime::extended_fields(rounded_product(a, console::computed_power_of_ten(j)));
    const runtime::ExtendedFields scaled =
        runtime::extended_fields(console::scale_by_power_of_ten(a, j));
    ASSERT_EQ(scaled.sign_exponent, expected.sign_exponent) << j << ", round " << round;
    ASSERT_EQ(scaled.significand, expected.significand) << j << ", round " << round;
  }
}

}  // namespace
