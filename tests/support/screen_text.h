// Reading the screen model as a person would: rows as UTF-8 text.
#pragma once

#include <string>

#include "console/code_page_437.h"
#include "console/text_screen.h"

namespace test_support {

// Row `row` of the model as the UTF-8 text a terminal shows, trailing blanks
// removed.
inline std::string shown_row(const console::TextScreen& screen, int row) {
  std::string text;
  for (int column = 1; column <= console::kScreenColumns; ++column) {
    char utf8[4];
    const int n = console::encode_glyph_utf8(screen.cell(row, column).character, utf8);
    text.append(utf8, static_cast<std::size_t>(n));
  }
  const auto end = text.find_last_not_of(' ');
  text.erase(end == std::string::npos ? 0 : end + 1);
  return text;
}

}  // namespace test_support
