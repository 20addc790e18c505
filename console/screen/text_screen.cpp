#include "console/screen/text_screen.h"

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

// Sixteen bytes as one value: a run of characters is looked at and stored
// sixteen at a time, each character interleaved with its attribute in one
// step.
using SixteenBytes = std::uint8_t __attribute__((vector_size(16)));
static_assert(sizeof(ScreenCell) == 2 && offsetof(ScreenCell, character) == 0);

// Stores the sixteen characters from `text` in the text colours, unless one
// of them is below 32 (a control byte may be among them); returns whether
// it stored them.
bool store_sixteen_characters(const std::uint8_t* text, ScreenCell* cells) {
  SixteenBytes characters;
  std::memcpy(&characters, text, sizeof characters);
  const SixteenBytes below_32 = characters < 32;
  std::uint64_t halves[2];
  std::memcpy(halves, &below_32, sizeof halves);
  if ((halves[0] | halves[1]) != 0) return false;
  constexpr SixteenBytes kAttributes = {
      kTextAttribute, kTextAttribute, kTextAttribute, kTextAttribute,
      kTextAttribute, kTextAttribute, kTextAttribute, kTextAttribute,
      kTextAttribute, kTextAttribute, kTextAttribute, kTextAttribute,
      kTextAttribute, kTextAttribute, kTextAttribute, kTextAttribute};
  const SixteenBytes first = __builtin_shufflevector(characters, kAttributes, 0, 16, 1, 17, 2, 18,
                                                     3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
  const SixteenBytes second = __builtin_shufflevector(characters, kAttributes, 8, 24, 9, 25, 10, 26,
                                                      11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
  std::memcpy(static_cast<void*>(cells), &first, sizeof first);
  std::memcpy(static_cast<void*>(cells + 8), &second, sizeof second);
  return true;
}

// Stores the run of characters that starts at `text` (no control byte) up
// to the first control byte or to `limit`, in the text colours from `cells`
// on, and returns where the run ends.
const std::uint8_t* store_characters(const std::uint8_t* text, const std::uint8_t* limit,
                                     ScreenCell* cells) {
  const std::uint8_t* next = text;
  // Sixteen at a time while none of them is below 32; with fewer than
  // sixteen left, the sixteen up to the limit at once (stored again over
  // the ones before them) when the run has as many; else byte by byte.
  while (limit - next >= 16 && store_sixteen_characters(next, cells + (next - text))) next += 16;
  if (limit - next < 16 && limit - text >= 16 &&
      store_sixteen_characters(limit - 16, cells + (limit - 16 - text))) {
    return limit;
  }
  for (; next < limit && !is_control_byte(*next); ++next) {
    cells[next - text] = ScreenCell{*next, kTextAttribute};
  }
  return next;
}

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
  note_written(cursor_row_);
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
  // Only the rows written since they were blank can hold anything else.
  for (int row = 0; row < kScreenRows; ++row) {
    if ((written_rows_ >> row & 1) != 0) cells_[row].fill(ScreenCell{kBlank, kTextAttribute});
  }
  written_rows_ = 0;
  cursor_row_ = 1;
  cursor_column_ = 1;
  ++clear_count_;
}

void TextScreen::copy_cells(const TextScreen& page, int row, int first_column, int last_column) {
  assert(is_on_screen(row, first_column) && is_on_screen(row, last_column));
  assert(first_column <= last_column);
  const auto& from = page.cells_[row - 1];
  std::copy(from.begin() + (first_column - 1), from.begin() + last_column,
            cells_[row - 1].begin() + (first_column - 1));
  // The row may hold other than blanks now where the page's row may.
  written_rows_ |= page.written_rows_ & (std::uint32_t{1} << (row - 1));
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
    const std::uint8_t* const run_end =
        store_characters(next, limit, &cells_[cursor_row_ - 1][cursor_column_ - 1]);
    note_written(cursor_row_);
    cursor_column_ += static_cast<int>(run_end - next);
    next = run_end;
    if (cursor_column_ > kScreenColumns) new_line();
  }
}

void TextScreen::end_line() { new_line(); }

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
  // Rows 1 to 23 are what rows 2 to 24 were, row 24 is blank, row 25 stays.
  constexpr std::uint32_t kRowsAboveLast = (std::uint32_t{1} << (kTextAreaRows - 1)) - 1;
  constexpr std::uint32_t kStatusRow = std::uint32_t{1} << (kScreenRows - 1);
  written_rows_ = (written_rows_ >> 1 & kRowsAboveLast) | (written_rows_ & kStatusRow);
}

}  // namespace console
