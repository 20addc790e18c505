// The software form of Extended on its own, against MPFR at the format's
// precision and range with subnormals: every operation on the edge operands
// (zeros, the subnormals, the smallest and largest normal values, values
// whose results tie, the infinities) with its result's bits and its fault
// flags; the rounding ties of each operation and store; the conversions at
// the edges of their ranges; and the not-a-number rules of the x87 unit,
// whose format this is. It runs on every target, so that the software form
// is checked where there is no x87 unit to compare it with.
#include "runtime/arithmetic/software_extended.h"

#include <gtest/gtest.h>
#include <mpfr.h>

#include <bit>
#include <cfloat>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "tests/support/mpfr_number.h"

namespace {

using runtime::SoftwareExtended;
using test_support::kExtendedBits;
using test_support::kExtendedEmax;
using test_support::kExtendedEmin;
using test_support::MpfrNumber;

constexpr unsigned kInvalid = runtime::kSoftwareInvalid;
constexpr unsigned kDivideByZero = runtime::kSoftwareDivideByZero;
constexpr unsigned kOverflow = runtime::kSoftwareOverflow;
constexpr unsigned kFaults = kInvalid | kDivideByZero | kOverflow;
constexpr int kBias = 16383;
constexpr std::uint64_t kLeading = std::uint64_t{1} << 63;
constexpr std::uint64_t kQuiet = std::uint64_t{1} << 62;
constexpr std::uint16_t kNegative = 0x8000;

SoftwareExtended fields(std::uint64_t significand, unsigned sign_exponent) {
  return SoftwareExtended::from_fields(significand, static_cast<std::uint16_t>(sign_exponent));
}

// The negative quiet not-a-number without payload: the x87 result of an
// invalid operation.
const SoftwareExtended kIndefinite = fields(kLeading | kQuiet, 0xFFFF);

std::string text_of(SoftwareExtended x) {
  char text[40];
  std::snprintf(text, sizeof text, "%04x:%016" PRIx64, x.sign_exponent(), x.significand());
  return text;
}

// The result of an operation with the fault flags it raised.
struct Outcome {
  SoftwareExtended value;
  unsigned flags;
};

std::string text_of(const Outcome& o) {
  return text_of(o.value) + " flags " + std::to_string(o.flags);
}

// Both the same bits and the same flags.
void expect_same(const Outcome& got, const Outcome& wanted) {
  EXPECT_EQ(text_of(got), text_of(wanted));
}

template <typename Operation>
Outcome outcome_of(Operation operation) {
  SoftwareExtended::clear_flags();
  const SoftwareExtended value = operation();
  return {value, SoftwareExtended::raised_flags() & kFaults};
}

// ---------------------------------------------------------------------------
// The reference: MPFR straight from and into the format's fields.

// Sets x to the value of a finite or infinite encoding exactly.
void set_exactly(mpfr_ptr x, SoftwareExtended v) {
  const int sign = (v.sign_exponent() & kNegative) != 0 ? -1 : 1;
  const int biased = v.sign_exponent() & 0x7FFF;
  if (biased == 0x7FFF) {
    mpfr_set_inf(x, sign);
  } else if (v.significand() == 0) {
    mpfr_set_zero(x, sign);
  } else {
    mpfr_set_uj_2exp(x, v.significand(), (biased == 0 ? 1 : biased) - kBias - 63, MPFR_RNDN);
    if (sign < 0) mpfr_neg(x, x, MPFR_RNDN);
  }
}

// The encoding of x, a value of the format (64 bits, subnormals with their
// low bits clear), from its exponent and its significand as an integer.
SoftwareExtended encoding_of(mpfr_srcptr x) {
  const unsigned sign = mpfr_signbit(x) != 0 ? kNegative : 0;
  if (mpfr_nan_p(x)) return kIndefinite;
  if (mpfr_inf_p(x)) return fields(kLeading, sign | 0x7FFF);
  if (mpfr_zero_p(x)) return fields(0, sign);
  MpfrNumber integer(kExtendedBits);
  const long exponent = mpfr_get_exp(x);  // |x| = m * 2^exponent, 0.5 <= m < 1
  const long biased = exponent - 1 + kBias;
  // A normal significand is |x| * 2^(64 - exponent); a subnormal one
  // |x| * 2^(bias + 62), with the biased exponent 0.
  mpfr_abs(integer, x, MPFR_RNDN);
  mpfr_mul_2si(integer, integer, biased >= 1 ? 64 - exponent : kBias + 62, MPFR_RNDN);
  EXPECT_TRUE(mpfr_integer_p(integer)) << "not a value of the format";
  const std::uint64_t significand = mpfr_get_uj(integer, MPFR_RNDN);
  return fields(significand, sign | static_cast<unsigned>(biased >= 1 ? biased : 0));
}

// Runs op in MPFR's representation of a format (precision, exponent range,
// subnormals) and returns the rounded result with MPFR's flags as the
// software unit's.
template <typename Operation>
unsigned in_format(mpfr_ptr result, mpfr_exp_t emin, mpfr_exp_t emax, Operation operation) {
  const mpfr_exp_t old_emin = mpfr_get_emin();
  const mpfr_exp_t old_emax = mpfr_get_emax();
  mpfr_set_emin(emin);
  mpfr_set_emax(emax);
  mpfr_clear_flags();
  int ternary = operation(result);
  ternary = mpfr_check_range(result, ternary, MPFR_RNDN);
  mpfr_subnormalize(result, ternary, MPFR_RNDN);
  unsigned flags = 0;
  if (mpfr_nanflag_p()) flags |= kInvalid;
  if (mpfr_divby0_p()) flags |= kDivideByZero;
  if (mpfr_overflow_p()) flags |= kOverflow;
  mpfr_set_emin(old_emin);
  mpfr_set_emax(old_emax);
  return flags;
}

using MpfrBinary = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_srcptr, mpfr_rnd_t);

