// The screen as plain text, for an output that is no terminal: each row as a
// UTF-8 line without escape sequences.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/screen/text_screen.h"

namespace console {

// The most bytes a row's plain text takes: three for every cell.
inline constexpr std::size_t kPlainRowBytes = 3 * kScreenColumns;

// Makes the screen's plain text as write_plain_page writes it, again and
// again: it keeps the page it made last, the cells it was made from, the
// text of each row and the whole page's text. The pages are made often when
// input comes from a pipe, and from one page to the next most rows are the
// same cells: a row that is takes its text as it was made, and a page that
// is takes the whole text. Its arrays are left as they are until the first
// page is made.
class PlainPageMaker {
 public:
  // The screen as plain text (see write_plain_page); the view holds until
  // the next call.
  std::string_view make(const TextScreen& screen);

 private:
  // The text of one row, as made from the cells the page was made from last.
  struct RowText {
    int length;  // in bytes
    // One word more than the text needs, for the last glyph's copy.
    char bytes[kPlainRowBytes + sizeof(std::uint32_t)];
  };

  // Joins the rows into the page's text.
  void join_rows();

  bool made_ = false;
  TextScreen::Cells cells_;
  std::array<RowText, kScreenRows> rows_;
  std::size_t size_ = 0;
  // A line feed after each row and the empty line.
  char text_[kScreenRows * (kPlainRowBytes + 1) + 1];
};

// Replaces `out` with the screen as plain UTF-8 lines: rows 1 to 25 without
// their trailing blanks, the blank rows at the end left out, then one empty
// line. Codes 0 and 255 are blanks; every other code is its glyph, so no
// byte below 32 but the line feed is ever written.
void write_plain_page(const TextScreen& screen, std::string& out);

// Appends row `row` (1 to 25) to `out` as a line of write_plain_page: its
// glyphs up to its last cell that does not show as a blank, and a line feed.
void append_plain_row(const TextScreen& screen, int row, std::string& out);

}  // namespace console
