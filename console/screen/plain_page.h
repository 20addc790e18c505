// The screen as plain text, for an output that is no terminal: each row as a
// UTF-8 line without escape sequences.
#pragma once

#include <string>

#include "console/screen/text_screen.h"

namespace console {

// Replaces `out` with the screen as plain UTF-8 lines: rows 1 to 25 without
// their trailing blanks, the blank rows at the end left out, then one empty
// line. Codes 0 and 255 are blanks; every other code is its glyph, so no
// byte below 32 but the line feed is ever written.
void write_plain_page(const TextScreen& screen, std::string& out);

// Appends row `row` (1 to 25) to `out` as a line of write_plain_page: its
// glyphs up to its last cell that does not show as a blank, and a line feed.
void append_plain_row(const TextScreen& screen, int row, std::string& out);

}  // namespace console
