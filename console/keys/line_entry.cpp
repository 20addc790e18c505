#include "console/keys/line_entry.h"

#include "console/keys/key_polling.h"
#include "console/numbers/number_syntax.h"

namespace console {
namespace {

constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kEnter = 13;
constexpr std::uint8_t kEscape = 27;

// Cursor left, a blank, cursor left again: the erased cell is blank and the
// cursor stands on it, across a row boundary too.
constexpr char kEraseOneCharacter[] = {29, ' ', 29};

bool is_printable(std::uint8_t character) { return character >= 32 && character <= 126; }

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

bool read_entry_line(TextScreen& screen, KeySource& keys, EntryLine& line, ScreenText prompt) {
  screen.write_text(prompt);
  line.length = 0;
  const bool cursor_was_visible = screen.is_cursor_visible();
  screen.set_cursor_visible(true);
  bool entered = true;
  for (;;) {
    const std::optional<KeyPress> key = read_key(keys);
    if (!key) {
      // Only an orderly end enters the typed text; a lost input enters nothing.
      entered = keys.input_end() == InputEnd::kEnded && line.length > 0;
      break;
    }
    if (act_on_key(screen, line, *key)) break;
  }
  screen.set_cursor_visible(cursor_was_visible);
  if (entered) screen.end_line();
  return entered;
}

runtime::Extended next_entry_number(const EntryLine& line) {
  int position = 0;
  while (position < line.length && is_entry_blank(line.text[position])) ++position;
  return parse_number_text(line.text + position, static_cast<std::size_t>(line.length - position))
      .value;
}

}  // namespace console
