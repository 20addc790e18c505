// The arithmetic mode, the recording of faults with their numbers, the
// check points that act on them, and the report line of a run-time error.
#include "runtime/arithmetic/arithmetic.h"

#include <gtest/gtest.h>
#include <mpfr.h>

#include <cfenv>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <sstream>
#include <string>

#include "console/screen/text_screen.h"
#include "runtime/arithmetic/run_time_error.h"
#include "runtime/decisions/error_report.h"
#include "tests/support/error_trap.h"
#include "tests/support/extended_values.h"
#include "tests/support/model_rows.h"
#include "tests/support/mpfr_number.h"

namespace {

using runtime::Extended;
using runtime::Single;
using test_support::extended_of_text;
using test_support::keep;
using test_support::RaisedRunTimeError;
using test_support::shown_row;
using test_support::unseen;

constexpr Extended kInfinity = std::numeric_limits<Extended>::infinity();
constexpr Extended kLargest = std::numeric_limits<Extended>::max();

#if defined(__x86_64__) || defined(__i386__)
// The processor has the x87 unit (and, on amd64, SSE): its control words.

// Returns the x87 control word.
std::uint16_t x87_control_word() {
  std::uint16_t word = 0;
  asm volatile("fnstcw %0" : "=m"(word));
  return word;
}

// Loads an x87 control word.
void load_x87_control_word(std::uint16_t word) { asm volatile("fldcw %0" : : "m"(word)); }

#if defined(__SSE__)
// Returns the SSE control and status register.
unsigned sse_control() {
  unsigned word = 0;
  asm volatile("stmxcsr %0" : "=m"(word));
  return word;
}
#endif
#endif

// Returns the error that check_arithmetic raises at `location`, or number 0
// when it returns.
RaisedRunTimeError check_at(std::uint32_t location) {
  try {
    runtime::check_arithmetic(location);
  } catch (const RaisedRunTimeError& raised) {
    return raised;
  }
  return RaisedRunTimeError{};
}

class ArithmeticTest : public ::testing::Test {
 protected:
  test_support::ErrorTrap trap;
};

TEST_F(ArithmeticTest, ModeIsSixtyFourBitsToNearestWithExceptionsMasked) {
#if defined(__x86_64__) || defined(__i386__)
  load_x87_control_word(0x0E7F);  // 53-bit precision, rounding toward zero
#endif
  std::fesetround(FE_UPWARD);
  std::feraiseexcept(FE_OVERFLOW | FE_INEXACT);
  keep(unseen(kLargest) * 2);  // the overflow flag of the unit of Extended
  runtime::set_arithmetic_mode();
#if defined(__x86_64__) || defined(__i386__)
  const std::uint16_t word = x87_control_word();
  EXPECT_EQ(word & 0x3F, 0x3F);    // every exception masked
  EXPECT_EQ((word >> 8) & 3, 3);   // 64-bit significand
  EXPECT_EQ((word >> 10) & 3, 0);  // to nearest
#endif
#if defined(__SSE__)
  // Where the program uses SSE (amd64; the i386 baseline has none).
  EXPECT_EQ(sse_control() & 0xFFFF, 0x1F80u);  // masked, to nearest, no flag, no flush to zero
#endif
  EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT), 0);
  EXPECT_EQ(std::fegetround(), FE_TONEAREST);
  EXPECT_EQ(runtime::raised_fault_flags(), 0u);

  // 1/3 is then the exact quotient rounded once to 64 bits.
  test_support::MpfrNumber third(test_support::kExtendedBits);
  mpfr_set_ui(third, 1, MPFR_RNDN);
  mpfr_div_ui(third, third, 3, MPFR_RNDN);
  EXPECT_EQ(runtime::divide(1, 3), test_support::extended_of(third));
}

// The fault numbers of one operation each, and the masked result the
// operation delivers where that result is the point.
struct FaultCase {
  const char* name;
  Extended (*operation)();
  std::uint16_t pending;
  std::optional<Extended> result = std::nullopt;
};

