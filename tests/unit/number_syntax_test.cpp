// The number syntax of a typed line: the value table of the line entry, the
// store to Single that follows, and the exact scaling checked with MPFR.
#include "console/numbers/number_syntax.h"

#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "runtime/arithmetic/arithmetic.h"
#include "runtime/arithmetic/run_time_error.h"
#include "tests/support/error_trap.h"
#include "tests/support/extended_values.h"
#include "tests/support/mpfr_number.h"
#include "tests/support/power_of_ten_bound.h"

namespace {

using runtime::Extended;
using runtime::Single;
using test_support::MpfrNumber;

console::ParsedNumber parse(std::string_view text) {
  return console::parse_number_text(text.data(), text.size());
}

// The value of an exact decimal text rounded once to a 64-bit significand.
Extended extended_of_decimal(const char* text) {
  MpfrNumber x(test_support::kExtendedBits);
  mpfr_set_str(x, text, 10, MPFR_RNDN);
  return test_support::extended_of(x);
}

class NumberSyntaxTest : public ::testing::Test {
 protected:
  test_support::ErrorTrap trap;
};

// A row of the value table: the text handed to the parser (the typed line
// after the skipped blanks), the value as an exact decimal, and the bytes
// that form the number. Every row here scales by an exact power (10^0 to
// 10^18), so the value is the exact one rounded once.
struct ValueCase {
  const char* text;
  const char* value;
  std::size_t length;
};

TEST_F(NumberSyntaxTest, ValueTable) {
  // clang-format off
  const ValueCase cases[] = {
      {"", "0", 0},                    // nothing, or only blanks
      {"7", "7", 1},
      {"7 MHz", "7", 1},
      {"7MHz", "7", 1},
      {"7DM", "0", 0},                 // D starts an exponent without digits
      {"MHz 7", "0", 0},
      {"3.7", "3.7", 3},
      {"1,5", "1", 1},
      {"1.2.3", "1.2", 3},
      {".5", "0.5", 2},
      {"5.", "5", 2},
      {".", "0", 0},
      {"+", "0", 0},
      {"-", "0", 0},
      {"+5", "5", 2},
      {"- 5", "0", 0},
      {"--5", "0", 0},
      {"1E3", "1000", 3},
      {"1e3", "1000", 3},
      {"1D3", "1000", 3},
      {"1d3", "1000", 3},
      {"1E+3", "1000", 4},
      {"25E-1", "2.5", 5},
      {"1E", "0", 0},
      {"1E+", "0", 0},
      {"1E-", "0", 0},
      {"1 E3", "1", 1},                // a blank before the letter ends the number
      {"7!", "7", 1},
      {"7#", "7", 1},
      {"7%", "7", 1},
      {"7&", "7", 1},
      {"&H1F", "31", 4},
      {"&h1f", "31", 4},
      {"&10", "8", 3},
      {"&O10", "8", 4},
      {"&Q10", "8", 4},
      {"&o10", "8", 4},
      {"&B101", "5", 5},
      {"&b101", "5", 5},
      {"&HFFFF", "-1", 6},
      {"&H8000", "-32768", 6},
      {"&H7FFF", "32767", 6},
      {"&177777", "-1", 7},
      {"&H10000", "0", 0},
      {"&", "0", 0},
      {"&H", "0", 0},
      {"&O8", "0", 0},
      {"&B2", "0", 0},
      {"-&H10", "0", 0},
      {"123456789012345678", "123456789012345678", 18},
      {"1234567890123456789", "0", 0},
      {"0.000000000000000001", "0", 0},  // 19 digits
      {"0.00000000000000001", "1e-17", 19},
      {"000000000000000007", "7", 18},
      {"1E307", "0", 0},               // effective exponent out of range
      {"1E-307", "0", 0},
      {".1E-306", "0", 0},
      {"1.5E-306", "0", 0},            // 15 x 10^-307
  };
  // clang-format on
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.text);
    const console::ParsedNumber parsed = parse(c.text);
    EXPECT_EQ(parsed.value, extended_of_decimal(c.value));
    EXPECT_EQ(runtime::sign_bit(parsed.value), runtime::sign_bit(extended_of_decimal(c.value)));
    EXPECT_EQ(parsed.length, c.length);
  }
}

