// The two pages drawn on the 80 x 25 model, compared with the pictures of
// the pages as a person reads them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/antenna_dimensions.h"
#include "app/intro_screen.h"
#include "app/result_screen.h"
#include "console/screen/text_screen.h"
#include "tests/support/model_rows.h"
#include "tests/support/page_pictures.h"

namespace {

using test_support::shown_row;

void expect_rows(const console::TextScreen& screen, const std::vector<std::string>& rows) {
  for (int row = 1; row <= console::kScreenRows; ++row) {
    const std::string expected =
        row <= static_cast<int>(rows.size()) ? rows[static_cast<std::size_t>(row - 1)] : "";
    EXPECT_EQ(shown_row(screen, row), expected) << "row " << row;
  }
}

TEST(IntroScreen, DrawsRows1To15AndLeavesTheCursorAtRow16) {
  console::TextScreen screen;
  screen.clear_screen();
  app::show_intro_screen(screen);
  EXPECT_EQ(screen.cursor_row(), 16);
  EXPECT_EQ(screen.cursor_column(), 1);
  EXPECT_FALSE(screen.is_cursor_visible());
  // The line entry writes the prompt from there.
  screen.write_text(app::kFrequencyPrompt);
  expect_rows(screen, test_support::kIntroPagePicture);
}

TEST(ResultScreen, DrawsThe37MHzPage) {
  console::TextScreen screen;
  screen.clear_screen();
  app::show_result_screen(screen, {4071, 1976, 8143});
  expect_rows(screen, test_support::kResultPage37Picture);
  EXPECT_EQ(screen.cursor_row(), 23);
  EXPECT_EQ(screen.cursor_column(), 1);
}

TEST(ResultScreen, PrintsTheTrailingBlanksOfTheDrawing) {
  console::TextScreen screen;
  // Marks on every cell show which cells the page wrote.
  for (int row = 1; row <= 24; ++row) {
    ASSERT_TRUE(screen.locate_cursor(row, 1));
    screen.write_text(std::string(row == 24 ? 79 : 80, 'x'));
  }
  ASSERT_TRUE(screen.locate_cursor(1, 1));
  app::show_result_screen(screen, {4071, 1976, 8143});
  // Rows 15 to 17 are 71 bytes with trailing blanks, row 19 is 62 blanks.
  for (int row : {15, 16, 17}) EXPECT_EQ(screen.cell(row, 71).character, ' ') << row;
  for (int row : {15, 16, 17}) EXPECT_EQ(screen.cell(row, 72).character, 'x') << row;
  EXPECT_EQ(screen.cell(19, 62).character, ' ');
  EXPECT_EQ(screen.cell(19, 63).character, 'x');
  // Rows 2 and 4 receive nothing.
  EXPECT_EQ(screen.cell(2, 1).character, 'x');
  EXPECT_EQ(screen.cell(4, 40).character, 'x');
}

TEST(ResultScreen, AValueThatDoesNotFitFromColumn63StartsOnRow11) {
  // 1E-30 MHz: every number text is 24 bytes long.
  console::TextScreen screen;
  screen.clear_screen();
  app::show_result_screen(screen, app::compute_dimensions(1e-30f));
  const std::string row11 = shown_row(screen, 11);
  ASSERT_GE(row11.size(), 26u);
  EXPECT_EQ(row11.substr(0, 26), " 7.310000031719031E+031 m.");
  // The vertical line of row 10 at column 62 stays visible.
  EXPECT_EQ(screen.cell(10, 62).character, 0xB3);
  EXPECT_EQ(screen.cell(10, 63).character, ' ');
  EXPECT_EQ(screen.cell(11, 27).character, ' ');
}

}  // namespace
