#include "runtime/arithmetic/fault_state.h"

namespace runtime {

namespace {

ErrorState the_error_state;

}  // namespace

ErrorState& error_state() { return the_error_state; }

void record_fault(std::uint16_t number) {
  if (the_error_state.pending_error == 0) the_error_state.pending_error = number;
}

}  // namespace runtime
