#include "runtime/arithmetic/run_time_error.h"

#include <cstdlib>

#include "runtime/arithmetic/arithmetic.h"

namespace runtime {

namespace {

ErrorEnd the_error_end = nullptr;

}  // namespace

void reset_run_state() {
  set_arithmetic_mode();
  error_state() = ErrorState{};
}

void check_arithmetic(std::uint32_t location) {
  ErrorState& state = error_state();
  if (state.pending_error == 0) return;
  const std::uint16_t number = state.pending_error;
  state.pending_error = 0;
  raise_run_time_error(number, location);
}

void raise_run_time_error(std::uint16_t number, std::uint32_t location) {
  set_arithmetic_mode();
  if (the_error_end != nullptr) the_error_end(number, location);
  // An installed end never returns, and the program installs one before
  // anything can raise; without one the run stops here, writing nothing.
  std::abort();
}

void set_error_end(ErrorEnd handler) { the_error_end = handler; }

void throw_run_time_error(std::uint16_t number, std::uint32_t location) {
  throw RaisedRunTimeError{number, location};
}

}  // namespace runtime
