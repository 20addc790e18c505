// Run-time errors caught in tests: the ErrorEnd that throws instead of ending
// the process, installed for the lifetime of a trap.
#pragma once

#include <cstdint>

#include "runtime/arithmetic/arithmetic.h"
#include "runtime/arithmetic/run_time_error.h"

namespace test_support {

// What raise_run_time_error reported, thrown to the test.
using runtime::RaisedRunTimeError;

// Sets the arithmetic mode, clears the error state and installs the
// throwing ErrorEnd; the default end is back when the trap goes.
class ErrorTrap {
 public:
  ErrorTrap() {
    runtime::set_arithmetic_mode();
    runtime::error_state() = runtime::ErrorState{};
    runtime::set_error_end(&runtime::throw_run_time_error);
  }
  ~ErrorTrap() {
    runtime::set_error_end(nullptr);
    runtime::error_state() = runtime::ErrorState{};
  }
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;
};

}  // namespace test_support
