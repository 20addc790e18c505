// Scripts on the 80 x 25 screen model: bytes in, rows and cursor out.
#include "console/screen/text_screen.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>

#include "app/checked_printing.h"
#include "tests/support/case_names.h"
#include "tests/support/error_trap.h"
#include "tests/support/model_rows.h"

namespace {

using console::kScreenColumns;
using console::kScreenRows;
using console::TextScreen;

using test_support::row_text;

// A row of 80 blanks.
std::string blank_row() { return std::string(kScreenColumns, ' '); }

// The tag that marks row `row` in the fixture: "row NN" from column 1.
std::string row_tag(int row) {
  std::string tag = "row ";
  tag += static_cast<char>('0' + row / 10);
  tag += static_cast<char>('0' + row % 10);
  return tag;
}

// `tag` followed by blanks up to column 80.
std::string padded(const std::string& tag) {
  return tag + std::string(kScreenColumns - tag.size(), ' ');
}

// `count` bytes "ABC...ZABC..." so that every position is recognisable.
std::string letters(int count, char first = 'A') {
  std::string text;
  for (int i = 0; i < count; ++i) text += static_cast<char>('A' + (first - 'A' + i) % 26);
  return text;
}

struct Position {
  int row;
  int column;
};

// A row or column of a case as part of its name: "12", "Minus1", or "Kept" when none is given.
std::string coordinate_name(std::optional<int> value) {
  if (!value) return "Kept";
  return *value < 0 ? "Minus" + std::to_string(-*value) : std::to_string(*value);
}

class TextScreenTest : public ::testing::Test {
 protected:
  // Marks every row with its tag so that moves and scrolls show.
  void SetUp() override {
    screen.clear_screen();
    for (int row = 1; row <= kScreenRows; ++row) {
      ASSERT_TRUE(screen.locate_cursor(row, 1));
      screen.write_text(row_tag(row));
    }
  }

  void move_to(int row, int column) { ASSERT_TRUE(screen.locate_cursor(row, column)); }

  void expect_cursor(int row, int column) {
    EXPECT_EQ(screen.cursor_row(), row);
    EXPECT_EQ(screen.cursor_column(), column);
  }

  // Every cell carries the text colours: the system writes no other.
  void expect_text_colours() {
    for (int row = 1; row <= kScreenRows; ++row) {
      for (int column = 1; column <= kScreenColumns; ++column) {
        ASSERT_EQ(screen.cell(row, column).attribute, console::kTextAttribute)
            << row << "," << column;
      }
    }
  }

