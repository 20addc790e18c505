#include "console/screen_renderer.h"

#include <algorithm>
#include <cassert>
#include <string_view>
#include <vector>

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
constexpr std::string_view kHandBackLineEnd = "\r\n";  // CR LF: column 1 of the next row, scrolling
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

// Returns the length of the shortest CUF sequence over `count` columns:
// "ESC[C" for one, "ESC[nC" for more.
int forward_length(int count) { return count == 1 ? 3 : 3 + digit_count(count); }

// Appends the shortest CUF sequence over `count` columns.
void append_forward(int count, std::string& out) {
  out += "\x1b[";
  if (count > 1) out += std::to_string(count);
  out += 'C';
}

// Splits the notice into lines of at most `width` cells at its blanks; a
// word longer than a line is cut.
std::vector<std::string> wrap_at_blanks(const std::string& text, int width) {
  std::vector<std::string> lines;
  std::string line;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.size() + 1 + word.size() <= static_cast<std::size_t>(width)) {
      line += ' ';
      line += word;
      continue;
    }
    if (!line.empty()) lines.push_back(line);
    line.clear();
    while (word.size() > static_cast<std::size_t>(width)) {
      lines.push_back(word.substr(0, static_cast<std::size_t>(width)));
      word.erase(0, static_cast<std::size_t>(width));
    }
    line = word;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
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

TerminalSize needed_terminal_size(const TextScreen& screen) {
  TerminalSize needed{screen.cursor_row(), screen.cursor_column()};
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      if (shown_code(screen.cell(row, column).character) == kBlank) continue;
      needed.rows = std::max(needed.rows, row);
      needed.columns = std::max(needed.columns, column);
    }
  }
  return needed;
}

std::string terminal_size_notice(TerminalSize needed, TerminalSize terminal) {
  // The pages are made for 80 x 24 (row 25 is never needed by them); that
  // is what is asked for, or the full screen when row 25 holds text.
  const int rows = needed.rows > kTextAreaRows ? kScreenRows : kTextAreaRows;
  return "bobtale needs a terminal of " + std::to_string(kScreenColumns) + " x " + std::to_string(rows) +
         "; this one is " + std::to_string(terminal.columns) + " x " + std::to_string(terminal.rows) + ".";
}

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
  notice_shown_.clear();
  notice_rows_ = 0;
}

int ScreenRenderer::drawn_rows() const { return std::min(terminal_rows_, kScreenRows); }

int ScreenRenderer::drawn_columns() const { return std::min(terminal_columns_, kScreenColumns); }

// Returns the glyph codes the model wants on the drawn columns of `row`.
ScreenRenderer::Row ScreenRenderer::wanted_row(const TextScreen& screen, int row) const {
  Row wanted = shown_[row - 1];
  for (int column = 1; column <= drawn_columns(); ++column) {
    wanted[column - 1] = shown_code(screen.cell(row, column).character);
  }
  return wanted;
}

void ScreenRenderer::render(const TextScreen& screen, std::string& out) {
  const TerminalSize needed = needed_terminal_size(screen);
  if (needed.rows > terminal_rows_ || needed.columns > terminal_columns_) {
    const std::string notice = terminal_size_notice(needed, {terminal_rows_, terminal_columns_});
    if (notice != notice_shown_) show_notice(notice, out);
    for (; beeps_sounded_ < screen.beep_count(); ++beeps_sounded_) out += kBell;
    return;
  }
  if (!notice_shown_.empty()) {
    // The page comes back in full over the notice.
    notice_shown_.clear();
    notice_rows_ = 0;
    content_known_ = false;
  }

  const bool erase = !content_known_ || screen.clear_count() != clears_drawn_;
  drawing_.clear();
  flags_ = {};
  if (erase && content_known_) {
    // A cleared model on a terminal of known content: erasing and drawing
    // the page, or changing the cells that differ, whichever is shorter.
    // A page drawn again exactly as it was is drawn again in full, so that
    // the operator's key is seen to have been taken.
    // Changing the cells without erasing cannot cost less than this bound;
    // most pages drawn on another page need not be tried so.
    const std::size_t changing_at_least = changing_bytes_at_least(screen);
    const auto shown_before = shown_;
    const int row_before = cursor_row_;
    const int column_before = cursor_column_;
    draw_rows(screen, true, drawing_);
    if (changing_at_least < drawing_.size()) {
      const auto shown_erased = shown_;
      const int row_erased = cursor_row_;
      const int column_erased = cursor_column_;
      const DrawFlags flags_erased = flags_;
      shown_ = shown_before;
      cursor_row_ = row_before;
      cursor_column_ = column_before;
      flags_ = {};
      alternative_.clear();
      draw_rows(screen, false, alternative_);
      if (!alternative_.empty() && alternative_.size() < drawing_.size()) {
        drawing_.swap(alternative_);
      } else {
        shown_ = shown_erased;
        cursor_row_ = row_erased;
        cursor_column_ = column_erased;
        flags_ = flags_erased;
      }
    }
  } else {
    draw_rows(screen, erase, drawing_);
  }
  content_known_ = true;
  clears_drawn_ = screen.clear_count();

  const bool cells_drawn = flags_.glyphs || flags_.erases;
  // The mark is hidden while drawing moves the cursor across the page, so
  // that it never flickers there. A glyph written where the cursor stands,
  // or one move (then perhaps an erase that leaves the cursor where it is
  // wanted) needs no hiding.
  const bool crosses_page = (flags_.glyphs && flags_.moves > 0) || flags_.moves > 1;
  const bool hide = cursor_mark_shown_.has_value() ? (*cursor_mark_shown_ && crosses_page) : !drawing_.empty();
  if (hide) set_cursor_mark(false, out);
  if (cells_drawn) set_colours(out);
  out += drawing_;

  for (; beeps_sounded_ < screen.beep_count(); ++beeps_sounded_) out += kBell;

  const bool on_terminal = screen.cursor_row() <= drawn_rows() && screen.cursor_column() <= drawn_columns();
  const bool mark_wanted = on_terminal && screen.is_cursor_visible();
  if (cursor_mark_shown_ != mark_wanted) set_cursor_mark(mark_wanted, out);
}

