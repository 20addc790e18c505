#include "app/feet_length.h"

#include <array>
#include <bit>
#include <cstdint>
#include <limits>

namespace app {
namespace {

using runtime::Single;

static_assert(std::numeric_limits<Single>::is_iec559 && sizeof(Single) == sizeof(std::uint32_t),
              "a Single is read from its IEEE 754 binary32 bits");

// The bits of a Single: the fraction below the biased exponent, the sign on
// top. A length is M * 2^E with a whole M below 2^24: for a biased exponent
// b above 0, M is the fraction with its leading 1 and E = b - 150; for b = 0
// (zero and the subnormals), M is the fraction and E = -149.
constexpr int kFractionBits = 23;
constexpr std::uint32_t kFractionMask = (std::uint32_t{1} << kFractionBits) - 1;
constexpr std::uint32_t kBiasedExponentMask = 0xFF;
constexpr int kSubnormalExponent = -149;
constexpr std::uint32_t kLargestBiasedExponent = 254;  // of the largest finite Single

// Hundredths of a foot per metre, 100 / 0.3048 = 10^6 / 3048 = 5^6 * 2^3 /
// 381, held as its factors: the hundredths of M * 2^E metres are the exact
// quotient (M * 5^6) * 2^(E + 3) / 381.
constexpr std::uint64_t kFactorFives = 15625;  // 5^6
constexpr int kFactorTwos = 3;
constexpr std::uint32_t kFactorDivisor = 381;

// The largest numerator M * 5^6, below 2^38.
constexpr std::uint64_t kLargestNumerator = ((std::uint64_t{1} << 24) - 1) * kFactorFives;
static_assert(kLargestNumerator < (std::uint64_t{1} << 38));

// For a power of two 2^-j with j above 30, the divisor 381 * 2^j is more
// than twice any numerator: the quotient is below one half and the
// hundredths round to 0, with no tie. For j up to 30 the divisor and twice a
// remainder fit in 64 bits.
constexpr int kLargestDivisorShift = 30;
static_assert((std::uint64_t{kFactorDivisor} << (kLargestDivisorShift + 1)) >
              2 * kLargestNumerator);

// For a power of two 2^s with s up to 25, a numerator times it fits in 64
// bits; beyond, in a WideNumber.
constexpr int kLargestNarrowShift = 25;
static_assert(kLargestNumerator <= std::numeric_limits<std::uint64_t>::max() >>
              kLargestNarrowShift);

// The largest power of two of a numerator: that of the largest Single,
// (2^24 - 1) * 2^104 metres, times 2^3.
constexpr int kLargestShift =
    kSubnormalExponent + static_cast<int>(kLargestBiasedExponent) - 1 + kFactorTwos;

// Whether a quotient rounded down, with `remainder` left of `divisor`, goes
// up to the nearest whole number: above one half, or at one half when it is
// odd (ties to even).
bool rounds_up(std::uint64_t remainder, std::uint64_t divisor, bool odd) {
  return 2 * remainder > divisor || (2 * remainder == divisor && odd);
}

// A whole number of up to 160 bits in 32-bit limbs, the lowest first: room
// for the largest numerator times its power of two, below 2^146.
class WideNumber {
 public:
  static constexpr int kLimbs = 5;
  static_assert(38 + kLargestShift <= 32 * kLimbs);

  // The number `value` * 2^`shift`, for `value` below 2^38 and `shift` up
  // to kLargestShift.
  WideNumber(std::uint64_t value, int shift) {
    const int word = shift / 32;
    const int bit = shift % 32;
    for (int piece = 0; piece < 2; ++piece) {
      const std::uint64_t moved = ((value >> (32 * piece)) & 0xFFFFFFFFu) << bit;
      add_at(word + piece, static_cast<std::uint32_t>(moved));
      add_at(word + piece + 1, static_cast<std::uint32_t>(moved >> 32));
    }
  }

  bool fits_in_64_bits() const {
    for (int i = 2; i < kLimbs; ++i) {
      if (limbs_[i] != 0) return false;
    }
    return true;
  }
  std::uint64_t low_64_bits() const { return std::uint64_t{limbs_[1]} << 32 | limbs_[0]; }
  bool is_odd() const { return (limbs_[0] & 1) != 0; }

