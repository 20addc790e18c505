// The lines of the table form: the header, and one line a frequency with
// its three lengths, in metres as the result page shows them or in feet.
#pragma once

#include <string>
#include <string_view>

#include "app/antenna_dimensions.h"

namespace app {

// The header line of the table, with its line end.
inline constexpr std::string_view kTableHeader =
    "frequency_mhz\ttop_wire_m\tsection_m\tvertical_m\n";

// The header line of the table in feet, with its line end.
inline constexpr std::string_view kFeetTableHeader =
    "frequency_mhz\ttop_wire_ft\tsection_ft\tvertical_ft\n";

// Appends the table line of a frequency: its text, then the top wire, the
// section and the vertical in metres with the digits the result page shows,
// tab-separated, and a line end.
void append_table_line(std::string_view frequency_text, const AntennaDimensions& dimensions,
                       std::string& out);

// Appends the table line of a frequency in feet: its text, then the top
// wire, the section and the vertical as append_feet writes them,
// tab-separated, and a line end.
void append_feet_table_line(std::string_view frequency_text, const AntennaDimensions& dimensions,
                            std::string& out);

}  // namespace app