void ScreenRenderer::finish(const TextScreen& screen, std::string& out) {
  render(screen, out);
  out += kResetColours;
  colours_known_ = false;
  // The row where whatever writes next starts, and whether reaching it
  // scrolls the terminal.
  int row = 0;
  if (!notice_shown_.empty()) {
    row = notice_rows_ + 1;
  } else {
    row = std::min(screen.cursor_row(), drawn_rows());
    if (std::min(screen.cursor_column(), drawn_columns()) > 1) ++row;
  }
  if (row <= terminal_rows_) {
    place_cursor(row, 1, out);
  } else {
    place_cursor(terminal_rows_, 1, out);
    out += kHandBackLineEnd;
    content_known_ = false;  // the terminal scrolled
  }
  set_cursor_mark(true, out);
}

// Returns a lower bound of the bytes that change the terminal's cells to
// the model's without erasing the screen: the glyphs of the changed
// non-blank cells, and per changed row at least one byte for its cells that
// become blank and a cursor move (3 bytes) to reach the row.
std::size_t ScreenRenderer::changing_bytes_at_least(const TextScreen& screen) const {
  const auto& glyph_table = glyphs();
  std::size_t bytes = 0;
  for (int row = 1; row <= drawn_rows(); ++row) {
    bool changed = false;
    int blanked = 0;
    for (int column = 1; column <= drawn_columns(); ++column) {
      const std::uint8_t code = shown_code(screen.cell(row, column).character);
      if (code == shown_[row - 1][column - 1]) continue;
      changed = true;
      if (code == kBlank) {
        ++blanked;
      } else {
        bytes += static_cast<std::size_t>(glyph_table[code].length);
      }
    }
    // Blanks cost one byte each, or three for EL.
    if (changed) bytes += 3 + static_cast<std::size_t>(std::min(blanked, 3));
  }
  return bytes;
}

// Draws every changed row of the drawn area (after erasing the terminal
// when `erase`), the row of the output position last so that its drawing
// can end where the cursor is wanted.
void ScreenRenderer::draw_rows(const TextScreen& screen, bool erase, std::string& out) {
  if (erase) {
    out += kEraseDisplay;
    flags_.erases = true;
    for (auto& row : shown_) row.fill(kBlank);
  }
  const int cursor_row = screen.cursor_row();
  const int cursor_column = screen.cursor_column();
  const bool on_terminal = cursor_row <= drawn_rows() && cursor_column <= drawn_columns();
  for (int row = 1; row <= drawn_rows(); ++row) {
    if (on_terminal && row == cursor_row) continue;
    RowWork work{row, &shown_[row - 1], wanted_row(screen, row), 0};
    if (work.wanted == shown_[row - 1]) continue;
    sweep(work, best_erase_column(work), &out);
    shown_[row - 1] = work.wanted;
  }
  if (on_terminal) {
    RowWork work{cursor_row, &shown_[cursor_row - 1], wanted_row(screen, cursor_row), cursor_column};
    sweep(work, best_erase_column(work), &out);
    shown_[cursor_row - 1] = work.wanted;
  }
}

