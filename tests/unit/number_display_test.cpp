// The display text of numbers: the worked values, the layout rules, the
// boundaries of the notations, and the failure for values that are not
// finite.
#include "console/numbers/number_display.h"

#include <gtest/gtest.h>
#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "app/checked_printing.h"
#include "console/screen/text_screen.h"
#include "runtime/arithmetic/arithmetic.h"
#include "tests/support/error_trap.h"
#include "tests/support/extended_values.h"
#include "tests/support/mpfr_number.h"

namespace {

using runtime::Extended;
using test_support::MpfrNumber;

std::string text_of(Extended value) { return std::string(console::format_number(value).view()); }

// The exact quotient numerator / denominator rounded once to a 64-bit
// significand.
Extended extended_ratio(const char* numerator, const char* denominator) {
  MpfrNumber n(256);
  MpfrNumber d(256);
  mpfr_set_str(n, numerator, 10, MPFR_RNDN);
  mpfr_set_str(d, denominator, 10, MPFR_RNDN);
  MpfrNumber q(test_support::kExtendedBits);
  mpfr_div(q, n, d, MPFR_RNDN);
  return test_support::extended_of(q);
}

class NumberDisplayTest : public ::testing::Test {
 protected:
  test_support::ErrorTrap trap;
};

struct WorkedValue {
  const char* numerator;
  const char* denominator;
  const char* text;
};

TEST_F(NumberDisplayTest, WorkedValues) {
  // clang-format off
  const WorkedValue values[] = {
      {"4071", "100", " 40.71 "},
      {"8143", "100", " 81.43 "},
      {"16285", "100", " 162.85 "},
      {"7310", "100", " 73.1 "},
      {"30", "100", " .3 "},
      {"15", "100", " .15 "},
      {"1", "2", " .5 "},
      {"7", "100", " 7E-002 "},
      {"56", "100", " .56 "},
      {"1", "100", " 1E-002 "},
      {"1", "16", " 6.25E-002 "},
      {"0", "1", " 0 "},
      {"1506400", "1", " 1506400 "},
      {"15064000", "1", " 15064000 "},
      {"15064000512", "100", " 150640005.12 "},
      {"1", "3", " .3333333333333333 "},
      {"2", "3", " .6666666666666667 "},
      {"1", "30", " 3.333333333333333E-002 "},
      {"-4071", "100", "-40.71 "},
      {"4503599627370495", "1", " 4503599627370495 "},
      {"12345678901234575", "100", " 123456789012345.8 "},
      {"12345678901234525", "100", " 123456789012345.2 "},
      {"1.5064e32", "1", " 1.5064E+032 "},
      {"100", "100", " 1 "},
      {"1", "10", " .1 "},
      {"99999999999999999", "100000000000000000", " 1 "},     // 0.99999999999999999
      {"200000000000000001", "100000000000000000", " 2 "},    // 2.00000000000000001
      {"1e16", "1", " 1E+016 "},
      {"1e17", "1", " 1E+017 "},
      {"4503599627370496", "1", " 4503599627370496 "},        // 2^52: 16 digits, no point
      {"4503599627370497", "2", " 2251799813685248 "},        // 2251799813685248.5 to even
      {"4503599627370499", "2", " 2251799813685250 "},        // 2251799813685249.5 to even
      {"-2", "3", "-.6666666666666667 "},
      {"1", "7", " .1428571428571429 "},
      {"1", "1000", " 1E-003 "},
      {"1e-30", "1", " 1E-030 "},
      {"3", "2048", " 1.46484375E-003 "},
      {"1e300", "1", " 1E+300 "},
      {"1e-300", "1", " 1E-300 "},
  };
  // clang-format on
  for (const WorkedValue& v : values) {
    SCOPED_TRACE(std::string(v.numerator) + " / " + v.denominator);
    EXPECT_EQ(text_of(extended_ratio(v.numerator, v.denominator)), v.text);
  }
}

TEST_F(NumberDisplayTest, ZeroOfEitherSignAndSubnormalsShowAsZero) {
  const Extended subnormal = std::numeric_limits<Extended>::denorm_min();
  for (Extended value : {Extended(0.0L), Extended(-0.0L), subnormal, -subnormal,
                         std::numeric_limits<Extended>::min() / 2}) {
    SCOPED_TRACE(static_cast<double>(value));
    EXPECT_EQ(text_of(value), " 0 ");
    const console::DecimalDigits d = console::to_decimal_digits(value);
    EXPECT_EQ(d.sign_char, ' ');
    EXPECT_EQ(d.digit_count, 1);
    EXPECT_EQ(d.digits[0], '0');
    EXPECT_EQ(d.shift, 0);
  }
}

TEST_F(NumberDisplayTest, BoundaryOfPointForm) {
  // The largest 64-bit value below 0.1 rounds up to 0.1 at 16 digits and
  // keeps the exponent form.
  MpfrNumber below(test_support::kExtendedBits);
  mpfr_set_ui(below, 1, MPFR_RNDN);
  mpfr_div_ui(below, below, 10, MPFR_RNDD);
  EXPECT_EQ(text_of(test_support::extended_of(below)), " 1E-001 ");
  MpfrNumber above(test_support::kExtendedBits);
  mpfr_set_ui(above, 1, MPFR_RNDN);
  mpfr_div_ui(above, above, 10, MPFR_RNDU);
  EXPECT_EQ(text_of(test_support::extended_of(above)), " .1 ");
  // Just below 10^16, not a whole number: rounds up to 10^16 and shows as
  // the 17-digit whole number.
  EXPECT_EQ(text_of(test_support::extended_of_text("9999999999999999.75")), " 10000000000000000 ");
  EXPECT_EQ(text_of(1e16L - 2.0L), " 9999999999999998 ");
  EXPECT_EQ(text_of(1e16L + 2.0L), " 1E+016 ");
}

TEST_F(NumberDisplayTest, DigitsOfTheDecimalForm) {
  struct Row {
    const char* numerator;
    const char* denominator;
    char sign;
    const char* digits;
    int shift;
  };
  // clang-format off
  const Row rows[] = {
      {"1506400", "1", ' ', "1506400", 0},
      {"4071", "100", ' ', "4071000000000000", -14},
      {"-1", "3", '-', "3333333333333333", -16},
      {"99999999999999999", "100000000000000000", ' ', "10000000000000000", -16},
      {"1.5064e32", "1", ' ', "1506400000000000", 17},
  };
  // clang-format on
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.numerator) + " / " + row.denominator);
    const console::DecimalDigits d =
        console::to_decimal_digits(extended_ratio(row.numerator, row.denominator));
    EXPECT_EQ(d.sign_char, row.sign);
    EXPECT_EQ(std::string(d.digits, static_cast<std::size_t>(d.digit_count)), row.digits);
    EXPECT_EQ(d.shift, row.shift);
  }
}

