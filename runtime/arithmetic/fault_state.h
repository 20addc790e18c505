// The fault state of the arithmetic: the error numbers a fault is recorded
// as, and the first fault since the last check point.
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

// Records an arithmetic fault: the first one since the last check point
// counts, later ones are dropped.
void record_fault(std::uint16_t number);

}  // namespace runtime
