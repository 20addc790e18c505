#include "runtime/software_extended.h"

#include <gmp.h>
#include <mpfr.h>

#include <cfloat>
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
constexpr int kLimbCount = (64 + GMP_NUMB_BITS - 1) / GMP_NUMB_BITS;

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

// The MPFR state of the thread (exponent range and flags), set to the
// format's range while one operation runs and restored after it.
class FormatScope {
 public:
  FormatScope(mpfr_exp_t emin, mpfr_exp_t emax)
      : emin_(mpfr_get_emin()), emax_(mpfr_get_emax()), flags_(mpfr_flags_save()) {
    mpfr_set_emin(emin);
    mpfr_set_emax(emax);
    mpfr_clear_flags();
  }
  ~FormatScope() {
    mpfr_set_emin(emin_);
    mpfr_set_emax(emax_);
    mpfr_flags_restore(flags_, MPFR_FLAGS_ALL);
  }
  FormatScope(const FormatScope&) = delete;
  FormatScope& operator=(const FormatScope&) = delete;

  // Records the faults of the operation as the software unit's flags.
  static void note_flags() {
    if (mpfr_nanflag_p()) the_flags |= kSoftwareInvalid;
    if (mpfr_divby0_p()) the_flags |= kSoftwareDivideByZero;
    if (mpfr_overflow_p()) the_flags |= kSoftwareOverflow;
  }

 private:
  mpfr_exp_t emin_;
  mpfr_exp_t emax_;
  mpfr_flags_t flags_;
};

// A 64-bit MPFR number whose significand lives here (no allocation).
class Number {
 public:
  Number() { mpfr_custom_init_set(value_, MPFR_ZERO_KIND, 0, kBits, limbs_); }
  // A zero, an infinity or a finite value (subnormals normalised).
  explicit Number(SoftwareExtended x) {
    const int sign = negative(x) ? -1 : 1;
    const Kind k = kind_of(x);
    if (k == Kind::kZero) {
      mpfr_custom_init_set(value_, sign * MPFR_ZERO_KIND, 0, kBits, limbs_);
    } else if (k == Kind::kInfinity) {
      mpfr_custom_init_set(value_, sign * MPFR_INF_KIND, 0, kBits, limbs_);
    } else {
      // value = s * 2^(e - bias - 63), with exponent 0 read as 1.
      int e = biased_exponent(x);
      if (e == 0) e = 1;
      std::uint64_t s = x.significand();
      const int shift = std::countl_zero(s);
      s <<= shift;
      for (int i = 0; i < kLimbCount; ++i) {
        limbs_[i] = static_cast<mp_limb_t>(s >> (GMP_NUMB_BITS * i));
      }
      mpfr_custom_init_set(value_, sign * MPFR_REGULAR_KIND, e - kBias + 1 - shift, kBits, limbs_);
    }
  }
  Number(const Number&) = delete;
  Number& operator=(const Number&) = delete;

  mpfr_ptr get() { return value_; }

  // The fields of a value rounded to the format (a not-a-number result
  // gives the indefinite).
  SoftwareExtended fields() {
    const int kind = mpfr_custom_get_kind(value_);
    const std::uint16_t sign = mpfr_signbit(value_) != 0 ? kSignBit : 0;
    if (kind == MPFR_NAN_KIND) return kIndefinite;
    if (kind == MPFR_ZERO_KIND || kind == -MPFR_ZERO_KIND) {
      return SoftwareExtended::from_fields(0, sign);
    }
    if (kind == MPFR_INF_KIND || kind == -MPFR_INF_KIND) {
      return SoftwareExtended::from_fields(kLeadingBit, static_cast<std::uint16_t>(sign | 0x7FFF));
    }
    const mp_limb_t* limbs = static_cast<const mp_limb_t*>(mpfr_custom_get_significand(value_));
    std::uint64_t s = 0;
    for (int i = 0; i < kLimbCount; ++i) {
      s |= static_cast<std::uint64_t>(limbs[i]) << (GMP_NUMB_BITS * i);
    }
    const long e = static_cast<long>(mpfr_custom_get_exp(value_)) - 1 + kBias;
    if (e >= 1) return SoftwareExtended::from_fields(s, static_cast<std::uint16_t>(sign | e));
    return SoftwareExtended::from_fields(s >> (1 - e), sign);  // subnormal: exact
  }

 private:
  mp_limb_t limbs_[kLimbCount];
  mpfr_t value_;
};

// Runs op(result, a[, b]) at 64 bits in the format's range with
// subnormals, and returns the rounded result.
template <typename Operation>
SoftwareExtended rounded(Operation operation) {
  FormatScope scope(kEmin, kEmax);
  Number result;
  const int ternary = operation(result.get());
  mpfr_subnormalize(result.get(), ternary, MPFR_RNDN);
  FormatScope::note_flags();
  return result.fields();
}

using Binary = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_srcptr, mpfr_rnd_t);

