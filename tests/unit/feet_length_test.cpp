// The lengths in feet against exact rationals (GMP): every Single exponent,
// the ties found by a search of every Single that can be one, and the table
// lines of the table tests' frequencies and of random ones from 0.1 to
// 3000 MHz, their stored metres computed by MPFR.

#include "app/feet_length.h"

#include <gmp.h>
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "app/frequency_answers.h"
#include "app/frequency_text.h"
#include "app/table_line.h"
#include "runtime/arithmetic/arithmetic.h"
#include "tests/support/error_trap.h"
#include "tests/support/mpfr_number.h"
#include "tests/support/whole_range_frequency.h"

namespace app {
namespace {

using runtime::Single;
using test_support::MpfrNumber;

// --- the reference ------------------------------------------------------------

// Small owners of GMP numbers.
class Integer {
 public:
  Integer() { mpz_init(value_); }
  ~Integer() { mpz_clear(value_); }
  Integer(const Integer&) = delete;
  Integer& operator=(const Integer&) = delete;
  operator mpz_ptr() { return value_; }

 private:
  mpz_t value_;
};

class Rational {
 public:
  Rational() { mpq_init(value_); }
  ~Rational() { mpq_clear(value_); }
  Rational(const Rational&) = delete;
  Rational& operator=(const Rational&) = delete;
  operator mpq_ptr() { return value_; }

