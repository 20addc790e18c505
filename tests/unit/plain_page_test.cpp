// The screen as plain text: rows without trailing blanks, blank rows at the
// end left out, one empty line, and every cell as its glyph.

#include "console/screen/plain_page.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/support/model_rows.h"

namespace console {
namespace {

struct PlainCase {
  const char* name;
  int row;  // where `written` goes, from column 1; 0 for nothing
  std::string written;
  std::string expected;
};

TEST(PlainPage, WritesEachCellAsItsGlyphAndCutsTheBlanks) {
  using namespace std::string_literals;
  // clang-format off
  const PlainCase cases[] = {
      {"a blank screen", 0, "", "\n"},
      {"one row", 1, "Q", "Q\n\n"},
      {"blank rows above are kept", 3, "x  ", "\n\nx\n\n"},
      {"codes 0 and 255 are blanks, also at the end", 1, "a\0b\xff"s, "a b\n\n"},
      {"a row of only 0 and 255 is blank", 2, "\0\xff\0"s, "\n"},
      {"box characters and symbols", 1, "\xDA\xC4\xBF\x08\x01", "┌─┐◘☺\n\n"},
      {"the last row", 25, "end", std::string(24, '\n') + "end\n\n"},
  };
  // clang-format on
  for (const PlainCase& c : cases) {
    SCOPED_TRACE(c.name);
    TextScreen screen;
    if (c.row != 0) {
      ASSERT_TRUE(screen.locate_cursor(c.row, 1));
      screen.write_text(c.written);
    }
    std::string out = "left over";
    write_plain_page(screen, out);
    EXPECT_EQ(out, c.expected);
    for (const unsigned char byte : out) EXPECT_TRUE(byte >= 32 || byte == '\n') << int(byte);
  }
}

TEST(PlainPage, AFullRowOfWideGlyphsFits) {
  TextScreen screen;
  for (int row = 1; row <= kScreenRows; ++row) {
    ASSERT_TRUE(screen.locate_cursor(row, 1));
    // A full block is 3 bytes; rows 24 and 25 stop one short of the scroll.
    screen.write_text(std::string(row >= kTextAreaRows ? 79 : 80, '\xDB'));
  }
  std::string out;
  write_plain_page(screen, out);
  EXPECT_EQ(out.size(), 23u * (80 * 3 + 1) + 2 * (79 * 3 + 1) + 1);
}

// The screen's rows as shown, joined as a page: the expected page, built
// from each cell's own glyph.
std::string shown_page(const TextScreen& screen) {
  std::string rows;
  std::string page;
  for (int row = 1; row <= kScreenRows; ++row) {
    rows += test_support::shown_row(screen, row);
    rows += '\n';
    if (!test_support::shown_row(screen, row).empty()) page = rows;
  }
  return page + '\n';
}

// Each page follows its screen exactly, however little changed since the
// page before: one cell anywhere in a row, a row that changes and changes
// back, pages of two screens in turns, and a screen cleared.
TEST(PlainPage, EveryPageFollowsItsScreen) {
  std::mt19937 random(1352);
  const auto pick = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  const std::string characters = test_support::character_bytes();
  TextScreen screens[2];
  for (TextScreen& screen : screens) {
    for (int row = 1; row <= kScreenRows; row += 2) {
      ASSERT_TRUE(screen.locate_cursor(row, 1));
      screen.write_text("\xDA\xC4\xBF row text");
    }
  }
  for (int round = 0; round < 2000; ++round) {
    TextScreen& screen = screens[pick(0, 9) == 0 ? 1 : 0];
    switch (pick(0, 9)) {
      case 0: screen.clear_screen(); break;
      case 1: break;  // the same screen again
      default: {
        // One character anywhere; at column 80 of rows 24 and 25 the row
        // would scroll, so those take column 79.
        const int row = pick(1, kScreenRows);
        const int column = pick(1, row >= kTextAreaRows ? kScreenColumns - 1 : kScreenColumns);
        ASSERT_TRUE(screen.locate_cursor(row, column));
        const char character =
            characters[static_cast<std::size_t>(pick(0, static_cast<int>(characters.size()) - 1))];
        screen.write_text(std::string(1, character));
        break;
      }
    }
    std::string out;
    write_plain_page(screen, out);
    ASSERT_EQ(out, shown_page(screen)) << "round " << round;
  }
}

}  // namespace
}  // namespace console