Outcome reference_binary(MpfrBinary operation, SoftwareExtended a, SoftwareExtended b) {
  MpfrNumber x(kExtendedBits);
  MpfrNumber y(kExtendedBits);
  MpfrNumber r(kExtendedBits);
  set_exactly(x, a);
  set_exactly(y, b);
  const unsigned flags = in_format(r, kExtendedEmin, kExtendedEmax,
                                   [&](mpfr_ptr out) { return operation(out, x, y, MPFR_RNDN); });
  return {encoding_of(r), flags};
}

// ---------------------------------------------------------------------------
// The edge operands.

// Nonnegative finite values and the infinity; each is used with both signs.
std::vector<SoftwareExtended> edge_magnitudes() {
  return {
      fields(0, 0),                            // zero
      fields(1, 0),                            // the smallest subnormal, 2^-16445
      fields(2, 0),                            // twice it
      fields(3, 0),                            // three times it
      fields(0x4000000000000001u, 0),          // a subnormal with its lowest bit
      fields(~std::uint64_t{0} >> 1, 0),       // the largest subnormal
      fields(kLeading, 0),                     // a pseudo-subnormal: 2^-16382
      fields(kLeading, 1),                     // the smallest normal, 2^-16382
      fields(kLeading | 1, 1),                 // and one step above it
      fields(kLeading | 0x3, 2),               // near the subnormals, odd
      fields(kLeading, kBias - 64),            // 2^-64: half a step of 1
      fields(kLeading | kQuiet, kBias - 65),   // 3 * 2^-66
      fields(kLeading, kBias - 1),             // 0.5
      fields(kLeading, kBias),                 // 1
      fields(kLeading | 1, kBias),             // 1 + 2^-63
      fields(kLeading | kQuiet, kBias),        // 1.5
      fields(kLeading | kQuiet, kBias + 1),    // 3
      fields(0xAAAAAAAAAAAAAAABu, kBias - 2),  // about 1/3, odd
      fields(0xFFFFFFFFFFFFFFFFu, kBias),      // the largest value below 2
      fields(kLeading, kBias + 63),            // 2^63
      fields(kLeading, 0x7FFE),                // 2^16383
      fields(~std::uint64_t{0} - 1, 0x7FFE),   // one step below the largest
      fields(~std::uint64_t{0}, 0x7FFE),       // the largest finite value
      fields(kLeading, 0x7FFF),                // the infinity
  };
}

std::vector<SoftwareExtended> edge_operands() {
  std::vector<SoftwareExtended> out;
  for (SoftwareExtended x : edge_magnitudes()) {
    out.push_back(x);
    out.push_back(-x);
  }
  return out;
}

struct BinaryCase {
  const char* name;
  MpfrBinary reference;
  SoftwareExtended (*operation)(SoftwareExtended, SoftwareExtended);
};

class SoftwareBinary : public ::testing::TestWithParam<BinaryCase> {};

// Every pair of edge operands: the bits and the flags of MPFR's result.
TEST_P(SoftwareBinary, EveryPairOfEdgeOperandsAsMpfrRoundsIt) {
  const BinaryCase& c = GetParam();
  const std::vector<SoftwareExtended> operands = edge_operands();
  for (SoftwareExtended a : operands) {
    for (SoftwareExtended b : operands) {
      SCOPED_TRACE(text_of(a) + " " + c.name + " " + text_of(b));
      expect_same(outcome_of([&] { return c.operation(a, b); }),
                  reference_binary(c.reference, a, b));
    }
  }
}

SoftwareExtended add(SoftwareExtended a, SoftwareExtended b) { return a + b; }
SoftwareExtended subtract(SoftwareExtended a, SoftwareExtended b) { return a - b; }
SoftwareExtended multiply(SoftwareExtended a, SoftwareExtended b) { return a * b; }
SoftwareExtended divide(SoftwareExtended a, SoftwareExtended b) { return a / b; }

INSTANTIATE_TEST_SUITE_P(Operations, SoftwareBinary,
                         ::testing::Values(BinaryCase{"add", mpfr_add, add},
                                           BinaryCase{"subtract", mpfr_sub, subtract},
                                           BinaryCase{"multiply", mpfr_mul, multiply},
                                           BinaryCase{"divide", mpfr_div, divide}),
                         [](const auto& info) { return std::string(info.param.name); });

