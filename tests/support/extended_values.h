// Extended values in the tests, the same for both forms of Extended: to and
// from MPFR exactly, and printed by GoogleTest with their bits.
#pragma once

#include <mpfr.h>

#include <cinttypes>
#include <cstdio>
#include <ostream>

#include "runtime/arithmetic.h"
#include "runtime/extended_format.h"

namespace test_support {

// Sets x (64 bits or more) to the value exactly.
inline void set_from_extended(mpfr_ptr x, runtime::Extended value) {
  mpfr_set_ld(x, static_cast<long double>(value), MPFR_RNDN);
}

// Returns x rounded to nearest (exact for a 64-bit x within the range).
inline runtime::Extended extended_of(mpfr_srcptr x) {
  return runtime::Extended(mpfr_get_ld(x, MPFR_RNDN));
}

// Returns x unchanged, out of the compiler's sight, so that an operation on
// it is done when the program runs and raises its flags then.
inline runtime::Extended unseen(runtime::Extended x) {
  asm volatile("" : "+m"(x));
  return x;
}

// Keeps the result of an operation that is done for its flags alone.
inline void keep(runtime::Extended x) { asm volatile("" : : "m"(x)); }

}  // namespace test_support

#if BOBTALE_SOFTWARE_EXTENDED
namespace runtime {

// The software form as GoogleTest prints it: the value and its fields.
inline std::ostream& operator<<(std::ostream& out, SoftwareExtended x) {
  char text[80];
  std::snprintf(text, sizeof text, "%La (%04x:%016" PRIx64 ")", static_cast<long double>(x),
                x.sign_exponent(), x.significand());
  return out << text;
}

}  // namespace runtime
#endif
