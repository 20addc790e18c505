#include "console/screen/plain_page.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "console/screen/code_page_437.h"

namespace console {
namespace {

// The most bytes a row's text takes: three for every cell.
constexpr int kRowTextBytes = 3 * kScreenColumns;

// Returns the number of cells of a row up to its last one that is not blank,
// 0 for a blank row.
int shown_length(const ScreenCell* cells) {
  int length = kScreenColumns;
  while (length > 0 && shows_blank(cells[length - 1].character)) --length;
  return length;
}

// Sixteen bytes as one value: the characters of sixteen cells are looked
// at and written sixteen at a time where they are all printable ASCII,
// each of which is its own glyph.
using SixteenBytes = std::uint8_t __attribute__((vector_size(16)));
static_assert(sizeof(ScreenCell) == 2 && offsetof(ScreenCell, character) == 0);

// Writes the characters of sixteen cells to `out` when every one of them is
// printable ASCII (32 to 126) and returns whether it did; `out` has room
// for sixteen bytes.
bool write_sixteen_ascii(const ScreenCell* cells, char* out) {
  SixteenBytes first;
  SixteenBytes second;
  std::memcpy(&first, cells, sizeof first);
  std::memcpy(&second, cells + 8, sizeof second);
  const SixteenBytes characters = __builtin_shufflevector(first, second, 0, 2, 4, 6, 8, 10, 12, 14,
                                                          16, 18, 20, 22, 24, 26, 28, 30);
  constexpr std::uint8_t kFirstPrintable = 32;
  constexpr std::uint8_t kPrintableCount = 127 - 32;
  const SixteenBytes other = (characters - kFirstPrintable) >= kPrintableCount;
  std::uint64_t halves[2];
  std::memcpy(halves, &other, sizeof halves);
  if ((halves[0] | halves[1]) != 0) return false;
  std::memcpy(out, &characters, sizeof characters);
  return true;
}

// Writes the glyphs of `count` cells to `out` and returns the bytes written;
// `out` has room for three bytes a cell and one more (each glyph is copied
// as four bytes).
int write_glyphs(const ScreenCell* cells, int count, char* out) {
  const std::array<Utf8Glyph, 256>& glyphs = utf8_glyphs();
  char* end = out;
  int i = 0;
  while (i < count) {
    // Sixteen printable ASCII cells at once; else the sixteen one by one.
    if (count - i >= 16 && write_sixteen_ascii(cells + i, end)) {
      end += 16;
      i += 16;
      continue;
    }
    for (const int stop = count - i >= 16 ? i + 16 : count; i < stop; ++i) {
      const Utf8Glyph& glyph = glyphs[cells[i].character];
      std::memcpy(end, glyph.bytes, sizeof glyph.bytes);
      end += glyph.length;
    }
  }
  return static_cast<int>(end - out);
}

// Writes a row's plain text to `out` (room for three bytes a cell and one
// more) and returns its bytes: the glyphs up to its last cell that does not
// show as a blank.
int write_row_text(const ScreenCell* cells, char* out) {
  return write_glyphs(cells, shown_length(cells), out);
}

// The text of one row, as made from the cells the page was made from last.
struct RowText {
  int length = 0;  // in bytes
  // One word more than the text needs, for the last glyph's copy.
  char bytes[kRowTextBytes + sizeof(std::uint32_t)];
};

// The page made last: the cells it was made from, the text of each row and
// the whole page's text. The pages are written often when input comes from
// a pipe, and from one page to the next most rows are the same cells: a row
// that is takes its text as it was made, and a page that is takes the whole
// text. The program writes its pages from one thread.
struct MadePage {
  bool made = false;
  TextScreen::Cells cells;
  std::array<RowText, kScreenRows> rows;
  std::size_t size = 0;
  // A line feed after each row and the empty line.
  char text[kScreenRows * (kRowTextBytes + 1) + 1];
};
constinit MadePage made_page{};

// Joins the rows into the page's text: each row without its trailing blanks
// and with a line feed, the blank rows at the end left out, then the empty
// line.
void join_rows() {
  std::size_t last_row = 0;
  for (std::size_t row = 0; row < made_page.rows.size(); ++row) {
    if (made_page.rows[row].length != 0) last_row = row + 1;
  }
  char* end = made_page.text;
  for (std::size_t row = 0; row < last_row; ++row) {
    const RowText& text = made_page.rows[row];
    std::memcpy(end, text.bytes, static_cast<std::size_t>(text.length));
    end += text.length;
    *end++ = '\n';
  }
  *end++ = '\n';
  made_page.size = static_cast<std::size_t>(end - made_page.text);
}

// Brings the made page up to the screen: the cells and the text of every
// row whose cells changed made anew, and the page joined again.
void make_page(const TextScreen& screen) {
  const TextScreen::Cells& cells = screen.cells();
  if (made_page.made && std::memcmp(&made_page.cells, &cells, sizeof cells) == 0) return;
  for (std::size_t row = 0; row < cells.size(); ++row) {
    const ScreenCell* const shown = cells[row].data();
    if (made_page.made && std::memcmp(made_page.cells[row].data(), shown, sizeof cells[row]) == 0) {
      continue;
    }
    std::memcpy(static_cast<void*>(made_page.cells[row].data()), shown, sizeof cells[row]);
    RowText& text = made_page.rows[row];
    text.length = write_row_text(shown, text.bytes);
  }
  made_page.made = true;
  join_rows();
}

}  // namespace

void write_plain_page(const TextScreen& screen, std::string& out) {
  make_page(screen);
  out.assign(made_page.text, made_page.size);
}

void append_plain_row(const TextScreen& screen, int row, std::string& out) {
  RowText text;
  text.length =
      write_row_text(screen.cells()[static_cast<std::size_t>(row - 1)].data(), text.bytes);
  out.append(text.bytes, static_cast<std::size_t>(text.length));
  out += '\n';
}

}  // namespace console