// The same value: both NaN, or equal with the same sign (so -0 is not +0).
bool same_value(Extended a, Extended b) {
  if (runtime::is_nan(a) || runtime::is_nan(b)) return runtime::is_nan(a) && runtime::is_nan(b);
  return a == b && runtime::sign_bit(a) == runtime::sign_bit(b);
}

TEST_F(ArithmeticTest, ClassificationOfFaults) {
  // clang-format off
  const FaultCase cases[] = {
      {"1 / 0", [] { return runtime::divide(1, 0); }, 11, kInfinity},
      {"-1 / 0", [] { return runtime::divide(-1, 0); }, 11, -kInfinity},
      {"0 / 0", [] { return runtime::divide(0, 0); }, 11, std::numeric_limits<Extended>::quiet_NaN()},
      {"inf / inf", [] { return runtime::divide(kInfinity, kInfinity); }, 11},
      {"largest / 0.5", [] { return runtime::divide(kLargest, 0.5L); }, 6},
      {"1 / 3", [] { return runtime::divide(1, 3); }, 0},
      {"inf * 0", [] { return runtime::multiply(kInfinity, 0); }, 5},
      {"largest * 2", [] { return runtime::multiply(kLargest, 2); }, 6},
      {"-largest * 2", [] { return runtime::multiply(-kLargest, 2); }, 6},
      {"quiet NaN * 1", [] { return runtime::multiply(std::numeric_limits<Extended>::quiet_NaN(), 1); }, 0},
      {"smallest normal * 0.5", [] { return runtime::multiply(std::numeric_limits<Extended>::min(), 0.5L); }, 0},
      {"round signalling NaN", [] {
         return runtime::round_to_integer(std::numeric_limits<Extended>::signaling_NaN());
       }, 5},
      {"round 1e4000", [] { return runtime::round_to_integer(extended_of_text("1e4000")); }, 0},
      {"store 1e39", [] { return static_cast<Extended>(runtime::store_single(extended_of_text("1e39"))); }, 6, kInfinity},
      {"store -1e39", [] { return static_cast<Extended>(runtime::store_single(extended_of_text("-1e39"))); }, 6, -kInfinity},
      {"store the largest Single", [] { return static_cast<Extended>(runtime::store_single(extended_of_text("0xffffffp104"))); }, 0},
      // The midpoint above the largest Single rounds to even, that is up: overflow.
      {"store 2^128 - 2^103", [] { return static_cast<Extended>(runtime::store_single(extended_of_text("0x1ffffffp103"))); }, 6},
      {"store just below that", [] {
         return static_cast<Extended>(runtime::store_single(extended_of_text("0xffffff7fffffffffp64")));
       }, 0, std::numeric_limits<Single>::max()},
      // Below half the smallest subnormal: zero of the same sign, no fault.
      {"store 1e-46", [] { return static_cast<Extended>(runtime::store_single(extended_of_text("1e-46"))); }, 0, 0.0L},
      {"store -1e-46", [] { return static_cast<Extended>(runtime::store_single(extended_of_text("-1e-46"))); }, 0, -0.0L},
      {"store 1e-45", [] { return static_cast<Extended>(runtime::store_single(extended_of_text("1e-45"))); }, 0, 0x1p-149L},
      {"store -0", [] { return static_cast<Extended>(runtime::store_single(-0.0L)); }, 0, -0.0L},
      {"store signalling NaN", [] {
         return static_cast<Extended>(runtime::store_single(std::numeric_limits<Extended>::signaling_NaN()));
       }, 5},
  };
  // clang-format on
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    runtime::error_state() = runtime::ErrorState{};
    const Extended result = c.operation();
    EXPECT_EQ(runtime::error_state().pending_error, c.pending);
    if (c.result) {
      EXPECT_TRUE(same_value(result, *c.result)) << result;
    }
    // A recorded fault leaves the unit in the mode with its flags cleared.
    if (c.pending != 0) {
      EXPECT_EQ(runtime::raised_fault_flags(), 0u);
    }
  }
}

