// The syntax of a typed number: decimal form with sign, point and exponent,
// or radix form after "&". Never fails: invalid text gives +0.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "runtime/arithmetic/arithmetic.h"

namespace console {

struct ParsedNumber {
  runtime::Extended value = 0;  // +0 for invalid text
  std::size_t length = 0;       // bytes that form the number; never more than the text
};

// Parses a number from the start of text[0..length).
ParsedNumber parse_number_text(const char* text, std::size_t length);

// The blanks that may stand around a number (space, tab, line feed): the
// entry skips them before the number, a whole number's text and a table's
// blank line are made of them.
constexpr bool is_entry_blank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// A text that is one number as a whole: its value, and the bytes of the
// number without the blanks around it.
struct WholeNumber {
  runtime::Extended value = 0;
  std::string_view text;
};

// Reads `text` as exactly one number of the syntax, with blanks
// (is_entry_blank) allowed around it and nothing else. Returns nothing for text
// that parse_number_text finds no number in, or that holds more than it.
std::optional<WholeNumber> parse_whole_number_text(std::string_view text);

}  // namespace console
