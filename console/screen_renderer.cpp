#include "console/screen_renderer.h"

#include <algorithm>
#include <cassert>
#include <string_view>

#include "console/code_page_437.h"

namespace console {

namespace {

// Control sequences the renderer builds (ECMA-48 / DEC private modes).
constexpr std::string_view kHideCursor = "\x1b[?25l";       // DECTCEM reset
constexpr std::string_view kShowCursor = "\x1b[?25h";       // DECTCEM set
constexpr std::string_view kTextColours = "\x1b[0;37;40m";  // SGR: light grey on black
constexpr std::string_view kResetColours = "\x1b[0m";       // SGR reset
constexpr std::string_view kEraseDisplay = "\x1b[2J";       // ED 2: whole screen
constexpr std::string_view kEraseToEndOfLine = "\x1b[K";    // EL 0: cursor to line end
constexpr char kBell = '\a';

// The UTF-8 bytes of one code page 437 glyph.
struct Glyph {
  char bytes[3];
  int length;
};

// Returns the UTF-8 glyphs of all 256 codes, built once from the code page.
const std::array<Glyph, 256>& glyphs() {
  static const std::array<Glyph, 256> table = [] {
    std::array<Glyph, 256> built{};
    for (int code = 0; code < 256; ++code) {
      built[code].length = encode_glyph_utf8(static_cast<std::uint8_t>(code), built[code].bytes);
    }
    return built;
  }();
  return table;
}

// Returns the code whose glyph a cell shows: codes 0 and 255 look like the
// blank, so a terminal showing one of them needs no redraw for another.
std::uint8_t shown_code(std::uint8_t code) { return (code == 0x00 || code == 0xFF) ? kBlank : code; }

// Returns the number of decimal digits of a positive number.
int digit_count(int value) {
  int digits = 1;
  while (value >= 10) {
    value /= 10;
    ++digits;
  }
  return digits;
}

// Returns the length of the shortest CUP sequence to (row, column):
// "ESC[H", "ESC[rH", "ESC[;cH" or "ESC[r;cH" (omitted parameters mean 1).
int positioning_length(int row, int column) {
  int length = 3;  // ESC [ H
  if (row > 1) length += digit_count(row);
  if (column > 1) length += 1 + digit_count(column);
  return length;
}

// Appends the shortest CUP sequence to (row, column).
void append_positioning(int row, int column, std::string& out) {
  out += "\x1b[";
  if (row > 1) out += std::to_string(row);
  if (column > 1) {
    out += ';';
    out += std::to_string(column);
  }
  out += 'H';
}

}  // namespace

void ScreenRenderer::set_terminal_size(int rows, int columns) {
  rows = std::max(rows, 1);
  columns = std::max(columns, 1);
  if (rows == terminal_rows_ && columns == terminal_columns_) return;
  terminal_rows_ = rows;
  terminal_columns_ = columns;
  invalidate();
}

void ScreenRenderer::invalidate() {
  content_known_ = false;
  colours_known_ = false;
  cursor_mark_shown_.reset();
  cursor_row_ = 0;
  cursor_column_ = 0;
}

int ScreenRenderer::drawn_rows() const { return std::min(terminal_rows_, kScreenRows); }

int ScreenRenderer::drawn_columns() const { return std::min(terminal_columns_, kScreenColumns); }

// Returns whether a drawn cell of `row` differs from what the terminal shows.
bool ScreenRenderer::row_changed(const TextScreen& screen, int row) const {
  for (int column = 1; column <= drawn_columns(); ++column) {
    if (shown_code(screen.cell(row, column).character) != shown_[row - 1][column - 1]) return true;
  }
  return false;
}

void ScreenRenderer::render(const TextScreen& screen, std::string& out) {
  const bool erase = !content_known_ || screen.clear_count() != clears_drawn_;
  bool cells_changed = erase;
  for (int row = 1; row <= drawn_rows() && !cells_changed; ++row) cells_changed = row_changed(screen, row);

  if (cells_changed) {
    // Hidden while drawing, so that the mark never flickers across the page.
    if (cursor_mark_shown_ != false) set_cursor_mark(false, out);
    set_colours(out);
    if (erase) erase_terminal(out);
    clears_drawn_ = screen.clear_count();
    content_known_ = true;
    for (int row = 1; row <= drawn_rows(); ++row) draw_row(screen, row, out);
  }

  for (; beeps_sounded_ < screen.beep_count(); ++beeps_sounded_) out += kBell;

  // The mark can only stand on a cell the terminal shows.
  const int row = screen.cursor_row();
  const int column = screen.cursor_column();
  const bool on_terminal = row <= drawn_rows() && column <= drawn_columns();
  if (on_terminal && (row != cursor_row_ || column != cursor_column_)) place_cursor(row, column, out);
  const bool mark_wanted = on_terminal && screen.is_cursor_visible();
  if (cursor_mark_shown_ != mark_wanted) set_cursor_mark(mark_wanted, out);
}

void ScreenRenderer::finish(const TextScreen& screen, std::string& out) {
  render(screen, out);
  out += kResetColours;
  colours_known_ = false;
  const int row = std::min(screen.cursor_row(), drawn_rows());
  const int column = std::min(screen.cursor_column(), drawn_columns());
  place_cursor(row, column, out);
  set_cursor_mark(true, out);
}

// Erases the whole terminal in the text colours; every cell is then blank
// and the cursor stays where it was.
void ScreenRenderer::erase_terminal(std::string& out) {
  assert(colours_known_);
  out += kEraseDisplay;
  for (auto& row : shown_) row.fill(kBlank);
}

// Draws the changed cells of one row: unchanged gaps are written through
// when that is shorter than a new positioning, and a changed tail of blanks
// is erased in one step when that is shorter than writing it.
void ScreenRenderer::draw_row(const TextScreen& screen, int row, std::string& out) {
  const int columns = drawn_columns();
  std::array<std::uint8_t, kScreenColumns> wanted{};
  for (int column = 1; column <= columns; ++column) {
    wanted[column - 1] = shown_code(screen.cell(row, column).character);
  }
  auto changed = [&](int column) { return wanted[column - 1] != shown_[row - 1][column - 1]; };

  int last_changed = 0;
  for (int column = columns; column >= 1 && last_changed == 0; --column) {
    if (changed(column)) last_changed = column;
  }
  if (last_changed == 0) return;

  // The blank tail: the columns from `tail` to the row's end that are all
  // blank in the model. Its changed cells may be erased by EL instead.
  int tail = columns + 1;
  while (tail > 1 && wanted[tail - 2] == kBlank) --tail;
  int erase_from = 0;
  if (last_changed >= tail) {
    int first_in_tail = tail;
    while (!changed(first_in_tail)) ++first_in_tail;
    // Writing the blanks leaves the cursor after them; when the output
    // position is there, erasing costs a positioning back to it as well.
    const int written_length = last_changed - first_in_tail + 1;  // one byte per blank
    int erase_length = static_cast<int>(kEraseToEndOfLine.size());
    if (screen.cursor_row() == row && screen.cursor_column() == last_changed + 1) {
      erase_length += positioning_length(row, last_changed + 1);
    }
    if (written_length > erase_length) {
      erase_from = first_in_tail;
      last_changed = 0;
      for (int column = first_in_tail - 1; column >= 1 && last_changed == 0; --column) {
        if (changed(column)) last_changed = column;
      }
    }
  }

  for (int column = 1; column <= last_changed; ++column) {
    if (!changed(column)) continue;
    move_to(row, column, out);
    write_cell(row, column, wanted[column - 1], out);
  }
  if (erase_from != 0) erase_to_end_of_row(row, erase_from, out);
}

// Brings the terminal cursor to (row, column) for writing: by writing the
// unchanged cells in between when the cursor is on the row to the left and
// that is no longer than a positioning, else by an absolute positioning.
void ScreenRenderer::move_to(int row, int column, std::string& out) {
  if (cursor_row_ == row && cursor_column_ == column) return;
  if (cursor_row_ == row && cursor_column_ >= 1 && cursor_column_ < column) {
    int gap_length = 0;
    for (int c = cursor_column_; c < column; ++c) gap_length += glyphs()[shown_[row - 1][c - 1]].length;
    if (gap_length <= positioning_length(row, column)) {
      for (int c = cursor_column_; c < column; ++c) write_cell(row, c, shown_[row - 1][c - 1], out);
      return;
    }
  }
  place_cursor(row, column, out);
}

// Writes one cell's glyph at the terminal cursor, which stands on it. After
// the terminal's last column the cursor is in the pending-wrap state, so its
// position counts as unknown until the next positioning.
void ScreenRenderer::write_cell(int row, int column, std::uint8_t code, std::string& out) {
  assert(cursor_row_ == row && cursor_column_ == column);
  const Glyph& glyph = glyphs()[code];
  out.append(glyph.bytes, static_cast<std::size_t>(glyph.length));
  shown_[row - 1][column - 1] = code;
  if (column >= terminal_columns_) {
    cursor_row_ = 0;
    cursor_column_ = 0;
  } else {
    cursor_column_ = column + 1;
  }
}

// Blanks the row from `column` to its end with EL; the cursor stays.
void ScreenRenderer::erase_to_end_of_row(int row, int column, std::string& out) {
  move_to(row, column, out);
  out += kEraseToEndOfLine;
  for (int c = column; c <= drawn_columns(); ++c) shown_[row - 1][c - 1] = kBlank;
}

// Places the terminal cursor with an absolute positioning (CUP).
void ScreenRenderer::place_cursor(int row, int column, std::string& out) {
  assert(row >= 1 && row <= terminal_rows_ && column >= 1 && column <= terminal_columns_);
  append_positioning(row, column, out);
  cursor_row_ = row;
  cursor_column_ = column;
}

// Sets light grey on black unless the terminal is known to have it.
void ScreenRenderer::set_colours(std::string& out) {
  if (colours_known_) return;
  out += kTextColours;
  colours_known_ = true;
}

// Shows or hides the cursor mark (DECTCEM).
void ScreenRenderer::set_cursor_mark(bool visible, std::string& out) {
  out += visible ? kShowCursor : kHideCursor;
  cursor_mark_shown_ = visible;
}

}  // namespace console
