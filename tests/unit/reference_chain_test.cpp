// The whole chain from typed text to shown length, and the display of any
// extended value, against MPFR: exact values rounded to 64 bits for the
// arithmetic, to 24 bits (with subnormals) for the stores, and correctly
// rounded decimal digits laid out by the display rules written down here.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <random>
#include <string>
#include <string_view>

#include "app/antenna_dimensions.h"
#include "console/numbers/number_display.h"
#include "console/numbers/number_syntax.h"
#include "runtime/arithmetic/arithmetic.h"
#include "runtime/arithmetic/run_time_error.h"
#include "tests/support/error_trap.h"
#include "tests/support/extended_values.h"
#include "tests/support/mpfr_number.h"
#include "tests/support/power_of_ten_bound.h"
#include "tests/support/typed_frequency.h"

namespace {

using runtime::Extended;
using runtime::Single;
using test_support::kExtendedBits;
using test_support::kSingleBits;
using test_support::MpfrNumber;

constexpr mpfr_prec_t kWide = 320;  // for exact powers of ten and error bounds

// ---------------------------------------------------------------------------
// The reference display: decimal digits from MPFR, laid out by the rules.

// A decimal value: its significant digits without trailing zeros, and the
// decimal exponent of the first digit.
struct DecimalValue {
  bool negative = false;
  std::string digits = "0";
  long exponent = 0;
  bool operator==(const DecimalValue&) const = default;
};

std::string describe(const DecimalValue& v) {
  return (v.negative ? "-" : "") + v.digits + "e" + std::to_string(v.exponent);
}

// Returns the digits of |x| rounded to `count` significant digits.
DecimalValue decimal_value(mpfr_srcptr x, std::size_t count) {
  if (mpfr_zero_p(x)) return DecimalValue{};
  mpfr_exp_t exponent = 0;
  char* text = mpfr_get_str(nullptr, &exponent, 10, count, x, MPFR_RNDN);
  std::string digits(text[0] == '-' ? text + 1 : text);
  mpfr_free_str(text);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  return DecimalValue{mpfr_signbit(x) != 0, digits, static_cast<long>(exponent) - 1};
}

// Returns the digits with `whole` of them before a point: padded with zeros
// when there are fewer, no point when none is left after it.
std::string with_point(const std::string& digits, std::size_t whole) {
  std::string text = digits.substr(0, whole);
  if (digits.size() <= whole) return text.append(whole - digits.size(), '0');
  return text.append(1, '.').append(digits, whole);
}

// The display rules, written down here: positional from 0.1 to below 10^16
// (no "0" before the point, no trailing fraction zeros), else the exponent
// form with three exponent digits; a sign position in front, a blank behind.
std::string lay_out(const DecimalValue& v, bool positional) {
  std::string text(1, v.negative ? '-' : ' ');
  if (positional && v.exponent >= 0) {
    text.append(with_point(v.digits, static_cast<std::size_t>(v.exponent) + 1));
  } else if (positional) {
    text.append(1, '.').append(static_cast<std::size_t>(-v.exponent - 1), '0').append(v.digits);
  } else {
    std::string field = std::to_string(std::labs(v.exponent));
    if (field.size() < 3) field.insert(0, 3 - field.size(), '0');
    text.append(with_point(v.digits, 1)).append(v.exponent < 0 ? "E-" : "E+").append(field);
  }
  return text.append(1, ' ');
}

// Returns whether |x| lies from 0.1 to below 10^16, where the positional
// form is used.
bool is_positional(mpfr_srcptr x) {
  MpfrNumber ten_x(kWide);
  mpfr_mul_ui(ten_x, x, 10, MPFR_RNDN);  // exact
  MpfrNumber limit(64);
  mpfr_set_d(limit, 1e16, MPFR_RNDN);
  return mpfr_cmpabs_ui(ten_x, 1) >= 0 && mpfr_cmpabs(x, limit) < 0;
}

// Returns whether x is a whole number below 2^52, shown with all digits.
bool is_small_whole(mpfr_srcptr x) {
  MpfrNumber limit(8);
  mpfr_set_ui_2exp(limit, 1, 52, MPFR_RNDN);
  return mpfr_integer_p(x) != 0 && mpfr_cmpabs(x, limit) < 0;
}

// Returns the bound on the relative error of the power of ten that the
// display scales x by, with the power chosen by the rules: e = binary
// exponent of x, k = e * log10(2) at 64 bits rounded to an integer,
// j = 15 - k.
long double scaling_power_bound(mpfr_srcptr x) {
  const long e = static_cast<long>(mpfr_get_exp(x)) - 1;  // x = s * 2^e, 1 <= s < 2
  MpfrNumber log10_two(64);
  mpfr_set_ui(log10_two, 2, MPFR_RNDN);
  mpfr_log10(log10_two, log10_two, MPFR_RNDN);
  mpfr_mul_si(log10_two, log10_two, e, MPFR_RNDN);
  const int j = 15 - static_cast<int>(mpfr_get_si(log10_two, MPFR_RNDN));
  return test_support::power_of_ten_bound(j);
}

// Returns whether a lies from low to high (all of one sign).
bool lies_between(const DecimalValue& low, const DecimalValue& a, const DecimalValue& high) {
  MpfrNumber values[3] = {MpfrNumber(kWide), MpfrNumber(kWide), MpfrNumber(kWide)};
  const DecimalValue* decimals[3] = {&low, &a, &high};
  for (int i = 0; i < 3; ++i) {
    mpfr_set_str(
        values[i],
        (decimals[i]->digits + "e" +
         std::to_string(decimals[i]->exponent - static_cast<long>(decimals[i]->digits.size()) + 1))
            .c_str(),
        10, MPFR_RNDN);
  }
  return low.negative == a.negative && a.negative == high.negative &&
         mpfr_cmp(values[0], values[1]) <= 0 && mpfr_cmp(values[1], values[2]) <= 0;
}

// Returns the DecimalValue of the display's own digits.
DecimalValue code_value(const console::DecimalDigits& d) {
  std::string digits(d.digits, static_cast<std::size_t>(d.digit_count));
  long exponent = d.digit_count - 1 + d.shift;
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  if (digits == "0") exponent = 0;
  return DecimalValue{d.sign_char == '-', digits, exponent};
}

struct DisplayTally {
  int values = 0;
  int either_way = 0;  // within the error bound of a rounding boundary
};

// Checks the display of `shown` against the reference value x (a 64-bit
// value, normally the same). The scaling by a power of ten rounds the
// product and the *10 step to 64 bits and may use a power with a measured
// error: a value that lies within that bound of a boundary of the 16th digit
// may show either neighbour, every other value exactly the correctly
// rounded digits.
void expect_display(Extended shown, mpfr_srcptr x, DisplayTally& tally) {
  ++tally.values;
  const std::string text(console::format_number(shown).view());
  const DecimalValue got = code_value(console::to_decimal_digits(shown));

  DecimalValue low;
  DecimalValue high;
  bool low_positional = true;
  bool high_positional = true;
  if (mpfr_zero_p(x) || is_small_whole(x)) {
    low = high = decimal_value(x, 17);  // every digit, exact
  } else {
    // The power's bound and two roundings: the product and the *10 step.
    const long double bound =
        (scaling_power_bound(x) + 2 * test_support::kUnitRoundoff) * (1 + 0x1p-50L);
    // The ends of the interval |x| * (1 -+ bound), rounded outward.
    MpfrNumber factor(kWide);
    MpfrNumber low_end(kWide);
    MpfrNumber high_end(kWide);
    mpfr_set_ld(factor, bound, MPFR_RNDU);
    mpfr_ui_sub(factor, 1, factor, MPFR_RNDD);
    mpfr_mul(low_end, x, factor, MPFR_RNDZ);
    mpfr_set_ld(factor, bound, MPFR_RNDU);
    mpfr_add_ui(factor, factor, 1, MPFR_RNDU);
    mpfr_mul(high_end, x, factor, MPFR_RNDA);
    low = decimal_value(low_end, 16);
    high = decimal_value(high_end, 16);
    low_positional = is_positional(low_end);
    high_positional = is_positional(high_end);
    if (!(low == high)) {
      ++tally.either_way;
    } else {
      EXPECT_EQ(low, decimal_value(x, 16));  // the bound's ends agree with x itself
    }
  }
  EXPECT_TRUE(low == high ? got == low : lies_between(low, got, high))
      << "digits " << describe(got) << ", expected " << describe(low)
      << (low == high ? "" : " to " + describe(high));
  if (std::labs(got.exponent) <= 999) {
    EXPECT_TRUE(text == lay_out(got, low_positional) || text == lay_out(got, high_positional))
        << "text \"" << text << "\", expected \"" << lay_out(got, low_positional) << "\"";
    EXPECT_GE(text.size(), 3u);
    EXPECT_LE(text.size(), 24u);
  }
}

// ---------------------------------------------------------------------------
// The reference chain: typed text to the three shown lengths.

// Rounds x to Single, subnormals included, into out (24 bits); returns
// whether the store overflows.
bool round_to_single(mpfr_ptr out, mpfr_srcptr x) {
  const mpfr_exp_t emin = mpfr_get_emin();
  const mpfr_exp_t emax = mpfr_get_emax();
  int inexact = mpfr_set(out, x, MPFR_RNDN);
  mpfr_set_emin(test_support::kSingleEmin);
  mpfr_set_emax(test_support::kSingleEmax);
  mpfr_clear_overflow();
  inexact = mpfr_check_range(out, inexact, MPFR_RNDN);
  mpfr_subnormalize(out, inexact, MPFR_RNDN);
  const bool overflow = mpfr_overflow_p() != 0;
  mpfr_set_emin(emin);
  mpfr_set_emax(emax);
  return overflow;
}

// One length through its steps, in MPFR.
struct ReferenceLength {
  MpfrNumber metres{kSingleBits};
  MpfrNumber centimetres{kSingleBits};
  MpfrNumber shown{kExtendedBits};  // centimetres / 100
};

// Rounds 100 * metres to an integer (ties to even), stores it, and divides
// the stored value by 100, all as the rules say.
void finish_length(ReferenceLength& length) {
  MpfrNumber product(kExtendedBits);
  mpfr_mul_ui(product, length.metres, 100, MPFR_RNDN);
  mpfr_rint(product, product, MPFR_RNDN);
  round_to_single(length.centimetres, product);
  mpfr_div_ui(length.shown, length.centimetres, 100, MPFR_RNDN);
}

struct ReferenceChain {
  ReferenceLength section;
  ReferenceLength vertical;
  ReferenceLength top_wire;
};

// Computes the chain for the exact decimal frequency `exact_text`.
void compute_reference(const std::string& exact_text, ReferenceChain& chain) {
  MpfrNumber typed(kExtendedBits);
  mpfr_set_str(typed, exact_text.c_str(), 10, MPFR_RNDN);
  MpfrNumber frequency(kSingleBits);
  round_to_single(frequency, typed);
  MpfrNumber quotient(kExtendedBits);
  MpfrNumber factor(53);
  mpfr_set_d(factor, 150.64, MPFR_RNDN);
  mpfr_div(quotient, factor, frequency, MPFR_RNDN);
  round_to_single(chain.section.metres, quotient);
  mpfr_set_d(factor, 73.1, MPFR_RNDN);
  mpfr_div(quotient, factor, frequency, MPFR_RNDN);
  round_to_single(chain.vertical.metres, quotient);
  mpfr_mul_ui(quotient, chain.section.metres, 2, MPFR_RNDN);
  round_to_single(chain.top_wire.metres, quotient);
  finish_length(chain.section);
  finish_length(chain.vertical);
  finish_length(chain.top_wire);
}

using test_support::typed_frequency;

// Checks one length of the code against the reference.
void expect_length(Single centimetres, ReferenceLength& reference, DisplayTally& tally) {
  EXPECT_EQ(centimetres, mpfr_get_flt(reference.centimetres, MPFR_RNDN));
  expect_display(runtime::divide(centimetres, 100), reference.shown, tally);
}

void expect_chain(const std::string& typed, const std::string& exact, DisplayTally& tally) {
  SCOPED_TRACE(typed);
  ReferenceChain reference;
  compute_reference(exact, reference);
  const app::AntennaDimensions d = app::compute_dimensions(typed_frequency(typed));
  expect_length(d.section_cm, reference.section, tally);
  expect_length(d.vertical_cm, reference.vertical, tally);
  expect_length(d.top_wire_cm, reference.top_wire, tally);
}

// A random frequency from 10^-3 to 10^6 MHz with 1 to 8 significant digits,
// typed in one of the forms of the syntax; `exact` is the same number for
// MPFR.
struct TypedFrequency {
  std::string typed;
  std::string exact;
};

TypedFrequency random_frequency(std::mt19937_64& random) {
  const int count = 1 + static_cast<int>(random() % 8);
  std::string digits(1, static_cast<char>('1' + random() % 9));
  for (int i = 1; i < count; ++i) digits += static_cast<char>('0' + random() % 10);
  const int lead = static_cast<int>(random() % 9) - 3;  // exponent of the first digit
  TypedFrequency f;
  f.exact = digits + "e" + std::to_string(lead - count + 1);
  if (random() % 3 == 0) {  // exponent form, letter E, e, D or d
    const char letters[] = {'E', 'e', 'D', 'd'};
    f.typed = with_point(digits, 1);
    f.typed.append(1, letters[random() % 4]).append(std::to_string(lead));
  } else if (lead >= 0) {  // plain decimal
    f.typed = with_point(digits, static_cast<std::size_t>(lead) + 1);
  } else {  // plain decimal below 1, with or without "0" before the point
    f.typed = random() % 2 != 0 ? "0." : ".";
    f.typed.append(static_cast<std::size_t>(-lead - 1), '0').append(digits);
  }
  return f;
}

class ReferenceChainTest : public ::testing::Test {
 protected:
  test_support::ErrorTrap trap;
};

TEST_F(ReferenceChainTest, WorkedAndEdgeFrequencies) {
  DisplayTally tally;
  for (const char* text : {"1.85", "3.5", "3.7", "7.05", "14.2", "1", "100", "1000000", "0.001",
                           "1E-30", "9E-35", "1205.12", "401.70667", "999999.99", "123.45678"}) {
    expect_chain(text, text, tally);
  }
}

TEST_F(ReferenceChainTest, RandomTypedFrequencies) {
  std::mt19937_64 random(1850);
  DisplayTally tally;
  for (int round = 0; round < 4000; ++round) {
    const TypedFrequency f = random_frequency(random);
    expect_chain(f.typed, f.exact, tally);
  }
  // The shown lengths scale by exact powers: only a rare value is close
  // enough to a boundary to be counted either way.
  EXPECT_LT(tally.either_way, tally.values / 100);
  RecordProperty("either_way", tally.either_way);
}

// Returns a random normal Extended: random 64-bit significand (leading bit
// set) and a binary exponent from `lowest` to `highest`.
Extended random_extended(std::mt19937_64& random, int lowest, int highest) {
  const std::uint64_t significand = random() | (std::uint64_t{1} << 63);
  const int exponent =
      lowest + static_cast<int>(random() % static_cast<std::uint64_t>(highest - lowest + 1));
  const Extended value = runtime::scale_by_two(static_cast<Extended>(significand), exponent - 63);
  return random() % 2 != 0 ? -value : value;
}

struct Population {
  const char* name;
  int lowest;
  int highest;
};

TEST_F(ReferenceChainTest, RandomExtendedValuesShowTheirCorrectlyRoundedDigits) {
  // clang-format off
  const Population populations[] = {
      {"whole exponent range", -16382, 16383},
      {"Single range", -149, 127},
      {"exact powers", -11, 52},
  };
  // clang-format on
  std::mt19937_64 random(4071);
  for (const Population& population : populations) {
    SCOPED_TRACE(population.name);
    DisplayTally tally;
    for (int round = 0; round < 3000; ++round) {
      const Extended value = random_extended(random, population.lowest, population.highest);
      char hex[64];
      std::snprintf(hex, sizeof hex, "%La", static_cast<long double>(value));
      SCOPED_TRACE(hex);
      MpfrNumber x(kExtendedBits);
      test_support::set_from_extended(x, value);
      expect_display(value, x, tally);
    }
    RecordProperty(std::string("either_way ") + population.name, tally.either_way);
  }
}

TEST_F(ReferenceChainTest, WholeNumbersAroundTwoToThe52) {
  DisplayTally tally;
  std::mt19937_64 random(52);
  for (int round = 0; round < 2000; ++round) {
    const int bits = 1 + static_cast<int>(random() % 56);
    const Extended value = static_cast<Extended>(random() >> (64 - bits));
    MpfrNumber x(kExtendedBits);
    test_support::set_from_extended(x, value);
    expect_display(value, x, tally);
  }
}

// ---------------------------------------------------------------------------
// 53-bit doubles are not enough.

TEST_F(ReferenceChainTest, DoubleQuotientsShowAnotherText) {
  struct Row {
    double numerator;
    const char* text;
  };
  for (const Row& row : {Row{7, " 7E-002 "}, Row{56, " .56 "}}) {
    SCOPED_TRACE(row.text);
    const volatile double in_double = row.numerator / 100.0;
    EXPECT_NE(console::format_number(in_double).view(), row.text);
    EXPECT_EQ(console::format_number(runtime::divide(row.numerator, 100)).view(), row.text);
  }
}

// The lengths in doubles throughout: quotients, products and the division
// by 100 held in 53 bits.
struct DoubleChain {
  std::string section;
  std::string vertical;
  std::string top_wire;
};

std::string shown_in_double(float centimetres) {
  const volatile double metres = static_cast<double>(centimetres) / 100.0;
  return std::string(console::format_number(metres).view());
}

DoubleChain double_chain(float frequency) {
  const volatile double f = frequency;
  const float section = static_cast<float>(150.64 / f);
  const float vertical = static_cast<float>(73.1 / f);
  const float top_wire = static_cast<float>(2.0 * section);
  const auto centimetres = [](float metres) {
    return static_cast<float>(std::nearbyint(100.0 * static_cast<double>(metres)));
  };
  return DoubleChain{shown_in_double(centimetres(section)), shown_in_double(centimetres(vertical)),
                     shown_in_double(centimetres(top_wire))};
}

std::string shown_in_extended(Single centimetres) {
  return std::string(console::format_number(runtime::divide(centimetres, 100)).view());
}

TEST_F(ReferenceChainTest, DoublesThroughoutShowAnotherLengthForSomeFrequency) {
  // The first frequency of three significant digits, in rising order, whose
  // shown lengths differ when the chain is held in doubles.
  std::string found;
  for (int exponent = -2; exponent <= 3 && found.empty(); ++exponent) {
    for (int mantissa = 100; mantissa <= 999 && found.empty(); ++mantissa) {
      const std::string text = std::to_string(mantissa) + "E" + std::to_string(exponent - 2);
      const Single frequency = typed_frequency(text);
      const app::AntennaDimensions d = app::compute_dimensions(frequency);
      const DoubleChain in_double = double_chain(frequency);
      if (in_double.section != shown_in_extended(d.section_cm) ||
          in_double.vertical != shown_in_extended(d.vertical_cm) ||
          in_double.top_wire != shown_in_extended(d.top_wire_cm)) {
        found = text;
      }
    }
  }
  ASSERT_FALSE(found.empty());
  RecordProperty("frequency", found);
  // The extended chain of that frequency is the reference one.
  DisplayTally tally;
  expect_chain(found, found, tally);
}

}  // namespace
