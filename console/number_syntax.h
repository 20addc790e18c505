// The syntax of a typed number: decimal form with sign, point and exponent,
// or radix form after "&". Never fails: invalid text gives +0.
#pragma once

#include <cstddef>

#include "runtime/arithmetic.h"

namespace console {

struct ParsedNumber {
  runtime::Extended value = 0;  // +0 for invalid text
  std::size_t length = 0;       // bytes that form the number; never more than the text
};

// Parses a number from the start of text[0..length).
ParsedNumber parse_number_text(const char* text, std::size_t length);

}  // namespace console
