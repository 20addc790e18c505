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

#include "console/base/terminal_size.h"
#include "console/screen/text_screen.h"

namespace console {

static_assert(kUnreportedTerminalSize == TerminalSize{kScreenRows, kScreenColumns},
              "a terminal that reports no size is taken as the screen's size");

class ScreenRenderer {
 public:
  // A renderer for a 25 x 80 terminal whose content is not known yet.
  ScreenRenderer() = default;

  // Sets the terminal's size; the model sits in its top-left corner and cells
  // outside it are not drawn. A new size repaints everything on the next
  // render.
  void set_terminal_size(int rows, int columns);

  // Forgets what the terminal shows (at start, after a suspend, on a resize):
  // the next render erases the terminal and repaints the whole model.
  void invalidate();

  // Appends to `out` the bytes that bring the terminal to the model: changed
  // cells, new beeps, the cursor's position and visibility. Appends nothing
  // when the terminal already shows the model. While the terminal is
  // narrower than 80 columns or lower than 24 rows, or lacks a row 25 that
  // the screen needs (text or the output position there), it shows the size
  // notice from row 1 instead, wrapped at blanks, with the cursor mark
  // hidden: it asks for 80 x 24, or 80 x 25 when row 25 is needed.
  void render(const TextScreen& screen, std::string& out);

  // The bounds from below that render() weighs against erasing the page
  // when the model was cleared: changing the cells the terminal is known to
  // show to the model's without erasing takes at least `quick` bytes, and
  // at least `close`.
  struct ChangeBounds {
    std::size_t quick;
    std::size_t close;
  };
  ChangeBounds change_bounds(const TextScreen& screen) const;

  // Whether the last render left the size notice on the terminal.
  bool showing_size_notice() const { return notice_rows_asked_ != 0; }

  // Appends the hand-back after drawing what is pending: colours reset, the
  // cursor shown in column 1 of the output position's row, or of the next
  // row when the output position is not in column 1 (after the size notice:
  // of the row after it), so that whatever writes next starts on a line of
  // its own.
  void finish(const TextScreen& screen, std::string& out);

  // Whether the terminal's cursor, as the last render left it, stands where
  // finish() puts it (column 1 of that row): a hand-back that cannot draw
  // (a crash's) then needs no line end for whatever writes next to start on
  // a line of its own.
  bool cursor_at_hand_back(const TextScreen& screen) const;

 private:
  using Row = std::array<std::uint8_t, kScreenColumns>;

  // What the terminal is known to show: the glyph code of each cell (0 and
  // 255 as 20h) and where its cursor stands (row and column 0: unknown).
  struct KnownTerminal {
    std::array<Row, kScreenRows> cells{};
    int cursor_row = 0;
    int cursor_column = 0;
  };

  // What a drawing did.
  struct DrawFlags {
    bool glyphs = false;  // wrote glyphs
    bool erases = false;  // erased with ED or EL
    int moves = 0;        // cursor moves by CUP or CUF
  };

  // One way of bringing the terminal to the model: its bytes, and the
  // terminal as they leave it (drawn on a copy of the known terminal).
  struct Drawing {
    KnownTerminal terminal;
    DrawFlags flags;
    std::string bytes;
  };

  // One row to draw: what the terminal shows, what the model wants, where
  // the cursor starts and ends (column 0: elsewhere, and anywhere).
  struct RowWork {
    int row;
    const Row* shown;
    Row wanted;
    int start_column;
    int final_column;
    // glyph_bytes_to[c]: the UTF-8 bytes of the wanted glyphs of columns 1..c.
    std::array<int, kScreenColumns + 1> glyph_bytes_to;
  };

  // The ways of bringing the cursor to a cell of its row.
  enum class MoveKind {
    kNone,      // it is there
    kRewrite,   // writing the cells in between again
    kForward,   // CUF
    kPosition,  // CUP
  };
  struct CursorMove {
    MoveKind kind;
    int bytes;
  };

  // The area of the model that the terminal shows.
  int drawn_rows() const;
  int drawn_columns() const;

  // The column where the cursor stands after a glyph in `column`: the next
  // one, or 0 (unknown) after the terminal's last column, where a wrap is
  // pending and the renderer does not rely on what the terminal does next.
  int column_after_glyph(int column) const;

  Row wanted_row(const TextScreen& screen, const Row& shown, int row) const;
  RowWork row_work(int row, const KnownTerminal& terminal, const Row& wanted,
                   int final_column) const;
  static CursorMove cheapest_move(const RowWork& work, int from, int to);
  std::size_t changed_glyph_bytes(const TextScreen& screen) const;
  std::size_t changing_bytes_at_least(const TextScreen& screen) const;
  bool draw_rows(const TextScreen& screen, bool erase, Drawing& drawing,
                 std::size_t limit = SIZE_MAX) const;
  int best_erase_column(const RowWork& work, int* bytes = nullptr) const;
  void sweep(const RowWork& work, int erase_from, Drawing& drawing) const;
  void move_cursor(const RowWork& work, int from, int to, Drawing& drawing) const;
  // The rows the size notice asks for, or 0 when the terminal shows the
  // screen.
  int size_notice_rows(const TextScreen& screen) const;
  void show_notice(int rows_asked, std::string& out);
  void place_cursor(int row, int column, std::string& out);
  // The row where finish() puts the cursor; past the terminal's last row
  // when reaching it scrolls the terminal.
  int hand_back_row(const TextScreen& screen) const;
  void set_colours(std::string& out);
  void set_cursor_mark(bool visible, std::string& out);

  KnownTerminal known_;
  bool content_known_ = false;
  bool colours_known_ = false;
  std::optional<bool> cursor_mark_shown_;  // empty: unknown
  std::uint64_t clears_drawn_ = 0;
  std::uint64_t beeps_sounded_ = 0;
  int terminal_rows_ = kScreenRows;
  int terminal_columns_ = kScreenColumns;
  int notice_rows_asked_ = 0;  // the rows the notice on the terminal asks for; 0: none
  int notice_rows_ = 0;        // the rows it takes
  Drawing drawing_;            // scratch: one render's drawing
  Drawing alternative_;        // scratch: the same drawn without erasing
};

}  // namespace console
