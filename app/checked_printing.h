// The console operations of the pages, checked: the two that can raise a
// run-time error, a cursor placement out of range (error 5) and a number
// without a display text (error 6). The screen model and the number text
// only report; these raise.
#pragma once

#include <cstdint>
#include <optional>

#include "console/numbers/number_display.h"
#include "console/screen/text_screen.h"
#include "runtime/arithmetic/arithmetic.h"

namespace app {

// Raises run-time error 5 for a cursor placement out of range.
[[noreturn]] void raise_cursor_out_of_range();

// Moves the output position; an out-of-range row or column raises run-time
// error 5 and leaves the position as it was.
inline void locate_cursor(console::TextScreen& screen, std::optional<int> row,
                          std::optional<int> column) {
  if (!screen.locate_cursor(row, column)) raise_cursor_out_of_range();
}

// Returns the display text of value; a value that is not finite raises
// run-time error 6 at `location`.
console::NumberText number_text(runtime::Extended value, std::uint32_t location);

// Prints the display text of value as one output item; a value that is not
// finite raises run-time error 6 at `location`.
void print_number(console::TextScreen& screen, runtime::Extended value, std::uint32_t location);

}  // namespace app
