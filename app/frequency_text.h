// A frequency as the script forms take it: the text of one number, read
// strictly, never as something else.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "console/keys/line_entry.h"
#include "runtime/arithmetic/arithmetic.h"

namespace app {

// A frequency text that the script forms take: the number's bytes without the
// blanks around it, and the value of the entry's syntax.
struct FrequencyText {
  std::string_view text;
  runtime::Extended value = 0;
};

// The longest text a frequency can be given in: the entry's line, blanks
// around the number included.
inline constexpr std::size_t kLongestFrequencyText = console::kEntryCapacity;

// Reads a frequency given to a script form: the whole text must be one number
// of the entry's syntax, blanks around it allowed, at most
// kLongestFrequencyText bytes, and the frequency it is stored as must be
// greater than zero. Returns nothing for any other text, which is never read
// as something else.
std::optional<FrequencyText> read_frequency_text(std::string_view text);

}  // namespace app
