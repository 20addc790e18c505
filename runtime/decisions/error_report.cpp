#include "runtime/decisions/error_report.h"

#include <algorithm>

#include "console/numbers/number_display.h"

namespace runtime {
namespace {

void append(ErrorReportText& text, std::string_view part) {
  std::copy(part.begin(), part.end(), text.bytes + text.length);
  text.length = static_cast<std::uint8_t>(text.length + part.size());
}

}  // namespace

ErrorReportText error_report_text(std::uint16_t number, std::uint32_t location) {
  ErrorReportText text;
  append(text, "Error");
  append(text, console::format_number(number).view());
  append(text, " at pgm-ctr:");
  append(text, console::format_number(location).view());
  return text;
}

void write_error_report(console::TextScreen& screen, std::uint16_t number, std::uint32_t location) {
  screen.end_line();
  screen.write_text(error_report_text(number, location).view());
}

}  // namespace runtime
