#pragma once

// Readable, unique names for table-driven cases, made from the text a case types.

#include <string>
#include <string_view>

namespace e2e {

// Turns typed text into a test name: letters and digits stay, other bytes are spelled out.
std::string case_name(std::string_view typed);

// Shows typed text in quotes with its control bytes escaped, for test listings.
std::string quoted(std::string_view typed);

}  // namespace e2e
