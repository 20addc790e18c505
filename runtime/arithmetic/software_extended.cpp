#include "runtime/arithmetic/software_extended.h"

#include <bit>
#include <cfloat>
#include <climits>
#include <compare>
#include <cstddef>
#include <cstring>

namespace runtime {

namespace {

constexpr int kBias = 16383;
constexpr std::uint16_t kSignBit = 0x8000;
constexpr int kMaxBiased = 0x7FFF;
constexpr std::uint64_t kLeadingBit = std::uint64_t{1} << 63;
constexpr std::uint64_t kQuietBit = std::uint64_t{1} << 62;
// The x87 result of an invalid operation: the negative quiet not-a-number
// with no payload ("real indefinite").
constexpr SoftwareExtended kIndefinite = SoftwareExtended::from_fields(0xC000000000000000u, 0xFFFF);

#if defined(__SIZEOF_INT128__)
// The 128-bit integer of the 64-bit targets (a GCC extension).
__extension__ typedef unsigned __int128 Unsigned128;
#endif

unsigned the_flags = 0;

enum class Kind { kZero, kFinite, kInfinity, kQuietNaN, kSignallingNaN, kUnsupported };

int biased_exponent(SoftwareExtended x) { return x.sign_exponent() & kMaxBiased; }
bool negative(SoftwareExtended x) { return (x.sign_exponent() & kSignBit) != 0; }

// The class of an encoding. An exponent other than 0 with the leading bit
// clear (an unnormal, a pseudo-infinity, a pseudo-not-a-number) is no
// operand the x87 unit accepts; a leading bit with exponent 0 (a
// pseudo-subnormal) has the value its bits give.
Kind kind_of(SoftwareExtended x) {
  const int e = biased_exponent(x);
  const std::uint64_t s = x.significand();
  if (e == 0) return s == 0 ? Kind::kZero : Kind::kFinite;
  if ((s & kLeadingBit) == 0) return Kind::kUnsupported;
  if (e != kMaxBiased) return Kind::kFinite;
  if (s == kLeadingBit) return Kind::kInfinity;
  return (s & kQuietBit) != 0 ? Kind::kQuietNaN : Kind::kSignallingNaN;
}

bool is_nan_kind(Kind k) { return k == Kind::kQuietNaN || k == Kind::kSignallingNaN; }

SoftwareExtended quieted(SoftwareExtended x) {
  return SoftwareExtended::from_fields(x.significand() | kQuietBit, x.sign_exponent());
}

// The result of a one-operand operation on a not-a-number or an unsupported
// operand, with its flag.
SoftwareExtended special_result(SoftwareExtended a, Kind k) {
  if (k == Kind::kQuietNaN) return a;
  the_flags |= kSoftwareInvalid;
  return k == Kind::kSignallingNaN ? quieted(a) : kIndefinite;
}

// The result of a two-operand operation when an operand is a not-a-number
// or unsupported (the x87 rules: an unsupported operand gives the
// indefinite; a quiet one wins over a signalling one; of two of a kind, the
// larger significand).
SoftwareExtended special_result(SoftwareExtended a, Kind ka, SoftwareExtended b, Kind kb) {
  if (ka == Kind::kUnsupported || kb == Kind::kUnsupported) {
    the_flags |= kSoftwareInvalid;
    return kIndefinite;
  }
  if (ka == Kind::kSignallingNaN || kb == Kind::kSignallingNaN) the_flags |= kSoftwareInvalid;
  if (!is_nan_kind(kb)) return quieted(a);
  if (!is_nan_kind(ka)) return quieted(b);
  if (ka != kb) return ka == Kind::kQuietNaN ? a : b;
  const std::uint64_t sa = a.significand() | kQuietBit;
  const std::uint64_t sb = b.significand() | kQuietBit;
  if (sa != sb) return quieted(sa > sb ? a : b);
  return quieted(negative(a) ? b : a);
}

// A finite nonzero value taken apart: |value| = significand * 2^(exponent -
// 63), with the leading bit of the significand at bit 63 (a subnormal or a
// pseudo-subnormal normalised).
struct Unpacked {
  bool negative;
  int exponent;
  std::uint64_t significand;
};

Unpacked unpacked(SoftwareExtended x) {
  const int e = biased_exponent(x) == 0 ? 1 : biased_exponent(x);
  const int shift = std::countl_zero(x.significand());
  return Unpacked{negative(x), e - kBias - shift, x.significand() << shift};
}

SoftwareExtended signed_zero(bool is_negative) {
  return SoftwareExtended::from_fields(0, is_negative ? kSignBit : 0);
}

SoftwareExtended signed_infinity(bool is_negative) {
  return SoftwareExtended::from_fields(
      kLeadingBit, static_cast<std::uint16_t>((is_negative ? kSignBit : 0) | kMaxBiased));
}

// The integer nearest to (high * 2^64 + low) / 2^(64 + drop), ties to even,
// for drop >= 0; `carry` when it is 2^64 (only with drop 0).
struct Nearest {
  std::uint64_t value;
  bool carry;
};

Nearest nearest(std::uint64_t high, std::uint64_t low, int drop) {
  std::uint64_t whole = 0;
  std::uint64_t half = 0;    // the first bit dropped
  std::uint64_t sticky = 0;  // any bit below it
  if (drop == 0) {
    whole = high;
    half = low >> 63;
    sticky = low << 1;
  } else if (drop < 64) {
    whole = high >> drop;
    const std::uint64_t dropped = high << (64 - drop);
    half = dropped >> 63;
    sticky = (dropped << 1) | low;
  } else if (drop == 64) {
    half = high >> 63;
    sticky = (high << 1) | low;
  } else {
    return Nearest{0, false};  // below one half
  }
  if (half != 0 && (sticky != 0 || (whole & 1) != 0)) {
    ++whole;
    return Nearest{whole, whole == 0};
  }
  return Nearest{whole, false};
}

// The value (high + low / 2^64) * 2^(exponent - 63) with the leading bit of
// `high` at bit 63, rounded once to the format: to 64 bits, or to the
// subnormals below the smallest normal value, or to the infinity above the
// largest finite value (the overflow flag). A sticky bit of what lies below
// `low` is in its lowest bit.
SoftwareExtended rounded(bool is_negative, int exponent, std::uint64_t high, std::uint64_t low) {
  const std::uint16_t sign = is_negative ? kSignBit : 0;
  int biased = exponent + kBias;
  if (biased >= 1) {
    const Nearest n = nearest(high, low, 0);
    std::uint64_t significand = n.value;
    if (n.carry) {
      significand = kLeadingBit;
      ++biased;
    }
    if (biased >= kMaxBiased) {
      the_flags |= kSoftwareOverflow;
      return signed_infinity(is_negative);
    }
    return SoftwareExtended::from_fields(significand, static_cast<std::uint16_t>(sign | biased));
  }
  // A subnormal significand is |value| * 2^(bias + 62); one that rounds up
  // to 2^63 is the smallest normal value, biased exponent 1.
  const int drop = 1 - biased > 65 ? 65 : 1 - biased;
  const std::uint64_t significand = nearest(high, low, drop).value;
  return SoftwareExtended::from_fields(significand,
                                       static_cast<std::uint16_t>(sign | (significand >> 63)));
}

// A finite nonzero value in its one encoding of the unit's results (a
// pseudo-subnormal as the normal value it is).
SoftwareExtended canonical(SoftwareExtended x) {
  const Unpacked u = unpacked(x);
  return rounded(u.negative, u.exponent, u.significand, 0);
}

// The 128-bit product of two 64-bit integers.
struct Wide {
  std::uint64_t high;
  std::uint64_t low;
};

// BOBTALE_PORTABLE_PRODUCT takes the 32-bit targets' way on any target, so
// that the differential test against the x87 unit covers it too.
Wide product(std::uint64_t a, std::uint64_t b) {
#if defined(__SIZEOF_INT128__) && !defined(BOBTALE_PORTABLE_PRODUCT)
  const Unsigned128 p = static_cast<Unsigned128>(a) * b;
  return Wide{static_cast<std::uint64_t>(p >> 64), static_cast<std::uint64_t>(p)};
#else
  // In 32-bit halves: a = a1 * 2^32 + a0, b likewise.
  const std::uint64_t a0 = a & 0xFFFFFFFFu;
  const std::uint64_t a1 = a >> 32;
  const std::uint64_t b0 = b & 0xFFFFFFFFu;
  const std::uint64_t b1 = b >> 32;
  const std::uint64_t p00 = a0 * b0;
  const std::uint64_t p01 = a0 * b1;
  const std::uint64_t p10 = a1 * b0;
  const std::uint64_t p11 = a1 * b1;
  // The middle column: three numbers below 2^32, so no carry is lost.
  const std::uint64_t middle = (p00 >> 32) + (p01 & 0xFFFFFFFFu) + (p10 & 0xFFFFFFFFu);
  return Wide{p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32),
              (middle << 32) | (p00 & 0xFFFFFFFFu)};
#endif
}

// The quotient and remainder of (high * 2^64 + low) / divisor for a divisor
// with its bit 63 set and high < divisor (so the quotient fits 64 bits): the
// schoolbook division in two 32-bit digits, each estimated from the
// divisor's top digit and corrected at most twice.
struct Division {
  std::uint64_t quotient;
  std::uint64_t remainder;
};

Division divided(std::uint64_t high, std::uint64_t low, std::uint64_t divisor) {
  constexpr std::uint64_t kDigit = std::uint64_t{1} << 32;
  const std::uint64_t d1 = divisor >> 32;
  const std::uint64_t d0 = divisor & 0xFFFFFFFFu;
  const std::uint64_t n1 = low >> 32;
  const std::uint64_t n0 = low & 0xFFFFFFFFu;
  // One quotient digit of (top * 2^32 + next) / divisor, with top < divisor.
  const auto digit = [&](std::uint64_t top, std::uint64_t next) {
    std::uint64_t q = top / d1;
    std::uint64_t r = top - q * d1;
    while (q >= kDigit || q * d0 > ((r << 32) | next)) {
      --q;
      r += d1;
      if (r >= kDigit) break;
    }
    return q;
  };
  const std::uint64_t q1 = digit(high, n1);
  const std::uint64_t middle = (high << 32) + n1 - q1 * divisor;  // below divisor
  const std::uint64_t q0 = digit(middle, n0);
  const std::uint64_t remainder = (middle << 32) + n0 - q0 * divisor;
  return Division{(q1 << 32) | q0, remainder};
}

// The sum of two finite nonzero values, rounded once.
SoftwareExtended sum(Unpacked a, Unpacked b) {
  if (a.exponent < b.exponent || (a.exponent == b.exponent && a.significand < b.significand)) {
    const Unpacked larger = b;
    b = a;
    a = larger;
  }
  // b's significand aligned to a's in 128 bits, what falls below them kept
  // as a sticky bit.
  const int distance = a.exponent - b.exponent;
  std::uint64_t b_high = 0;
  std::uint64_t b_low = 0;
  if (distance == 0) {
    b_high = b.significand;
  } else if (distance < 64) {
    b_high = b.significand >> distance;
    b_low = b.significand << (64 - distance);
  } else if (distance == 64) {
    b_low = b.significand;
  } else if (distance < 128) {
    b_low = b.significand >> (distance - 64);
    if ((b.significand << (128 - distance)) != 0) b_low |= 1;
  } else {
    b_low = 1;
  }
  int exponent = a.exponent;
  std::uint64_t high = 0;
  std::uint64_t low = 0;
  if (a.negative == b.negative) {
    low = b_low;
    high = a.significand + b_high;
    if (high < b_high) {  // a carry out of bit 63: one place to the right
      low = (low >> 1) | (high << 63) | (low & 1);
      high = (high >> 1) | kLeadingBit;
      ++exponent;
    }
  } else {
    low = std::uint64_t{0} - b_low;
    high = a.significand - b_high - (b_low != 0 ? 1 : 0);
    if (high == 0 && low == 0) return signed_zero(false);  // x - x is +0
    if (high == 0) {
      high = low;
      low = 0;
      exponent -= 64;
    }
    const int shift = std::countl_zero(high);
    if (shift != 0) {
      high = (high << shift) | (low >> (64 - shift));
      low <<= shift;
      exponent -= shift;
    }
  }
  return rounded(a.negative, exponent, high, low);
}

SoftwareExtended add(SoftwareExtended a, SoftwareExtended b, bool subtract) {
  const Kind ka = kind_of(a);
  const Kind kb = kind_of(b);
  if (is_nan_kind(ka) || is_nan_kind(kb) || ka == Kind::kUnsupported || kb == Kind::kUnsupported) {
    return special_result(a, ka, b, kb);
  }
  if (subtract) b = -b;
  if (ka == Kind::kInfinity || kb == Kind::kInfinity) {
    if (ka == kb && negative(a) != negative(b)) {
      the_flags |= kSoftwareInvalid;
      return kIndefinite;
    }
    return ka == Kind::kInfinity ? a : b;
  }
  if (ka == Kind::kZero && kb == Kind::kZero) return signed_zero(negative(a) && negative(b));
  if (ka == Kind::kZero) return canonical(b);
  if (kb == Kind::kZero) return canonical(a);
  return sum(unpacked(a), unpacked(b));
}

SoftwareExtended multiplied(SoftwareExtended a, SoftwareExtended b) {
  const Kind ka = kind_of(a);
  const Kind kb = kind_of(b);
  if (is_nan_kind(ka) || is_nan_kind(kb) || ka == Kind::kUnsupported || kb == Kind::kUnsupported) {
    return special_result(a, ka, b, kb);
  }
  const bool sign = negative(a) != negative(b);
  if (ka == Kind::kInfinity || kb == Kind::kInfinity) {
    if (ka == Kind::kZero || kb == Kind::kZero) {
      the_flags |= kSoftwareInvalid;
      return kIndefinite;
    }
    return signed_infinity(sign);
  }
  if (ka == Kind::kZero || kb == Kind::kZero) return signed_zero(sign);
  const Unpacked x = unpacked(a);
  const Unpacked y = unpacked(b);
  // |a * b| = p * 2^(x.exponent + y.exponent - 126), p below 2^128 and at
  // least 2^126.
  Wide p = product(x.significand, y.significand);
  int exponent = x.exponent + y.exponent + 1;
  if ((p.high & kLeadingBit) == 0) {
    p.high = (p.high << 1) | (p.low >> 63);
    p.low <<= 1;
    --exponent;
  }
  return rounded(sign, exponent, p.high, p.low);
}

SoftwareExtended quotient(SoftwareExtended a, SoftwareExtended b) {
  const Kind ka = kind_of(a);
  const Kind kb = kind_of(b);
  if (is_nan_kind(ka) || is_nan_kind(kb) || ka == Kind::kUnsupported || kb == Kind::kUnsupported) {
    return special_result(a, ka, b, kb);
  }
  const bool sign = negative(a) != negative(b);
  if ((ka == Kind::kInfinity && kb == Kind::kInfinity) ||
      (ka == Kind::kZero && kb == Kind::kZero)) {
    the_flags |= kSoftwareInvalid;
    return kIndefinite;
  }
  if (ka == Kind::kInfinity) return signed_infinity(sign);
  if (kb == Kind::kZero) {
    the_flags |= kSoftwareDivideByZero;
    return signed_infinity(sign);
  }
  if (ka == Kind::kZero || kb == Kind::kInfinity) return signed_zero(sign);
  const Unpacked x = unpacked(a);
  const Unpacked y = unpacked(b);
  // The quotient of the significands scaled into [2^63, 2^64): x's
  // significand times 2^63 when it is the larger, else times 2^64.
  int exponent = x.exponent - y.exponent;
  std::uint64_t high = x.significand;
  std::uint64_t low = 0;
  if (x.significand >= y.significand) {
    high = x.significand >> 1;
    low = x.significand << 63;
  } else {
    --exponent;
  }
  const Division d = divided(high, low, y.significand);
  // The rest below the quotient's last bit: its half bit and its sticky
  // bit, from the remainder against half the divisor. It is never exactly
  // one half: the dividend (a significand times 2^63 or 2^64) would then be
  // the divisor times an odd number over 2, and the divisor a multiple of
  // 2^64.
  std::uint64_t rest = 0;
  if (d.remainder != 0) {
    rest = d.remainder > y.significand - d.remainder ? kLeadingBit | 1 : 1;
  }
  return rounded(sign, exponent, d.quotient, rest);
}

// A value of a narrower binary format as its fields: sign, biased exponent,
// fraction (without the leading bit).
struct NarrowFormat {
  int fraction_bits;
  int bias;
  int max_biased;
  int sign_shift;
};
constexpr NarrowFormat kFloat{23, 127, 0xFF, 31};
constexpr NarrowFormat kDouble{52, 1023, 0x7FF, 63};

// Loads a value of the narrower format exactly, as the x87 unit does.
SoftwareExtended load_narrow(bool sign, int biased, std::uint64_t fraction, NarrowFormat format) {
  const std::uint16_t sign_bit = sign ? kSignBit : 0;
  const int spare = 63 - format.fraction_bits;
  if (biased == format.max_biased) {
    if (fraction == 0) return SoftwareExtended::from_fields(kLeadingBit, sign_bit | 0x7FFF);
    const std::uint64_t s = kLeadingBit | (fraction << spare);
    if ((s & kQuietBit) == 0) the_flags |= kSoftwareInvalid;
    return SoftwareExtended::from_fields(s | kQuietBit, sign_bit | 0x7FFF);
  }
  if (biased == 0) {
    if (fraction == 0) return SoftwareExtended::from_fields(0, sign_bit);
    const SoftwareExtended x =
        SoftwareExtended::exact(fraction, 1 - format.bias - format.fraction_bits);
    return sign ? -x : x;
  }
  return SoftwareExtended::from_fields(
      kLeadingBit | (fraction << spare),
      static_cast<std::uint16_t>(sign_bit | (biased - format.bias + kBias)));
}

// The value of a narrower format with the given fields (sign, biased
// exponent, fraction in one word).
template <typename Narrow>
Narrow narrow_of(std::uint64_t fields) {
  if constexpr (sizeof(Narrow) == sizeof(std::uint32_t)) {
    const auto word = static_cast<std::uint32_t>(fields);
    return std::bit_cast<Narrow>(word);
  } else {
    static_assert(sizeof(Narrow) == sizeof(std::uint64_t));
    return std::bit_cast<Narrow>(fields);
  }
}

// Rounds x once to the narrower format with its subnormals, as the x87
// store does it: to the format's significand, or to its subnormals below
// its smallest normal value, or to the infinity above its largest finite
// value (the overflow flag).
template <typename Narrow>
Narrow store_narrow(SoftwareExtended x, NarrowFormat format) {
  const std::uint64_t sign_bit = std::uint64_t{1} << format.sign_shift;
  const std::uint64_t sign = negative(x) ? sign_bit : 0;
  const int exponent_shift = format.fraction_bits;
  const std::uint64_t all_ones = static_cast<std::uint64_t>(format.max_biased) << exponent_shift;
  const int spare = 63 - format.fraction_bits;
  const std::uint64_t fraction_mask = (std::uint64_t{1} << format.fraction_bits) - 1;
  const Kind k = kind_of(x);
  switch (k) {
    case Kind::kZero: return narrow_of<Narrow>(sign);
    case Kind::kInfinity: return narrow_of<Narrow>(sign | all_ones);
    case Kind::kUnsupported:
      the_flags |= kSoftwareInvalid;
      return narrow_of<Narrow>(sign_bit | all_ones |
                               (std::uint64_t{1} << (format.fraction_bits - 1)));
    case Kind::kSignallingNaN:
    case Kind::kQuietNaN:
      if (k == Kind::kSignallingNaN) the_flags |= kSoftwareInvalid;
      return narrow_of<Narrow>(sign | all_ones |
                               (((x.significand() | kQuietBit) >> spare) & fraction_mask));
    case Kind::kFinite: break;
  }
  const Unpacked u = unpacked(x);
  if (u.exponent > format.bias) {
    the_flags |= kSoftwareOverflow;
    return narrow_of<Narrow>(sign | all_ones);
  }
  // The significand with its leading bit, or a subnormal's, rounded; a
  // carry out of it steps the exponent field (to the smallest normal value,
  // or to the infinity) by itself.
  const int smallest_normal = 1 - format.bias;
  int drop = 63 - format.fraction_bits;
  std::uint64_t exponent_field = 0;
  if (u.exponent >= smallest_normal) {
    exponent_field = static_cast<std::uint64_t>(u.exponent - smallest_normal) << exponent_shift;
  } else {
    drop += smallest_normal - u.exponent;
    if (drop > 65) drop = 65;
  }
  const std::uint64_t fields = exponent_field + nearest(u.significand, 0, drop).value;
  if ((fields & all_ones) == all_ones) the_flags |= kSoftwareOverflow;
  return narrow_of<Narrow>(sign | fields);
}

// Truncates toward zero to a signed integer of `bits` bits.
long long truncated(SoftwareExtended x, int bits) {
  const long long smallest = static_cast<long long>(~std::uint64_t{0} << (bits - 1));
  const Kind k = kind_of(x);
  if (k == Kind::kZero) return 0;
  if (k != Kind::kFinite) {
    the_flags |= kSoftwareInvalid;
    return smallest;
  }
  int e = biased_exponent(x);
  if (e == 0) e = 1;
  const int power = e - kBias;  // value = s * 2^(power - 63)
  if (power < 0) return 0;
  if (power >= bits) {
    the_flags |= kSoftwareInvalid;
    return smallest;
  }
  const std::uint64_t magnitude = x.significand() >> (63 - power);
  const std::uint64_t limit = std::uint64_t{1} << (bits - 1);
  if (magnitude > limit || (magnitude == limit && !negative(x))) {
    the_flags |= kSoftwareInvalid;
    return smallest;
  }
  return negative(x) ? static_cast<long long>(~magnitude + 1) : static_cast<long long>(magnitude);
}

// Compares two values: negative, zero or positive by their order, 2 when
// they are unordered.
int compare(SoftwareExtended a, SoftwareExtended b, bool signal_quiet) {
  const Kind ka = kind_of(a);
  const Kind kb = kind_of(b);
  if (is_nan_kind(ka) || is_nan_kind(kb) || ka == Kind::kUnsupported || kb == Kind::kUnsupported) {
    if (signal_quiet || ka == Kind::kSignallingNaN || kb == Kind::kSignallingNaN ||
        ka == Kind::kUnsupported || kb == Kind::kUnsupported) {
      the_flags |= kSoftwareInvalid;
    }
    return 2;
  }
  // Exact, from the fields: the magnitudes as (exponent, significand) with
  // the leading bit at bit 63, then the signs.
  struct Magnitude {
    int exponent;
    std::uint64_t significand;
    auto operator<=>(const Magnitude&) const = default;
  };
  const auto magnitude = [](SoftwareExtended x, Kind k) {
    if (k == Kind::kZero) return Magnitude{INT_MIN, 0};
    if (k == Kind::kInfinity) return Magnitude{INT_MAX, 0};
    const int shift = std::countl_zero(x.significand());
    const int e = biased_exponent(x) == 0 ? 1 : biased_exponent(x);
    return Magnitude{e - shift, x.significand() << shift};
  };
  const Magnitude ma = magnitude(a, ka);
  const Magnitude mb = magnitude(b, kb);
  if (ka == Kind::kZero && kb == Kind::kZero) return 0;  // +0 == -0
  const int sa = ka == Kind::kZero ? 0 : (negative(a) ? -1 : 1);
  const int sb = kb == Kind::kZero ? 0 : (negative(b) ? -1 : 1);
  if (sa != sb) return sa < sb ? -1 : 1;
  const int order = ma < mb ? -1 : (ma == mb ? 0 : 1);
  return sa < 0 ? -order : order;
}

}  // namespace