// Returns DecimalDigits with the given sign, digits (at most 17) and shift.
console::DecimalDigits digits_of(char sign, const std::string& digits, int shift) {
  console::DecimalDigits d;
  d.sign_char = sign;
  const std::size_t count = std::min(digits.size(), sizeof d.digits);
  std::memcpy(d.digits, digits.data(), count);
  d.digit_count = static_cast<int>(count);
  d.shift = shift;
  return d;
}

TEST_F(NumberDisplayTest, LayoutRules) {
  struct Row {
    char sign;
    const char* digits;
    int shift;
    const char* text;
  };
  // clang-format off
  const Row rows[] = {
      {' ', "0", 0, " 0 "},
      {' ', "1506400", 0, " 1506400 "},                                  // zeros of a whole number stay
      {' ', "10000000000000000", 0, " 10000000000000000 "},
      {' ', "1000000000000000", 1, " 1E+016 "},                          // q > 0: exponent n - 1 + q
      {' ', "1506400000000000", 17, " 1.5064E+032 "},
      {'-', "1234567890123456", 2, "-1.234567890123456E+017 "},
      {' ', "7000000000000000", -17, " 7E-002 "},                        // p >= 17: exponent p - n + 1
      {' ', "10000000000000000", -17, " 1E-001 "},
      {' ', "1000000000000000", -47, " 1E-032 "},
      {' ', "4071000000000000", -14, " 40.71 "},                         // n > p: point inside
      {' ', "10000000000000000", -16, " 1 "},                            // fraction all zeros: no point
      {' ', "1234567890123458", -1, " 123456789012345.8 "},
      {' ', "5000000000000000", -16, " .5 "},                            // n <= p: no zero before the point
      {' ', "3333333333333333", -16, " .3333333333333333 "},
      {'-', "6666666666666667", -16, "-.6666666666666667 "},
      {' ', "1000000000000000", -1015, " 1E-1000 "},                     // four exponent digits
  };
  // clang-format on
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.digits) + " shift " + std::to_string(row.shift));
    EXPECT_EQ(console::lay_out_number(digits_of(row.sign, row.digits, row.shift)).view(), row.text);
  }
}

