// Run-time errors: the check points that act on the pending arithmetic
// fault, and the end that a raised error runs. A frame installs that end
// (both frames install throw_run_time_error) and answers the thrown error
// with its report line or message.
#pragma once

#include <cstdint>

#include "runtime/arithmetic/fault_state.h"

namespace runtime {

// Sets the arithmetic mode and clears the error state: once in a run, by
// the calculation cycle before its first pass or by a script form before
// its first frequency.
void reset_run_state();

// Returns at once when no fault is pending; otherwise raises the pending
// error at this location and does not return.
void check_arithmetic(std::uint32_t location);

// Raises run-time error `number` found at `location` through the installed
// end, which does not return (it throws); without an installed end the run
// aborts. Does not return.
[[noreturn]] void raise_run_time_error(std::uint16_t number, std::uint32_t location);

// What raise_run_time_error does once the error is recorded: the program
// installs its report-and-end here; a handler must not return (tests throw).
using ErrorEnd = void (*)(std::uint16_t number, std::uint32_t location);
void set_error_end(ErrorEnd handler);

// A run-time error on its way from the check that raised it to the frame
// that answers it (the report line, or a script form's message; a test).
struct RaisedRunTimeError {
  std::uint16_t number = 0;
  std::uint32_t location = 0;
};

// The ErrorEnd that throws the error as a RaisedRunTimeError.
[[noreturn]] void throw_run_time_error(std::uint16_t number, std::uint32_t location);

}  // namespace runtime
