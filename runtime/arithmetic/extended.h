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

#if BOBTALE_SOFTWARE_EXTENDED
#include "runtime/arithmetic/software_extended.h"
#else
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

// x * 2^n rounded once (FSCALE: the unit's own scaling, so that nothing of
// libm is needed).
inline Extended scale_by_two(Extended x, int n) {
  const Extended exponent = n;  // exact
  asm("fscale" : "+t"(x) : "u"(exponent));
  return x;
}

#endif

}  // namespace runtime
