// The arithmetic of the calculator: the number formats, the arithmetic mode,
// and the operations whose faults are recorded for the next check point.
#pragma once

#include <cstdint>
#include <limits>

#include "runtime/arithmetic/extended.h"

namespace runtime {

// Every intermediate result: the 80-bit extended format (runtime/arithmetic/extended.h).
// Every stored numeric variable: IEEE 754 binary32.
using Single = float;

static_assert(std::numeric_limits<Extended>::digits == 64,
              "Extended must have a 64-bit significand");
static_assert(std::numeric_limits<Single>::digits == 24 && std::numeric_limits<Single>::is_iec559,
              "Single must be IEEE 754 binary32");

// Sets the arithmetic mode of the whole run (64-bit significand, round to
// nearest with ties to even) and clears every exception flag.
void set_arithmetic_mode();

// Returns a / b in extended precision; records division by zero and an
// invalid division as error 11 and overflow as error 6.
Extended divide(Extended a, Extended b);

// Returns a * b in extended precision; records an invalid operation as
// error 5 and overflow as error 6.
Extended multiply(Extended a, Extended b);

// Returns x rounded to a whole number in the current rounding mode (ties to
// even); records an invalid operation as error 5.
Extended round_to_integer(Extended x);

// Returns x rounded to the nearest Single; records a value beyond the Single
// range (after rounding) as error 6. Underflow is no fault.
Single store_single(Extended x);

// Hands x through unchanged where it stands, the one barrier of the
// operations: the compiler can neither see its value nor move the operation
// that made it across this point, and (volatile) keeps it in order with the
// reading and clearing of the fault flags. So no operation is folded, and
// none is moved past a test of the flags. An Extended stays in the x87
// unit's register; a Single is held in memory, so that the store that
// rounds it has happened. The software form's operations are calls that set
// its flags: nothing to hold.
inline Extended pinned(Extended x) {
#if !BOBTALE_SOFTWARE_EXTENDED
  asm volatile("" : "+t"(x));
#endif
  return x;
}
inline Single pinned_single(Single x) {
#if !BOBTALE_SOFTWARE_EXTENDED
  asm volatile("" : "+m"(x));
#endif
  return x;
}

// The operations above, each tested for its faults right after it runs.
struct CheckedOperations {
  static Extended divide(Extended a, Extended b) { return runtime::divide(a, b); }
  static Extended multiply(Extended a, Extended b) { return runtime::multiply(a, b); }
  static Extended round_to_integer(Extended x) { return runtime::round_to_integer(x); }
  static Single store_single(Extended x) { return runtime::store_single(x); }
};

// The same operations with the same results, untested: their fault flags
// stay raised for run_step to test once at its end. Each operand and result
// is pinned where the operation stands, so that no operation is moved
// across the test of another step or folded.
struct UncheckedOperations {
  static Extended divide(Extended a, Extended b) { return pinned(pinned(a) / pinned(b)); }
  static Extended multiply(Extended a, Extended b) { return pinned(pinned(a) * pinned(b)); }
  static Extended round_to_integer(Extended x) { return pinned(round_to_whole(pinned(x))); }
  static Single store_single(Extended x) { return pinned_single(static_cast<Single>(pinned(x))); }
};

// Runs one step of the program between two check points, `step(ops)` with
// the operations above, and returns its result. The step runs unchecked,
// and its faults are tested once at its end; only when a fault flag is
// raised there (by the step, or left by other work) does it run again with
// every operation checked, which records its first fault exactly as when
// each operation is tested at once.
// The contract of a step: it computes its result from its captures through
// `ops` alone, has no side effect (it may run twice, and its first run's
// result is then dropped), and computes the same whichever operations it
// is given.
template <typename Step>
auto run_step(const Step& step) {
  const auto result = step(UncheckedOperations{});
  // The unchecked operations raise Extended's flags alone.
  if (extended_fault_flags() == 0) return result;
  return step(CheckedOperations{});
}

}  // namespace runtime
