// The report of a run-time error: one line on the screen, written by the
// program's frame before it ends the program.
#pragma once

#include <cstdint>

#include "console/text_screen.h"

namespace runtime {

// Writes the report line "Error N  at pgm-ctr: L " onto the screen, starting
// on a new row; no line end after it.
void write_error_report(console::TextScreen& screen, std::uint16_t number, std::uint32_t location);

}  // namespace runtime
