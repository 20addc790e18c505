#include "runtime/arithmetic.h"

#include <cfenv>
#include <cmath>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

#include "runtime/run_time_error.h"

namespace runtime {

namespace {

// The x87 control word of the arithmetic mode: every exception masked
// (bits 0-5, plus the reserved bit 6 that the unit keeps set), precision
// control 11 = 64-bit significand (bits 8-9), rounding control 00 = to
// nearest, ties to even (bits 10-11).
constexpr std::uint16_t kX87ControlWord = 0x037F;

// The SSE control and status register of the arithmetic mode: every
// exception masked (bits 7-12), round to nearest (bits 13-14 clear), no
// flush-to-zero, no denormals-are-zero, no flag set.
constexpr unsigned kSseControl = 0x1F80;

// The exception flags that are faults; underflow and inexact are not.
constexpr int kFaultFlags = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;

// The kinds of operation, for the classification of an invalid operation.
enum class Operation { kDivision, kIntegerConversion, kOther };

// Keeps the compiler from moving floating-point work across this point:
// the operands are read and the result written through volatile objects
// on either side of it.
inline void fence() { asm volatile("" ::: "memory"); }

// Clears the fault flags so that the next test sees only the operation's own.
// They are clear nearly always (a recorded fault clears them), and testing
// them is far cheaper than clearing them, so they are cleared only when set.
inline void clear_fault_flags() {
  if (std::fetestexcept(kFaultFlags) != 0) std::feclearexcept(kFaultFlags);
}

// Returns the error number of the raised flags by the order of the
// classification (0 for none).
std::uint16_t classify(int flags, Operation operation) {
  if ((flags & FE_INVALID) != 0) {
    switch (operation) {
      case Operation::kIntegerConversion: return kOverflow;
      case Operation::kDivision: return kDivisionByZero;
      case Operation::kOther: return kIllegalFunctionCall;
    }
  }
  if ((flags & FE_DIVBYZERO) != 0) return kDivisionByZero;
  if ((flags & FE_OVERFLOW) != 0) return kOverflow;
  return 0;
}

// Tests the fault flags right after an operation and records a fault.
inline void note_faults(Operation operation) {
  fence();
  const int flags = std::fetestexcept(kFaultFlags);
  if (flags != 0) {
    record_fault(classify(flags, operation));  // also sets the mode again, flags cleared
  }
}

}  // namespace

void set_arithmetic_mode() {
#if defined(__x86_64__) || defined(__i386__)
  const std::uint16_t control = kX87ControlWord;
  asm volatile("fclex\n\tfldcw %0" : : "m"(control) : "memory");
  _mm_setcsr(kSseControl);
#else
  std::fesetround(FE_TONEAREST);
#endif
  std::feclearexcept(FE_ALL_EXCEPT);
}

Extended divide(Extended a, Extended b) {
  volatile Extended dividend = a;
  volatile Extended divisor = b;
  clear_fault_flags();
  fence();
  volatile Extended quotient = dividend / divisor;
  note_faults(Operation::kDivision);
  return quotient;
}

Extended multiply(Extended a, Extended b) {
  volatile Extended left = a;
  volatile Extended right = b;
  clear_fault_flags();
  fence();
  volatile Extended product = left * right;
  note_faults(Operation::kOther);
  return product;
}

Extended round_to_integer(Extended x) {
  volatile Extended operand = x;
  clear_fault_flags();
  fence();
  volatile Extended whole = std::rint(operand);
  note_faults(Operation::kOther);
  return whole;
}

Single store_single(Extended x) {
  volatile Extended operand = x;
  clear_fault_flags();
  fence();
  volatile Single stored = static_cast<Single>(operand);
  note_faults(Operation::kOther);
  return stored;
}

}  // namespace runtime