// Returns the column from which EL makes the row's drawing shortest, or 0
// when writing the changed cells alone is shortest. EL is tried where a run
// of blanks of the model starts and at the first cell of the run that
// changes to a blank, in the runs that have such a cell; on a tie the later
// column (least erased) wins, and no erase at all before that.
int ScreenRenderer::best_erase_column(const RowWork& work) {
  int best = 0;
  int best_cost = -1;  // not yet known: no erase column to weigh so far
  auto consider = [&](int column) {
    if (best_cost < 0) best_cost = sweep(work, 0, nullptr);
    const int cost = sweep(work, column, nullptr);
    if (cost < best_cost || (cost == best_cost && best != 0 && column > best)) {
      best_cost = cost;
      best = column;
    }
  };
  const int columns = drawn_columns();
  for (int run_start = 1; run_start <= columns;) {
    if (work.wanted[run_start - 1] != kBlank) {
      ++run_start;
      continue;
    }
    int run_end = run_start;
    int first_changed = 0;
    for (; run_end <= columns && work.wanted[run_end - 1] == kBlank; ++run_end) {
      if (first_changed == 0 && (*work.shown)[run_end - 1] != kBlank) first_changed = run_end;
    }
    if (first_changed != 0) {
      consider(run_start);
      if (first_changed != run_start) consider(first_changed);
    }
    run_start = run_end;
  }
  return best;
}

// Returns the bytes of drawing one row from left to right: each changed cell
// written, or, from `erase_from` on (0: nowhere), the row erased with EL and
// its non-blank cells written; then the cursor brought to the row's final
// column. Appends those bytes to `out` and updates the terminal's state
// unless `out` is null.
int ScreenRenderer::sweep(const RowWork& work, int erase_from, std::string* out) {
  const Row& shown = *work.shown;
  const Row& wanted = work.wanted;
  const auto& glyph_table = glyphs();
  int column_at = cursor_row_ == work.row ? cursor_column_ : 0;  // 0: the cursor is elsewhere
  int cost = 0;
  auto move = [&](int to) {
    cost += cross(work.row, column_at, to, erase_from, shown, out);
    column_at = to;
  };
  for (int column = 1; column <= drawn_columns(); ++column) {
    if (column == erase_from) {
      move(column);
      cost += static_cast<int>(kEraseToEndOfLine.size());
      if (out != nullptr) {
        *out += kEraseToEndOfLine;
        flags_.erases = true;
      }
    }
    const bool erased = erase_from != 0 && column >= erase_from;
    const std::uint8_t code = wanted[column - 1];
    if (erased ? code == kBlank : code == shown[column - 1]) continue;
    move(column);
    const Glyph& glyph = glyph_table[code];
    cost += glyph.length;
    if (out != nullptr) {
      out->append(glyph.bytes, static_cast<std::size_t>(glyph.length));
      flags_.glyphs = true;
    }
    // After the terminal's last column a wrap is pending: position unknown.
    column_at = column >= terminal_columns_ ? 0 : column + 1;
  }
  if (work.final_column != 0) move(work.final_column);
  if (out != nullptr) {
    cursor_row_ = column_at == 0 ? 0 : work.row;
    cursor_column_ = column_at;
  }
  return cost;
}

// Returns the bytes that bring the cursor from `from` (0: unknown) to `to`
// on `row`: none when it is there; else the shortest of writing the cells
// in between again (as the terminal shows them: blank from `erase_from`
// on), CUF and CUP. Appends them to `out` unless it is null.
int ScreenRenderer::cross(int row, int from, int to, int erase_from, const Row& shown, std::string* out) {
  if (from == to) return 0;
  const auto& glyph_table = glyphs();
  auto shown_code_at = [&](int column) {
    return erase_from != 0 && column >= erase_from ? kBlank : shown[column - 1];
  };
  const int positioning = positioning_length(row, to);
  int written = positioning + 1;
  int forward = positioning + 1;
  if (from != 0 && from < to) {
    forward = forward_length(to - from);
    written = 0;
    for (int column = from; column < to && written <= positioning; ++column) {
      written += glyph_table[shown_code_at(column)].length;
    }
  }
  if (written < forward && written <= positioning) {
    if (out != nullptr) {
      for (int column = from; column < to; ++column) {
        const Glyph& glyph = glyph_table[shown_code_at(column)];
        out->append(glyph.bytes, static_cast<std::size_t>(glyph.length));
      }
      flags_.glyphs = true;
    }
    return written;
  }
  if (out != nullptr) {
    if (forward < positioning) {
      append_forward(to - from, *out);
    } else {
      append_positioning(row, to, *out);
    }
    ++flags_.moves;
  }
  return std::min(forward, positioning);
}

// Shows the size notice from row 1 on an erased terminal, wrapped to its
// width, with the cursor mark hidden.
void ScreenRenderer::show_notice(const std::string& notice, std::string& out) {
  if (cursor_mark_shown_ != false) set_cursor_mark(false, out);
  set_colours(out);
  out += kEraseDisplay;
  const std::vector<std::string> lines = wrap_at_blanks(notice, terminal_columns_);
  notice_rows_ = std::min(static_cast<int>(lines.size()), terminal_rows_);
  for (int row = 1; row <= notice_rows_; ++row) {
    append_positioning(row, 1, out);
    out += lines[static_cast<std::size_t>(row - 1)];
  }
  cursor_row_ = 0;  // after the last column a wrap may be pending
  cursor_column_ = 0;
  notice_shown_ = notice;
  content_known_ = false;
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