TEST_F(ArithmeticTest, RoundToIntegerTiesToEven) {
  struct Row {
    Extended value;
    Extended whole;
  };
  const Row rows[] = {{12.5L, 12},
                      {13.5L, 14},
                      {0.5L, 0},
                      {1.5L, 2},
                      {2.5L, 2},
                      {-12.5L, -12},
                      {-13.5L, -14},
                      {extended_of_text("12.4999"), 12},
                      {extended_of_text("12.5001"), 13},
                      {extended_of_text("0x4000000000000000.8"), extended_of_text("0x1p62")}};
  for (const Row& row : rows) {
    SCOPED_TRACE(static_cast<double>(row.value));
    EXPECT_EQ(runtime::round_to_integer(row.value), row.whole);
  }
  EXPECT_TRUE(runtime::sign_bit(runtime::round_to_integer(-0.25L)));
  EXPECT_EQ(runtime::error_state().pending_error, 0);
}

// Returns the value and fields of x as text, for a failure's message.
std::string fields_text(Extended x) {
  std::ostringstream text;
  test_support::print_extended(text, x);
  return text.str();
}

// The integer of the number text: to nearest, ties to even, over the whole
// 64-bit range, against MPFR's rounding of the same values.
TEST_F(ArithmeticTest, NearestIntegerTiesToEvenOverTheIntegerRange) {
  test_support::MpfrNumber reference(test_support::kExtendedBits);
  const auto expected = [&](Extended value) {
    test_support::set_from_extended(reference, value);
    mpfr_rint(reference, reference, MPFR_RNDN);
    return static_cast<std::int64_t>(mpfr_get_sj(reference, MPFR_RNDN));
  };
  struct Row {
    Extended value;
    std::int64_t whole;
  };
  const Row rows[] = {{0, 0},
                      {-0.0L, 0},
                      {0.5L, 0},
                      {-0.5L, 0},
                      {extended_of_text("0.50000000000000000005"), 1},
                      {extended_of_text("0.49999999999999999995"), 0},
                      {1.5L, 2},
                      {2.5L, 2},
                      {-2.5L, -2},
                      {-3.5L, -4},
                      {std::numeric_limits<Extended>::denorm_min(), 0},
                      {std::numeric_limits<Extended>::min(), 0},
                      {extended_of_text("9999999999999999.5"), 10000000000000000},
                      {extended_of_text("0x4000000000000000.8"), INT64_C(0x4000000000000000)},
                      {extended_of_text("0x4000000000000001.8"), INT64_C(0x4000000000000002)},
                      {extended_of_text("0x7FFFFFFFFFFFFFFF"), INT64_MAX},
                      {extended_of_text("-0x8000000000000000"), INT64_MIN}};
  for (const Row& row : rows) {
    SCOPED_TRACE(fields_text(row.value));
    EXPECT_EQ(runtime::nearest_integer(row.value), row.whole);
    EXPECT_EQ(expected(row.value), row.whole);  // the table is MPFR's too
  }
  // Random significands at every exponent from 2^-2 to 2^62, of both signs.
  std::mt19937_64 random(64);
  for (int power = -2; power <= 62; ++power) {
    for (int i = 0; i < 2000; ++i) {
      const std::uint64_t significand = random() | (std::uint64_t{1} << 63);
      Extended value = runtime::scale_by_two(static_cast<Extended>(significand), power - 63);
      if ((i & 1) != 0) value = -value;
      ASSERT_EQ(runtime::nearest_integer(value), expected(value)) << fields_text(value);
    }
  }
  EXPECT_EQ(runtime::error_state().pending_error, 0);
}

