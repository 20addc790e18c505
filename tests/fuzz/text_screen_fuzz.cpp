// Any sequence of output operations keeps the output position on the screen
// and row 25 out of reach of scrolling: row 25 changes only when text is
// written with the cursor on it, and on a clear, which leaves it blank.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "console/screen/text_screen.h"

namespace {

void check_cursor(const console::TextScreen& screen) {
  if (screen.cursor_row() < 1 || screen.cursor_row() > console::kScreenRows) std::abort();
  if (screen.cursor_column() < 1 || screen.cursor_column() > console::kScreenColumns) std::abort();
}

// The 80 cells of row 25, character and colours.
std::array<console::ScreenCell, console::kScreenColumns> bottom_row(
    const console::TextScreen& screen) {
  std::array<console::ScreenCell, console::kScreenColumns> cells{};
  for (int column = 1; column <= console::kScreenColumns; ++column) {
    cells[static_cast<std::size_t>(column - 1)] = screen.cell(console::kScreenRows, column);
  }
  return cells;
}

bool same_cell(const console::ScreenCell& a, const console::ScreenCell& b) {
  return a.character == b.character && a.attribute == b.attribute;
}

// Checks row 25 after one operation against row 25 before it. `written_from` is
// the first column text may have been written to (past column 80 when none),
// `cleared` whether the operation cleared the screen.
void check_bottom_row(const console::TextScreen& screen,
                      const std::array<console::ScreenCell, console::kScreenColumns>& before,
                      int written_from, bool cleared) {
  const auto after = bottom_row(screen);
  for (int column = 1; column <= console::kScreenColumns; ++column) {
    const console::ScreenCell& cell = after[static_cast<std::size_t>(column - 1)];
    if (cleared) {
      // After a clear no text reaches row 25 again: only a locate brings the cursor there.
      if (cell.character != ' ' || cell.attribute != console::kTextAttribute) std::abort();
    } else if (column < written_from &&
               !same_cell(cell, before[static_cast<std::size_t>(column - 1)])) {
      std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  console::TextScreen screen;
  const char* bytes = reinterpret_cast<const char*>(data);
  std::size_t i = 0;
  // Each step: an operation byte, a length byte, then that many text bytes.
  while (i + 2 <= size) {
    const std::uint8_t operation = data[i];
    const std::size_t length = std::min<std::size_t>(data[i + 1], size - i - 2);
    const std::string_view text(bytes + i + 2, length);
    const auto bottom_before = bottom_row(screen);
    const bool writes = operation % 5 == 0 || operation % 5 == 1;
    // Text written from row 25 may reach every cell of it (GS moves left along the row).
    const int written_from =
        writes && screen.cursor_row() == console::kScreenRows ? 1 : console::kScreenColumns + 1;
    const bool cleared =
        operation % 5 == 4 || (writes && text.find('\f') != std::string_view::npos);
    switch (operation % 5) {
      case 0: screen.write_text(text); break;
      case 1: screen.print_text(text); break;
      case 2: screen.end_line(); break;
      case 3: {
        const int row = length > 0 ? static_cast<std::int8_t>(text[0]) : 0;
        const int column = length > 1 ? static_cast<std::int8_t>(text[1]) : 0;
        const int old_row = screen.cursor_row();
        const int old_column = screen.cursor_column();
        const bool accepted = screen.locate_cursor(row, column);
        const bool in_range = row >= 1 && row <= 25 && column >= 1 && column <= 80;
        if (accepted != in_range) std::abort();
        if (!accepted && (screen.cursor_row() != old_row || screen.cursor_column() != old_column)) {
          std::abort();
        }
        break;
      }
      case 4: screen.clear_screen(); break;
    }
    check_cursor(screen);
    check_bottom_row(screen, bottom_before, written_from, cleared);
    i += 2 + length;
  }
  return 0;
}
