// The renderer: turns the text screen model into terminal output bytes,
// writing only what changed since the terminal was last known to show it.
//
// Its repertoire, for any xterm-compatible terminal: UTF-8 glyphs, CUP
// (ESC[r;cH, parameters of 1 left out), CUF (ESC[nC, n of 1 left out), EL
// (ESC[K), ED (ESC[2J), SGR, DECTCEM and BEL; a CR LF only at the hand-back.
// It never uses REP, CUB, a bare CR or LF while drawing, and never relies on
// the terminal's own wrap or scroll: after a glyph in the terminal's last
// column the cursor's position counts as unknown.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "console/text_screen.h"

namespace console {

// The size of terminal a screen needs: rows and columns.
struct TerminalSize {
  int rows;
  int columns;
  friend bool operator==(const TerminalSize&, const TerminalSize&) = default;
};

// Returns the smallest terminal that shows every non-blank cell of the
// screen and its cursor (at least 1 x 1).
TerminalSize needed_terminal_size(const TextScreen& screen);

// Returns the notice shown instead of a screen that needs `needed` on a
// terminal of `terminal`: "bobtale needs a terminal of 80 x 24; this one is
// 60 x 20." (80 x 25 when row 25 is needed), one line, not yet wrapped.
std::string terminal_size_notice(TerminalSize needed, TerminalSize terminal);

class ScreenRenderer {
 public:
  // A renderer for a 25 x 80 terminal whose content is not known yet.
  ScreenRenderer() = default;

  // Sets the terminal's size; the model sits in its top-left corner and cells
  // outside it are not drawn. A new size repaints everything on the next
  // render.
  void set_terminal_size(int rows, int columns);

  int terminal_rows() const { return terminal_rows_; }
  int terminal_columns() const { return terminal_columns_; }

  // Forgets what the terminal shows (at start, after a suspend, on a resize):
  // the next render erases the terminal and repaints the whole model.
  void invalidate();

  // Appends to `out` the bytes that bring the terminal to the model: changed
  // cells, new beeps, the cursor's position and visibility. Appends nothing
  // when the terminal already shows the model. While the terminal is too
  // small for the screen (see needed_terminal_size) it shows the size notice
  // from row 1 instead, wrapped at blanks, with the cursor mark hidden.
  void render(const TextScreen& screen, std::string& out);

  // Whether the last render left the size notice on the terminal.
  bool showing_size_notice() const { return !notice_shown_.empty(); }

  // Appends the hand-back after drawing what is pending: colours reset, the
  // cursor shown in column 1 of the output position's row, or of the next
  // row when the output position is not in column 1 (after the size notice:
  // of the row after it), so that whatever writes next starts on a line of
  // its own.
  void finish(const TextScreen& screen, std::string& out);

 private:
  using Row = std::array<std::uint8_t, kScreenColumns>;

  // One row to draw: what the terminal shows, what the model wants, where
  // the cursor ends (column 0: anywhere).
  struct RowWork {
    int row;
    const Row* shown;
    Row wanted;
    int final_column;
  };

  // What one render's drawing did.
  struct DrawFlags {
    bool glyphs = false;  // wrote glyphs
    bool erases = false;  // erased with ED or EL
    int moves = 0;        // cursor moves by CUP or CUF
  };

  // The area of the model that the terminal shows.
  int drawn_rows() const;
  int drawn_columns() const;

  Row wanted_row(const TextScreen& screen, int row) const;
  std::size_t changed_glyph_bytes(const TextScreen& screen) const;
  std::size_t changing_bytes_at_least(const TextScreen& screen) const;
  bool draw_rows(const TextScreen& screen, bool erase, std::string& out,
                 std::size_t limit = SIZE_MAX);
  int best_erase_column(const RowWork& work, int* bytes = nullptr) const;
  void sweep(const RowWork& work, int erase_from, std::string& out);
  void cross(int row, int from, int to, int erase_from, const Row& shown, std::string& out);
  void show_notice(const std::string& notice, std::string& out);
  void place_cursor(int row, int column, std::string& out);
  void set_colours(std::string& out);
  void set_cursor_mark(bool visible, std::string& out);

  // The glyph code each cell is known to show (0 and 255 as 20h).
  std::array<Row, kScreenRows> shown_{};
  bool content_known_ = false;
  bool colours_known_ = false;
  std::optional<bool> cursor_mark_shown_;  // empty: unknown
  int cursor_row_ = 0;                     // terminal cursor; 0 when unknown
  int cursor_column_ = 0;
  std::uint64_t clears_drawn_ = 0;
  std::uint64_t beeps_sounded_ = 0;
  int terminal_rows_ = kScreenRows;
  int terminal_columns_ = kScreenColumns;
  std::string notice_shown_;  // the size notice on the terminal; empty when none
  int notice_rows_ = 0;       // the rows it takes
  DrawFlags flags_;
  std::string drawing_;      // scratch: the cells' bytes of one render
  std::string alternative_;  // scratch: the same drawn without erasing
};

}  // namespace console
