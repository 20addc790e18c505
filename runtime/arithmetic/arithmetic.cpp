#include "runtime/arithmetic/arithmetic.h"

#include <cstdint>

#if !defined(__x86_64__) && !defined(__i386__)
#include <cfenv>
#endif

#include "runtime/arithmetic/fault_state.h"

namespace runtime {

namespace {

#if defined(__x86_64__) || defined(__i386__)
// The x87 control word of the arithmetic mode: every exception masked
// (bits 0-5, plus the reserved bit 6 that the unit keeps set), precision
// control 11 = 64-bit significand (bits 8-9), rounding control 00 = to
// nearest, ties to even (bits 10-11).
constexpr std::uint16_t kX87ControlWord = 0x037F;

// The SSE control and status register of the arithmetic mode: every
// exception masked (bits 7-12), round to nearest (bits 13-14 clear), no
// flush-to-zero, no denormals-are-zero, no flag set.
constexpr unsigned kSseControl = 0x1F80;
#endif

// The kinds of operation, for the classification of an invalid operation.
enum class Operation { kDivision, kIntegerConversion, kOther };

// Clears the fault flags so that the next test sees only the operation's own.
// They are clear nearly always (a recorded fault clears them), and testing
// them is far cheaper than clearing them, so they are cleared only when set.
inline void clear_fault_flags() {
  if (raised_fault_flags() != 0) clear_raised_fault_flags();
}

// Returns the error number of the raised flags by the order of the
// classification (0 for none).
std::uint16_t classify(unsigned flags, Operation operation) {
  if ((flags & kInvalidFlag) != 0) {
    switch (operation) {
      case Operation::kIntegerConversion: return kOverflow;
      case Operation::kDivision: return kDivisionByZero;
      case Operation::kOther: return kIllegalFunctionCall;
    }
  }
  if ((flags & kDivideByZeroFlag) != 0) return kDivisionByZero;
  if ((flags & kOverflowFlag) != 0) return kOverflow;
  return 0;
}

// Tests the fault flags right after an operation and records a fault.
inline void note_faults(Operation operation) {
  const unsigned flags = raised_fault_flags();
  if (flags != 0) {
    record_fault(classify(flags, operation));
    set_arithmetic_mode();  // the mode again, the flags cleared
  }
}

}  // namespace

void set_arithmetic_mode() {
  // The processor's own unit, for whatever is computed in float and double.
#if defined(__x86_64__) || defined(__i386__)
  const std::uint16_t control = kX87ControlWord;
  asm volatile("fnclex\n\tfldcw %0" : : "m"(control) : "memory");
#if defined(__SSE__)
  const unsigned sse = kSseControl;
  asm volatile("ldmxcsr %0" : : "m"(sse) : "memory");
#endif
#else
  std::fesetround(FE_TONEAREST);
  std::feclearexcept(FE_ALL_EXCEPT);
#endif
  // The unit of Extended (the same one, or the software form).
  clear_raised_fault_flags();
}

Extended divide(Extended a, Extended b) {
  clear_fault_flags();
  const Extended quotient = pinned(pinned(a) / pinned(b));
  note_faults(Operation::kDivision);
  return quotient;
}

Extended multiply(Extended a, Extended b) {
  clear_fault_flags();
  const Extended product = pinned(pinned(a) * pinned(b));
  note_faults(Operation::kOther);
  return product;
}

Extended round_to_integer(Extended x) {
  clear_fault_flags();
  const Extended whole = pinned(round_to_whole(pinned(x)));
  note_faults(Operation::kOther);
  return whole;
}

Single store_single(Extended x) {
  clear_fault_flags();
  const Single stored = pinned_single(static_cast<Single>(pinned(x)));
  note_faults(Operation::kOther);
  return stored;
}

}  // namespace runtime
