#include "console/text_screen.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>
#include <cstring>
#include <initializer_list>

namespace console {

namespace {

// The control bytes of write_text, by their ASCII names.
constexpr std::uint8_t kBell = 7;             // BEL: a beep
constexpr std::uint8_t kHorizontalTab = 9;    // HT: blanks up to the next tab stop
constexpr std::uint8_t kLineFeed = 10;        // LF: new line
constexpr std::uint8_t kVerticalTab = 11;     // VT: cursor home
constexpr std::uint8_t kFormFeed = 12;        // FF: clear screen
constexpr std::uint8_t kCarriageReturn = 13;  // CR: new line
constexpr std::uint8_t kCursorRight = 28;     // FS
constexpr std::uint8_t kCursorLeft = 29;      // GS
constexpr std::uint8_t kCursorUp = 30;        // RS
constexpr std::uint8_t kCursorDown = 31;      // US

constexpr int kTabWidth = 8;

// The ten control bytes that act instead of being shown, as a table of all
// 256 bytes.
constexpr auto kControlBytes = [] {
  std::array<bool, 256> table{};
  for (const std::uint8_t byte :
       {kBell, kHorizontalTab, kLineFeed, kVerticalTab, kFormFeed, kCarriageReturn, kCursorRight,
        kCursorLeft, kCursorUp, kCursorDown}) {
    table[byte] = true;
  }
  return table;
}();

// Returns whether a byte is a control byte. Every control byte is below 32,
// so the text of the pages passes the first test alone.
bool is_control_byte(std::uint8_t byte) { return byte < 32 && kControlBytes[byte]; }

// Returns whether one of the eight bytes from `bytes` is below 32: a byte
// below 32 borrows into its top bit when 32 is taken from it, unless that top
// bit was set already (bytes from 128 up are never below 32).
bool has_byte_below_32(const std::uint8_t* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  constexpr std::uint64_t kThirtyTwos = 0x2020202020202020;
  constexpr std::uint64_t kTopBits = 0x8080808080808080;
  return ((word - kThirtyTwos) & ~word & kTopBits) != 0;
}

// Returns whether `row` is a row of the screen (1 to 25).
bool is_row_in_range(int row) { return row >= 1 && row <= kScreenRows; }

// Returns whether `column` is a column of the screen (1 to 80).
bool is_column_in_range(int column) { return column >= 1 && column <= kScreenColumns; }

// Returns whether (row, column) is a cell of the screen.
[[maybe_unused]] bool is_on_screen(int row, int column) {
  return is_row_in_range(row) && is_column_in_range(column);
}

// Returns the number of blanks a tab writes from `column`: one to eight, up
// to the next tab stop (columns 9, 17, ..., 73) or to the row's end.
int tab_width_from(int column) { return kTabWidth - (column - 1) % kTabWidth; }

// Returns whether an item of `length` bytes printed from `column` runs past
// column 80, so that the item-fit rule asks for a new line first.
bool item_overflows_row(int column, std::size_t length) {
  return static_cast<std::size_t>(column - 1) + length > static_cast<std::size_t>(kScreenColumns);
}

}  // namespace

// Writes one byte under the byte rules: the ten control bytes act, every
// other byte (0, 8 and 255 included) is stored as a character.
void TextScreen::write_byte(std::uint8_t byte) {
  switch (byte) {
    case kBell: beep(); break;
    case kHorizontalTab: horizontal_tab(); break;
    case kLineFeed: new_line(); break;
    case kVerticalTab: cursor_home(); break;
    case kFormFeed: clear_screen(); break;
    case kCarriageReturn: new_line(); break;
    case kCursorRight: cursor_right(); break;
    case kCursorLeft: cursor_left(); break;
    case kCursorUp: cursor_up(); break;
    case kCursorDown: cursor_down(); break;
    default: write_character(byte); break;
  }
  check_invariants();
}

// Stores a character at the output position in the text colours and moves
// on; leaving column 80 makes the new line at once (the cursor never rests
// beyond the right edge).
void TextScreen::write_character(std::uint8_t code) {
  cells_[cursor_row_ - 1][cursor_column_ - 1] = ScreenCell{code, kTextAttribute};
  ++cursor_column_;
  if (cursor_column_ > kScreenColumns) new_line();
}

// HT: writes blanks as characters up to the next tab stop; from column 73 on
// this fills the row and wraps.
void TextScreen::horizontal_tab() {
  for (int blanks = tab_width_from(cursor_column_); blanks > 0; --blanks) write_character(kBlank);
}

// BEL: counts a beep for the renderer to sound; the cursor stays.
void TextScreen::beep() { ++beep_count_; }

// VT: cursor to row 1, column 1; nothing is cleared.
void TextScreen::cursor_home() {
  cursor_row_ = 1;
  cursor_column_ = 1;
}

// FS: one column right; from column 80 to column 1 of the next row on rows 1
// to 23, no move in column 80 of rows 24 and 25 (never scrolls).
void TextScreen::cursor_right() {
  if (cursor_column_ < kScreenColumns) {
    ++cursor_column_;
  } else if (cursor_row_ < kTextAreaRows) {
    ++cursor_row_;
    cursor_column_ = 1;
  }
}

// GS: one column left; from column 1 to column 80 of the row above, no move
// at row 1, column 1.
void TextScreen::cursor_left() {
  if (cursor_column_ > 1) {
    --cursor_column_;
  } else if (cursor_row_ > 1) {
    --cursor_row_;
    cursor_column_ = kScreenColumns;
  }
}

// RS: one row up in the same column; no move on row 1.
void TextScreen::cursor_up() {
  if (cursor_row_ > 1) --cursor_row_;
}

// US: one row down in the same column on rows 1 to 23; no move on rows 24
// and 25 (it never reaches row 25 and never scrolls).
void TextScreen::cursor_down() {
  if (cursor_row_ < kTextAreaRows) ++cursor_row_;
}

// Asserts the output position is a cell of the screen.
void TextScreen::check_invariants() const { assert(is_on_screen(cursor_row_, cursor_column_)); }

void TextScreen::take_over(int row, int column) {
  // The position comes from the terminal: clamp it onto the screen.
  cursor_row_ = std::clamp(row, 1, kScreenRows);
  cursor_column_ = std::clamp(column, 1, kScreenColumns);
  cursor_shown_ = false;
  check_invariants();
}

void TextScreen::clear_screen() {
  for (auto& row : cells_) row.fill(ScreenCell{kBlank, kTextAttribute});
  cursor_row_ = 1;
  cursor_column_ = 1;
  ++clear_count_;
}

bool TextScreen::locate_cursor(std::optional<int> row, std::optional<int> column) {
  // The row is tested first, then the column; only both passing moves.
  if (row && !is_row_in_range(*row)) return false;
  if (column && !is_column_in_range(*column)) return false;
  cursor_row_ = row.value_or(cursor_row_);
  cursor_column_ = column.value_or(cursor_column_);
  check_invariants();
  return true;
}

void TextScreen::print_text(ScreenText text) {
  if (text.empty()) return;
  if (item_overflows_row(cursor_column_, text.size())) new_line();
  write_text(text);
}

void TextScreen::write_text(ScreenText text) {
  const auto* next = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto* const end = next + text.size();
  while (next < end) {
    if (is_control_byte(*next)) {
      write_byte(*next++);
      continue;
    }
    // A run of characters up to the row's end is stored in one go; the
    // wrap after column 80 is the same as for a single character.
    const auto room = static_cast<std::ptrdiff_t>(kScreenColumns - cursor_column_ + 1);
    const std::uint8_t* const limit = end - next < room ? end : next + room;
    const std::uint8_t* run_end = next + 1;
    // Eight bytes at a time while none of them is below 32 (no control byte
    // can be among them), then byte by byte.
    while (limit - run_end >= 8 && !has_byte_below_32(run_end)) run_end += 8;
    while (run_end < limit && !is_control_byte(*run_end)) ++run_end;
    ScreenCell* const cell = &cells_[cursor_row_ - 1][cursor_column_ - 1];
    const auto length = static_cast<int>(run_end - next);
    for (int i = 0; i < length; ++i) cell[i] = ScreenCell{next[i], kTextAttribute};
    next = run_end;
    cursor_column_ += length;
    if (cursor_column_ > kScreenColumns) new_line();
  }
}

void TextScreen::end_line() { write_text("\r"); }

void TextScreen::set_cursor_visible(bool visible) { cursor_shown_ = visible; }

void TextScreen::new_line() {
  cursor_column_ = 1;
  if (cursor_row_ < kTextAreaRows) {
    ++cursor_row_;
  } else {
    // Row 24 stays on row 24; row 25 comes up to row 24. Either way the text
    // area scrolls and row 25 keeps its content.
    cursor_row_ = kTextAreaRows;
    scroll_text_area();
  }
  check_invariants();
}

void TextScreen::scroll_text_area() {
  std::move(cells_.begin() + 1, cells_.begin() + kTextAreaRows, cells_.begin());
  cells_[kTextAreaRows - 1].fill(ScreenCell{kBlank, kTextAttribute});
}

}  // namespace console