SoftwareExtended::SoftwareExtended(float value) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  *this = load_narrow((bits >> 31) != 0, static_cast<int>((bits >> 23) & 0xFF), bits & 0x7FFFFF,
                      kFloat);
}

SoftwareExtended::SoftwareExtended(double value) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  *this = load_narrow((bits >> 63) != 0, static_cast<int>((bits >> 52) & 0x7FF),
                      bits & ((std::uint64_t{1} << 52) - 1), kDouble);
}

SoftwareExtended::SoftwareExtended(long double value) {
#if LDBL_MANT_DIG == 64 && (defined(__x86_64__) || defined(__i386__))
  // The same format: the fields as stored (x86 little-endian layout).
  unsigned char bytes[sizeof value];
  std::memcpy(bytes, &value, sizeof value);
  std::memcpy(&significand_, bytes, 8);
  std::memcpy(&sign_exponent_, bytes + 8, 2);
#else
  if (value != value) {
    *this = kIndefinite;
    return;
  }
#if LDBL_MANT_DIG == 53
  // long double is double (armhf, armel, mipsel): exact.
  *this = SoftwareExtended(static_cast<double>(value));
#elif LDBL_MANT_DIG == 113
  // binary128 (arm64, s390x, mips64el, riscv64): the same bias and 15-bit
  // exponent, 112 fraction bits, rounded once to 64.
  Unsigned128 bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  const bool sign = (bits >> 127) != 0;
  const int biased = static_cast<int>(bits >> 112) & kMaxBiased;
  Unsigned128 significand = bits & ((static_cast<Unsigned128>(1) << 112) - 1);
  if (biased == kMaxBiased) {
    *this = signed_infinity(sign);
  } else if (biased == 0 && significand == 0) {
    *this = signed_zero(sign);
  } else {
    if (biased != 0) significand |= static_cast<Unsigned128>(1) << 112;
    // |value| = significand * 2^(biased - bias - 112), biased 0 read as 1.
    const std::uint64_t top = static_cast<std::uint64_t>(significand >> 64);
    const int shift = top != 0 ? std::countl_zero(top)
                               : 64 + std::countl_zero(static_cast<std::uint64_t>(significand));
    significand <<= shift;
    *this = rounded(sign, (biased == 0 ? 1 : biased) - kBias + 15 - shift,
                    static_cast<std::uint64_t>(significand >> 64),
                    static_cast<std::uint64_t>(significand));
  }
#elif LDBL_MANT_DIG == 106
  // The pair of doubles (ppc64el): their exact sum rounded once.
  // A zero or an infinity is its high part alone, with its sign.
  const double high = static_cast<double>(value);
  const double low = high - high == 0 ? static_cast<double>(value - high) : 0.0;
  *this = low == 0 ? SoftwareExtended(high) : SoftwareExtended(high) + SoftwareExtended(low);
#else
#error "no conversion from this target's long double"
#endif
#endif
}

