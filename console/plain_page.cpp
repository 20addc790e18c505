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
// `out` has room for four bytes a cell (each glyph is copied as one word).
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

// Whether two rows hold the same cells, compared a word at a time.
bool same_cells(const ScreenCell* left, const ScreenCell* right) {
  constexpr std::size_t kWords = kScreenColumns * sizeof(ScreenCell) / sizeof(std::uint64_t);
  static_assert(kWords * sizeof(std::uint64_t) == kScreenColumns * sizeof(ScreenCell));
  std::uint64_t differ = 0;
  for (std::size_t i = 0; i < kWords; ++i) {
    std::uint64_t l;
    std::uint64_t r;
    std::memcpy(&l, reinterpret_cast<const char*>(left) + i * sizeof l, sizeof l);
    std::memcpy(&r, reinterpret_cast<const char*>(right) + i * sizeof r, sizeof r);
    differ |= l ^ r;
  }
  return differ == 0;
}

// One row as plain text, with the cells it was made from.
struct PlainRow {
  std::array<ScreenCell, kScreenColumns> cells;
  int length = -1;  // the bytes of the text; -1 while nothing is made yet
  // One word more than the text needs, for the last glyph's copy.
  char text[kRowTextBytes + sizeof(std::uint32_t)];
};

// The rows of the page written last. The pages are written often when input
// comes from a pipe, and from one page to the next most rows are the same
// cells: a row that is takes its text as it was made. The program writes
// its pages from one thread.
constinit std::array<PlainRow, kScreenRows> made_rows{};

// Returns the text of `row` of the screen, made anew only when its cells
// changed since it was made last.
const PlainRow& plain_row(const TextScreen& screen, int row) {
  PlainRow& made = made_rows[static_cast<std::size_t>(row - 1)];
  const ScreenCell* const cells = &screen.cell(row, 1);
  if (made.length < 0 || !same_cells(cells, made.cells.data())) {
    std::memcpy(made.cells.data(), cells, sizeof made.cells);
    made.length = write_glyphs(cells, shown_length(cells), made.text);
  }
  return made;
}

}  // namespace

void write_plain_page(const TextScreen& screen, std::string& out) {
  std::array<const PlainRow*, kScreenRows> rows{};
  int last_row = 0;
  std::size_t size = 1;  // the empty line at the end
  for (int row = 1; row <= kScreenRows; ++row) {
    rows[row - 1] = &plain_row(screen, row);
    if (rows[row - 1]->length != 0) last_row = row;
  }
  for (int row = 1; row <= last_row; ++row) {
    size += static_cast<std::size_t>(rows[row - 1]->length) + 1;
  }
  out.resize(size);
  char* end = out.data();
  for (int row = 1; row <= last_row; ++row) {
    const PlainRow& made = *rows[row - 1];
    std::memcpy(end, made.text, static_cast<std::size_t>(made.length));
    end += made.length;
    *end++ = '\n';
  }
  *end = '\n';
}

}  // namespace console