// The operations that round a result to the subnormals or overflow, and the
// flags, named: each kind is reached by the pairs above, and these show it.
TEST(SoftwareEdges, SubnormalResultsTiesAndFaultsAreThoseOfMpfr) {
  const SoftwareExtended smallest = fields(1, 0);
  const SoftwareExtended half = fields(kLeading, kBias - 1);
  const SoftwareExtended one = fields(kLeading, kBias);
  const SoftwareExtended three = fields(kLeading | kQuiet, kBias + 1);
  const SoftwareExtended normal = fields(kLeading, 1);
  const SoftwareExtended largest = fields(~std::uint64_t{0}, 0x7FFE);
  const SoftwareExtended zero = fields(0, 0);
  const SoftwareExtended infinity = fields(kLeading, 0x7FFF);
  struct Case {
    const char* what;
    SoftwareExtended a;
    SoftwareExtended b;
    MpfrBinary reference;
    SoftwareExtended (*operation)(SoftwareExtended, SoftwareExtended);
  };
  const Case cases[] = {
      {"the smallest normal / 3: a subnormal, rounded", normal, three, mpfr_div, divide},
      {"the smallest subnormal / 2: the tie to the even zero", smallest,
       fields(kLeading, kBias + 1), mpfr_div, divide},
      {"3 subnormal steps * 0.5: the tie to the even 2", fields(3, 0), half, mpfr_mul, multiply},
      {"the smallest normal - a step: a subnormal", normal, smallest, mpfr_sub, subtract},
      {"1 + 2^-64: the tie to the even 1", one, fields(kLeading, kBias - 64), mpfr_add, add},
      {"1 - (2^-65 + 2^-128): below the tie, down to 1 - 2^-64", one,
       fields(kLeading | 1, kBias - 65), mpfr_sub, subtract},
      {"1 - (2^-66 + 2^-129): above the tie, up to 1", one, fields(kLeading | 1, kBias - 66),
       mpfr_sub, subtract},
      {"(1 + 2^-63) + 2^-64: the tie up", fields(kLeading | 1, kBias), fields(kLeading, kBias - 64),
       mpfr_add, add},
      {"largest + largest: overflow", largest, largest, mpfr_add, add},
      {"largest * 3: overflow", largest, three, mpfr_mul, multiply},
      {"1 / 0: division by zero", one, zero, mpfr_div, divide},
      {"-1 / 0: division by zero", -one, zero, mpfr_div, divide},
      {"0 / 0: invalid", zero, zero, mpfr_div, divide},
      {"infinity - infinity: invalid", infinity, infinity, mpfr_sub, subtract},
      {"0 * infinity: invalid", zero, infinity, mpfr_mul, multiply},
      {"infinity / infinity: invalid", infinity, -infinity, mpfr_div, divide},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome wanted = reference_binary(c.reference, c.a, c.b);
    expect_same(outcome_of([&] { return c.operation(c.a, c.b); }), wanted);
  }
  // The reference itself raises each flag where the cases say.
  EXPECT_EQ(reference_binary(mpfr_add, largest, largest).flags, kOverflow);
  EXPECT_EQ(reference_binary(mpfr_div, one, zero).flags, kDivideByZero);
  EXPECT_EQ(reference_binary(mpfr_div, zero, zero).flags, kInvalid);
  EXPECT_EQ(reference_binary(mpfr_div, normal, three).value.sign_exponent(), 0);
}

// ---------------------------------------------------------------------------
// Seeded random operands: canonical values of every binade, most of all
// around the ends of the range and near each other (cancellations, the
// bits that fall below an aligned operand, subnormal results), with short
// significands now and then (exact results and ties), and the edges.

class RandomOperands {
 public:
  explicit RandomOperands(std::uint64_t seed) : random_(seed) {}

  // A canonical finite value with a biased exponent near `centre`.
  SoftwareExtended near(int centre, int spread) {
    int e = centre + static_cast<int>(random_() % static_cast<unsigned>(2 * spread + 1)) - spread;
    e = e < 0 ? 0 : (e > 0x7FFE ? 0x7FFE : e);
    std::uint64_t s = random_();
    if (random_() % 4 == 0) s &= ~std::uint64_t{0} << (random_() % 64);
    s = e == 0 ? s >> 1 : s | kLeading;
    const unsigned sign = random_() % 2 != 0 ? kNegative : 0;
    return fields(s, sign | static_cast<unsigned>(e));
  }

  SoftwareExtended any() {
    switch (random_() % 8) {
      case 0: return edges_[random_() % edges_.size()];
      case 1: return near(0, 70);
      case 2: return near(0x7FFE, 70);
      case 3: return near(kBias, 200);
      default: return near(static_cast<int>(random_() % 0x7FFF), 70);
    }
  }

  // A second operand: most often of a magnitude near the first's.
  SoftwareExtended partner(SoftwareExtended a) {
    return random_() % 4 == 0 ? any() : near(a.sign_exponent() & 0x7FFF, 70);
  }

  // The n of a * 2^n: mostly from -80 to 80, now and then across the range.
  int scale() {
    return random_() % 2 != 0 ? static_cast<int>(random_() % 161) - 80
                              : static_cast<int>(random_() % 33001) - 16500;
  }

