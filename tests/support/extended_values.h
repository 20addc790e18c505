// Extended values in the tests, the same for both forms of Extended: to and
// from MPFR exactly, straight between MPFR and the format's fields (never
// through long double, which is narrower or wider than the format on most
// targets), and printed by GoogleTest with their bits.
#pragma once

// Before mpfr.h, which declares its intmax_t functions only after it.
#include <mpfr.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <ostream>

#include "runtime/arithmetic/arithmetic.h"
#include "runtime/arithmetic/extended_format.h"

namespace test_support {

// Sets x (64 bits or more) to the value of the fields exactly: a zero with
// its sign, an infinity, a not-a-number, or significand * 2^(exponent -
// 16383 - 63) with exponent 0 read as 1 (subnormals).
inline void set_from_fields(mpfr_ptr x, runtime::ExtendedFields fields) {
  const int sign = fields.negative() ? -1 : 1;
  if (fields.biased_exponent() == runtime::kExtendedMaxBiasedExponent) {
    if ((fields.significand << 1) == 0) {
      mpfr_set_inf(x, sign);
    } else {
      mpfr_set_nan(x);
    }
    return;
  }
  if (fields.significand == 0) {
    mpfr_set_zero(x, sign);
    return;
  }
  const int exponent = fields.biased_exponent() == 0 ? 1 : fields.biased_exponent();
  mpfr_set_uj_2exp(x, fields.significand, exponent - runtime::kExtendedExponentBias - 63,
                   MPFR_RNDN);
  if (sign < 0) mpfr_neg(x, x, MPFR_RNDN);
}

// Sets x (64 bits or more) to the value exactly.
inline void set_from_extended(mpfr_ptr x, runtime::Extended value) {
  set_from_fields(x, runtime::extended_fields(value));
}

// Returns the fields of x rounded to nearest, ties to even, into the format
// with its subnormals (exact for a 64-bit x within the range); a
// not-a-number gives the quiet one with no payload.
inline runtime::ExtendedFields fields_of(mpfr_srcptr x) {
  const std::uint16_t sign = mpfr_signbit(x) != 0 ? 0x8000 : 0;
  constexpr std::uint64_t kLeading = std::uint64_t{1} << 63;
  constexpr std::uint16_t kAllOnes = runtime::kExtendedMaxBiasedExponent;
  if (mpfr_nan_p(x)) return {kLeading | (kLeading >> 1), kAllOnes};
  if (mpfr_inf_p(x)) return {kLeading, static_cast<std::uint16_t>(sign | kAllOnes)};
  if (mpfr_zero_p(x)) return {0, sign};
  // |x| scaled by the power of two that makes the format's significand its
  // integer part (64 bits for a normal value, fewer for a subnormal one),
  // then rounded once to that integer.
  mpfr_t magnitude;
  mpfr_init2(magnitude, mpfr_get_prec(x) > 64 ? mpfr_get_prec(x) : 64);
  mpfr_abs(magnitude, x, MPFR_RNDN);              // exact
  const long exponent = mpfr_get_exp(magnitude);  // |x| = m * 2^exponent, 0.5 <= m < 1
  long biased = exponent - 1 + runtime::kExtendedExponentBias;
  const long shift = biased >= 1 ? 64 - exponent : runtime::kExtendedExponentBias + 63 - 1;
  mpfr_mul_2si(magnitude, magnitude, shift, MPFR_RNDN);
  mpfr_rint(magnitude, magnitude, MPFR_RNDN);
  const bool carried = mpfr_cmp_ui_2exp(magnitude, 1, 64) >= 0;  // a normal value rounded up
  if (carried) {
    mpfr_div_2ui(magnitude, magnitude, 1, MPFR_RNDN);
    ++biased;
  }
  const std::uint64_t significand = mpfr_get_uj(magnitude, MPFR_RNDN);  // exact
  mpfr_clear(magnitude);
  if (biased < 1) biased = (significand & kLeading) != 0 ? 1 : 0;  // rounded up to the normals
  if (biased >= kAllOnes) return {kLeading, static_cast<std::uint16_t>(sign | kAllOnes)};
  return {significand, static_cast<std::uint16_t>(sign | biased)};
}

// Returns x rounded to nearest into the format (exact for a 64-bit x within
// the range).
inline runtime::Extended extended_of(mpfr_srcptr x) {
  return runtime::extended_from_fields(fields_of(x));
}

// Returns the value of a decimal or hexadecimal text ("1e4000", "0x1p-149")
// rounded once to nearest into the format: for the values long double
// cannot hold on every target.
inline runtime::Extended extended_of_text(const char* text) {
  mpfr_t x;
  mpfr_init2(x, 64);
  mpfr_set_str(x, text, 0, MPFR_RNDN);
  const runtime::Extended value = extended_of(x);
  mpfr_clear(x);
  return value;
}

// Returns x unchanged, out of the compiler's sight, so that an operation on
// it is done when the program runs and raises its flags then.
inline runtime::Extended unseen(runtime::Extended x) {
  asm volatile("" : "+m"(x));
  return x;
}

// Keeps the result of an operation that is done for its flags alone.
inline void keep(runtime::Extended x) { asm volatile("" : : "m"(x)); }

// The value and the fields of x as text: "<hexadecimal value> (<sign and
// exponent>:<significand>)".
inline void print_extended(std::ostream& out, runtime::Extended x) {
  const runtime::ExtendedFields fields = runtime::extended_fields(x);
  mpfr_t value;
  mpfr_init2(value, 64);
  set_from_fields(value, fields);
  char text[120];
  mpfr_snprintf(text, sizeof text, "%Ra (%04x:%016" PRIx64 ")", value,
                static_cast<unsigned>(fields.sign_exponent), fields.significand);
  mpfr_clear(value);
  out << text;
}

}  // namespace test_support

#if BOBTALE_SOFTWARE_EXTENDED
namespace runtime {

// The software form as GoogleTest prints it: the value and its fields.
inline std::ostream& operator<<(std::ostream& out, SoftwareExtended x) {
  test_support::print_extended(out, x);
  return out;
}

}  // namespace runtime
#endif
