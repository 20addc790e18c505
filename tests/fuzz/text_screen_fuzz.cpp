// Any sequence of output operations keeps the output position on the screen
// and row 25 out of reach of scrolling.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "console/text_screen.h"

namespace {

void check_cursor(const console::TextScreen& screen) {
  if (screen.cursor_row() < 1 || screen.cursor_row() > console::kScreenRows) std::abort();
  if (screen.cursor_column() < 1 || screen.cursor_column() > console::kScreenColumns) std::abort();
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
    i += 2 + length;
  }
  return 0;
}
