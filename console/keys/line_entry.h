// The line entry: a prompt, one edited line of typed text, and the number
// taken from it.
#pragma once

#include <string_view>

#include "console/base/key_source.h"
#include "console/screen/text_screen.h"
#include "runtime/arithmetic/arithmetic.h"

namespace console {

inline constexpr int kEntryCapacity = 255;

// The one line buffer of the program.
struct EntryLine {
  char text[kEntryCapacity] = {};  // bytes 32 to 126
  int length = 0;
  std::string_view view() const { return {text, static_cast<std::size_t>(length)}; }
};

// Writes the prompt, reads one edited line into `line` until Enter, with the
// cursor mark shown during the entry only, and ends the output line. When
// the input ends in order with text typed, that text is entered as if Enter
// had been pressed. Returns whether a line was entered: false when the input
// ended with nothing to enter (`keys.input_end()` says how it ended).
bool read_entry_line(TextScreen& screen, KeySource& keys, EntryLine& line, ScreenText prompt);

// Takes the number at the start of the line, after leading blanks. Invalid
// text gives +0.
runtime::Extended next_entry_number(const EntryLine& line);

}  // namespace console
