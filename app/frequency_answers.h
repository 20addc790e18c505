// The answers of the script forms to one frequency: the frequency read from
// its text, strictly, and the result page or the table line computed for it
// exactly as for a typed frequency.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "app/antenna_dimensions.h"
#include "console/screen/text_screen.h"
#include "runtime/arithmetic/arithmetic.h"

namespace app {

// A frequency text that the script forms take: the number's bytes without the
// blanks around it, and the value of the entry's syntax.
struct FrequencyText {
  std::string_view text;
  runtime::Extended value = 0;
};

// The header line of the table, with its line end.
inline constexpr std::string_view kTableHeader =
    "frequency_mhz\ttop_wire_m\tsection_m\tvertical_m\n";

// The longest text a frequency can be given in: the entry's line, blanks
// around the number included.
inline constexpr std::size_t kLongestFrequencyText = 255;

// Reads a frequency given to a script form: the whole text must be one number
// of the entry's syntax, blanks around it allowed, at most
// kLongestFrequencyText bytes, and the frequency it is stored as must be
// greater than zero. Returns nothing for any other text, which is never read
// as something else.
std::optional<FrequencyText> read_frequency_text(std::string_view text);

// Computes the lengths for the value of a frequency text as the calculation
// cycle does for a typed one: the store to Single with its check, then
// compute_dimensions. A run-time error is raised as there.
AntennaDimensions compute_frequency(runtime::Extended value);

// Replaces `out` with the result page of `dimensions` as a plain page, drawn
// on `screen` (cleared first).
void write_result_page(console::TextScreen& screen, const AntennaDimensions& dimensions,
                       std::string& out);

// Appends the table line of a frequency: its text, then the top wire, the
// section and the vertical in metres with the digits the result page shows,
// tab-separated, and a line end.
void append_table_line(std::string_view frequency_text, const AntennaDimensions& dimensions,
                       std::string& out);

}  // namespace app
