// The powers of ten of the number code against MPFR: the exact table, the
// constant log2(10), and the root 2^x of the computed powers, for every x
// the code can hand to it and for random x.
#include "console/power_of_ten.h"

#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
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

}  // namespace
