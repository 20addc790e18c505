#include "runtime/arithmetic/software_extended.h"

#include <gmp.h>
#include <mpfr.h>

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

// The format in MPFR's terms (a value is m * 2^e with 0.5 <= m < 1): 64
// bits, the smallest subnormal 2^-16445, the largest finite below 2^16384.
constexpr mpfr_prec_t kBits = 64;
constexpr mpfr_exp_t kEmin = -16444;
constexpr mpfr_exp_t kEmax = 16384;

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

// The exponent range of MPFR for the thread, made wide enough for every
// exact or 64-bit result of the format's operands while one operation runs:
// left as it is when it is wide enough (MPFR's default range is), else
// widened and restored after.
class WideRange {
 public:
  WideRange() : emin_(mpfr_get_emin()), emax_(mpfr_get_emax()) {
    narrow_ = emin_ > kWideEmin || emax_ < kWideEmax;
    if (narrow_) {
      mpfr_set_emin(mpfr_get_emin_min());
      mpfr_set_emax(mpfr_get_emax_max());
    }
  }
  ~WideRange() {
    if (narrow_) {
      mpfr_set_emin(emin_);
      mpfr_set_emax(emax_);
    }
  }
  WideRange(const WideRange&) = delete;
  WideRange& operator=(const WideRange&) = delete;

 private:
  // A product or quotient of two finite values of the format lies within
  // 2^-32829 and 2^32829.
  static constexpr mpfr_exp_t kWideEmin = 2 * kEmin - kBits;
  static constexpr mpfr_exp_t kWideEmax = 2 * kEmax + kBits;
  mpfr_exp_t emin_;
  mpfr_exp_t emax_;
  bool narrow_ = false;
};

// MPFR's exponent range set to a format's while a result is brought into it,
// and restored after.
class FormatRange {
 public:
  FormatRange(mpfr_exp_t emin, mpfr_exp_t emax) : emin_(mpfr_get_emin()), emax_(mpfr_get_emax()) {
    mpfr_set_emin(emin);
    mpfr_set_emax(emax);
  }
  ~FormatRange() {
    mpfr_set_emin(emin_);
    mpfr_set_emax(emax_);
  }
  FormatRange(const FormatRange&) = delete;
  FormatRange& operator=(const FormatRange&) = delete;

 private:
  mpfr_exp_t emin_;
  mpfr_exp_t emax_;
};

// The significand of a regular MPFR number of at most 64 bits as an integer
// with its leading bit at the number's precision (|x| = significand *
// 2^(exponent - precision)), read through MPFR's and GMP's own conversions,
// which depend on no limb width or byte order.
std::uint64_t significand_of(mpfr_srcptr x) {
  struct Integer {
    Integer() { mpz_init2(z, kBits); }
    ~Integer() { mpz_clear(z); }
    Integer(const Integer&) = delete;
    Integer& operator=(const Integer&) = delete;
    mpz_t z;
  };
  static Integer integer;
  mpfr_get_z_2exp(integer.z, x);
  // One 64-bit word in the machine's byte order.
  std::uint64_t significand = 0;
  mpz_export(&significand, nullptr, -1, sizeof significand, 0, 0, integer.z);
  return significand;
}

// A 64-bit MPFR number whose significand lives here (no allocation).
class Number {
 public:
  explicit Number(mpfr_prec_t bits = kBits) {
    mpfr_custom_init_set(value_, MPFR_ZERO_KIND, 0, bits, storage_);
  }
  // A zero, an infinity or a finite value (subnormals normalised), exactly.
  explicit Number(SoftwareExtended x) : Number() {
    const Kind k = kind_of(x);
    if (k == Kind::kInfinity) {
      mpfr_set_inf(value_, negative(x) ? -1 : 1);
    } else if (k == Kind::kFinite) {
      // value = s * 2^(e - bias - 63), with exponent 0 read as 1.
      const int e = biased_exponent(x) == 0 ? 1 : biased_exponent(x);
      mpfr_set_uj_2exp(value_, x.significand(), e - kBias - 63, MPFR_RNDN);
    }
    if (negative(x)) mpfr_setsign(value_, value_, 1, MPFR_RNDN);
  }
  Number(const Number&) = delete;
  Number& operator=(const Number&) = delete;

  mpfr_ptr get() { return value_; }

  // The fields of the value, a 64-bit result of an operation done in a wide
  // range with the ternary value `ternary`, rounded to the format: once more
  // when it is subnormal, to the infinity when it is too large (the
  // overflow flag). A not-a-number result is the indefinite with the
  // invalid flag.
  SoftwareExtended fields(int ternary) {
    const std::uint16_t sign = mpfr_signbit(value_) != 0 ? kSignBit : 0;
    if (mpfr_nan_p(value_)) {
      the_flags |= kSoftwareInvalid;
      return kIndefinite;
    }
    if (mpfr_zero_p(value_)) return SoftwareExtended::from_fields(0, sign);
    if (mpfr_regular_p(value_)) {
      if (mpfr_get_exp(value_) > kEmax) {
        the_flags |= kSoftwareOverflow;
        mpfr_set_inf(value_, sign != 0 ? -1 : 1);
      } else if (mpfr_get_exp(value_) < kEmin + kBits - 1) {
        // Below the smallest normal value: rounded to the subnormals.
        FormatRange range(kEmin, kEmax);
        ternary = mpfr_check_range(value_, ternary, MPFR_RNDN);
        mpfr_subnormalize(value_, ternary, MPFR_RNDN);
        if (mpfr_zero_p(value_)) return SoftwareExtended::from_fields(0, sign);
      }
    }
    if (mpfr_inf_p(value_)) {
      return SoftwareExtended::from_fields(kLeadingBit, static_cast<std::uint16_t>(sign | 0x7FFF));
    }
    const std::uint64_t s = significand_of(value_);
    const long e = static_cast<long>(mpfr_get_exp(value_)) - 1 + kBias;
    if (e >= 1) return SoftwareExtended::from_fields(s, static_cast<std::uint16_t>(sign | e));
    return SoftwareExtended::from_fields(s >> (1 - e), sign);  // subnormal: exact
  }

