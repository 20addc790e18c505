// Run-time errors caught in tests: an ErrorEnd that throws instead of ending
// the process, installed for the lifetime of a trap.
#pragma once

#include <cstdint>

#include "runtime/arithmetic.h"
#include "runtime/run_time_error.h"

namespace test_support {

// What raise_run_time_error reported.
struct RaisedRunTimeError {
  std::uint16_t number = 0;
  std::uint32_t location = 0;
};

// The ErrorEnd of the tests: throws the error to the test.
[[noreturn]] inline void throw_run_time_error(std::uint16_t number, std::uint32_t location) {
  throw RaisedRunTimeError{number, location};
}

// Sets the arithmetic mode, clears the error state and installs the
// throwing ErrorEnd; the default end is back when the trap goes.
class ErrorTrap {
 public:
  ErrorTrap() {
    runtime::set_arithmetic_mode();
    runtime::error_state() = runtime::ErrorState{};
    runtime::set_error_end(&throw_run_time_error);
  }
  ~ErrorTrap() {
    runtime::set_error_end(nullptr);
    runtime::error_state() = runtime::ErrorState{};
  }
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;
};

}  // namespace test_support
