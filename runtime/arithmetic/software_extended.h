// The 80-bit extended format computed in software, for processors without
// an x87 unit: a 64-bit significand with its explicit leading bit, a 15-bit
// exponent with subnormals, round to nearest with ties to even, and the
// flags and not-a-number results of the x87 unit. Each operation is exact
// integer arithmetic on the fields (128 bits at most) rounded once, with no
// library, no allocation and no state but the flags.
#pragma once

#include <bit>
#include <cstdint>
#include <limits>

namespace runtime {

// The flags of the software unit, in the bit positions of the x87 status
// word; set by the operations, cleared only on request (sticky).
inline constexpr unsigned kSoftwareInvalid = 0x01;
inline constexpr unsigned kSoftwareDivideByZero = 0x04;
inline constexpr unsigned kSoftwareOverflow = 0x08;

class SoftwareExtended {
 public:
  constexpr SoftwareExtended() = default;  // +0
  // Integers are exact (every one of 64 bits fits the significand).
  constexpr SoftwareExtended(int value) : SoftwareExtended(from_integer(value)) {}
  constexpr SoftwareExtended(long value) : SoftwareExtended(from_integer(value)) {}
  constexpr SoftwareExtended(long long value) : SoftwareExtended(from_integer(value)) {}
  constexpr SoftwareExtended(unsigned value) : SoftwareExtended(from_integer(value)) {}
  constexpr SoftwareExtended(unsigned long value) : SoftwareExtended(from_integer(value)) {}
  constexpr SoftwareExtended(unsigned long long value) : SoftwareExtended(from_integer(value)) {}
  // Exact, as the x87 unit loads them; a signalling not-a-number is quieted
  // and raises the invalid flag.
  SoftwareExtended(float value);
  SoftwareExtended(double value);
  // Exact where long double is this format (x86) or double (every double
  // is a value of this format); rounded once, to nearest with ties to even,
  // where long double has more significand bits (binary128). A NaN becomes
  // the indefinite NaN, except on x86, where the fields are taken as stored.
  SoftwareExtended(long double value);

  // The value with the given fields, as stored.
  static constexpr SoftwareExtended from_fields(std::uint64_t significand,
                                                std::uint16_t sign_exponent) {
    SoftwareExtended x;
    x.significand_ = significand;
    x.sign_exponent_ = sign_exponent;
    return x;
  }
  // Returns significand * 2^exponent for a nonzero significand; exact for a
  // normal result (the constants of the number code).
  static constexpr SoftwareExtended exact(std::uint64_t significand, int exponent) {
    const int shift = std::countl_zero(significand);
    return from_fields(significand << shift,
                       static_cast<std::uint16_t>(kBias + 63 - shift + exponent));
  }

  constexpr std::uint64_t significand() const { return significand_; }
  constexpr std::uint16_t sign_exponent() const { return sign_exponent_; }

  // Rounded once to the narrower format, as the x87 store does it.
  explicit operator float() const;
  explicit operator double() const;
  explicit operator long double() const;
  // Truncated toward zero; a value out of range, an infinity or a
  // not-a-number gives the smallest integer and raises the invalid flag.
  explicit operator int() const;
  explicit operator long() const;
  explicit operator long long() const;

  friend SoftwareExtended operator+(SoftwareExtended a, SoftwareExtended b);
  friend SoftwareExtended operator-(SoftwareExtended a, SoftwareExtended b);
  friend SoftwareExtended operator*(SoftwareExtended a, SoftwareExtended b);
  friend SoftwareExtended operator/(SoftwareExtended a, SoftwareExtended b);
  friend constexpr SoftwareExtended operator-(SoftwareExtended a) {
    return from_fields(a.significand_, static_cast<std::uint16_t>(a.sign_exponent_ ^ 0x8000u));
  }
  // Equality raises the invalid flag for a signalling not-a-number, the
  // order for any not-a-number (as the compiler's x87 comparisons do).
  friend bool operator==(SoftwareExtended a, SoftwareExtended b);
  friend bool operator!=(SoftwareExtended a, SoftwareExtended b) { return !(a == b); }
  friend bool operator<(SoftwareExtended a, SoftwareExtended b);
  friend bool operator>(SoftwareExtended a, SoftwareExtended b) { return b < a; }
  friend bool operator<=(SoftwareExtended a, SoftwareExtended b);
  friend bool operator>=(SoftwareExtended a, SoftwareExtended b) { return b <= a; }