 private:
  std::mt19937_64 random_;
  std::vector<SoftwareExtended> edges_ = edge_operands();
};

// Operands per operation: enough to reach every path many times over, few
// enough for the emulated targets.
constexpr int kRandomOperands = 100000;

// Counts a mismatch, and reports the first few.
bool report_mismatch(int& mismatches, const std::string& what, const Outcome& got,
                     const Outcome& wanted) {
  if (text_of(got) == text_of(wanted)) return false;
  if (++mismatches <= 5) {
    ADD_FAILURE() << what << ": " << text_of(got) << ", MPFR " << text_of(wanted);
  }
  return true;
}

TEST_P(SoftwareBinary, SeededRandomOperandsAsMpfrRoundsThem) {
  const BinaryCase& c = GetParam();
  RandomOperands random(0x5EED0001);
  int mismatches = 0;
  for (int i = 0; i < kRandomOperands; ++i) {
    const SoftwareExtended a = random.any();
    const SoftwareExtended b = random.partner(a);
    report_mismatch(mismatches, text_of(a) + " " + c.name + " " + text_of(b),
                    outcome_of([&] { return c.operation(a, b); }),
                    reference_binary(c.reference, a, b));
  }
  EXPECT_EQ(mismatches, 0);
}

// ---------------------------------------------------------------------------
// Rounding to a whole number and scaling, ties and edges.

TEST(SoftwareEdges, RoundToWholeAndScalingAreThoseOfMpfr) {
  std::vector<SoftwareExtended> values = edge_operands();
  for (std::uint64_t fraction : {std::uint64_t{1} << 61, std::uint64_t{3} << 61}) {
    values.push_back(fields(kLeading | fraction, kBias + 1));  // 2.5 and 3.5: ties
  }
  values.push_back(fields(kLeading | 1, kBias + 62));  // 2^62 + 0.5
  values.push_back(fields(kLeading | 3, kBias + 62));  // 2^62 + 1.5
  for (SoftwareExtended x : values) {
    SCOPED_TRACE(text_of(x));
    MpfrNumber a(kExtendedBits);
    MpfrNumber r(kExtendedBits);
    set_exactly(a, x);
    unsigned flags = in_format(r, kExtendedEmin, kExtendedEmax,
                               [&](mpfr_ptr out) { return mpfr_rint(out, a, MPFR_RNDN); });
    expect_same(outcome_of([&] { return runtime::round_to_whole(x); }), {encoding_of(r), flags});
    for (int n : {-16500, -16445, -70, -1, 1, 70, 16384, 40000}) {
      SCOPED_TRACE("* 2^" + std::to_string(n));
      flags = in_format(r, kExtendedEmin, kExtendedEmax,
                        [&](mpfr_ptr out) { return mpfr_mul_2si(out, a, n, MPFR_RNDN); });
      expect_same(outcome_of([&] { return runtime::scale_by_two(x, n); }), {encoding_of(r), flags});
    }
  }
}

TEST(SoftwareRandom, RoundToWholeAndScalingOfSeededRandomOperandsAreThoseOfMpfr) {
  RandomOperands random(0x5EED0002);
  int mismatches = 0;
  for (int i = 0; i < kRandomOperands; ++i) {
    const SoftwareExtended x = random.any();
    const int n = random.scale();
    MpfrNumber a(kExtendedBits);
    MpfrNumber r(kExtendedBits);
    set_exactly(a, x);
    unsigned flags = in_format(r, kExtendedEmin, kExtendedEmax,
                               [&](mpfr_ptr out) { return mpfr_rint(out, a, MPFR_RNDN); });
    report_mismatch(mismatches, "round to whole " + text_of(x),
                    outcome_of([&] { return runtime::round_to_whole(x); }),
                    {encoding_of(r), flags});
    flags = in_format(r, kExtendedEmin, kExtendedEmax,
                      [&](mpfr_ptr out) { return mpfr_mul_2si(out, a, n, MPFR_RNDN); });
    report_mismatch(mismatches, text_of(x) + " * 2^" + std::to_string(n),
                    outcome_of([&] { return runtime::scale_by_two(x, n); }),
                    {encoding_of(r), flags});
  }
  EXPECT_EQ(mismatches, 0);
}

// ---------------------------------------------------------------------------
// Comparisons: the order of MPFR, +0 equal to -0.

TEST(SoftwareEdges, ComparisonsOrderEveryPairAsMpfrDoes) {
  const std::vector<SoftwareExtended> operands = edge_operands();
  for (SoftwareExtended a : operands) {
    for (SoftwareExtended b : operands) {
      SCOPED_TRACE(text_of(a) + " against " + text_of(b));
      MpfrNumber x(kExtendedBits);
      MpfrNumber y(kExtendedBits);
      set_exactly(x, a);
      set_exactly(y, b);
      SoftwareExtended::clear_flags();
      EXPECT_EQ(a == b, mpfr_equal_p(x, y) != 0);
      EXPECT_EQ(a != b, mpfr_equal_p(x, y) == 0);
      EXPECT_EQ(a < b, mpfr_less_p(x, y) != 0);
      EXPECT_EQ(a <= b, mpfr_lessequal_p(x, y) != 0);
      EXPECT_EQ(a > b, mpfr_greater_p(x, y) != 0);
      EXPECT_EQ(a >= b, mpfr_greaterequal_p(x, y) != 0);
      EXPECT_EQ(SoftwareExtended::raised_flags() & kFaults, 0u);
    }
  }
}

