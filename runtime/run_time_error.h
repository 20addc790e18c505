// Run-time errors: the first pending arithmetic fault, the check points that
// act on it, and the end that a raised error runs. The report line itself is
// written by the program's frame, which installs that end.
#pragma once

#include <cstdint>

namespace runtime {

// The error numbers the system raises.
inline constexpr std::uint16_t kIllegalFunctionCall = 5;  // invalid operation, cursor out of range
inline constexpr std::uint16_t kOverflow = 6;             // overflow, value not finite
inline constexpr std::uint16_t kDivisionByZero = 11;      // division by zero or invalid division

struct ErrorState {
  std::uint16_t pending_error = 0;  // first fault since the last check point; 0 for none
};

// The one error state of the run.
ErrorState& error_state();

// Sets the arithmetic mode and clears the error state; called once by the
// calculation cycle before its first pass.
void reset_run_state();

// Records an arithmetic fault: the first one since the last check point
// counts, later ones are dropped; the arithmetic mode is set again.
void record_fault(std::uint16_t number);

// Returns at once when no fault is pending; otherwise raises the pending
// error at this location and does not return.
void check_arithmetic(std::uint32_t location);

// Ends the program with run-time error `number` found at `location`: the
// installed end writes the report line and ends the program. Does not return.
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