  TextScreen screen;
};

TEST(TextScreenStart, StartsBlankAtHomeWithCursorHidden) {
  TextScreen screen;
  EXPECT_EQ(screen.cursor_row(), 1);
  EXPECT_EQ(screen.cursor_column(), 1);
  EXPECT_FALSE(screen.is_cursor_visible());
  EXPECT_EQ(screen.clear_count(), 0u);
  EXPECT_EQ(screen.beep_count(), 0u);
  for (int row = 1; row <= kScreenRows; ++row) EXPECT_EQ(row_text(screen, row), blank_row());
}

TEST(TextScreenStart, TakeOverKeepsContentMovesCursorAndHidesMark) {
  TextScreen screen;
  screen.write_text("kept");
  screen.set_cursor_visible(true);
  screen.take_over(12, 40);
  EXPECT_EQ(screen.cursor_row(), 12);
  EXPECT_EQ(screen.cursor_column(), 40);
  EXPECT_FALSE(screen.is_cursor_visible());
  EXPECT_EQ(row_text(screen, 1), padded("kept"));
  EXPECT_EQ(screen.clear_count(), 0u);
}

TEST(TextScreenStart, TakeOverClampsAPositionOffTheScreen) {
  TextScreen screen;
  screen.take_over(40, 200);
  EXPECT_EQ(screen.cursor_row(), 25);
  EXPECT_EQ(screen.cursor_column(), 80);
  screen.take_over(0, -3);
  EXPECT_EQ(screen.cursor_row(), 1);
  EXPECT_EQ(screen.cursor_column(), 1);
}

TEST_F(TextScreenTest, ClearBlanksAllCellsAndHomesCursor) {
  move_to(17, 33);
  const auto clears = screen.clear_count();
  screen.clear_screen();
  for (int row = 1; row <= kScreenRows; ++row) EXPECT_EQ(row_text(screen, row), blank_row()) << row;
  expect_text_colours();
  expect_cursor(1, 1);
  EXPECT_EQ(screen.clear_count(), clears + 1);
}

// Cells copied from a page are the page's, and only those: the rest of the
// row, the other rows, the output position and the cursor mark stay; and a
// screen cleared afterwards blanks them too, on a row that was blank.
TEST_F(TextScreenTest, CopiedCellsAreThePagesOnlyAndAreClearedWithTheScreen) {
  TextScreen page;
  for (int row = 1; row <= kScreenRows; ++row) {
    ASSERT_TRUE(page.locate_cursor(row, 1));
    page.write_text(letters(row == kScreenRows ? kScreenColumns - 1 : kScreenColumns));
  }
  screen.clear_screen();
  move_to(20, 7);
  screen.set_cursor_visible(true);
  screen.copy_cells(page, 4, 11, 15);
  screen.copy_cells(page, 25, 1, 79);
  EXPECT_EQ(row_text(screen, 4), padded(std::string(10, ' ') + "KLMNO"));
  EXPECT_EQ(row_text(screen, 25), letters(kScreenColumns - 1) + " ");
  for (int row = 1; row < kScreenRows; ++row) {
    if (row != 4) {
      EXPECT_EQ(row_text(screen, row), blank_row()) << row;
    }
  }
  expect_cursor(20, 7);
  EXPECT_TRUE(screen.is_cursor_visible());
  expect_text_colours();
  screen.clear_screen();
  for (int row = 1; row <= kScreenRows; ++row) EXPECT_EQ(row_text(screen, row), blank_row()) << row;
}

TEST_F(TextScreenTest, CursorVisibilityIsAFlagOnly) {
  move_to(7, 9);
  screen.set_cursor_visible(true);
  EXPECT_TRUE(screen.is_cursor_visible());
  screen.set_cursor_visible(false);
  EXPECT_FALSE(screen.is_cursor_visible());
  expect_cursor(7, 9);
}

TEST_F(TextScreenTest, EightyBytesFillTheRowAndWrapAtOnce) {
  move_to(5, 1);
  screen.print_text(letters(80));
  EXPECT_EQ(row_text(screen, 5), letters(80));
  expect_cursor(6, 1);
  screen.end_line();
  EXPECT_EQ(row_text(screen, 6), padded(row_tag(6)));
  expect_cursor(7, 1);
  expect_text_colours();
}

TEST_F(TextScreenTest, ItemThatDoesNotFitStartsOnTheNextRow) {
  move_to(8, 80);
  screen.print_text("XY");
  EXPECT_EQ(screen.cell(8, 80).character, ' ');
  EXPECT_EQ(row_text(screen, 9), padded("XY" + row_tag(9).substr(2)));
  expect_cursor(9, 3);
}

TEST_F(TextScreenTest, ItemEndingInColumnEightyFitsAndWraps) {
  move_to(8, 79);
  screen.print_text("XY");
  EXPECT_EQ(screen.cell(8, 79).character, 'X');
  EXPECT_EQ(screen.cell(8, 80).character, 'Y');
  expect_cursor(9, 1);
}

TEST_F(TextScreenTest, PrintOfEightyOneBytesNeverBeginsOnTheCurrentRow) {
  move_to(3, 1);
  const std::string text = letters(81);
  screen.print_text(text);
  EXPECT_EQ(row_text(screen, 3), padded(row_tag(3)));
  EXPECT_EQ(row_text(screen, 4), text.substr(0, 80));
  EXPECT_EQ(screen.cell(5, 1).character, static_cast<std::uint8_t>(text[80]));
  EXPECT_EQ(row_text(screen, 5).substr(1), padded(row_tag(5)).substr(1));
  expect_cursor(5, 2);
}

TEST_F(TextScreenTest, WriteOfEightyOneBytesHasNoFitRule) {
  move_to(3, 1);
  const std::string text = letters(81);
  screen.write_text(text);
  EXPECT_EQ(row_text(screen, 3), text.substr(0, 80));
  EXPECT_EQ(screen.cell(4, 1).character, static_cast<std::uint8_t>(text[80]));
  expect_cursor(4, 2);
}

TEST_F(TextScreenTest, FitRuleCountsControlBytesAsOneColumnEach) {
  move_to(6, 75);
  screen.print_text("\a\a\a\a\a\a");  // 74 + 6 = 80: fits, the bells move nothing
  expect_cursor(6, 75);
  EXPECT_EQ(screen.beep_count(), 6u);
  screen.print_text("\a\a\a\a\a\a\a");  // 74 + 7 = 81: a new line first
  expect_cursor(7, 1);
  EXPECT_EQ(screen.beep_count(), 13u);
}

TEST_F(TextScreenTest, EmptyPrintChangesNothingEvenInColumnEighty) {
  move_to(10, 80);
  screen.print_text("");
  expect_cursor(10, 80);
  EXPECT_EQ(row_text(screen, 11), padded(row_tag(11)));
}

// One scroll of the text area: rows 2 to 24 move up a row, row 24 comes up
// blank, row 25 stays where it is; the row tags show where every row went.
struct ScrollCase {
  const char* name;
  Position start;
  std::function<void(TextScreen&)> prepare;  // before the step that scrolls; may be empty
  std::function<void(TextScreen&)> scroll;
  std::string row25;  // row 25 after the prepare step and after the scroll
  Position after;
};

class OneScrollTest : public TextScreenTest, public ::testing::WithParamInterface<ScrollCase> {};

TEST_P(OneScrollTest, MovesRowsTwoToTwentyFourUpAndKeepsRowTwentyFive) {
  const ScrollCase& c = GetParam();
  move_to(c.start.row, c.start.column);
  if (c.prepare) {
    c.prepare(screen);
    EXPECT_EQ(row_text(screen, 25), c.row25) << "before the scroll";
  }
  c.scroll(screen);
  for (int row = 1; row <= 23; ++row)
    EXPECT_EQ(row_text(screen, row), padded(row_tag(row + 1))) << row;
  EXPECT_EQ(row_text(screen, 24), blank_row());
  EXPECT_EQ(row_text(screen, 25), c.row25);
  expect_cursor(c.after.row, c.after.column);
  expect_text_colours();
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Steps, OneScrollTest,
    ::testing::Values(
        ScrollCase{"EndLineOnRowTwentyFour", {24, 10}, nullptr, [](TextScreen& s) { s.end_line(); },
                   padded(row_tag(25)), {24, 1}},
        // A new line on row 25 comes up to row 24.
        ScrollCase{"NewLineOnRowTwentyFive", {25, 1}, [](TextScreen& s) { s.print_text("abc"); },
                   [](TextScreen& s) { s.end_line(); }, padded("abc" + row_tag(25).substr(3)), {24, 1}},
        // The character in the last cell stays there, and the wrap after it scrolls.
        ScrollCase{"CharacterInTheLastCell", {25, 80}, nullptr, [](TextScreen& s) { s.write_text("Z"); },
                   padded(row_tag(25)).substr(0, 79) + "Z", {24, 1}},
        ScrollCase{"TabAtTheBottomRight", {24, 73}, nullptr, [](TextScreen& s) { s.write_text("\t"); },
                   padded(row_tag(25)), {24, 1}},
        // The scroll itself moves no cursor.
        ScrollCase{"ScrollWithTheCursorElsewhere", {7, 7}, nullptr,
                   [](TextScreen& s) { s.scroll_text_area(); }, padded(row_tag(25)), {7, 7}}),
    test_support::named_by(&ScrollCase::name));
// clang-format on

// 255 bytes from the bottom rows: 255 = 3 x 80 + 15, so the text fills three
// rows and 15 columns of a fourth, and the text area scrolls once for every
// row it needs below row 24.
struct LongTextCase {
  const char* name;
  int start_row;
  bool print;     // print_text, with the fit rule; else write_text
  int tag_shift;  // the rows above the text hold the tags of the rows this far below
  int rows[4];    // where the text's 80-byte pieces 1 to 4 end up
};

class LongTextTest : public TextScreenTest, public ::testing::WithParamInterface<LongTextCase> {};

TEST_P(LongTextTest, ScrollsOnceForEveryFullRow) {
  const LongTextCase& c = GetParam();
  const std::string text = letters(255);
  move_to(c.start_row, 1);
  if (c.print) {
    screen.print_text(text);
  } else {
    screen.write_text(text);
  }
  for (int row = 1; row <= kScreenRows; ++row) {
    std::string expected = row == 25 ? padded(row_tag(25)) : padded(row_tag(row + c.tag_shift));
    for (int piece = 0; piece < 4; ++piece) {
      if (c.rows[piece] == row)
        expected = padded(text.substr(static_cast<std::size_t>(piece) * 80, 80));
    }
    EXPECT_EQ(row_text(screen, row), expected) << "row " << row;
  }
  expect_cursor(24, 16);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Bottom, LongTextTest,
    ::testing::Values(
        // Three wraps on row 24, the rest stays on row 24.
        LongTextCase{"WriteFromRowTwentyFour", 24, false, 3, {21, 22, 23, 24}},
        // The first row stays on row 25; the wrap from it comes up to row 24.
        LongTextCase{"WriteFromRowTwentyFive", 25, false, 3, {25, 22, 23, 24}},
        // The fit rule's new line scrolls row 24's old content up first.
        LongTextCase{"PrintFromRowTwentyFour", 24, true, 4, {21, 22, 23, 24}}),
    test_support::named_by(&LongTextCase::name));
// clang-format on

struct LocateCase {
  std::optional<int> row;
  std::optional<int> column;
  bool accepted;
  Position after;  // from (12, 34)
};

class LocateCursorTest : public TextScreenTest, public ::testing::WithParamInterface<LocateCase> {};

TEST_P(LocateCursorTest, AcceptsOnlyCellsOfTheScreen) {
  const LocateCase& c = GetParam();
  move_to(12, 34);
  EXPECT_EQ(screen.locate_cursor(c.row, c.column), c.accepted);
  expect_cursor(c.after.row, c.after.column);
  for (int row = 1; row <= kScreenRows; ++row)
    EXPECT_EQ(row_text(screen, row), padded(row_tag(row)));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Ranges, LocateCursorTest,
    ::testing::Values(LocateCase{1, 1, true, {1, 1}}, LocateCase{25, 80, true, {25, 80}},
                      LocateCase{0, 5, false, {12, 34}}, LocateCase{26, 5, false, {12, 34}},
                      LocateCase{5, 0, false, {12, 34}}, LocateCase{5, 81, false, {12, 34}},
                      LocateCase{-1, 5, false, {12, 34}}, LocateCase{5, -32768, false, {12, 34}},
                      LocateCase{32767, 81, false, {12, 34}}, LocateCase{0, 0, false, {12, 34}},
                      LocateCase{std::nullopt, 3, true, {12, 3}},
                      LocateCase{20, std::nullopt, true, {20, 34}},
                      LocateCase{std::nullopt, std::nullopt, true, {12, 34}},
                      LocateCase{std::nullopt, 81, false, {12, 34}},
                      LocateCase{26, std::nullopt, false, {12, 34}}),
    [](const auto& info) {
      return "Row" + coordinate_name(info.param.row) + "Column" + coordinate_name(info.param.column);
    });
// clang-format on

TEST_F(TextScreenTest, ProgramLocateRaisesErrorFiveOutOfRange) {
  test_support::ErrorTrap trap;
  const struct {
    std::optional<int> row, column;
  } refused[] = {{0, 1}, {26, 1}, {1, 0}, {1, 81}, {std::nullopt, 0}, {99, std::nullopt}};
  for (const auto& c : refused) {
    move_to(12, 34);
    try {
      app::locate_cursor(screen, c.row, c.column);
      ADD_FAILURE() << "no run-time error";
    } catch (const test_support::RaisedRunTimeError& error) {
      EXPECT_EQ(error.number, 5);
    }
    expect_cursor(12, 34);
  }
  app::locate_cursor(screen, 25, 80);
  expect_cursor(25, 80);
}

struct ByteCase {
  const char* name;
  std::uint8_t byte;
  Position before;
  Position after;
};

class ControlByteTest : public TextScreenTest, public ::testing::WithParamInterface<ByteCase> {};

// The cursor moves and BEL write nothing and never scroll.
TEST_P(ControlByteTest, MovesTheCursorAndWritesNothing) {
  const ByteCase& c = GetParam();
  move_to(c.before.row, c.before.column);
  screen.write_text(std::string(1, static_cast<char>(c.byte)));
  expect_cursor(c.after.row, c.after.column);
  for (int row = 1; row <= kScreenRows; ++row)
    EXPECT_EQ(row_text(screen, row), padded(row_tag(row)));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Moves, ControlByteTest,
    ::testing::Values(ByteCase{"BellStays", 7, {9, 44}, {9, 44}},
                      ByteCase{"BellStaysInColumn80", 7, {24, 80}, {24, 80}},
                      ByteCase{"VtHomes", 11, {20, 30}, {1, 1}},
                      ByteCase{"FsRight", 28, {5, 10}, {5, 11}},
                      ByteCase{"FsWrapsRow5", 28, {5, 80}, {6, 1}},
                      ByteCase{"FsWrapsRow23", 28, {23, 80}, {24, 1}},
                      ByteCase{"FsStaysRow24", 28, {24, 80}, {24, 80}},
                      ByteCase{"FsStaysRow25", 28, {25, 80}, {25, 80}},
                      ByteCase{"GsLeft", 29, {5, 10}, {5, 9}},
                      ByteCase{"GsToRowAbove", 29, {10, 1}, {9, 80}},
                      ByteCase{"GsStaysAtHome", 29, {1, 1}, {1, 1}},
                      ByteCase{"GsFromRow25", 29, {25, 1}, {24, 80}},
                      ByteCase{"RsUp", 30, {10, 17}, {9, 17}},
                      ByteCase{"RsStaysRow1", 30, {1, 17}, {1, 17}},
                      ByteCase{"RsFromRow25", 30, {25, 17}, {24, 17}},
                      ByteCase{"UsDown", 31, {10, 17}, {11, 17}},
                      ByteCase{"UsDownToRow24", 31, {23, 17}, {24, 17}},
                      ByteCase{"UsStaysRow24", 31, {24, 17}, {24, 17}},
                      ByteCase{"UsStaysRow25", 31, {25, 17}, {25, 17}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(TextScreenTest, BellCountsOneBeepPerByte) {
  move_to(4, 4);
  screen.write_text("\a\a\a");
  EXPECT_EQ(screen.beep_count(), 3u);
}

TEST_F(TextScreenTest, LineFeedAndCarriageReturnAreNewLines) {
  for (const char* byte : {"\n", "\r"}) {
    move_to(6, 50);
    screen.write_text(byte);
    expect_cursor(7, 1);
  }
  EXPECT_EQ(row_text(screen, 6), padded(row_tag(6)));
}

TEST_F(TextScreenTest, FormFeedClearsTheScreen) {
  move_to(9, 9);
  const auto clears = screen.clear_count();
  screen.write_text("ab\fc");
  EXPECT_EQ(screen.clear_count(), clears + 1);
  EXPECT_EQ(row_text(screen, 1), padded("c"));
  for (int row = 2; row <= kScreenRows; ++row) EXPECT_EQ(row_text(screen, row), blank_row());
  expect_cursor(1, 2);
}

struct TabCase {
  Position before;
  int blanks;
  Position after;
};

class TabTest : public TextScreenTest, public ::testing::WithParamInterface<TabCase> {};

TEST_P(TabTest, WritesBlanksToTheNextTabStop) {
  const TabCase& c = GetParam();
  move_to(c.before.row, 1);
  screen.write_text(std::string(kScreenColumns - 1, '#'));  // row full of marks but column 80
  move_to(c.before.row, c.before.column);
  screen.write_text("\t");
  const std::string row = row_text(screen, c.before.row);
  for (int column = 1; column < kScreenColumns; ++column) {
    const bool blanked = column >= c.before.column && column < c.before.column + c.blanks;
    EXPECT_EQ(row[column - 1], blanked ? ' ' : '#') << "column " << column;
  }
  expect_cursor(c.after.row, c.after.column);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Stops, TabTest,
                         ::testing::Values(TabCase{{4, 1}, 8, {4, 9}}, TabCase{{4, 8}, 1, {4, 9}},
                                           TabCase{{4, 9}, 8, {4, 17}}, TabCase{{4, 72}, 1, {4, 73}},
                                           TabCase{{4, 73}, 8, {5, 1}}, TabCase{{4, 79}, 2, {5, 1}},
                                           TabCase{{4, 80}, 1, {5, 1}}),
                         [](const auto& info) {
                           return "Row" + coordinate_name(info.param.before.row) + "Column" +
                                  coordinate_name(info.param.before.column);
                         });
// clang-format on

TEST_F(TextScreenTest, NonControlBytesAreStoredAsCharacters) {
  // Byte 8 is no backspace, 0 and 255 are stored as they are (and show blank).
  const std::string bytes = test_support::character_bytes();
  ASSERT_EQ(bytes.size(), 246u);
  move_to(1, 1);
  screen.write_text(bytes);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const int row = 1 + static_cast<int>(i) / kScreenColumns;
    const int column = 1 + static_cast<int>(i) % kScreenColumns;
    EXPECT_EQ(screen.cell(row, column).character, static_cast<std::uint8_t>(bytes[i])) << i;
  }
  expect_cursor(4, 7);  // 246 = 3 x 80 + 6
  expect_text_colours();
  EXPECT_EQ(screen.beep_count(), 0u);
}

TEST_F(TextScreenTest, ByteEightShowsAndMovesRight) {
  move_to(14, 20);
  screen.write_text("\b\b");
  EXPECT_EQ(screen.cell(14, 20).character, 8);
  EXPECT_EQ(screen.cell(14, 21).character, 8);
  expect_cursor(14, 22);
}

// A text written in one go lands exactly as the same bytes written one at a
// time: runs of characters are stored together, and every control byte
// inside a run, wherever it falls, still acts.
TEST(TextScreenRuns, WritingAtOnceEqualsWritingByteByByte) {
  std::mt19937 random(3700);
  // Mostly characters, with control bytes and codes 0, 8, 127 and 255 among them.
  using namespace std::string_literals;
  const std::string pool =
      "abcdefgh ABCDEFGH 01234567\x01\x08\x7f\xff\x00\xb3\xc4"s + "\a\t\n\v\r\x1c\x1d\x1e\x1f"s;
  ASSERT_EQ(pool.size(), 42u);  // the ten control bytes last, but one (FF) left out
  for (int round = 0; round < 300; ++round) {
    std::string text(std::uniform_int_distribution<int>(0, 400)(random), ' ');
    const int control_share = std::uniform_int_distribution<int>(0, 40)(random);
    for (char& byte : text) {
      const bool control = std::uniform_int_distribution<int>(0, 99)(random) < control_share;
      const std::size_t first = control ? pool.size() - 9 : 0;
      const std::size_t last = control ? pool.size() - 1 : pool.size() - 10;
      byte = pool[std::uniform_int_distribution<std::size_t>(first, last)(random)];
    }
    TextScreen at_once;
    TextScreen bytewise;
    const int row = std::uniform_int_distribution<int>(1, kScreenRows)(random);
    const int column = std::uniform_int_distribution<int>(1, kScreenColumns)(random);
    at_once.take_over(row, column);
    bytewise.take_over(row, column);
    at_once.write_text(text);
    for (const char byte : text) bytewise.write_text(std::string_view(&byte, 1));
    SCOPED_TRACE(test_support::quoted(text));
    ASSERT_EQ(at_once.cursor_row(), bytewise.cursor_row());
    ASSERT_EQ(at_once.cursor_column(), bytewise.cursor_column());
    ASSERT_EQ(at_once.beep_count(), bytewise.beep_count());
    for (int r = 1; r <= kScreenRows; ++r) {
      ASSERT_EQ(test_support::row_text(at_once, r), test_support::row_text(bytewise, r)) << r;
    }
  }
}

// Clearing leaves every cell blank in the text colours, whatever filled the
// rows before: text, tabs and wraps on any row, rows moved by scrolling,
// row 25 (which never scrolls), and clears in between.
TEST(TextScreenClear, BlanksEveryRowWhateverWroteIt) {
  std::mt19937 random(2500);
  const auto pick = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  using namespace std::string_literals;
  const std::string pool = "xyz\xdb\x01\x00 \t\n\r\v\x1c\x1d\x1e\x1f"s;
  for (int round = 0; round < 300; ++round) {
    TextScreen screen;
    for (int step = pick(1, 12); step > 0; --step) {
      switch (pick(0, 4)) {
        case 0:
        case 1: {
          std::string text(static_cast<std::size_t>(pick(1, 200)), ' ');
          for (char& byte : text) byte = pool[static_cast<std::size_t>(pick(0, 15))];
          screen.write_text(text);
          break;
        }
        case 2: screen.take_over(pick(1, kScreenRows), pick(1, kScreenColumns)); break;
        case 3: screen.scroll_text_area(); break;
        case 4:
          if (pick(0, 3) == 0) screen.clear_screen();
          break;
      }
    }
    screen.clear_screen();
    for (int row = 1; row <= kScreenRows; ++row) {
      for (int column = 1; column <= kScreenColumns; ++column) {
        ASSERT_EQ(screen.cell(row, column), console::ScreenCell{})
            << "round " << round << ", row " << row << ", column " << column;
      }
    }
  }
}

}  // namespace
