#include "console/plain_page.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "console/code_page_437.h"

namespace console {
namespace {

// The most bytes a row's text takes: three for every cell.
constexpr int kRowTextBytes = 3 * kScreenColumns;

// Whether a cell shows as a blank: the blank itself, and codes 0 and 255.
bool shows_blank(std::uint8_t code) { return code == kBlank || code == 0x00 || code == 0xFF; }

// Returns the number of cells of a row up to its last one that is not blank,
// 0 for a blank row.
int shown_length(const ScreenCell* cells) {
  int length = kScreenColumns;
  while (length > 0 && shows_blank(cells[length - 1].character)) --length;
  return length;
}

// Writes the glyphs of `count` cells to `out` and returns the bytes written;
// `out` has room for three bytes a cell and one more (each glyph is copied
// as four bytes).
int write_glyphs(const ScreenCell* cells, int count, char* out) {
  const std::array<Utf8Glyph, 256>& glyphs = utf8_glyphs();
  char* end = out;
  for (int i = 0; i < count; ++i) {
    const Utf8Glyph& glyph = glyphs[cells[i].character];
    std::memcpy(end, glyph.bytes, sizeof glyph.bytes);
    end += glyph.length;
  }
  return static_cast<int>(end - out);
}

// The text of one row, as made from the cells the page was made from last.
struct RowText {
  int length = 0;  // in bytes
  // One word more than the text needs, for the last glyph's copy.
  char bytes[kRowTextBytes + sizeof(std::uint32_t)];
};

// The page made last: the cells it was made from and the text of each row.
// The pages are written often when input comes from a pipe, and from one
// page to the next most rows are the same cells: a row that is takes its
// text as it was made. The program writes its pages from one thread.
struct MadePage {
  bool made = false;
  TextScreen::Cells cells;
  std::array<RowText, kScreenRows> rows;
};
constinit MadePage made_page{};

// Brings the made page up to the screen: the text of every row whose cells
// changed made anew.
void make_page(const TextScreen& screen) {
  const TextScreen::Cells& cells = screen.cells();
  if (made_page.made && std::memcmp(&made_page.cells, &cells, sizeof cells) == 0) return;
  for (std::size_t row = 0; row < cells.size(); ++row) {
    const ScreenCell* const shown = cells[row].data();
    if (made_page.made && std::memcmp(made_page.cells[row].data(), shown, sizeof cells[row]) == 0) {
      continue;
    }
    RowText& text = made_page.rows[row];
    text.length = write_glyphs(shown, shown_length(shown), text.bytes);
  }
  std::memcpy(static_cast<void*>(&made_page.cells), &cells, sizeof cells);
  made_page.made = true;
}

}  // namespace

void write_plain_page(const TextScreen& screen, std::string& out) {
  make_page(screen);
  int last_row = 0;
  std::size_t size = 1;  // the empty line at the end
  for (int row = 1; row <= kScreenRows; ++row) {
    const int length = made_page.rows[static_cast<std::size_t>(row - 1)].length;
    if (length != 0) last_row = row;
    size += static_cast<std::size_t>(length) + 1;
  }
  size -= static_cast<std::size_t>(kScreenRows - last_row);  // the blank rows at the end
  out.resize(size);
  char* end = out.data();
  for (int row = 1; row <= last_row; ++row) {
    const RowText& text = made_page.rows[static_cast<std::size_t>(row - 1)];
    std::memcpy(end, text.bytes, static_cast<std::size_t>(text.length));
    end += text.length;
    *end++ = '\n';
  }
  *end = '\n';
}

}  // namespace console