  SoftwareExtended& operator+=(SoftwareExtended b) { return *this = *this + b; }
  SoftwareExtended& operator-=(SoftwareExtended b) { return *this = *this - b; }
  SoftwareExtended& operator*=(SoftwareExtended b) { return *this = *this * b; }
  SoftwareExtended& operator/=(SoftwareExtended b) { return *this = *this / b; }

  // The flags raised since they were last cleared.
  static unsigned raised_flags();
  static void clear_flags();

 private:
  static constexpr int kBias = 16383;

  template <typename Integer>
  static constexpr SoftwareExtended from_integer(Integer value) {
    const bool negative = value < 0;
    // The magnitude as unsigned: exact for the smallest integer too.
    const std::uint64_t magnitude =
        negative ? ~static_cast<std::uint64_t>(value) + 1 : static_cast<std::uint64_t>(value);
    if (magnitude == 0) return SoftwareExtended{};
    const SoftwareExtended x = exact(magnitude, 0);
    return negative ? -x : x;
  }

  std::uint64_t significand_ = 0;  // bit 63 is the leading (integer) bit
  std::uint16_t sign_exponent_ = 0;
};

// x rounded to a whole number, ties to even.
SoftwareExtended round_to_whole(SoftwareExtended x);
// x * 2^n rounded once.
SoftwareExtended scale_by_two(SoftwareExtended x, int n);

}  // namespace runtime

// The limits of the format, as std::numeric_limits<long double> gives them
// for the x87 unit.
template <>
class std::numeric_limits<runtime::SoftwareExtended> {
  using T = runtime::SoftwareExtended;

 public:
  static constexpr bool is_specialized = true;
  static constexpr bool is_signed = true;
  static constexpr bool is_integer = false;
  static constexpr bool is_exact = false;
  static constexpr bool has_infinity = true;
  static constexpr bool has_quiet_NaN = true;
  static constexpr bool has_signaling_NaN = true;
  static constexpr bool is_iec559 = true;
  static constexpr int radix = 2;
  static constexpr float_denorm_style has_denorm = denorm_present;
  static constexpr bool has_denorm_loss = false;
  static constexpr bool is_bounded = true;
  static constexpr bool is_modulo = false;
  static constexpr bool traps = false;
  static constexpr bool tinyness_before = false;
  static constexpr int digits = 64;
  static constexpr int digits10 = 18;
  static constexpr int max_digits10 = 21;
  static constexpr int min_exponent10 = -4931;
  static constexpr int max_exponent10 = 4932;
  static constexpr int min_exponent = -16381;
  static constexpr int max_exponent = 16384;
  static constexpr float_round_style round_style = round_to_nearest;
  static constexpr T min() noexcept { return T::from_fields(0x8000000000000000u, 1); }
  static constexpr T max() noexcept { return T::from_fields(~std::uint64_t{0}, 0x7FFE); }
  static constexpr T lowest() noexcept { return -max(); }
  static constexpr T epsilon() noexcept { return T::from_fields(0x8000000000000000u, 16383 - 63); }
  static constexpr T round_error() noexcept { return T::from_fields(0x8000000000000000u, 16382); }
  static constexpr T infinity() noexcept { return T::from_fields(0x8000000000000000u, 0x7FFF); }
  static constexpr T quiet_NaN() noexcept { return T::from_fields(0xC000000000000000u, 0x7FFF); }
  static constexpr T signaling_NaN() noexcept {
    return T::from_fields(0xA000000000000000u, 0x7FFF);
  }
  static constexpr T denorm_min() noexcept { return T::from_fields(1, 0); }
};
