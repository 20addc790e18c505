// The 80 x 25 text screen: a pure model of the cells, the output position
// and the cursor mark, with every rule of where a byte lands. It knows
// nothing of terminals; the renderer draws it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "console/screen/screen_text.h"

namespace console {

inline constexpr int kScreenRows = 25;
inline constexpr int kScreenColumns = 80;
inline constexpr int kTextAreaRows = 24;              // rows 1 to 24 scroll, row 25 never does
inline constexpr std::uint8_t kTextAttribute = 0x07;  // light grey on black
inline constexpr std::uint8_t kBlank = 0x20;

// Whether a cell's code shows as a blank: the blank itself, and codes 0 and
// 255, whose glyph is the blank too. The plain pages leave such cells out at
// a row's end, and the renderer takes one for another.
constexpr bool shows_blank(std::uint8_t code) {
  return code == kBlank || code == 0x00 || code == 0xFF;
}

// Returns whether `row` is a row of the screen (1 to 25).
constexpr bool is_row_in_range(int row) { return row >= 1 && row <= kScreenRows; }

// Returns whether `column` is a column of the screen (1 to 80).
constexpr bool is_column_in_range(int column) { return column >= 1 && column <= kScreenColumns; }

struct ScreenCell {
  std::uint8_t character = kBlank;
  std::uint8_t attribute = kTextAttribute;
  friend bool operator==(const ScreenCell&, const ScreenCell&) = default;
};

class TextScreen {
 public:
  // A blank screen, output position at row 1, column 1, cursor mark hidden.
  TextScreen() = default;

  // Takes the screen over unchanged with the output position at (row, column)
  // and the cursor mark hidden.
  void take_over(int row, int column);

  // Blanks all 2000 cells and puts the output position at row 1, column 1.
  void clear_screen();

  // Makes the cells of `row` from `first_column` to `last_column` the same
  // as those cells of `page`; the output position and the cursor mark stay.
  // Text printed once on a screen of its own is so put on this one as
  // printing it again would put it.
  void copy_cells(const TextScreen& page, int row, int first_column, int last_column);

  // Moves the output position; an omitted value keeps the current one.
  // Returns false and changes nothing when the row (tested first) or the
  // column is out of range. Defined below, so that a call with fixed values
  // comes down to the moves.
  bool locate_cursor(std::optional<int> row, std::optional<int> column);

  // Prints one output item: a new line first when it does not fit on the
  // rest of the row, then the bytes as by write_text.
  void print_text(ScreenText text);

  // Writes the bytes at the output position under the byte rules, with
  // wrapping and scrolling, without the fit rule.
  void write_text(ScreenText text);

  // Ends the output line, as the carriage-return byte does: a new line.
  void end_line();

  void set_cursor_visible(bool visible);
  bool is_cursor_visible() const { return cursor_shown_; }

  // Output position to column 1 of the next row, scrolling rows 1 to 24.
  void new_line();

  // Moves rows 2 to 24 up one row and blanks row 24; row 25 stays.
  void scroll_text_area();

  int cursor_row() const { return cursor_row_; }
  int cursor_column() const { return cursor_column_; }

  // The cell at (row, column), both counted from 1.
  const ScreenCell& cell(int row, int column) const { return cells_[row - 1][column - 1]; }

  // All the cells, row by row from row 1.
  using Cells = std::array<std::array<ScreenCell, kScreenColumns>, kScreenRows>;
  const Cells& cells() const { return cells_; }

  // How many beeps (BEL bytes) have been written since the start.
  std::uint64_t beep_count() const { return beep_count_; }

  // How many times the whole screen has been cleared since the start; lets
  // the renderer erase the terminal in one step instead of cell by cell.
  std::uint64_t clear_count() const { return clear_count_; }

 private:
  // The byte rules of write_text, one function per rule.
  void write_byte(std::uint8_t byte);
  void write_character(std::uint8_t code);
  void horizontal_tab();
  void beep();
  void cursor_home();
  void cursor_right();
  void cursor_left();
  void cursor_up();
  void cursor_down();
  void check_invariants() const;
  // Notes that `row` may hold other than blanks now.
  void note_written(int row) { written_rows_ |= std::uint32_t{1} << (row - 1); }

  Cells cells_{};
  // The rows that may hold other than blanks, row 1 in the lowest bit: a
  // row is noted when a character is stored in it, and the notes move with
  // the rows as they scroll; clearing blanks only those.
  std::uint32_t written_rows_ = 0;
  int cursor_row_ = 1;
  int cursor_column_ = 1;
  bool cursor_shown_ = false;
  std::uint64_t beep_count_ = 0;
  std::uint64_t clear_count_ = 0;
};

inline bool TextScreen::locate_cursor(std::optional<int> row, std::optional<int> column) {
  // The row is tested first, then the column; only both passing moves.
  if (row && !is_row_in_range(*row)) return false;
  if (column && !is_column_in_range(*column)) return false;
  cursor_row_ = row.value_or(cursor_row_);
  cursor_column_ = column.value_or(cursor_column_);
  return true;
}

}  // namespace console
