// The lengths of the table in feet: each stored length in metres converted
// exactly (a foot is 0.3048 m) and rounded once to hundredths of a foot.
#pragma once

#include <string>
#include <string_view>

#include "app/antenna_dimensions.h"
#include "runtime/arithmetic/arithmetic.h"

namespace app {

// The header line of the table in feet, with its line end.
inline constexpr std::string_view kFeetTableHeader =
    "frequency_mhz\ttop_wire_ft\tsection_ft\tvertical_ft\n";

// Appends a length of `metres` (finite, not below zero) in feet: its exact
// value divided by 0.3048, rounded to hundredths with ties to even, in plain
// decimal with every digit of the whole feet and two decimals ("267.16",
// "0.98", "0.00"), however large or small the length.
void append_feet(runtime::Single metres, std::string& out);

// Appends the table line of a frequency in feet: its text, then the top
// wire, the section and the vertical as append_feet writes them,
// tab-separated, and a line end.
void append_feet_table_line(std::string_view frequency_text, const AntennaDimensions& dimensions,
                            std::string& out);

}  // namespace app
