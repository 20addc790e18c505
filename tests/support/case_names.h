#pragma once

// Readable, unique names for table-driven cases, made from the text a case types,
// so that a case is named the same in every build and can be run by its name.

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace test_support {

// Turns typed text into a test name: letters and digits stay, other bytes are spelled out.
std::string case_name(std::string_view typed);

// Names a table's row by its place and its typed text, e.g. "r6_minus_h".
std::string row_name(std::size_t index, std::string_view typed);

// Shows typed text in quotes with its control bytes escaped, for test listings.
std::string quoted(std::string_view typed);

// A name generator for INSTANTIATE_TEST_SUITE_P that names each row by one of its text
// fields, e.g. named_by(&SignalCase::name).
template <typename Case, typename Text>
auto named_by(Text Case::*field) {
  return [field](const testing::TestParamInfo<Case>& info) { return case_name(info.param.*field); };
}

}  // namespace test_support
