#include "app/checked_printing.h"

#include "app/check_points.h"
#include "console/numbers/number_display.h"
#include "runtime/arithmetic/extended_format.h"
#include "runtime/arithmetic/run_time_error.h"

namespace app {

void raise_cursor_out_of_range() {
  runtime::raise_run_time_error(runtime::kIllegalFunctionCall, check_points::kNoLocation);
}

console::NumberText number_text(runtime::Extended value, std::uint32_t location) {
  if (!runtime::is_finite(value)) runtime::raise_run_time_error(runtime::kOverflow, location);
  return console::format_number(value);
}

void print_number(console::TextScreen& screen, runtime::Extended value, std::uint32_t location) {
  screen.print_text(number_text(value, location).view());
}

}  // namespace app
