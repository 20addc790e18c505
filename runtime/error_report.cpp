#include "runtime/error_report.h"

#include "console/number_display.h"

namespace runtime {

void write_error_report(console::TextScreen& screen, std::uint16_t number, std::uint32_t location) {
  screen.end_line();
  screen.write_text("Error");
  screen.write_text(console::format_number(number).view());
  screen.write_text(" at pgm-ctr:");
  screen.write_text(console::format_number(location).view());
}

}  // namespace runtime