SoftwareExtended::operator float() const { return store_narrow<float>(*this, kFloat); }

SoftwareExtended::operator double() const { return store_narrow<double>(*this, kDouble); }

SoftwareExtended::operator long double() const {
#if LDBL_MANT_DIG == 64 && (defined(__x86_64__) || defined(__i386__))
  unsigned char bytes[sizeof(long double)] = {};
  std::memcpy(bytes, &significand_, 8);
  std::memcpy(bytes + 8, &sign_exponent_, 2);
  long double value = 0;
  std::memcpy(&value, bytes, sizeof value);
  return value;
#else
  const Kind k = kind_of(*this);
  if (is_nan_kind(k) || k == Kind::kUnsupported) {
    return negative(*this) ? -std::numeric_limits<long double>::quiet_NaN()
                           : std::numeric_limits<long double>::quiet_NaN();
  }
  // The conversion raises none of the unit's flags.
  const unsigned flags = the_flags;
#if LDBL_MANT_DIG == 53
  const long double value = static_cast<double>(*this);
#elif LDBL_MANT_DIG == 113
  // Exact: every value of the format is one of binary128, the subnormals
  // below 2^-16382 among binary128's own subnormals (multiples of 2^-16494).
  Unsigned128 bits = static_cast<Unsigned128>(negative(*this) ? 1 : 0) << 127;
  if (k == Kind::kInfinity) {
    bits |= static_cast<Unsigned128>(kMaxBiased) << 112;
  } else if (k == Kind::kFinite) {
    const Unpacked u = unpacked(*this);
    const int biased = u.exponent + kBias;
    if (biased >= 1) {
      bits |= static_cast<Unsigned128>(biased) << 112;
      bits |= static_cast<Unsigned128>(u.significand & ~kLeadingBit) << 49;
    } else {
      // |value| = u.significand * 2^(u.exponent - 63) = fraction * 2^-16494.
      const int shift = u.exponent - 63 + 16494;
      bits |= shift >= 0 ? static_cast<Unsigned128>(u.significand) << shift
                         : static_cast<Unsigned128>(u.significand >> -shift);
    }
  }
  long double value = 0;
  std::memcpy(&value, &bits, sizeof value);
#elif LDBL_MANT_DIG == 106
  // The double nearest, and the double nearest to what is left (exact: at
  // most 12 bits, apart from values near the end of double's subnormals).
  const double high = static_cast<double>(*this);
  long double value = high;
  if (k == Kind::kFinite && high - high == 0) {
    value += static_cast<double>(*this - SoftwareExtended(high));
  }
#endif
  the_flags = flags;
  return value;
#endif
}