TEST_F(ArithmeticTest, FirstFaultCountsAndIsReportedAtTheNextCheckPoint) {
  runtime::divide(1, 0);           // error 11
  runtime::multiply(kLargest, 2);  // error 6, dropped
  EXPECT_EQ(runtime::error_state().pending_error, 11);
  const Single clean = runtime::store_single(runtime::divide(1, 4));  // a clean step in between
  EXPECT_EQ(clean, 0.25f);
  const RaisedRunTimeError raised = check_at(229);
  EXPECT_EQ(raised.number, 11);
  EXPECT_EQ(raised.location, 229u);
  EXPECT_EQ(runtime::error_state().pending_error, 0);
}

TEST_F(ArithmeticTest, FlagsLeftByOtherWorkAreNoFaultOfTheNextOperation) {
  // Work outside the helpers (the number syntax, the display) may leave
  // fault flags set; the next helper sees only its own operation's.
  struct LeftOver {
    const char* name;
    void (*work)();
  };
  const LeftOver left_overs[] = {
      {"overflow", [] { keep(unseen(kLargest) * 2); }},
      {"invalid", [] { keep(unseen(kInfinity) * 0); }},
      {"division by zero", [] { keep(unseen(1) / unseen(0)); }},
  };
  for (const LeftOver& left_over : left_overs) {
    SCOPED_TRACE(left_over.name);
    left_over.work();
    ASSERT_NE(runtime::raised_fault_flags(), 0u);
    EXPECT_EQ(runtime::multiply(3, 7), 21);
    left_over.work();
    EXPECT_EQ(runtime::divide(21, 7), 3);
    left_over.work();
    EXPECT_EQ(runtime::store_single(0.5L), 0.5f);
    left_over.work();
    EXPECT_EQ(runtime::round_to_integer(2.5L), 2);
    EXPECT_EQ(runtime::error_state().pending_error, 0);
  }
}

TEST_F(ArithmeticTest, CheckPointPassesWithoutAFault) {
  runtime::store_single(runtime::divide(150.64, 3.7f));
  EXPECT_EQ(check_at(229).number, 0);
  runtime::store_single(1e39L);
  EXPECT_EQ(check_at(175).number, 6);
  EXPECT_EQ(check_at(187).number, 0);  // the check clears the pending fault
}

TEST_F(ArithmeticTest, RunTimeErrorSetsTheModeAgain) {
#if defined(__x86_64__) || defined(__i386__)
  load_x87_control_word(0x0A7F);  // 53-bit precision, rounding toward +infinity
#endif
  std::fesetround(FE_UPWARD);
  keep(unseen(kLargest) * 2);
  try {
    runtime::raise_run_time_error(5, 12);
    ADD_FAILURE() << "raise_run_time_error returned";
  } catch (const RaisedRunTimeError& raised) {
    EXPECT_EQ(raised.number, 5);
    EXPECT_EQ(raised.location, 12u);
  }
#if defined(__x86_64__) || defined(__i386__)
  EXPECT_EQ((x87_control_word() >> 8) & 0xF, 3);  // 64 bits, to nearest
#endif
  EXPECT_EQ(std::fegetround(), FE_TONEAREST);
  EXPECT_EQ(runtime::raised_fault_flags(), 0u);
}

// Dying some other way (a crash) would not do: the run ends by abort, and
// writes nothing.
TEST(ArithmeticDeathTest, WithoutAnInstalledEndTheRunAbortsSilently) {
  runtime::set_error_end(nullptr);
  EXPECT_EXIT(runtime::raise_run_time_error(6, 175), ::testing::KilledBySignal(SIGABRT), "^$");
}

