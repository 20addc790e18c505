// The screen model read in tests: its rows as their bytes, or as the UTF-8
// text a person reads, and every byte a cell can hold.
#pragma once

#include <string>

#include "console/screen/code_page_437.h"
#include "console/screen/text_screen.h"

namespace test_support {

// Every byte that a cell can hold, in order: all but the ten control bytes
// (7, 9 to 13, 28 to 31), which act instead of being stored.
inline std::string character_bytes() {
  std::string bytes;
  for (int code = 0; code < 256; ++code) {
    const bool control = code == 7 || (code >= 9 && code <= 13) || (code >= 28 && code <= 31);
    if (!control) bytes += static_cast<char>(code);
  }
  return bytes;
}

// The 80 code page 437 bytes of row `row` of the model, trailing blanks kept.
inline std::string row_text(const console::TextScreen& screen, int row) {
  std::string text;
  for (int column = 1; column <= console::kScreenColumns; ++column) {
    text += static_cast<char>(screen.cell(row, column).character);
  }
  return text;
}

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
