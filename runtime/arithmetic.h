// The arithmetic of the calculator: the number formats, the arithmetic mode,
// and the operations whose faults are recorded for the next check point.
#pragma once

#include <limits>

#include "runtime/extended.h"

namespace runtime {

// Every intermediate result: the 80-bit extended format (runtime/extended.h).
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

}  // namespace runtime
