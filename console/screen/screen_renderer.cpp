#include "console/screen/screen_renderer.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <string_view>
#include <utility>

#include "console/screen/code_page_437.h"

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

// Returns the code whose glyph a cell shows: codes 0 and 255 look like the
// blank, so a terminal showing one of them needs no redraw for another.
std::uint8_t shown_code(std::uint8_t code) { return shows_blank(code) ? kBlank : code; }

// Returns the number of decimal digits of a positive number.
constexpr int digit_count(int value) {
  int digits = 1;
  while (value >= 10) {
    value /= 10;
    ++digits;
  }
  return digits;
}

// Returns the length of the shortest CUP sequence to (row, column):
// "ESC[H", "ESC[rH", "ESC[;cH" or "ESC[r;cH" (omitted parameters mean 1).
constexpr int positioning_length(int row, int column) {
  int length = 3;  // ESC [ H
  if (row > 1) length += digit_count(row);
  if (column > 1) length += 1 + digit_count(column);
  return length;
}

// Returns the length of the shortest CUF sequence over `count` columns:
// "ESC[C" for one, "ESC[nC" for more.
constexpr int forward_length(int count) { return count == 1 ? 3 : 3 + digit_count(count); }

// The fewest bytes of any cursor move: ESC[H, or ESC[C.
constexpr int kShortestMove = std::min(positioning_length(1, 1), forward_length(1));

// Appends the shortest CUF sequence over `count` columns.
void append_forward(int count, std::string& out) {
  out += "\x1b[";
  if (count > 1) out += std::to_string(count);
  out += 'C';
}

// The notice's text, held in place: 49 bytes besides its four numbers of
// at most 11 characters each, and the C string's end.
using NoticeText = std::array<char, 96>;

// Writes into `text` the notice shown on a terminal of `terminal` instead of
// the screen, asking for `asked`: "bobtale needs a terminal of 80 x 24; this
// one is 60 x 20.", one line, not yet wrapped; returns it.
std::string_view terminal_size_notice(TerminalSize asked, TerminalSize terminal, NoticeText& text) {
  const int length = std::snprintf(text.data(), text.size(),
                                   "bobtale needs a terminal of %d x %d; this one is %d x %d.",
                                   asked.columns, asked.rows, terminal.columns, terminal.rows);
  return {text.data(), std::min(static_cast<std::size_t>(std::max(length, 0)), text.size() - 1)};
}

// Calls `line` with each line of `text` broken at its blanks into lines of
// at most `width` cells; a word longer than a line is cut. A line is always
// a piece of the text, so nothing is copied.
template <typename Line>
void for_each_wrapped_line(std::string_view text, std::size_t width, Line line) {
  std::size_t line_start = 0;
  std::size_t line_length = 0;  // 0: no line begun
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view word = text.substr(start, end - start);
    std::size_t word_start = start;
    start = end + 1;
    if (line_length != 0 && line_length + 1 + word.size() <= width) {
      line_length += 1 + word.size();
      continue;
    }
    if (line_length != 0) line(text.substr(line_start, line_length));
    while (word.size() > width) {
      line(word.substr(0, width));
      word.remove_prefix(width);
      word_start += width;
    }
    line_start = word_start;
    line_length = word.size();
  }
  if (line_length != 0) line(text.substr(line_start, line_length));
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
  known_.cursor_row = 0;
  known_.cursor_column = 0;
  notice_rows_asked_ = 0;
  notice_rows_ = 0;
}

int ScreenRenderer::drawn_rows() const { return std::min(terminal_rows_, kScreenRows); }

int ScreenRenderer::drawn_columns() const { return std::min(terminal_columns_, kScreenColumns); }

int ScreenRenderer::column_after_glyph(int column) const {
  return column >= terminal_columns_ ? 0 : column + 1;
}

// Returns the glyph codes the model wants on the drawn columns of `row`,
// the others as `shown`.
ScreenRenderer::Row ScreenRenderer::wanted_row(const TextScreen& screen, const Row& shown,
                                               int row) const {
  Row wanted = shown;
  for (int column = 1; column <= drawn_columns(); ++column) {
    wanted[column - 1] = shown_code(screen.cell(row, column).character);
  }
  return wanted;
}