// The report line starts on a new row, even from column 1, and scrolls from
// the last text row; its text ends in a blank and leaves the cursor after it.
TEST_F(ArithmeticTest, ReportLineStartsOnANewRow) {
  struct Row {
    int row;
    int column;
    const char* written;  // text on the screen from (row, column) before the report
    std::uint16_t number;
    std::uint32_t location;
    int report_row;
    const char* text;
    const char* row_above;  // the row above the report afterwards
  };
  // clang-format off
  const Row rows[] = {
      // Already in column 1: still a new row. 25 bytes with the blank, the cursor in column 26.
      {17, 1, "", 6, 229, 18, "Error 6  at pgm-ctr: 229", ""},
      {16, 60, "", 6, 175, 17, "Error 6  at pgm-ctr: 175", ""},
      {3, 5, "", 11, 840, 4, "Error 11  at pgm-ctr: 840", ""},
      // On the last text row the new row scrolls the text area.
      {24, 1, "last", 6, 175, 24, "Error 6  at pgm-ctr: 175", "last"},
  };
  // clang-format on
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    console::TextScreen screen;
    screen.take_over(row.row, row.column);
    screen.write_text(row.written);
    runtime::write_error_report(screen, row.number, row.location);
    EXPECT_EQ(shown_row(screen, row.report_row), row.text);
    EXPECT_EQ(
        screen.cell(row.report_row, static_cast<int>(std::string(row.text).size()) + 1).character,
        ' ');
    EXPECT_EQ(screen.cursor_row(), row.report_row);
    EXPECT_EQ(screen.cursor_column(), static_cast<int>(std::string(row.text).size()) + 2);
    EXPECT_EQ(shown_row(screen, row.report_row - 1), row.row_above);
  }
}

}  // namespace

// run_step: a step without a fault runs once, unchecked, and records
// nothing; a step with a fault, or one run while other work left a flag
// raised, runs again checked, records exactly the first fault the checked
// operations record one at a time, and gives the same result.
TEST_F(ArithmeticTest, StepRunsAgainCheckedOnlyWhenAFlagIsRaised) {
  struct Case {
    const char* name;
    Extended numerator;
    Extended divisor;
    Extended factor;
    bool flag_left_before;   // other work left a fault flag raised
    int runs;                // how often the step runs
    std::uint16_t recorded;  // the fault recorded, 0 for none
  };
  // The step: a quotient, a product, stored to a Single.
  const Case cases[] = {
      {"clean", 150.64L, 3.7L, 100, false, 1, 0},
      {"clean after a flag left by other work", 150.64L, 3.7L, 100, true, 2, 0},
      {"division by zero, the first fault", 1, 0, 2, false, 2, 11},
      {"invalid division", 0, 0, 2, false, 2, 11},
      {"overflow of the product", kLargest, 1, 2, false, 2, 6},
      {"overflow only at the store", 1e30L, 1, 1e20L, false, 2, 6},
      {"division by zero before an overflow", 1, 0, kLargest, false, 2, 11},
      {"invalid product", kInfinity, 1, 0, false, 2, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    runtime::set_arithmetic_mode();
    runtime::error_state().pending_error = 0;
    // What the checked operations compute and record, one at a time.
    const Single expected =
        runtime::store_single(runtime::multiply(runtime::divide(c.numerator, c.divisor), c.factor));
    EXPECT_EQ(runtime::error_state().pending_error, c.recorded);
    runtime::set_arithmetic_mode();
    runtime::error_state().pending_error = 0;
    if (c.flag_left_before) keep(unseen(kLargest) * 2);
    int runs = 0;
    const Single result = runtime::run_step([&](auto ops) {
      ++runs;
      return ops.store_single(ops.multiply(ops.divide(c.numerator, c.divisor), c.factor));
    });
    EXPECT_EQ(runs, c.runs);
    EXPECT_EQ(runtime::error_state().pending_error, c.recorded);
    if (std::isnan(expected)) {
      EXPECT_TRUE(std::isnan(result));
    } else {
      EXPECT_EQ(result, expected);
      EXPECT_EQ(std::signbit(result), std::signbit(expected));
    }
  }
  runtime::error_state().pending_error = 0;
}
