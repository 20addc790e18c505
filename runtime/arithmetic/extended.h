// The Extended type, the 80-bit extended format of every intermediate
// result, in one of two forms chosen when the program is built: the x87
// unit's long double where the processor has one (amd64, i386), and the
// software form of the same format elsewhere or when the build asks for it
// (BOBTALE_SOFTWARE_EXTENDED=1). Both round every operation once to a
// 64-bit significand, ties to even, and raise the same flags; nothing
// outside the arithmetic layer knows which form it is.
#pragma once

#include <cstdint>

#if !defined(BOBTALE_SOFTWARE_EXTENDED)
#if defined(__x86_64__) || defined(__i386__)
#define BOBTALE_SOFTWARE_EXTENDED 0
#else
#define BOBTALE_SOFTWARE_EXTENDED 1
#endif
#endif

#include "runtime/arithmetic/software_extended.h"
#if !BOBTALE_SOFTWARE_EXTENDED
#include <cfloat>
#include <cmath>
#include <limits>
#endif

namespace runtime {

// The flags that are faults, in the bit positions of the x87 status word
// (the SSE control and status register has them in the same places).
inline constexpr unsigned kInvalidFlag = 0x01;
inline constexpr unsigned kDivideByZeroFlag = 0x04;
inline constexpr unsigned kOverflowFlag = 0x08;
inline constexpr unsigned kFaultFlags = kInvalidFlag | kDivideByZeroFlag | kOverflowFlag;

// x rounded to the nearest integer, ties to even, as a 64-bit integer, for
// a finite x whose nearest integer is of the 64-bit range: read from the
// significand, as the x87 unit's integer store rounds in the arithmetic mode.
// Declared in every build, so that the two forms can be compared where the
// program has the x87 one.
inline std::int64_t nearest_integer(SoftwareExtended x) {
  const int power = (x.sign_exponent() & 0x7FFF) - 16383;  // |x| = significand * 2^(power - 63)
  if (power < -1) return 0;                                // |x| below 1/2, zeros and subnormals
  if (power > 62) return INT64_MIN;  // beyond the range: the x87 unit's integer indefinite
  const int shift = 63 - power;      // 1 to 64: the bits below the point
  const std::uint64_t significand = x.significand();
  std::uint64_t magnitude = shift == 64 ? 0 : significand >> shift;
  const std::uint64_t rest = significand << (64 - shift);  // the bits below the point, at the top
  const std::uint64_t half = std::uint64_t{1} << 63;
  if (rest > half || (rest == half && (magnitude & 1) != 0)) ++magnitude;
  const bool negative = (x.sign_exponent() & 0x8000u) != 0;
  return negative ? static_cast<std::int64_t>(~magnitude + 1)
                  : static_cast<std::int64_t>(magnitude);
}

#if BOBTALE_SOFTWARE_EXTENDED

using Extended = SoftwareExtended;

// The fault flags raised by Extended's own operations since they were
// cleared: the software form's.
inline unsigned extended_fault_flags() { return SoftwareExtended::raised_flags() & kFaultFlags; }
// The fault flags raised by any operation since they were cleared: here
// those of Extended's, since float and double raise none that are read.
inline unsigned raised_fault_flags() { return extended_fault_flags(); }
inline void clear_raised_fault_flags() { SoftwareExtended::clear_flags(); }

// Returns significand * 2^exponent, exactly: the constants of the number code.
constexpr Extended exact_extended(std::uint64_t significand, int exponent) {
  return SoftwareExtended::exact(significand, exponent);
}

#else

using Extended = long double;

static_assert(std::numeric_limits<Extended>::digits == 64 && LDBL_MANT_DIG == 64,
              "Extended must be the x87 80-bit format with a 64-bit significand");

// The fault flags raised by Extended's own operations since they were
// cleared: the x87 status word alone (the SSE unit computes none of them).
inline unsigned extended_fault_flags() {
  std::uint16_t status = 0;
  asm volatile("fnstsw %0" : "=am"(status) : : "memory");
  return status & kFaultFlags;
}

// The fault flags raised by any operation since they were cleared: the x87
// status word and, where the target has SSE, the SSE status (float and
// double are computed there); read without the C library.
inline unsigned raised_fault_flags() {
  unsigned flags = extended_fault_flags();
#if defined(__SSE__)
  unsigned sse = 0;
  asm volatile("stmxcsr %0" : "=m"(sse) : : "memory");
  flags |= sse & kFaultFlags;
#endif
  return flags;
}

inline void clear_raised_fault_flags() {
  asm volatile("fnclex" : : : "memory");
#if defined(__SSE__)
  unsigned sse = 0;
  asm volatile("stmxcsr %0" : "=m"(sse) : : "memory");
  sse &= ~0x3Fu;  // the six flags
  asm volatile("ldmxcsr %0" : : "m"(sse) : "memory");
#endif
}

constexpr Extended exact_extended(std::uint64_t significand, int exponent) {
  Extended x = static_cast<Extended>(significand);
  for (; exponent > 0; --exponent) x *= 2;
  for (; exponent < 0; ++exponent) x /= 2;
  return x;
}

// x rounded to a whole number in the arithmetic mode (ties to even).
inline Extended round_to_whole(Extended x) {
  asm("frndint" : "+t"(x));
  return x;
}

// x rounded to the nearest integer in the arithmetic mode (ties to even),
// as a 64-bit integer, for a finite x whose nearest integer is of the
// 64-bit range. The unit's integer store rounds in the current mode: a C
// cast truncates, and for it the compiler switches the rounding mode in the
// control word around the store, on which some processors stall.
inline std::int64_t nearest_integer(Extended x) {
  std::int64_t n;
  asm("fistpll %0" : "=m"(n) : "t"(x) : "st");
  return n;
}

// x * 2^n rounded once (FSCALE: the unit's own scaling, so that nothing of
// libm is needed).
inline Extended scale_by_two(Extended x, int n) {
  const Extended exponent = n;  // exact
  asm("fscale" : "+t"(x) : "u"(exponent));
  return x;
}

#endif

}  // namespace runtime