// Returns the work of drawing `row` of `terminal` as `wanted`, the cursor
// ending in `final_column` (0: anywhere).
ScreenRenderer::RowWork ScreenRenderer::row_work(int row, const KnownTerminal& terminal,
                                                 const Row& wanted, int final_column) const {
  RowWork work{};
  work.row = row;
  work.shown = &terminal.cells[row - 1];
  work.wanted = wanted;
  work.start_column = terminal.cursor_row == row ? terminal.cursor_column : 0;
  work.final_column = final_column;
  const auto& glyph_table = utf8_glyphs();
  for (int c = 1; c <= drawn_columns(); ++c)
    work.glyph_bytes_to[c] = work.glyph_bytes_to[c - 1] + glyph_table[wanted[c - 1]].length;
  return work;
}

// Returns the cheapest way to bring the cursor from column `from` (0:
// unknown) to column `to` of the work's row, and its bytes: nothing when it
// is there; else the shortest of writing the cells in between again, CUF
// and CUP (on a tie: CUP before CUF, and writing only when shorter than CUF).
// Moving forward, the cursor crosses only cells already drawn, which show
// the wanted glyphs (unchanged, or erased and blank in the model).
ScreenRenderer::CursorMove ScreenRenderer::cheapest_move(const RowWork& work, int from, int to) {
  if (from == to) return {MoveKind::kNone, 0};
  const int positioning = positioning_length(work.row, to);
  if (from == 0 || from > to) return {MoveKind::kPosition, positioning};
  const int rewrite = work.glyph_bytes_to[to - 1] - work.glyph_bytes_to[from - 1];
  const int forward = forward_length(to - from);
  if (rewrite < forward && rewrite <= positioning) return {MoveKind::kRewrite, rewrite};
  if (forward < positioning) return {MoveKind::kForward, forward};
  return {MoveKind::kPosition, positioning};
}

int ScreenRenderer::size_notice_rows(const TextScreen& screen) const {
  if (terminal_rows_ >= kScreenRows && terminal_columns_ >= kScreenColumns) return 0;
  // The pages are made for 80 x 24 (row 25 is never needed by them); the
  // full screen is asked for when row 25 holds text or the output position.
  bool row_25_needed = screen.cursor_row() == kScreenRows;
  for (int column = 1; column <= kScreenColumns && !row_25_needed; ++column)
    row_25_needed = shown_code(screen.cell(kScreenRows, column).character) != kBlank;
  const int rows = row_25_needed ? kScreenRows : kTextAreaRows;
  return rows > terminal_rows_ || terminal_columns_ < kScreenColumns ? rows : 0;
}

void ScreenRenderer::render(const TextScreen& screen, std::string& out) {
  const int notice_rows_asked = size_notice_rows(screen);
  if (notice_rows_asked != 0) {
    if (notice_rows_asked != notice_rows_asked_) show_notice(notice_rows_asked, out);
    for (; beeps_sounded_ < screen.beep_count(); ++beeps_sounded_) out += kBell;
    return;
  }
  if (notice_rows_asked_ != 0) {
    // The page comes back in full over the notice.
    notice_rows_asked_ = 0;
    notice_rows_ = 0;
    content_known_ = false;
  }

  const bool erase = !content_known_ || screen.clear_count() != clears_drawn_;
  drawing_.terminal = known_;
  drawing_.flags = {};
  drawing_.bytes.clear();
  draw_rows(screen, erase, drawing_);
  if (erase && content_known_) {
    // A cleared model on a terminal of known content: erasing and drawing
    // the page, or changing the cells that differ, whichever is shorter.
    // A page drawn again exactly as it was is drawn again in full, so that
    // the operator's key is seen to have been taken.
    // Changing the cells without erasing cannot cost less than these
    // bounds, a quick one and a close one. It is tried only when the quick
    // one is under half of the erasing: a page drawn on another page is
    // then not weighed twice (the time goes into the response), and a page
    // drawn on itself, or nearly so, is still changed cell by cell.
    const std::size_t erasing = drawing_.bytes.size();
    if (2 * changed_glyph_bytes(screen) < erasing) {
      alternative_.terminal = known_;
      alternative_.flags = {};
      alternative_.bytes.clear();
      const bool shorter = changing_bytes_at_least(screen) < erasing &&
                           draw_rows(screen, false, alternative_, erasing) &&
                           !alternative_.bytes.empty();
      if (shorter) std::swap(drawing_, alternative_);
    }
  }
  known_ = drawing_.terminal;
  content_known_ = true;
  clears_drawn_ = screen.clear_count();

  const DrawFlags& flags = drawing_.flags;
  const bool cells_drawn = flags.glyphs || flags.erases;
  // The mark is hidden while drawing moves the cursor across the page, so
  // that it never flickers there. A glyph written where the cursor stands,
  // or one move (then perhaps an erase that leaves the cursor where it is
  // wanted) needs no hiding.
  const bool crosses_page = (flags.glyphs && flags.moves > 0) || flags.moves > 1;
  const bool hide = cursor_mark_shown_.has_value() ? (*cursor_mark_shown_ && crosses_page)
                                                   : !drawing_.bytes.empty();
  if (hide) set_cursor_mark(false, out);
  if (cells_drawn) set_colours(out);
  out += drawing_.bytes;

  for (; beeps_sounded_ < screen.beep_count(); ++beeps_sounded_) out += kBell;

  const bool on_terminal =
      screen.cursor_row() <= drawn_rows() && screen.cursor_column() <= drawn_columns();
  const bool mark_wanted = on_terminal && screen.is_cursor_visible();
  if (cursor_mark_shown_ != mark_wanted) set_cursor_mark(mark_wanted, out);
}