  // Divides the number by `divisor` (above 0), rounding down, and returns
  // the remainder.
  std::uint32_t divide(std::uint32_t divisor) {
    std::uint64_t remainder = 0;
    for (int i = kLimbs; i-- > 0;) {
      const std::uint64_t part = remainder << 32 | limbs_[i];
      limbs_[i] = static_cast<std::uint32_t>(part / divisor);
      remainder = part % divisor;
    }
    return static_cast<std::uint32_t>(remainder);
  }

  void increment() {
    for (std::uint32_t& limb : limbs_) {
      if (++limb != 0) return;
    }
  }

 private:
  // Sets the bits of `bits` in the limb `index`, which holds none of them
  // yet; bits beyond the top limb are never set (the number's bound).
  void add_at(int index, std::uint32_t bits) {
    if (index < kLimbs) limbs_[static_cast<std::size_t>(index)] |= bits;
  }

  std::array<std::uint32_t, kLimbs> limbs_{};
};

// Appends the decimal digits of `value`, "0" for none.
void append_whole(std::uint64_t value, std::string& out) {
  char digits[20];
  char* start = digits + sizeof digits;
  do {
    *--start = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  out.append(start, digits + sizeof digits);
}

// Appends `value` in exactly `count` digits, leading zeros included.
void append_digits(std::uint32_t value, int count, std::string& out) {
  char digits[9];
  for (int i = count; i-- > 0;) {
    digits[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  out.append(digits, static_cast<std::size_t>(count));
}

// Appends a whole number of hundredths of a foot as feet with two decimals.
void append_hundredths(std::uint64_t hundredths, std::string& out) {
  append_whole(hundredths / 100, out);
  out += '.';
  append_digits(static_cast<std::uint32_t>(hundredths % 100), 2, out);
}

void append_hundredths(WideNumber hundredths, std::string& out) {
  const std::uint32_t decimals = hundredths.divide(100);
  // The whole feet in groups of nine digits, the lowest first, until the
  // rest fits in 64 bits: below 2^146 / 100, three groups at most.
  constexpr std::uint32_t kGroup = 1000000000;
  std::array<std::uint32_t, WideNumber::kLimbs> groups{};
  std::size_t count = 0;
  while (!hundredths.fits_in_64_bits()) groups[count++] = hundredths.divide(kGroup);
  append_whole(hundredths.low_64_bits(), out);
  while (count-- > 0) append_digits(groups[count], 9, out);
  out += '.';
  append_digits(decimals, 2, out);
}

}  // namespace

void append_feet(Single metres, std::string& out) {
  const auto bits = std::bit_cast<std::uint32_t>(metres);
  const std::uint32_t biased = bits >> kFractionBits & kBiasedExponentMask;
  std::uint64_t significand = bits & kFractionMask;
  int exponent = kSubnormalExponent;
  if (biased != 0) {
    significand |= std::uint64_t{1} << kFractionBits;
    exponent += static_cast<int>(biased) - 1;
  }
  const std::uint64_t numerator = significand * kFactorFives;
  const int shift = exponent + kFactorTwos;
  if (shift < 0) {
    if (-shift > kLargestDivisorShift) {
      append_hundredths(0, out);
      return;
    }
    const std::uint64_t divisor = std::uint64_t{kFactorDivisor} << -shift;
    std::uint64_t hundredths = numerator / divisor;
    if (rounds_up(numerator % divisor, divisor, (hundredths & 1) != 0)) ++hundredths;
    append_hundredths(hundredths, out);
  } else if (shift <= kLargestNarrowShift) {
    const std::uint64_t dividend = numerator << shift;
    std::uint64_t hundredths = dividend / kFactorDivisor;
    if (rounds_up(dividend % kFactorDivisor, kFactorDivisor, (hundredths & 1) != 0)) ++hundredths;
    append_hundredths(hundredths, out);
  } else {
    WideNumber hundredths(numerator, shift);
    const std::uint32_t remainder = hundredths.divide(kFactorDivisor);
    if (rounds_up(remainder, kFactorDivisor, hundredths.is_odd())) hundredths.increment();
    append_hundredths(hundredths, out);
  }
}

}  // namespace app
