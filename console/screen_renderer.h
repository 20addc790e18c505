// The renderer: turns the text screen model into terminal output bytes,
// writing only what changed since the terminal was last known to show it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "console/text_screen.h"

namespace console {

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
  // when the terminal already shows the model.
  void render(const TextScreen& screen, std::string& out);

  // Appends the hand-back after drawing what is pending: colours reset, the
  // cursor placed at the output position and shown.
  void finish(const TextScreen& screen, std::string& out);

 private:
  // The area of the model that the terminal shows.
  int drawn_rows() const;
  int drawn_columns() const;

  bool row_changed(const TextScreen& screen, int row) const;
  void erase_terminal(std::string& out);
  void draw_row(const TextScreen& screen, int row, std::string& out);
  void move_to(int row, int column, std::string& out);
  void write_cell(int row, int column, std::uint8_t code, std::string& out);
  void erase_to_end_of_row(int row, int column, std::string& out);
  void place_cursor(int row, int column, std::string& out);
  void set_colours(std::string& out);
  void set_cursor_mark(bool visible, std::string& out);

  // The glyph code each cell is known to show (0 and 255 as 20h).
  std::array<std::array<std::uint8_t, kScreenColumns>, kScreenRows> shown_{};
  bool content_known_ = false;
  bool colours_known_ = false;
  std::optional<bool> cursor_mark_shown_;  // empty: unknown
  int cursor_row_ = 0;                     // terminal cursor; 0 when unknown
  int cursor_column_ = 0;
  std::uint64_t clears_drawn_ = 0;
  std::uint64_t beeps_sounded_ = 0;
  int terminal_rows_ = kScreenRows;
  int terminal_columns_ = kScreenColumns;
};

}  // namespace console
