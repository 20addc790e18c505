// The report of a run-time error: one line on the screen, written by the
// program's frame before it ends the program.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/screen/text_screen.h"

namespace runtime {

// The report text, held without allocation: "Error", " at pgm-ctr:" and two
// whole numbers of at most ten digits, each with its sign position and blank.
struct ErrorReportText {
  char bytes[64] = {};
  std::uint8_t length = 0;
  std::string_view view() const { return {bytes, length}; }
};

// Returns the report text "Error N  at pgm-ctr: L ", the numbers in their
// display form, the trailing blank included.
ErrorReportText error_report_text(std::uint16_t number, std::uint32_t location);

// Writes the report line "Error N  at pgm-ctr: L " onto the screen, starting
// on a new row; no line end after it.
void write_error_report(console::TextScreen& screen, std::uint16_t number, std::uint32_t location);

}  // namespace runtime
