#include "console/screen/plain_page.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "console/screen/code_page_437.h"

namespace console {
namespace {

// Sixteen bytes as one value: the characters of sixteen cells are looked
// at and written sixteen at a time where they are all printable ASCII,
// each of which is its own glyph.
using SixteenBytes = std::uint8_t __attribute__((vector_size(16)));
static_assert(sizeof(ScreenCell) == 2 && offsetof(ScreenCell, character) == 0);

// The characters of sixteen cells, into `characters` (a vector is never
// returned by value: on i386 without SSE that would change the ABI).
void sixteen_characters(const ScreenCell* cells, SixteenBytes& characters) {
  SixteenBytes first;
  SixteenBytes second;
  std::memcpy(&first, cells, sizeof first);
  std::memcpy(&second, cells + 8, sizeof second);
  characters = __builtin_shufflevector(first, second, 0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24,
                                       26, 28, 30);
}

// Whether all of sixteen cells show as blanks (shows_blank, sixteen at once).
bool sixteen_show_blank(const ScreenCell* cells) {
  // The three codes below are all that show as blanks.
  static_assert([] {
    int codes = 0;
    for (int code = 0; code < 256; ++code) codes += shows_blank(static_cast<std::uint8_t>(code));
    return codes == 3 && shows_blank(kBlank) && shows_blank(0x00) && shows_blank(0xFF);
  }());
  SixteenBytes characters;
  sixteen_characters(cells, characters);
  const SixteenBytes blank = (characters == kBlank) | (characters == 0x00) | (characters == 0xFF);
  std::uint64_t halves[2];
  std::memcpy(halves, &blank, sizeof halves);
  return (halves[0] & halves[1]) == ~std::uint64_t{0};
}

// Returns the number of cells of a row up to its last one that is not blank,
// 0 for a blank row: sixteen cells at a time from the end while they are all
// blanks, then one by one.
int shown_length(const ScreenCell* cells) {
  static_assert(kScreenColumns % 16 == 0);
  int length = kScreenColumns;
  while (length > 0 && sixteen_show_blank(cells + length - 16)) length -= 16;
  while (length > 0 && shows_blank(cells[length - 1].character)) --length;
  return length;
}

// Writes the characters of sixteen cells to `out` and returns how many of
// the first of them are printable ASCII (32 to 126): all sixteen, or those
// before the first other one. Only those many bytes of `out` are the
// cells' text; `out` has room for sixteen bytes.
int write_sixteen_ascii(const ScreenCell* cells, char* out) {
  SixteenBytes characters;
  sixteen_characters(cells, characters);
  constexpr std::uint8_t kFirstPrintable = 32;
  constexpr std::uint8_t kPrintableCount = 127 - 32;
  const SixteenBytes other = (characters - kFirstPrintable) >= kPrintableCount;
  std::memcpy(out, &characters, sizeof characters);
  std::uint64_t halves[2];
  std::memcpy(halves, &other, sizeof halves);
  // Each cell that is not printable ASCII is a byte 0xFF in `other`, the
  // first cell's byte first in memory.
  const auto cells_before = [](std::uint64_t half) {
    if constexpr (std::endian::native == std::endian::little) return std::countr_zero(half) / 8;
    return std::countl_zero(half) / 8;
  };
  if (halves[0] != 0) return cells_before(halves[0]);
  if (halves[1] != 0) return 8 + cells_before(halves[1]);
  return 16;
}

// Writes the glyphs of `count` cells to `out` and returns the bytes written;
// `out` has room for three bytes a cell and one more (each glyph is copied
// as four bytes).
int write_glyphs(const ScreenCell* cells, int count, char* out) {
  const std::array<Utf8Glyph, 256>& glyphs = utf8_glyphs();
  char* end = out;
  int i = 0;
  // Sixteen cells looked at once while as many are left: the printable
  // ASCII ones before the first other cell written at once, then that cell
  // by its glyph. The sixteen bytes fit: the cells left have room for three
  // bytes each.
  while (count - i >= 16) {
    const int ascii = write_sixteen_ascii(cells + i, end);
    end += ascii;
    i += ascii;
    if (ascii == 16) continue;
    const Utf8Glyph& glyph = glyphs[cells[i].character];
    std::memcpy(end, glyph.bytes, sizeof glyph.bytes);
    end += glyph.length;
    ++i;
  }
  for (; i < count; ++i) {
    const Utf8Glyph& glyph = glyphs[cells[i].character];
    std::memcpy(end, glyph.bytes, sizeof glyph.bytes);
    end += glyph.length;
  }
  return static_cast<int>(end - out);
}

// Writes a row's plain text to `out` (room for three bytes a cell and one
// more) and returns its bytes: the glyphs up to its last cell that does not
// show as a blank.
int write_row_text(const ScreenCell* cells, char* out) {
  return write_glyphs(cells, shown_length(cells), out);
}

}  // namespace

// Joins the rows into the page's text: each row without its trailing blanks
// and with a line feed, the blank rows at the end left out, then the empty
// line.
void PlainPageMaker::join_rows() {
  std::size_t last_row = 0;
  for (std::size_t row = 0; row < rows_.size(); ++row) {
    if (rows_[row].length != 0) last_row = row + 1;
  }
  char* end = text_;
  for (std::size_t row = 0; row < last_row; ++row) {
    const RowText& text = rows_[row];
    std::memcpy(end, text.bytes, static_cast<std::size_t>(text.length));
    end += text.length;
    *end++ = '\n';
  }
  *end++ = '\n';
  size_ = static_cast<std::size_t>(end - text_);
}

// Brings the page up to the screen: the cells and the text of every row
// whose cells changed made anew, and the page joined again.
std::string_view PlainPageMaker::make(const TextScreen& screen) {
  const TextScreen::Cells& cells = screen.cells();
  if (made_ && std::memcmp(&cells_, &cells, sizeof cells) == 0) return {text_, size_};
  for (std::size_t row = 0; row < cells.size(); ++row) {
    const ScreenCell* const shown = cells[row].data();
    if (made_ && std::memcmp(cells_[row].data(), shown, sizeof cells[row]) == 0) continue;
    std::memcpy(static_cast<void*>(cells_[row].data()), shown, sizeof cells[row]);
    RowText& text = rows_[row];
    text.length = write_row_text(shown, text.bytes);
  }
  made_ = true;
  join_rows();
  return {text_, size_};
}

void write_plain_page(const TextScreen& screen, std::string& out) {
  // The program writes its pages from one thread.
  static PlainPageMaker made_page;
  out.assign(made_page.make(screen));
}

void append_plain_row(const TextScreen& screen, int row, std::string& out) {
  // One word more than the text needs, for the last glyph's copy.
  char text[kPlainRowBytes + sizeof(std::uint32_t)];
  const int length = write_row_text(screen.cells()[static_cast<std::size_t>(row - 1)].data(), text);
  out.append(text, static_cast<std::size_t>(length));
  out += '\n';
}

}  // namespace console