SoftwareExtended binary(SoftwareExtended a, SoftwareExtended b, Binary operation) {
  const Kind ka = kind_of(a);
  const Kind kb = kind_of(b);
  if (is_nan_kind(ka) || is_nan_kind(kb) || ka == Kind::kUnsupported || kb == Kind::kUnsupported) {
    return special_result(a, ka, b, kb);
  }
  Number x(a);
  Number y(b);
  return rounded([&](mpfr_ptr r) { return operation(r, x.get(), y.get(), MPFR_RNDN); });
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

// Rounds x once to the narrower format with its subnormals; returns the
// fields as sign, biased exponent and fraction in one word.
std::uint64_t store_narrow(SoftwareExtended x, NarrowFormat format) {
  const std::uint64_t sign_bit = std::uint64_t{1} << format.sign_shift;
  const std::uint64_t sign = negative(x) ? sign_bit : 0;
  const int exponent_shift = format.fraction_bits;
  const std::uint64_t all_ones = static_cast<std::uint64_t>(format.max_biased) << exponent_shift;
  const int spare = 63 - format.fraction_bits;
  const std::uint64_t fraction_mask = (std::uint64_t{1} << format.fraction_bits) - 1;
  const Kind k = kind_of(x);
  switch (k) {
    case Kind::kZero: return sign;
    case Kind::kInfinity: return sign | all_ones;
    case Kind::kUnsupported:
      the_flags |= kSoftwareInvalid;
      return sign_bit | all_ones | (std::uint64_t{1} << (format.fraction_bits - 1));
    case Kind::kSignallingNaN:
    case Kind::kQuietNaN:
      if (k == Kind::kSignallingNaN) the_flags |= kSoftwareInvalid;
      return sign | all_ones | (((x.significand() | kQuietBit) >> spare) & fraction_mask);
    case Kind::kFinite: break;
  }
  // The narrower format in MPFR's terms.
  const mpfr_exp_t emin = 2 - format.bias - format.fraction_bits;  // smallest subnormal 2^(emin-1)
  const mpfr_exp_t emax = format.bias + 1;
  Number wide(x);
  mp_limb_t limbs[kLimbCount];
  mpfr_t narrow;
  mpfr_custom_init_set(narrow, MPFR_ZERO_KIND, 0, format.fraction_bits + 1, limbs);
  {
    FormatScope scope(emin, emax);
    int ternary = mpfr_set(narrow, wide.get(), MPFR_RNDN);
    ternary = mpfr_check_range(narrow, ternary, MPFR_RNDN);
    mpfr_subnormalize(narrow, ternary, MPFR_RNDN);
    FormatScope::note_flags();
  }
  const int kind = mpfr_custom_get_kind(narrow);
  if (kind == MPFR_ZERO_KIND || kind == -MPFR_ZERO_KIND) return sign;
  if (kind == MPFR_INF_KIND || kind == -MPFR_INF_KIND) return sign | all_ones;
  std::uint64_t s = 0;
  const mp_limb_t* significand = static_cast<const mp_limb_t*>(mpfr_custom_get_significand(narrow));
  for (int i = 0; i < kLimbCount; ++i) {
    s |= static_cast<std::uint64_t>(significand[i]) << (GMP_NUMB_BITS * i);
  }
  s >>= 63 - format.fraction_bits;  // the leading bit at bit fraction_bits
  const long biased = static_cast<long>(mpfr_custom_get_exp(narrow)) - 1 + format.bias;
  if (biased >= 1) {
    return sign | (static_cast<std::uint64_t>(biased) << exponent_shift) | (s & fraction_mask);
  }
  return sign | (s >> (1 - biased));  // subnormal: exact after subnormalize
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
  Number x(a);
  Number y(b);
  return mpfr_cmp(x.get(), y.get());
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
#if LDBL_MANT_DIG == 64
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
  *this = rounded([&](mpfr_ptr r) { return mpfr_set_ld(r, value, MPFR_RNDN); });
#endif
}

SoftwareExtended::operator float() const {
  const std::uint32_t bits = static_cast<std::uint32_t>(store_narrow(*this, kFloat));
  float value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

SoftwareExtended::operator double() const {
  const std::uint64_t bits = store_narrow(*this, kDouble);
  double value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

SoftwareExtended::operator long double() const {
#if LDBL_MANT_DIG == 64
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
  Number a(x);
  return rounded([&](mpfr_ptr r) { return mpfr_rint(r, a.get(), MPFR_RNDN); });
}

SoftwareExtended scale_by_two(SoftwareExtended x, int n) {
  const Kind k = kind_of(x);
  if (is_nan_kind(k) || k == Kind::kUnsupported) return special_result(x, k);
  Number a(x);
  return rounded([&](mpfr_ptr r) { return mpfr_mul_2si(r, a.get(), n, MPFR_RNDN); });
}

}  // namespace runtime
