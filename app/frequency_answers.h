// The answers of the script forms to one frequency: the lengths computed
// for it exactly as for a typed frequency, and its result page as plain
// text.
#pragma once

#include <string>

#include "app/antenna_dimensions.h"
#include "console/screen/text_screen.h"
#include "runtime/arithmetic/arithmetic.h"

namespace app {

// Computes the lengths for the value of a frequency text as the calculation
// cycle does for a typed one: the store to Single with its check, then
// compute_dimensions. A run-time error is raised as there.
AntennaDimensions compute_frequency(runtime::Extended value);

// Replaces `out` with the result page of `dimensions` as a plain page, drawn
// on `screen` (cleared first).
void write_result_page(console::TextScreen& screen, const AntennaDimensions& dimensions,
                       std::string& out);

}  // namespace app