// ---------------------------------------------------------------------------
// Conversions at the edges of their ranges.

// Rounds x to a narrower binary format of `bits` bits and range [emin, emax]
// in MPFR, with its overflow flag.
Outcome reference_store(SoftwareExtended x, mpfr_prec_t bits, mpfr_exp_t emin, mpfr_exp_t emax,
                        MpfrNumber& out) {
  MpfrNumber a(kExtendedBits);
  set_exactly(a, x);
  mpfr_set_prec(out, bits);
  const unsigned flags =
      in_format(out, emin, emax, [&](mpfr_ptr r) { return mpfr_set(r, a, MPFR_RNDN); });
  return {x, flags};
}

// The values near the edges of Single and double: the largest, the ties
// that overflow or not, the smallest normal, the subnormals and their ties.
std::vector<SoftwareExtended> narrow_edges(int bits, int emin, int emax) {
  std::vector<SoftwareExtended> out;
  const int fraction = bits - 1;
  // m * 2^e as the format's fields, for m with its top bit at bit 63.
  const auto value = [](std::uint64_t m, int e) {
    return fields(m, static_cast<unsigned>(e + kBias));
  };
  const std::uint64_t ones = ~std::uint64_t{0} << (64 - bits);  // `bits` leading ones
  const std::uint64_t half_step = std::uint64_t{1} << (63 - bits);
  const int top = emax - 1;                             // the largest value is ones * 2^top
  out.push_back(value(ones, top));                      // the largest
  out.push_back(value(ones | half_step, top));          // its tie: overflows
  out.push_back(value(ones | (half_step - 1), top));    // below the tie
  out.push_back(value(ones | half_step | 1, top));      // above the tie
  out.push_back(value(kLeading, top + 1));              // the power that overflows
  out.push_back(value(kLeading, emin - 1 + fraction));  // the smallest normal
  out.push_back(value(kLeading | half_step, 0));        // 1 + half a step: even 1
  out.push_back(value(kLeading | (3 * half_step), 0));  // 1 + 1.5 steps: up
  out.push_back(value(kLeading, emin - 1));             // the smallest subnormal
  out.push_back(value(kLeading, emin - 2));             // half of it: the even zero
  out.push_back(value(kLeading | 1, emin - 2));         // just above half: up
  out.push_back(value(kLeading | kQuiet, emin - 1));    // 1.5 of it: the even 2
  out.push_back(value(kLeading | kQuiet, emin));        // 3 of it, exact
  out.push_back(value(kLeading, emin - 80));            // far below: zero
  out.push_back(value(0xABCDEF0123456789u, emin + 3));  // a subnormal, rounded
  out.push_back(fields(1, 0));                          // the Extended subnormals
  out.push_back(fields(0, 0));
  out.push_back(fields(kLeading, 0x7FFF));           // the infinity
  out.push_back(fields(~std::uint64_t{0}, 0x7FFE));  // Extended's largest
  std::vector<SoftwareExtended> both;
  for (SoftwareExtended x : out) {
    both.push_back(x);
    both.push_back(-x);
  }
  return both;
}

// Checks the stores of `values` to a `Narrow` format (`bits` of
// significand, MPFR's exponent range emin to emax with subnormals) against
// MPFR's single rounding: the bits of each result, and its fault flags;
// stops at the first that differs.
template <typename Narrow, typename Bits>
void check_stores(const std::vector<SoftwareExtended>& values, int bits, int emin, int emax,
                  Narrow (*exact_of)(mpfr_srcptr, mpfr_rnd_t)) {
  for (SoftwareExtended x : values) {
    SCOPED_TRACE(text_of(x));
    MpfrNumber rounded(bits);
    const Outcome wanted = reference_store(x, bits, emin, emax, rounded);
    SoftwareExtended::clear_flags();
    const Narrow got = static_cast<Narrow>(x);
    EXPECT_EQ(SoftwareExtended::raised_flags() & kFaults, wanted.flags);
    const Narrow exact = exact_of(rounded, MPFR_RNDN);  // a value of the format: exact
    Bits got_bits = 0;
    Bits wanted_bits = 0;
    std::memcpy(&got_bits, &got, sizeof got);
    std::memcpy(&wanted_bits, &exact, sizeof exact);
    EXPECT_EQ(got_bits, wanted_bits);
    if (::testing::Test::HasFailure()) return;
  }
}

