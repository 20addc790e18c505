#include "app/page_output.h"

#include "app/check_points.h"
#include "console/number_display.h"
#include "runtime/extended_format.h"
#include "runtime/run_time_error.h"

namespace app {

void locate_cursor(console::TextScreen& screen, std::optional<int> row, std::optional<int> column) {
  if (!screen.locate_cursor(row, column)) {
    runtime::raise_run_time_error(runtime::kIllegalFunctionCall, check_points::kNoLocation);
  }
}

void print_number(console::TextScreen& screen, runtime::Extended value, std::uint32_t location) {
  if (!runtime::is_finite(value)) runtime::raise_run_time_error(runtime::kOverflow, location);
  screen.print_text(console::format_number(value).view());
}

}  // namespace app