 private:
  mpq_t value_;
};

// A length in feet as the exact rational rules give it.
struct ExactFeet {
  std::string text;  // the hundredths rounded once, ties to even, in plain decimal
  bool tie = false;  // the exact hundredths lie halfway between two whole ones
};

// Returns `metres` / 0.3048 in hundredths of a foot, rounded to the nearest
// whole number (ties to even), as decimal text with a point before the last
// two digits and at least one digit before it.
ExactFeet exact_feet(Single metres) {
  Rational hundredths;
  mpq_set_d(hundredths, static_cast<double>(metres));  // exact: every float is a double
  // 100 hundredths of a foot per 0.3048 m.
  Rational per_metre;
  mpq_set_ui(per_metre, 100 * 10000, 3048);
  mpq_canonicalize(per_metre);
  mpq_mul(hundredths, hundredths, per_metre);
  Integer whole;
  Integer rest;
  mpz_fdiv_qr(whole, rest, mpq_numref(static_cast<mpq_ptr>(hundredths)),
              mpq_denref(static_cast<mpq_ptr>(hundredths)));
  mpz_mul_2exp(rest, rest, 1);
  const int half = mpz_cmp(rest, mpq_denref(static_cast<mpq_ptr>(hundredths)));
  if (half > 0 || (half == 0 && mpz_odd_p(static_cast<mpz_ptr>(whole)))) {
    mpz_add_ui(whole, whole, 1);
  }
  std::vector<char> digits(mpz_sizeinbase(whole, 10) + 2);
  mpz_get_str(digits.data(), 10, whole);
  std::string text(digits.data());
  if (text.size() < 3) text.insert(0, 3 - text.size(), '0');
  text.insert(text.size() - 2, 1, '.');
  return ExactFeet{text, half == 0};
}

// Feet as the table writes them: whole feet without a leading zero (but for
// none), a point and two decimals.
const std::regex kPlainDecimal("(0|[1-9][0-9]*)\\.[0-9]{2}");

std::string written_feet(Single metres) {
  std::string text;
  append_feet(metres, text);
  return text;
}

std::string hex(Single metres) {
  char text[32];
  std::snprintf(text, sizeof text, "%a", static_cast<double>(metres));
  return text;
}

// Checks the written feet of `metres` against the exact value; returns
// whether it was a tie.
bool expect_feet(Single metres) {
  const ExactFeet exact = exact_feet(metres);
  const std::string written = written_feet(metres);
  EXPECT_EQ(written, exact.text) << hex(metres) << " m";
  EXPECT_TRUE(std::regex_match(written, kPlainDecimal)) << written;
  return exact.tie;
}

Single single_of(std::uint32_t biased_exponent, std::uint32_t fraction) {
  const std::uint32_t bits = biased_exponent << 23 | fraction;
  Single value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// --- append_feet --------------------------------------------------------------

// Values worked out by hand from the rules: a foot is 0.3048 m, so 0.3048 m
// (as the nearest Single, 0.30480000376...) is 1.00 ft; 23.8125 m is
// exactly 78.125 ft, halfway, to the even 78.12; three times that, 234.375,
// to 234.38; 47.625 m is exactly 156.25 ft; 0.0015239 m is 0.0049996 ft.
TEST(Feet, WorkedLengths) {
  struct Row {
    Single metres;
    const char* feet;
  };
  // clang-format off
  const Row rows[] = {
      {0.0F, "0.00"}, {0.3048F, "1.00"}, {3.048F, "10.00"}, {30.48F, "100.00"},
      {23.8125F, "78.12"}, {71.4375F, "234.38"}, {47.625F, "156.25"},
      {0.0015239F, "0.00"}, {0.0015241F, "0.01"}, {std::numeric_limits<Single>::denorm_min(), "0.00"},
  };
  // clang-format on
  for (const Row& row : rows) {
    EXPECT_EQ(written_feet(row.metres), row.feet) << hex(row.metres);
    expect_feet(row.metres);
  }
}

// Every exponent of a Single, the subnormals' included, with the smallest,
// the largest and random significands: the short paths for small and
// middle lengths and the wide one for large lengths, up to the largest
// Single (about 1.1E39 feet, written in full).
TEST(Feet, EveryExponentAgainstExactRationals) {
  std::mt19937_64 random(3048);
  constexpr std::uint32_t kFractionMask = (1u << 23) - 1;
  for (std::uint32_t biased = 0; biased < 255; ++biased) {
    for (const std::uint32_t fraction : {0u, 1u, kFractionMask, kFractionMask - 1, 1u << 22}) {
      expect_feet(single_of(biased, fraction));
    }
    for (int round = 0; round < 200; ++round) {
      expect_feet(single_of(biased, static_cast<std::uint32_t>(random()) & kFractionMask));
    }
  }
  const std::string largest = written_feet(std::numeric_limits<Single>::max());
  EXPECT_EQ(largest.size(), 40u + 3u) << largest;  // 1.1E39 ft: 40 whole digits
  expect_feet(std::numeric_limits<Single>::max());
}

// The lengths whose exact hundredths of a foot lie halfway between two whole
// ones, found by a search: 2 x hundredths = m x 2 x 10^6 / 3048 = m x 2^4 x
// 5^6 / 381 must be an odd whole number, and as 381 = 3 x 127 shares no
// factor with 2 or 5, a Single m = M x 2^E can be one only when 381 divides
// M. The search tries every such M in every binade, in double arithmetic
// that is exact here (38 significant bits at most), and each tie found and
// its two neighbours are checked against the rationals.
TEST(Feet, EveryTieGoesToTheEvenHundredth) {
  int ties = 0;
  int even_below = 0;  // ties that the rounding took down
  for (std::uint32_t biased = 0; biased < 255; ++biased) {
    const std::uint32_t lowest = biased == 0 ? 381 : (1u << 23) + (381 - (1u << 23) % 381) % 381;
    const std::uint32_t end = biased == 0 ? 1u << 23 : 1u << 24;
    for (std::uint32_t m = lowest; m < end; m += 381) {
      const Single metres = single_of(biased, m & ((1u << 23) - 1));
      const double dividend = static_cast<double>(metres) * 250000;  // m x 2^4 x 5^6
      if (std::fmod(dividend, 381.0) != 0) continue;
      const double twice_hundredths = dividend / 381;
      if (std::fmod(twice_hundredths, 2.0) != 1.0) continue;
      ++ties;
      SCOPED_TRACE(hex(metres));
      EXPECT_TRUE(expect_feet(metres));
      const std::string written = written_feet(metres);
      const int last = written.back() - '0';
      EXPECT_EQ(last % 2, 0) << written;
      if (std::stod(written) * 100 < twice_hundredths / 2) ++even_below;
      EXPECT_FALSE(expect_feet(std::nextafter(metres, 0.0F)));
      EXPECT_FALSE(expect_feet(std::nextafter(metres, std::numeric_limits<Single>::infinity())));
    }
  }
  // The ties are m = 23.8125 m x q for the odd q up to 44033 (381 x q / 16
  // with 381 x q below 2^24): 78.125 ft x q, half of them rounded down.
  EXPECT_EQ(ties, 22017);
  EXPECT_GT(even_below, ties / 3);
  EXPECT_LT(even_below, 2 * ties / 3);
}

// --- the table line -------------------------------------------------------------

// Rounds x to Single, subnormals included, into out (24 bits).
void round_to_single(mpfr_ptr out, mpfr_srcptr x) {
  const mpfr_exp_t emin = mpfr_get_emin();
  const mpfr_exp_t emax = mpfr_get_emax();
  int inexact = mpfr_set(out, x, MPFR_RNDN);
  mpfr_set_emin(test_support::kSingleEmin);
  mpfr_set_emax(test_support::kSingleEmax);
  inexact = mpfr_check_range(out, inexact, MPFR_RNDN);
  mpfr_subnormalize(out, inexact, MPFR_RNDN);
  mpfr_set_emin(emin);
  mpfr_set_emax(emax);
}

// The stored metres of a frequency, in MPFR: the factor (a double) divided
// by the frequency at 64 bits, stored to Single; the top wire twice the
// stored section, stored.
struct StoredMetres {
  Single top_wire;
  Single section;
  Single vertical;
};

StoredMetres reference_metres(Single frequency_mhz) {
  MpfrNumber frequency(test_support::kSingleBits);
  mpfr_set_flt(frequency, frequency_mhz, MPFR_RNDN);
  MpfrNumber factor(53);
  MpfrNumber quotient(test_support::kExtendedBits);
  MpfrNumber stored(test_support::kSingleBits);
  StoredMetres metres{};
  mpfr_set_d(factor, 150.64, MPFR_RNDN);
  mpfr_div(quotient, factor, frequency, MPFR_RNDN);
  round_to_single(stored, quotient);
  metres.section = mpfr_get_flt(stored, MPFR_RNDN);
  mpfr_mul_ui(quotient, stored, 2, MPFR_RNDN);
  round_to_single(stored, quotient);
  metres.top_wire = mpfr_get_flt(stored, MPFR_RNDN);
  mpfr_set_d(factor, 73.1, MPFR_RNDN);
  mpfr_div(quotient, factor, frequency, MPFR_RNDN);
  round_to_single(stored, quotient);
  metres.vertical = mpfr_get_flt(stored, MPFR_RNDN);
  return metres;
}

struct Tally {
  int lines = 0;
  int ties = 0;
};

// Checks the table line in feet of a frequency text against the reference:
// the same text, then the exact feet of the stored metres; and that the
// metres table of the same computation is the one it has always been.
void expect_feet_line(const std::string& typed, Tally& tally) {
  SCOPED_TRACE(typed);
  const std::optional<FrequencyText> frequency = read_frequency_text(typed);
  ASSERT_TRUE(frequency.has_value());
  const Single frequency_mhz = runtime::store_single(frequency->value);
  const AntennaDimensions dimensions = compute_frequency(frequency->value);
  const StoredMetres metres = reference_metres(frequency_mhz);
  EXPECT_EQ(dimensions.top_wire_m, metres.top_wire);
  EXPECT_EQ(dimensions.section_m, metres.section);
  EXPECT_EQ(dimensions.vertical_m, metres.vertical);
  std::string line;
  append_feet_table_line(frequency->text, dimensions, line);
  const ExactFeet top_wire = exact_feet(metres.top_wire);
  const ExactFeet section = exact_feet(metres.section);
  const ExactFeet vertical = exact_feet(metres.vertical);
  EXPECT_EQ(line, std::string(frequency->text) + "\t" + top_wire.text + "\t" + section.text + "\t" +
                      vertical.text + "\n");
  tally.ties += int{top_wire.tie} + int{section.tie} + int{vertical.tie};
  ++tally.lines;
}

std::string text_of(Single frequency_mhz) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(frequency_mhz));
  return text;
}

class FeetTableLine : public ::testing::Test {
 protected:
  test_support::ErrorTrap trap;
};

TEST_F(FeetTableLine, HasTheHeaderOfTheMetresWithFeet) {
  std::string metres(kTableHeader);
  for (const char* unit : {"top_wire_", "section_", "vertical_"}) {
    const std::size_t at = metres.find(unit) + std::strlen(unit);
    metres.replace(at, 1, "ft");
  }
  EXPECT_EQ(std::string(kFeetTableHeader), metres);
}

// The frequencies of the table's tests (unit, end-to-end and the
// architectures' run) that the table answers.
TEST_F(FeetTableLine, ForTheFrequenciesOfTheTableTests) {
  Tally tally;
  // clang-format off
  const char* const frequencies[] = {
      "1.85", "3.5", "3.7", "7.05", "14.2", "1", "100", "1000000", "1E7", "0.001", "1E-12",
      "1E-20", "1E-30", "9E-35", "&H7FFF", " 3.7 ", "28.5", "144.3", "0.0001", "8.9E-35",
      "1205.12", "401.70667", "999999.99", "123.45678", "3.4E38", "123456789012345678",
      "&B101", ".5", "2.5E-1", "+3.7", "37E-1", "370d-2", ".37e1", "\t3.70", "25E-1",
      "1d3", "&H1F", "&10", "34E17", "1E18"};
  // clang-format on
  for (const char* text : frequencies) {
    expect_feet_line(text, tally);
  }
}

// The same random frequencies as the metres table's test over the whole
// range: lengths from those that round to 0.00 to the largest the table
// gives.
TEST_F(FeetTableLine, OverTheWholeRange) {
  std::mt19937_64 random(37);
  Tally tally;
  for (int round = 0; round < 3000; ++round) {
    expect_feet_line(test_support::whole_range_frequency_text(random), tally);
  }
}

// 100,000 frequencies from 0.1 to 3000 MHz, evenly spread on a logarithmic
// scale, so that every band has its share.
TEST_F(FeetTableLine, ForRandomFrequenciesFrom0Point1To3000MHz) {
  std::mt19937_64 random(100000);
  std::uniform_real_distribution<double> decades(-1.0, std::log10(3000.0));
  Tally tally;
  for (int round = 0; round < 100000; ++round) {
    const auto frequency = static_cast<Single>(std::pow(10.0, decades(random)));
    expect_feet_line(text_of(frequency), tally);
    if (HasFailure()) return;
  }
  EXPECT_EQ(tally.lines, 100000);
}

// The frequencies from 0.1 to 3000 MHz whose stored section, top wire or
// vertical is a tie (23.8125 m x q for an odd q; the top wire twice a
// section of 11.90625 m x q), found by trying the Single frequencies around
// each factor / length: their lines round the ties to even.
TEST_F(FeetTableLine, ForTheFrequenciesWhoseLengthsAreTies) {
  Tally tally;
  std::vector<std::string> found;
  // A stored length of step x q, q odd, divided from `factor`: the section
  // and the vertical ties themselves, and the sections of the top wire's.
  struct Length {
    double factor;
    double step;
    Single StoredMetres::*stored;
  };
  const Length lengths[] = {{150.64, 23.8125, &StoredMetres::section},
                            {150.64, 23.8125 / 2, &StoredMetres::section},
                            {73.1, 23.8125, &StoredMetres::vertical}};
  for (const Length& length : lengths) {
    for (int q = 1;; q += 2) {
      const double metres = length.step * q;
      const auto guess = static_cast<Single>(length.factor / metres);
      if (guess < 0.1F) break;
      if (guess > 3000.0F) continue;
      Single frequency = guess;
      for (int step = 0; step < 8; ++step) frequency = std::nextafter(frequency, 0.0F);
      for (int step = 0; step < 16; ++step, frequency = std::nextafter(frequency, 1e9F)) {
        if (reference_metres(frequency).*length.stored != static_cast<Single>(metres)) continue;
        const std::string text = text_of(frequency);
        const int ties_before = tally.ties;
        expect_feet_line(text, tally);
        EXPECT_GT(tally.ties, ties_before) << text;
        found.push_back(text);
      }
    }
  }
  EXPECT_GE(tally.ties, 10);
  std::string list;
  for (const std::string& text : found) list += text + " ";
  RecordProperty("tie_frequencies", list);
}

}  // namespace
}  // namespace app