// Seeded random values around a narrower format's largest values and its
// subnormals, and anywhere.
std::vector<SoftwareExtended> random_narrow_values(int bits, int emin, int emax,
                                                   std::uint64_t seed) {
  RandomOperands random(seed);
  std::vector<SoftwareExtended> out;
  for (int i = 0; i < kRandomOperands; ++i) {
    switch (i % 4) {
      case 0: out.push_back(random.near(kBias + emax - 1, 3)); break;
      case 1: out.push_back(random.near(kBias + emin - 1, bits + 3)); break;
      case 2: out.push_back(random.near(kBias, 200)); break;
      default: out.push_back(random.any()); break;
    }
  }
  return out;
}

TEST(SoftwareConversions, StoresToSingleRoundOnceAsMpfrAtTwentyFourBits) {
  // Single: 24 bits, the smallest subnormal 2^-149 (MPFR's emin -148), the
  // largest finite below 2^128.
  const int emin = test_support::kSingleEmin;
  const int emax = test_support::kSingleEmax;
  check_stores<float, std::uint32_t>(narrow_edges(24, emin, emax), 24, emin, emax, mpfr_get_flt);
  check_stores<float, std::uint32_t>(random_narrow_values(24, emin, emax, 0x5EED0003), 24, emin,
                                     emax, mpfr_get_flt);
}

TEST(SoftwareConversions, StoresToDoubleRoundOnceAsMpfrAtFiftyThreeBits) {
  check_stores<double, std::uint64_t>(narrow_edges(53, -1073, 1024), 53, -1073, 1024, mpfr_get_d);
  check_stores<double, std::uint64_t>(random_narrow_values(53, -1073, 1024, 0x5EED0004), 53, -1073,
                                      1024, mpfr_get_d);
}

// The target's long double both ways, against MPFR's own conversions: into
// the format rounded once (exact where long double is this format or
// double), and out of it as mpfr_get_ld rounds; a not-a-number becomes the
// indefinite and back a quiet not-a-number of its sign.
TEST(SoftwareConversions, LongDoubleBothWaysAsMpfrConvertsIt) {
  // Filled at run time: under -frounding-math a constant list of long
  // double that is not the compiler's own format does not compile.
  std::vector<long double> values;
  values.push_back(0.0L);
  values.push_back(1.0L);
  values.push_back(1.5L);
  values.push_back(std::numeric_limits<long double>::max());
  values.push_back(std::numeric_limits<long double>::min());
  values.push_back(std::numeric_limits<long double>::denorm_min());
  values.push_back(std::numeric_limits<long double>::infinity());
  values.push_back(std::numeric_limits<double>::max());
  values.push_back(std::numeric_limits<double>::min());
  values.push_back(std::numeric_limits<double>::denorm_min());
  // Where long double has more than 64 bits: the ties of the 64th bit and
  // the bits below them, and the ends of Extended's range.
  for (int below : {64, 65, 100}) {
    values.push_back(1.0L + std::ldexp(1.0L, -64) + std::ldexp(1.0L, -below));
    values.push_back(1.0L + std::ldexp(1.0L, -63) + std::ldexp(1.0L, -below));
  }
  for (int e : {-16445, -16446, -16444, -16383, -16382, 16383}) {
    values.push_back(std::ldexp(1.0L, e));
    values.push_back(std::ldexp(1.5L, e));
  }
  for (long double v : values) {
    for (long double signed_v : {v, -v}) {
      SCOPED_TRACE(std::to_string(static_cast<double>(signed_v)));
      MpfrNumber x(kExtendedBits);
      const unsigned flags = in_format(x, kExtendedEmin, kExtendedEmax, [&](mpfr_ptr out) {
        return mpfr_set_ld(out, signed_v, MPFR_RNDN);
      });
      const Outcome loaded = outcome_of([&] { return SoftwareExtended(signed_v); });
      expect_same(loaded, {encoding_of(x), flags});
      SoftwareExtended::clear_flags();
      const long double back = static_cast<long double>(loaded.value);
      EXPECT_EQ(SoftwareExtended::raised_flags() & kFaults, 0u);
      const long double wanted = mpfr_get_ld(x, MPFR_RNDN);
      // The same value with the same sign (never a not-a-number here).
      EXPECT_TRUE(back == wanted && std::signbit(back) == std::signbit(wanted))
          << static_cast<double>(back) << " against " << static_cast<double>(wanted);
    }
  }
  const Outcome nan =
      outcome_of([] { return SoftwareExtended(std::numeric_limits<long double>::quiet_NaN()); });
  if (LDBL_MANT_DIG != 64) expect_same(nan, {kIndefinite, 0});
  const long double back = static_cast<long double>(kIndefinite);
  EXPECT_TRUE(std::isnan(back));
  EXPECT_TRUE(std::signbit(back));
}