 private:
  alignas(mp_limb_t) unsigned char storage_[mpfr_custom_get_size(kBits)];
  mpfr_t value_;
};

// Runs op(result) at 64 bits in the wide range the caller holds, and
// returns the result rounded to the format. An infinite result of finite
// operands raises `infinite_from_finite` (a division by zero; a scaling
// beyond even the wide range).
template <typename Operation>
SoftwareExtended rounded(bool finite_operands, unsigned infinite_from_finite, Operation operation) {
  Number result;
  const int ternary = operation(result.get());
  if (finite_operands && mpfr_inf_p(result.get())) the_flags |= infinite_from_finite;
  return result.fields(ternary);
}

using Binary = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_srcptr, mpfr_rnd_t);

SoftwareExtended binary(SoftwareExtended a, SoftwareExtended b, Binary operation) {
  const Kind ka = kind_of(a);
  const Kind kb = kind_of(b);
  if (is_nan_kind(ka) || is_nan_kind(kb) || ka == Kind::kUnsupported || kb == Kind::kUnsupported) {
    return special_result(a, ka, b, kb);
  }
  WideRange range;
  Number x(a);
  Number y(b);
  return rounded(ka != Kind::kInfinity && kb != Kind::kInfinity, kSoftwareDivideByZero,
                 [&](mpfr_ptr r) { return operation(r, x.get(), y.get(), MPFR_RNDN); });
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
// store does it; returns the fields as sign, biased exponent and fraction in
// one word. The finite value is rounded by MPFR in the format's precision
// and range, and then read exactly by MPFR's own conversion.
template <typename Narrow>
Narrow store_narrow(SoftwareExtended x, NarrowFormat format,
                    Narrow (*read)(mpfr_srcptr, mpfr_rnd_t)) {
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
  WideRange wide_range;
  Number wide(x);
  Number narrow(format.fraction_bits + 1);
  {
    // The narrower format in MPFR's terms: the smallest subnormal is
    // 2^(emin - 1), the largest finite value below 2^emax.
    FormatRange range(2 - format.bias - format.fraction_bits, format.bias + 1);
    int ternary = mpfr_set(narrow.get(), wide.get(), MPFR_RNDN);
    ternary = mpfr_check_range(narrow.get(), ternary, MPFR_RNDN);
    mpfr_subnormalize(narrow.get(), ternary, MPFR_RNDN);
  }
  if (mpfr_inf_p(narrow.get())) the_flags |= kSoftwareOverflow;
  // A value of the narrower format (a zero or infinity with its sign):
  // converted exactly.
  return read(narrow.get(), MPFR_RNDN);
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
  WideRange range;
  *this = rounded(false, 0, [&](mpfr_ptr r) { return mpfr_set_ld(r, value, MPFR_RNDN); });
#endif
}

SoftwareExtended::operator float() const { return store_narrow(*this, kFloat, mpfr_get_flt); }

SoftwareExtended::operator double() const { return store_narrow(*this, kDouble, mpfr_get_d); }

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
  WideRange range;
  Number x(*this);
  return mpfr_get_ld(x.get(), MPFR_RNDN);
#endif
}

SoftwareExtended::operator int() const { return static_cast<int>(truncated(*this, 32)); }
SoftwareExtended::operator long() const {
  return static_cast<long>(truncated(*this, sizeof(long) * 8));
}
SoftwareExtended::operator long long() const { return truncated(*this, 64); }

SoftwareExtended operator+(SoftwareExtended a, SoftwareExtended b) {
  return binary(a, b, mpfr_add);
}
SoftwareExtended operator-(SoftwareExtended a, SoftwareExtended b) {
  return binary(a, b, mpfr_sub);
}
SoftwareExtended operator*(SoftwareExtended a, SoftwareExtended b) {
  return binary(a, b, mpfr_mul);
}
SoftwareExtended operator/(SoftwareExtended a, SoftwareExtended b) {
  return binary(a, b, mpfr_div);
}

bool operator==(SoftwareExtended a, SoftwareExtended b) { return compare(a, b, false) == 0; }
bool operator<(SoftwareExtended a, SoftwareExtended b) { return compare(a, b, true) < 0; }
bool operator<=(SoftwareExtended a, SoftwareExtended b) { return compare(a, b, true) <= 0; }

unsigned SoftwareExtended::raised_flags() { return the_flags; }
void SoftwareExtended::clear_flags() { the_flags = 0; }

SoftwareExtended round_to_whole(SoftwareExtended x) {
  const Kind k = kind_of(x);
  if (is_nan_kind(k) || k == Kind::kUnsupported) return special_result(x, k);
  WideRange range;
  Number a(x);
  return rounded(false, 0, [&](mpfr_ptr r) { return mpfr_rint(r, a.get(), MPFR_RNDN); });
}

SoftwareExtended scale_by_two(SoftwareExtended x, int n) {
  const Kind k = kind_of(x);
  if (is_nan_kind(k) || k == Kind::kUnsupported) return special_result(x, k);
  WideRange range;
  Number a(x);
  return rounded(k == Kind::kFinite, kSoftwareOverflow,
                 [&](mpfr_ptr r) { return mpfr_mul_2si(r, a.get(), n, MPFR_RNDN); });
}

}  // namespace runtime
