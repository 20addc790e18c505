#include "console/plain_page.h"

#include "console/code_page_437.h"

namespace console {
namespace {

bool shows_blank(std::uint8_t code) { return code == kBlank || code == 0x00 || code == 0xFF; }

// Returns the last column of `row` that is not blank, 0 for a blank row.
int last_shown_column(const TextScreen& screen, int row) {
  for (int column = kScreenColumns; column >= 1; --column) {
    if (!shows_blank(screen.cell(row, column).character)) return column;
  }
  return 0;
}

}  // namespace

void write_plain_page(const TextScreen& screen, std::string& out) {
  out.clear();
  int last_row = 0;
  for (int row = kScreenRows; row >= 1 && last_row == 0; --row) {
    if (last_shown_column(screen, row) != 0) last_row = row;
  }
  for (int row = 1; row <= last_row; ++row) {
    const int columns = last_shown_column(screen, row);
    for (int column = 1; column <= columns; ++column) {
      const std::uint8_t code = screen.cell(row, column).character;
      char glyph[4];
      const int length = encode_glyph_utf8(shows_blank(code) ? kBlank : code, glyph);
      out.append(glyph, static_cast<std::size_t>(length));
    }
    out += '\n';
  }
  out += '\n';
}

}  // namespace console