TEST(SoftwareConversions, LoadsOfSingleAndDoubleAreExact) {
  std::vector<float> singles = {0.0f,
                                1.0f,
                                1.5f,
                                std::numeric_limits<float>::denorm_min(),
                                std::numeric_limits<float>::min(),
                                std::numeric_limits<float>::max(),
                                0x1.fffffcp-127f,
                                std::numeric_limits<float>::infinity()};
  for (float f : singles) {
    for (float v : {f, -f}) {
      SCOPED_TRACE(std::to_string(v));
      MpfrNumber x(kExtendedBits);
      mpfr_set_flt(x, v, MPFR_RNDN);
      expect_same(outcome_of([&] { return SoftwareExtended(v); }), {encoding_of(x), 0});
    }
  }
  // As bits: 0, 1, the largest below 1, the smallest subnormal, the
  // smallest normal, the largest, a subnormal with many bits, the infinity.
  std::vector<double> doubles;
  for (std::uint64_t bits : std::initializer_list<std::uint64_t>{
           0x0000000000000000u, 0x3FF0000000000000u, 0x3FEFFFFFFFFFFFFFu, 0x0000000000000001u,
           0x0010000000000000u, 0x7FEFFFFFFFFFFFFFu, 0x0001234567890ABCu, 0x7FF0000000000000u}) {
    doubles.push_back(std::bit_cast<double>(bits));
  }
  for (double d : doubles) {
    for (double v : {d, -d}) {
      SCOPED_TRACE(std::to_string(v));
      MpfrNumber x(kExtendedBits);
      mpfr_set_d(x, v, MPFR_RNDN);
      expect_same(outcome_of([&] { return SoftwareExtended(v); }), {encoding_of(x), 0});
    }
  }
}

// Truncation toward zero to the signed integers: the value where it fits
// (the smallest integer included), else the smallest integer and invalid.
template <typename Integer>
void expect_truncations_as_mpfr(const char* type) {
  const int bits = static_cast<int>(sizeof(Integer) * 8);
  std::vector<SoftwareExtended> values = edge_operands();
  const auto power = [](int p) { return fields(kLeading, static_cast<unsigned>(kBias + p)); };
  for (int p : {bits - 1, bits - 2, bits}) {
    for (SoftwareExtended x : {power(p), fields(kLeading | 1, kBias + bits - 1)}) {
      values.push_back(x);
      values.push_back(-x);
    }
  }
  // 2^(bits-1) - 1 and its neighbours, and the halves next to the smallest.
  MpfrNumber m(kExtendedBits);
  for (long delta : {-3L, -2L, -1L, 1L}) {  // in halves
    mpfr_set_ui_2exp(m, 1, bits - 1, MPFR_RNDN);
    MpfrNumber d(kExtendedBits);
    mpfr_set_si_2exp(d, delta, -1, MPFR_RNDN);
    mpfr_add(m, m, d, MPFR_RNDN);
    values.push_back(encoding_of(m));
    mpfr_neg(m, m, MPFR_RNDN);
    values.push_back(encoding_of(m));
  }
  for (SoftwareExtended x : values) {
    SCOPED_TRACE(std::string(type) + " of " + text_of(x));
    MpfrNumber a(kExtendedBits);
    set_exactly(a, x);
    mpfr_trunc(a, a);
    const Integer smallest = std::numeric_limits<Integer>::min();
    const bool fits = mpfr_number_p(a) && mpfr_cmp_si_2exp(a, -1, bits - 1) >= 0 &&
                      mpfr_cmp_si_2exp(a, 1, bits - 1) < 0;
    const Integer wanted = fits ? static_cast<Integer>(mpfr_get_sj(a, MPFR_RNDZ)) : smallest;
    SoftwareExtended::clear_flags();
    const Integer got = static_cast<Integer>(x);
    EXPECT_EQ(got, wanted);
    EXPECT_EQ(SoftwareExtended::raised_flags() & kFaults, fits ? 0u : kInvalid);
  }
}

TEST(SoftwareConversions, TruncationsToIntegersFitTheirWholeRange) {
  expect_truncations_as_mpfr<int>("int");
  expect_truncations_as_mpfr<long>("long");
  expect_truncations_as_mpfr<long long>("long long");
}

TEST(SoftwareConversions, IntegersLoadExactlyTheSmallestIncluded) {
  const long long integers[] = {0,
                                1,
                                -1,
                                3,
                                std::numeric_limits<int>::min(),
                                std::numeric_limits<int>::max(),
                                std::numeric_limits<long long>::min(),
                                std::numeric_limits<long long>::max()};
  for (long long n : integers) {
    SCOPED_TRACE(std::to_string(n));
    MpfrNumber x(kExtendedBits);
    mpfr_set_sj(x, n, MPFR_RNDN);
    EXPECT_EQ(text_of(SoftwareExtended(n)), text_of(encoding_of(x)));
  }
  MpfrNumber x(kExtendedBits);
  mpfr_set_uj(x, std::numeric_limits<unsigned long long>::max(), MPFR_RNDN);
  EXPECT_EQ(text_of(SoftwareExtended(std::numeric_limits<unsigned long long>::max())),
            text_of(encoding_of(x)));
}

// ---------------------------------------------------------------------------
// The not-a-number rules of the x87 unit: a quiet operand passes through,
// a signalling one is quieted with the invalid flag, of two the quiet one
// or the larger significand wins, an encoding the unit does not accept
// gives the indefinite; equality is quiet, the order raises invalid.

const SoftwareExtended kQuietNaN = fields(kLeading | kQuiet | 0x1234, 0x7FFF);
const SoftwareExtended kOtherQuietNaN = fields(kLeading | kQuiet | 0x5678, 0xFFFF);
const SoftwareExtended kSignallingNaN = fields(kLeading | 0x4321, 0x7FFF);
const SoftwareExtended kUnnormal = fields(0x4000000000000000u, 0x4000);  // leading bit clear
const SoftwareExtended kOne = fields(kLeading, kBias);

