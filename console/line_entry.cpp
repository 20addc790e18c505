#include "console/line_entry.h"

#include "console/key_polling.h"
#include "console/number_syntax.h"

namespace console {
namespace {

constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kEnter = 13;
constexpr std::uint8_t kEscape = 27;

// Cursor left, a blank, cursor left again: the erased cell is blank and the
// cursor stands on it, across a row boundary too.
constexpr char kEraseOneCharacter[] = {29, ' ', 29};

bool is_printable(std::uint8_t character) { return character >= 32 && character <= 126; }

bool is_entry_blank(char byte) { return byte == ' ' || byte == '\t' || byte == '\n'; }

// Removes the last character of the line and erases it on the screen.
void erase_last_character(TextScreen& screen, EntryLine& line) {
  --line.length;
  screen.write_text(ScreenText(kEraseOneCharacter, sizeof kEraseOneCharacter));
}

// Acts on one key press of the entry; returns true when it ends the entry.
bool act_on_key(TextScreen& screen, EntryLine& line, KeyPress key) {
  const std::uint8_t c = key.character;
  if (c == kEnter) return true;
  if (is_printable(c)) {
    if (line.length < kEntryCapacity) {
      line.text[line.length++] = static_cast<char>(c);
      screen.write_text(ScreenText(&line.text[line.length - 1], 1));
    }
  } else if (c == kBackspace || (c == 0 && key.key_code == kKeyCodeLeft)) {
    if (line.length > 0) erase_last_character(screen, line);
  } else if (c == kEscape) {
    while (line.length > 0) erase_last_character(screen, line);
  }
  // Every other key is ignored: nothing is stored or shown.
  return false;
}

}  // namespace

void read_entry_line(TextScreen& screen, KeySource& keys, EntryLine& line, ScreenText prompt,
                     bool add_question_mark, bool end_line_after) {
  screen.write_text(prompt);
  if (add_question_mark) screen.write_text("? ");
  line.length = 0;
  line.read_position = 0;
  const bool cursor_was_visible = screen.is_cursor_visible();
  screen.set_cursor_visible(true);
  while (!act_on_key(screen, line, read_key(keys))) {
  }
  screen.set_cursor_visible(cursor_was_visible);
  if (end_line_after) screen.end_line();
}

runtime::Extended next_entry_number(EntryLine& line) {
  int position = line.read_position;
  while (position < line.length && is_entry_blank(line.text[position])) ++position;
  const ParsedNumber number =
      parse_number_text(line.text + position, static_cast<std::size_t>(line.length - position));
  position += static_cast<int>(number.length);
  while (position < line.length && is_entry_blank(line.text[position])) ++position;
  if (position < line.length && line.text[position] == ',') {
    ++position;
    while (position < line.length && is_entry_blank(line.text[position])) ++position;
  }
  line.read_position = position;
  return number.value;
}

}  // namespace console