void ScreenRenderer::finish(const TextScreen& screen, std::string& out) {
  render(screen, out);
  out += kResetColours;
  colours_known_ = false;
  const int row = hand_back_row(screen);
  if (row <= terminal_rows_) {
    place_cursor(row, 1, out);
  } else {
    place_cursor(terminal_rows_, 1, out);
    out += kHandBackLineEnd;
    content_known_ = false;  // the terminal scrolled
  }
  set_cursor_mark(true, out);
}

// The row where whatever writes next starts: the output position's, or the
// next one when the output position is not in column 1; after the size
// notice, the row after it.
int ScreenRenderer::hand_back_row(const TextScreen& screen) const {
  if (notice_rows_asked_ != 0) return notice_rows_ + 1;
  const int row = std::min(screen.cursor_row(), drawn_rows());
  return std::min(screen.cursor_column(), drawn_columns()) > 1 ? row + 1 : row;
}

bool ScreenRenderer::cursor_at_hand_back(const TextScreen& screen) const {
  return known_.cursor_column == 1 && known_.cursor_row == hand_back_row(screen);
}

ScreenRenderer::ChangeBounds ScreenRenderer::change_bounds(const TextScreen& screen) const {
  return {changed_glyph_bytes(screen), changing_bytes_at_least(screen)};
}

// Returns a quick estimate from below of the bytes that change the known
// terminal's cells to the model's without erasing the screen: per changed
// row the shortest cursor move into it, the glyphs of its changed non-blank
// cells and, for its cells that change to blanks, a byte each or EL for all
// of them. Only the row of the terminal's cursor may need less, by the
// bytes of its move.
std::size_t ScreenRenderer::changed_glyph_bytes(const TextScreen& screen) const {
  const auto& glyph_table = utf8_glyphs();
  std::size_t bytes = 0;
  for (int row = 1; row <= drawn_rows(); ++row) {
    bool changed = false;
    int blanked = 0;
    for (int column = 1; column <= drawn_columns(); ++column) {
      const std::uint8_t code = shown_code(screen.cell(row, column).character);
      if (code == known_.cells[row - 1][column - 1]) continue;
      changed = true;
      if (code == kBlank) {
        ++blanked;
      } else {
        bytes += static_cast<std::size_t>(glyph_table[code].length);
      }
    }
    if (!changed) continue;
    bytes += static_cast<std::size_t>(kShortestMove) +
             std::min(static_cast<std::size_t>(blanked), kEraseToEndOfLine.size());
  }
  return bytes;
}

// Returns a lower bound of the bytes that change the known terminal's
// cells to the model's without erasing the screen: each changed row's
// cheapest drawing, the cursor's row counted as if it were drawn first and
// last.
std::size_t ScreenRenderer::changing_bytes_at_least(const TextScreen& screen) const {
  const int cursor_row = screen.cursor_row();
  const bool on_terminal = cursor_row <= drawn_rows() && screen.cursor_column() <= drawn_columns();
  std::size_t bytes = 0;
  for (int row = 1; row <= drawn_rows(); ++row) {
    const bool final_row = on_terminal && row == cursor_row;
    const Row& shown = known_.cells[row - 1];
    const Row wanted = wanted_row(screen, shown, row);
    if (!final_row && wanted == shown) continue;
    int row_bytes = 0;
    best_erase_column(row_work(row, known_, wanted, final_row ? screen.cursor_column() : 0),
                      &row_bytes);
    bytes += static_cast<std::size_t>(row_bytes);
  }
  return bytes;
}

