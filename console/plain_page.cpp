#include "console/plain_page.h"

#include <array>

#include "console/code_page_437.h"

namespace console {
namespace {

// Whether a cell shows as a blank: the blank itself, and codes 0 and 255.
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
  std::array<int, kScreenRows> columns{};
  int last_row = 0;
  for (int row = 1; row <= kScreenRows; ++row) {
    columns[row - 1] = last_shown_column(screen, row);
    if (columns[row - 1] != 0) last_row = row;
  }
  // Three bytes at most per cell, a line feed per row and the empty line,
  // built in place: the page is written often when input comes from a pipe.
  char text[kScreenRows * (3 * kScreenColumns + 1) + 1];
  char* end = text;
  // Codes 0 and 255 have the blank as their glyph.
  const std::array<Utf8Glyph, 256>& glyphs = utf8_glyphs();
  for (int row = 1; row <= last_row; ++row) {
    const ScreenCell* const cells = &screen.cell(row, 1);
    const int count = columns[row - 1];
    // Most rows are printable ASCII only, each cell its own byte.
    bool ascii = true;
    for (int i = 0; i < count; ++i) {
      ascii &= cells[i].character >= 0x20 && cells[i].character < 0x7F;
    }
    if (ascii) {
      for (int i = 0; i < count; ++i) end[i] = static_cast<char>(cells[i].character);
      end += count;
    } else {
      for (int i = 0; i < count; ++i) {
        const Utf8Glyph& glyph = glyphs[cells[i].character];
        end[0] = glyph.bytes[0];
        end[1] = glyph.bytes[1];
        end[2] = glyph.bytes[2];
        end += glyph.length;
      }
    }
    *end++ = '\n';
  }
  *end++ = '\n';
  out.assign(text, static_cast<std::size_t>(end - text));
}

}  // namespace console
