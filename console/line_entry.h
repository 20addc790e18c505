// The line entry: a prompt, one edited line of typed text, and the numbers
// taken from it.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/text_screen.h"
#include "runtime/arithmetic.h"

namespace console {

class KeySource;

inline constexpr int kEntryCapacity = 255;

// The one line buffer of the program.
struct EntryLine {
  char text[kEntryCapacity] = {};  // bytes 32 to 126
  int length = 0;
  int read_position = 0;  // where next_entry_number starts
  std::string_view view() const { return {text, static_cast<std::size_t>(length)}; }
};

// Writes the prompt, reads one edited line into `line` until Enter, with the
// cursor mark shown during the entry only.
void read_entry_line(TextScreen& screen, KeySource& keys, EntryLine& line, ScreenText prompt,
                     bool add_question_mark, bool end_line_after);

// Takes the next number from the line, from read_position on, and moves
// read_position past it. Invalid text gives +0.
runtime::Extended next_entry_number(EntryLine& line);

}  // namespace console