// Draws every changed row of the drawn area (after erasing the terminal
// when `erase`), the row of the output position last so that its drawing
// can end where the cursor is wanted. Gives up, returning false, as soon as
// the drawing holds `limit` bytes or more; it is then incomplete.
bool ScreenRenderer::draw_rows(const TextScreen& screen, bool erase, Drawing& drawing,
                               std::size_t limit) const {
  KnownTerminal& terminal = drawing.terminal;
  if (erase) {
    drawing.bytes += kEraseDisplay;
    drawing.flags.erases = true;
    for (auto& row : terminal.cells) row.fill(kBlank);
  }
  const int cursor_row = screen.cursor_row();
  const int cursor_column = screen.cursor_column();
  const bool on_terminal = cursor_row <= drawn_rows() && cursor_column <= drawn_columns();
  auto draw = [&](int row, int final_column) {
    Row& shown = terminal.cells[row - 1];
    const Row wanted = wanted_row(screen, shown, row);
    if (final_column == 0 && wanted == shown) return;
    const RowWork work = row_work(row, terminal, wanted, final_column);
    sweep(work, best_erase_column(work), drawing);
    shown = wanted;
  };
  for (int row = 1; row <= drawn_rows(); ++row) {
    if (on_terminal && row == cursor_row) continue;
    draw(row, 0);
    if (drawing.bytes.size() >= limit) return false;
  }
  if (on_terminal) draw(cursor_row, cursor_column);
  return drawing.bytes.size() < limit;
}

// Returns the column from which EL makes the row's drawing shortest, or 0
// when writing the changed cells alone is shortest; on a tie no erase wins,
// and among erase columns the later one (least erased). Every column is
// weighed in one pass each way: the bytes of writing the changed cells left
// of it, and the bytes of writing the model's non-blank cells from it on
// once the row's rest is erased; the bytes sweep() then writes, its cursor
// moves being those of cheapest_move(). Sets `bytes` (when given) to the
// bytes of the best choice.
int ScreenRenderer::best_erase_column(const RowWork& work, int* bytes) const {
  const int columns = drawn_columns();
  const auto& glyph_table = utf8_glyphs();
  const Row& shown = *work.shown;
  const Row& wanted = work.wanted;
  bool any_erasable = false;  // a cell that changes to a blank
  for (int c = 1; c <= columns && !any_erasable; ++c) {
    any_erasable = wanted[c - 1] == kBlank && shown[c - 1] != kBlank;
  }
  if (!any_erasable && bytes == nullptr) return 0;
  auto crossing = [&](int from, int to) { return cheapest_move(work, from, to).bytes; };

  // Left to right without erasing: the bytes so far and the cursor's
  // column as each column is reached.
  std::array<int, kScreenColumns + 2> before_cost{};
  std::array<int, kScreenColumns + 2> before_at{};
  int at = work.start_column;
  int cost = 0;
  for (int c = 1; c <= columns; ++c) {
    before_cost[c] = cost;
    before_at[c] = at;
    if (wanted[c - 1] == shown[c - 1]) continue;
    cost += crossing(at, c) + glyph_table[wanted[c - 1]].length;
    at = column_after_glyph(c);
  }
  const int whole_row = cost + (work.final_column != 0 ? crossing(at, work.final_column) : 0);
  if (!any_erasable) {
    *bytes = whole_row;
    return 0;
  }

  // Right to left once erased: finish[c] is the bytes of writing the
  // non-blank cells from column c on (and reaching the final column) with
  // the cursor standing on column c.
  std::array<int, kScreenColumns + 2> finish{};
  int next_non_blank = 0;  // the first non-blank model cell right of c; 0: none
  for (int c = columns; c >= 1; --c) {
    // What follows once the cursor stands at `from`, with no non-blank cell
    // before next_non_blank.
    auto rest = [&](int from) {
      if (next_non_blank != 0) return crossing(from, next_non_blank) + finish[next_non_blank];
      return work.final_column != 0 ? crossing(from, work.final_column) : 0;
    };
    if (wanted[c - 1] != kBlank) {
      finish[c] = glyph_table[wanted[c - 1]].length + rest(column_after_glyph(c));
      next_non_blank = c;
    } else {
      finish[c] = rest(c);
    }
  }

  int best = 0;
  int best_cost = whole_row;
  const int erase_length = static_cast<int>(kEraseToEndOfLine.size());
  for (int e = 1; e <= columns; ++e) {
    const int erase_cost = before_cost[e] + crossing(before_at[e], e) + erase_length + finish[e];
    if (erase_cost < best_cost || (best != 0 && erase_cost == best_cost)) {
      best_cost = erase_cost;
      best = e;
    }
  }
  if (bytes != nullptr) *bytes = best_cost;
  return best;
}