TEST(SoftwareNotANumber, OperationsFollowTheUnitsRules) {
  struct Case {
    const char* what;
    SoftwareExtended a;
    SoftwareExtended b;
    Outcome wanted;
  };
  const Case cases[] = {
      {"quiet + 1", kQuietNaN, kOne, {kQuietNaN, 0}},
      {"1 + quiet", kOne, kQuietNaN, {kQuietNaN, 0}},
      {"signalling + 1",
       kSignallingNaN,
       kOne,
       {fields(kSignallingNaN.significand() | kQuiet, 0x7FFF), kInvalid}},
      {"quiet + signalling", kQuietNaN, kSignallingNaN, {kQuietNaN, kInvalid}},
      {"quiet + larger quiet", kQuietNaN, kOtherQuietNaN, {kOtherQuietNaN, 0}},
      {"unnormal + 1", kUnnormal, kOne, {kIndefinite, kInvalid}},
      {"1 + unnormal", kOne, kUnnormal, {kIndefinite, kInvalid}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (auto operation : {add, subtract, multiply, divide}) {
      expect_same(outcome_of([&] { return operation(c.a, c.b); }), c.wanted);
    }
  }
  expect_same(outcome_of([] { return runtime::round_to_whole(kQuietNaN); }), {kQuietNaN, 0});
  expect_same(outcome_of([] { return runtime::round_to_whole(kSignallingNaN); }),
              {fields(kSignallingNaN.significand() | kQuiet, 0x7FFF), kInvalid});
  expect_same(outcome_of([] { return runtime::scale_by_two(kUnnormal, 3); }),
              {kIndefinite, kInvalid});
}

TEST(SoftwareNotANumber, EqualityIsQuietAndTheOrderSignals) {
  struct Case {
    const char* what;
    SoftwareExtended a;
    unsigned equality_flags;
  };
  const Case cases[] = {{"quiet", kQuietNaN, 0},
                        {"signalling", kSignallingNaN, kInvalid},
                        {"unnormal", kUnnormal, kInvalid}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (bool left : {true, false}) {
      const SoftwareExtended a = left ? c.a : kOne;
      const SoftwareExtended b = left ? kOne : c.a;
      SoftwareExtended::clear_flags();
      EXPECT_FALSE(a == b);
      EXPECT_EQ(SoftwareExtended::raised_flags() & kFaults, c.equality_flags);
      SoftwareExtended::clear_flags();
      EXPECT_TRUE(a != b);
      EXPECT_EQ(SoftwareExtended::raised_flags() & kFaults, c.equality_flags);
      for (auto order : {+[](SoftwareExtended x, SoftwareExtended y) { return x < y; },
                         +[](SoftwareExtended x, SoftwareExtended y) { return x <= y; },
                         +[](SoftwareExtended x, SoftwareExtended y) { return x > y; },
                         +[](SoftwareExtended x, SoftwareExtended y) { return x >= y; }}) {
        SoftwareExtended::clear_flags();
        EXPECT_FALSE(order(a, b));
        EXPECT_EQ(SoftwareExtended::raised_flags() & kFaults, kInvalid);
      }
    }
  }
}

TEST(SoftwareNotANumber, ConversionsKeepThePayloadOrSignal) {
  // To Single: the top fraction bits of the payload, quiet.
  SoftwareExtended::clear_flags();
  float single = static_cast<float>(kQuietNaN);
  std::uint32_t bits = 0;
  std::memcpy(&bits, &single, sizeof bits);
  EXPECT_EQ(bits, 0x7FC00000u);
  EXPECT_EQ(SoftwareExtended::raised_flags() & kFaults, 0u);
  single = static_cast<float>(fields(kLeading | 0x2000000000000000u, 0xFFFF));  // signalling
  std::memcpy(&bits, &single, sizeof bits);
  EXPECT_EQ(bits, 0xFFE00000u);
  EXPECT_EQ(SoftwareExtended::raised_flags() & kFaults, kInvalid);
  // From Single: a signalling one is quieted with invalid, a quiet one kept.
  const std::uint32_t signalling = 0x7FA00000u;
  float loaded = 0;
  std::memcpy(&loaded, &signalling, sizeof loaded);
  expect_same(outcome_of([&] { return SoftwareExtended(loaded); }),
              {fields(kLeading | kQuiet | 0x2000000000000000u, 0x7FFF), kInvalid});
  // To an integer: the smallest integer, invalid.
  for (SoftwareExtended x : {kQuietNaN, kSignallingNaN, kUnnormal}) {
    SoftwareExtended::clear_flags();
    EXPECT_EQ(static_cast<int>(x), std::numeric_limits<int>::min());
    EXPECT_EQ(static_cast<long long>(x), std::numeric_limits<long long>::min());
    EXPECT_EQ(SoftwareExtended::raised_flags() & kFaults, kInvalid);
  }
}

}  // namespace