SoftwareExtended::operator int() const { return static_cast<int>(truncated(*this, 32)); }
SoftwareExtended::operator long() const {
  return static_cast<long>(truncated(*this, sizeof(long) * 8));
}
SoftwareExtended::operator long long() const { return truncated(*this, 64); }

SoftwareExtended operator+(SoftwareExtended a, SoftwareExtended b) { return add(a, b, false); }
SoftwareExtended operator-(SoftwareExtended a, SoftwareExtended b) { return add(a, b, true); }
SoftwareExtended operator*(SoftwareExtended a, SoftwareExtended b) { return multiplied(a, b); }
SoftwareExtended operator/(SoftwareExtended a, SoftwareExtended b) { return quotient(a, b); }

bool operator==(SoftwareExtended a, SoftwareExtended b) { return compare(a, b, false) == 0; }
bool operator<(SoftwareExtended a, SoftwareExtended b) { return compare(a, b, true) < 0; }
bool operator<=(SoftwareExtended a, SoftwareExtended b) { return compare(a, b, true) <= 0; }

unsigned SoftwareExtended::raised_flags() { return the_flags; }
void SoftwareExtended::clear_flags() { the_flags = 0; }

SoftwareExtended round_to_whole(SoftwareExtended x) {
  const Kind k = kind_of(x);
  if (is_nan_kind(k) || k == Kind::kUnsupported) return special_result(x, k);
  if (k != Kind::kFinite) return x;  // a zero, an infinity
  const Unpacked u = unpacked(x);
  if (u.exponent >= 63) return canonical(x);            // whole already
  if (u.exponent < -1) return signed_zero(u.negative);  // below one half
  // The whole part and the 63 - exponent bits of the fraction (1 to 64).
  const std::uint64_t whole = nearest(u.significand, 0, 63 - u.exponent).value;
  if (whole == 0) return signed_zero(u.negative);
  const int shift = std::countl_zero(whole);
  return SoftwareExtended::from_fields(
      whole << shift,
      static_cast<std::uint16_t>((u.negative ? kSignBit : 0) | (kBias + 63 - shift)));
}

SoftwareExtended scale_by_two(SoftwareExtended x, int n) {
  const Kind k = kind_of(x);
  if (is_nan_kind(k) || k == Kind::kUnsupported) return special_result(x, k);
  if (k != Kind::kFinite) return x;  // a zero, an infinity
  const Unpacked u = unpacked(x);
  // Beyond 2^(2^17) either way every finite value overflows or rounds to
  // zero; the bound keeps the sum an int.
  constexpr int kFar = 1 << 17;
  const int scale = n > kFar ? kFar : (n < -kFar ? -kFar : n);
  return rounded(u.negative, u.exponent + scale, u.significand, 0);
}

}  // namespace runtime