// Draws one row from left to right: each changed cell written, or, from
// `erase_from` on (0: nowhere), the row erased with EL and its non-blank
// cells written; then the cursor brought to the row's final column (0:
// left where it is).
void ScreenRenderer::sweep(const RowWork& work, int erase_from, Drawing& drawing) const {
  const Row& shown = *work.shown;
  const Row& wanted = work.wanted;
  const auto& glyph_table = utf8_glyphs();
  int column_at = work.start_column;
  auto move = [&](int to) {
    move_cursor(work, column_at, to, drawing);
    column_at = to;
  };
  for (int column = 1; column <= drawn_columns(); ++column) {
    if (column == erase_from) {
      move(column);
      drawing.bytes += kEraseToEndOfLine;
      drawing.flags.erases = true;
    }
    const bool erased = erase_from != 0 && column >= erase_from;
    const std::uint8_t code = wanted[column - 1];
    if (erased ? code == kBlank : code == shown[column - 1]) continue;
    move(column);
    const Utf8Glyph& glyph = glyph_table[code];
    drawing.bytes.append(glyph.bytes, static_cast<std::size_t>(glyph.length));
    drawing.flags.glyphs = true;
    column_at = column_after_glyph(column);
  }
  if (work.final_column != 0) move(work.final_column);
  drawing.terminal.cursor_row = column_at == 0 ? 0 : work.row;
  drawing.terminal.cursor_column = column_at;
}

// Brings the cursor from `from` (0: unknown) to `to` on the work's row the
// cheapest way.
void ScreenRenderer::move_cursor(const RowWork& work, int from, int to, Drawing& drawing) const {
  switch (cheapest_move(work, from, to).kind) {
    case MoveKind::kNone: return;
    case MoveKind::kRewrite: {
      const auto& glyph_table = utf8_glyphs();
      for (int column = from; column < to; ++column) {
        const Utf8Glyph& glyph = glyph_table[work.wanted[column - 1]];
        drawing.bytes.append(glyph.bytes, static_cast<std::size_t>(glyph.length));
      }
      drawing.flags.glyphs = true;
      return;
    }
    case MoveKind::kForward: append_forward(to - from, drawing.bytes); break;
    case MoveKind::kPosition: append_positioning(work.row, to, drawing.bytes); break;
  }
  ++drawing.flags.moves;
}

// Shows the size notice asking for `rows_asked` rows from row 1 on an
// erased terminal, wrapped to its width, with the cursor mark hidden.
void ScreenRenderer::show_notice(int rows_asked, std::string& out) {
  if (cursor_mark_shown_ != false) set_cursor_mark(false, out);
  set_colours(out);
  out += kEraseDisplay;
  NoticeText text;
  notice_rows_ = 0;
  for_each_wrapped_line(
      terminal_size_notice({rows_asked, kScreenColumns}, {terminal_rows_, terminal_columns_}, text),
      static_cast<std::size_t>(terminal_columns_), [&](std::string_view line) {
        if (notice_rows_ == terminal_rows_) return;
        ++notice_rows_;
        append_positioning(notice_rows_, 1, out);
        out += line;
      });
  known_.cursor_row = 0;  // after the last column a wrap may be pending
  known_.cursor_column = 0;
  notice_rows_asked_ = rows_asked;
  content_known_ = false;
}

// Places the terminal cursor with an absolute positioning (CUP).
void ScreenRenderer::place_cursor(int row, int column, std::string& out) {
  assert(row >= 1 && row <= terminal_rows_ && column >= 1 && column <= terminal_columns_);
  append_positioning(row, column, out);
  known_.cursor_row = row;
  known_.cursor_column = column;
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