TEST_F(NumberDisplayTest, NotFiniteRaisesErrorSixAtTheGivenLocation) {
  const Extended infinity = std::numeric_limits<Extended>::infinity();
  for (Extended value : {infinity, -infinity, std::numeric_limits<Extended>::quiet_NaN()}) {
    // The number text has none; the page's print raises the error.
    EXPECT_EQ(console::format_number(value).length, 0);
    console::TextScreen screen;
    screen.take_over(5, 10);
    try {
      app::print_number(screen, value, 357);
      ADD_FAILURE() << "no run-time error";
    } catch (const test_support::RaisedRunTimeError& raised) {
      EXPECT_EQ(raised.number, 6);
      EXPECT_EQ(raised.location, 357u);
    }
    // Nothing of the item was printed, not even its sign position.
    EXPECT_EQ(screen.cursor_row(), 5);
    EXPECT_EQ(screen.cursor_column(), 10);
    EXPECT_EQ(screen.cell(5, 10).character, console::kBlank);
  }
}

// The hundredths written from the whole number are the text of the extended
// quotient, for every whole number of their range: the worked forms first,
// then each of the 2^24 against format_number.
TEST_F(NumberDisplayTest, HundredthsAreTheTextOfTheQuotientOverTheirWholeRange) {
  const std::pair<std::uint32_t, const char*> worked[] = {
      {0, " 0 "},          {1, " 1E-002 "},
      {7, " 7E-002 "},     {9, " 9E-002 "},
      {10, " .1 "},        {15, " .15 "},
      {30, " .3 "},        {99, " .99 "},
      {100, " 1 "},        {515, " 5.15 "},
      {4071, " 40.71 "},   {7310, " 73.1 "},
      {16285, " 162.85 "}, {16777215, " 167772.15 "}};
  for (const auto& [n, text] : worked) {
    EXPECT_EQ(console::format_hundredths(n).view(), std::string_view(text)) << n;
  }
  for (std::uint32_t n = 0; n < console::kHundredthsLimit; ++n) {
    const console::NumberText written = console::format_hundredths(n);
    const console::NumberText quotient = console::format_number(static_cast<Extended>(n) / 100);
    if (written.view() != quotient.view()) {
      ASSERT_EQ(written.view(), quotient.view()) << n << " hundredths";
    }
  }
}

TEST_F(NumberDisplayTest, PrintedAsOneItem) {
  struct Row {
    int column;
    int end_row;
    int end_column;
  };
  // " 40.71 " is 7 bytes: from column 74 it ends in column 80 (the cursor
  // then wraps), from column 75 it starts on the next row.
  const Row rows[] = {{74, 11, 1}, {75, 11, 8}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.column);
    console::TextScreen screen;
    screen.take_over(10, row.column);
    app::print_number(screen, extended_ratio("4071", "100"), 1);
    EXPECT_EQ(screen.cursor_row(), row.end_row);
    EXPECT_EQ(screen.cursor_column(), row.end_column);
    const int first_row = row.column == 74 ? 10 : 11;
    const int first_column = row.column == 74 ? 74 : 1;
    std::string shown;
    for (int i = 0; i < 7; ++i)
      shown += static_cast<char>(screen.cell(first_row, first_column + i).character);
    EXPECT_EQ(shown, " 40.71 ");
  }
}

}  // namespace
