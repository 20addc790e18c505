// The result page: the antenna drawn in code page 437 box characters with
// its three lengths in metres and the construction notes.
#pragma once

#include <cstdint>

#include "app/antenna_dimensions.h"
#include "console/numbers/number_display.h"
#include "console/screen/text_screen.h"
#include "runtime/arithmetic/arithmetic.h"

namespace app {

// Returns a length of the page in metres, as the page shows it: the field in
// centimetres divided by 100 in extended precision.
runtime::Extended shown_metres(runtime::Single centimetres);

// Returns the display text of a length of the page in metres: written from
// its whole centimetres where they are a whole number below 2^24 (the same
// bytes as the quotient's), else the text of shown_metres, whose number
// display raises its error at `display_location`.
console::NumberText shown_length_text(runtime::Single centimetres, std::uint32_t display_location);

// Prints the page on a cleared screen and leaves the output position at
// row 23, column 1.
void show_result_screen(console::TextScreen& screen, const AntennaDimensions& dimensions);

}  // namespace app
