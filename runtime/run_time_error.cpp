#include "runtime/run_time_error.h"

#include <cstdlib>

#include "console/number_display.h"
#include "console/text_screen.h"
#include "runtime/arithmetic.h"

namespace runtime {

namespace {

ErrorState the_error_state;

// The end that runs when the program has installed none: nothing is
// written, the process stops at once.
[[noreturn]] void abort_run(std::uint16_t /*number*/, std::uint32_t /*location*/) { std::abort(); }

ErrorEnd the_error_end = nullptr;

}  // namespace

ErrorState& error_state() { return the_error_state; }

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
  the_error_state.error_number = number;
  the_error_state.error_location = location;
  if (the_error_end != nullptr) the_error_end(number, location);
  // An installed end never returns; should one do so, the run stops here.
  abort_run(number, location);
}

void report_run_time_error(console::TextScreen& screen, std::uint16_t number,
                           std::uint32_t location) {
  screen.end_line();
  screen.write_text("Error");
  screen.write_text(console::format_number(number, location).view());
  screen.write_text(" at pgm-ctr:");
  screen.write_text(console::format_number(location, location).view());
}

void set_error_end(ErrorEnd handler) { the_error_end = handler; }

}  // namespace runtime