TEST_F(NumberSyntaxTest, MinusBeforeZeroGivesNegativeZero) {
  for (const char* text : {"-0", "-0.000", "-.0E5", "-00"}) {
    SCOPED_TRACE(text);
    const console::ParsedNumber parsed = parse(text);
    EXPECT_EQ(parsed.value, 0);
    EXPECT_TRUE(runtime::sign_bit(parsed.value));
  }
  EXPECT_FALSE(runtime::sign_bit(parse("+0").value));
  EXPECT_FALSE(runtime::sign_bit(parse("0").value));
}

TEST_F(NumberSyntaxTest, LengthNeverPassesTheGivenText) {
  // The text is handed with a length shorter than its bytes: the parser
  // stops at that length.
  const char text[] = "123E45";
  const console::ParsedNumber parsed = console::parse_number_text(text, 2);
  EXPECT_EQ(parsed.value, 12);
  EXPECT_EQ(parsed.length, 2u);
  EXPECT_EQ(console::parse_number_text(text, 4).value, 0);  // "123E": letter without digits
  EXPECT_EQ(console::parse_number_text("&H1F", 3).value, 1);
}

// A row of the store table: the value that the Single variable holds.
struct StoreCase {
  const char* text;
  Single stored;
};

TEST_F(NumberSyntaxTest, StoredAsSingle) {
  // clang-format off
  const StoreCase cases[] = {
      {"3.7", 3.70000005f},
      {"123456789012345678", 123456790519087104.0f},
      {"3.4E38", 3.39999995e38f},
      {"1E-45", 0x1p-149f},  // the smallest subnormal Single
      {"1E-46", 0.0f},
      {"-1E-46", -0.0f},
      {"&HFFFF", -1.0f},
      {"-0", -0.0f},
  };
  // clang-format on
  for (const StoreCase& c : cases) {
    SCOPED_TRACE(c.text);
    const Single stored = runtime::store_single(parse(c.text).value);
    EXPECT_EQ(stored, c.stored);
    EXPECT_EQ(std::signbit(stored), std::signbit(c.stored));
    EXPECT_EQ(runtime::error_state().pending_error, 0);
    EXPECT_NO_THROW(runtime::check_arithmetic(175));
  }
}

TEST_F(NumberSyntaxTest, BeyondSingleRangeFailsAtTheStore) {
  for (const char* text : {"3.41E38", "1E306", "1E39", "-1E39"}) {
    SCOPED_TRACE(text);
    const console::ParsedNumber parsed = parse(text);
    ASSERT_TRUE(runtime::is_finite(parsed.value));
    EXPECT_EQ(runtime::error_state().pending_error, 0);  // parsing records nothing
    runtime::store_single(parsed.value);
    try {
      runtime::check_arithmetic(175);
      ADD_FAILURE() << "no run-time error";
    } catch (const test_support::RaisedRunTimeError& raised) {
      EXPECT_EQ(raised.number, 6);
      EXPECT_EQ(raised.location, 175u);
    }
  }
}

// Returns the exact value of digits x 10^exponent rounded once to a 64-bit
// significand.
Extended reference_value(const std::string& digits, int exponent) {
  const std::string text = digits + "e" + std::to_string(exponent);
  return extended_of_decimal(text.c_str());
}

// Exact powers up to 10^18: the value is the exact mantissa scaled once,
// the correctly rounded 64-bit value, for every mantissa of up to 18 digits.
TEST_F(NumberSyntaxTest, ExactPowersGiveTheCorrectlyRoundedValue) {
  std::mt19937_64 random(20240611);
  for (int round = 0; round < 4000; ++round) {
    const int digit_count = 1 + static_cast<int>(random() % 18);
    std::string digits;
    for (int i = 0; i < digit_count; ++i) digits += static_cast<char>('0' + random() % 10);
    const int exponent = static_cast<int>(random() % 37) - 18;
    const std::string text = digits + "E" + std::to_string(exponent);
    SCOPED_TRACE(text);
    EXPECT_EQ(parse(text).value, reference_value(digits, exponent));
  }
}

