#include "runtime/run_time_error.h"

#include <cstdlib>

#include "runtime/arithmetic.h"

namespace runtime {

namespace {

ErrorState the_error_state;

ErrorEnd the_error_end = nullptr;

}  // namespace

ErrorState& error_state() { return the_error_state; }

void reset_run_state() {
  set_arithmetic_mode();
  the_error_state = ErrorState{};
}

void record_fault(std::uint16_t number) {
  if (the_error_state.pending_error == 0) the_error_state.pending_error = number;
  set_arithmetic_mode();
}

void check_arithmetic(std::uint32_t location) {
  if (the_error_state.pending_error == 0) return;
  const std::uint16_t number = the_error_state.pending_error;
  the_error_state.pending_error = 0;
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