// Returns whether the parsed value lies within the bound of the power and
// one rounding of the exact value digits x 10^exponent.
::testing::AssertionResult within_power_error(const std::string& digits, int exponent,
                                              Extended value) {
  MpfrNumber exact(512);
  mpfr_set_str(exact, (digits + "e" + std::to_string(exponent)).c_str(), 10, MPFR_RNDN);
  MpfrNumber difference(512);
  MpfrNumber got(test_support::kExtendedBits);
  test_support::set_from_extended(got, value);
  mpfr_sub(difference, got, exact, MPFR_RNDN);
  mpfr_div(difference, difference, exact, MPFR_RNDN);
  const long double relative = std::fabs(mpfr_get_ld(difference, MPFR_RNDU));
  // The bound of the power of 10^|exponent| and one more rounding: the mantissa times it
  // or divided by it.
  const long double bound =
      (test_support::power_of_ten_bound(std::abs(exponent)) + test_support::kUnitRoundoff) *
      (1 + 0x1p-50L);
  if (relative <= bound) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "relative error " << relative << " above " << bound;
}

// Rows whose power lies above 10^18: the power is computed from log2(10),
// so the value is the exact one within the power's error.
TEST_F(NumberSyntaxTest, ComputedPowersTable) {
  struct Row {
    const char* text;
    const char* digits;
    int exponent;
    std::size_t length;
  };
  // clang-format off
  const Row rows[] = {
      {"3.4E38", "34", 37, 6},      {"3.41E38", "341", 36, 7},  {"1E306", "1", 306, 5},
      {"10E306", "10", 306, 6},     {"1.5E307", "15", 306, 7},  {"1E-306", "1", -306, 6},
      {"1E-45", "1", -45, 5},       {"1E-46", "1", -46, 5},     {"1E-30", "1", -30, 5},
      {"9E-35", "9", -35, 5},       {"5E-37", "5", -37, 5},     {"1E19", "1", 19, 4},
  };
  // clang-format on
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    const console::ParsedNumber parsed = parse(row.text);
    EXPECT_TRUE(within_power_error(row.digits, row.exponent, parsed.value));
    EXPECT_EQ(parsed.length, row.length);
  }
}

// Random mantissas with powers above 10^18, both ways.
TEST_F(NumberSyntaxTest, LargePowersStayWithinThePowerError) {
  std::mt19937_64 random(77);
  for (int round = 0; round < 2000; ++round) {
    const std::string digits = std::to_string(1 + random() % 999999999999999999u);
    int exponent = 19 + static_cast<int>(random() % 288);
    if (random() % 2 != 0) exponent = -exponent;
    const std::string text = digits + "E" + std::to_string(exponent);
    SCOPED_TRACE(text);
    EXPECT_TRUE(within_power_error(digits, exponent, parse(text).value));
  }
}

// A whole number's text: the blanks around it (space, tab, line feed) taken
// off, anything else refused. The same blanks make a blank table line.
TEST(WholeNumberText, TakesTheBlanksAroundTheNumberAndNothingElse) {
  struct Case {
    std::string_view text;
    std::optional<std::string_view> number;  // the bytes kept; none: refused
  };
  // clang-format off
  const Case cases[] = {
      {"7", "7"},         {" \t\n7", "7"},    {"7 \t\n", "7"},  {"\t-3.5\t", "-3.5"},
      {"\r7", {}},        {"7\r", {}},         {"\v7", {}},       {"\f7", {}},
      {"7 7", {}},        {" \t\n", {}},      {"", {}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
    const std::optional<console::WholeNumber> number = console::parse_whole_number_text(c.text);
    ASSERT_EQ(number.has_value(), c.number.has_value());
    if (number) {
      EXPECT_EQ(number->text, *c.number);
    }
  }
}

}  // namespace
