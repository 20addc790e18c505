// The result page as a person sees it: the antenna drawing with the three
// lengths in metres at their places, for frequencies across the whole range.

#include <gtest/gtest.h>

#include <string>

#include "tests/support/case_names.h"
#include "tests/support/page_pictures.h"
#include "tests/support/program_pages.h"
#include "tests/support/pty_session.h"

namespace test_support {
namespace {

using test_support::quoted;

const ScreenRows& page_for_3_7_mhz = test_support::kResultPage37Picture;

TEST(ResultPage, For3Point7MhzMatchesTheDrawingCellForCell) {
  PtySession session;
  ASSERT_TRUE(wait_for_prompt(session));
  session.type("3.7\r");
  ASSERT_TRUE(session.wait_until("the result page for 3.7 MHz", [&] {
    return waiting_on_result_page(session) && screen_differences(session, page_for_3_7_mhz).empty();
  })) << screen_differences(session, page_for_3_7_mhz);

  EXPECT_TRUE(shows(session, page_for_3_7_mhz));
  EXPECT_EQ(colour_differences(session), "");
  EXPECT_FALSE(session.cursor_visible());
  EXPECT_EQ(session.cursor_row(), 23);
  EXPECT_EQ(session.cursor_column(), 1);
  // The box characters are the Unicode box-drawing cells.
  EXPECT_EQ(session.cell(6, 8).text, "\u250c");
  EXPECT_EQ(session.cell(6, 35).text, "\u252c");
  EXPECT_EQ(session.cell(6, 62).text, "\u2510");
  EXPECT_EQ(session.cell(13, 35).text, "\u253c");
  EXPECT_EQ(session.cell(16, 37).text, "\u2555");
  EXPECT_EQ(session.cell(18, 44).text, "\u2588");
  EXPECT_EQ(session.cell(17, 45).text, "\u2518");
  EXPECT_EQ(session.cell(16, 48).text, "\u2534");
  EXPECT_EQ(session.cell(14, 40).text, "\u2524");
  EXPECT_EQ(session.cell(14, 41).text, "\u251c");
  EXPECT_EQ(session.cell(15, 35).text, "\u2514");
  for (int column = 1; column <= 80; ++column)
    EXPECT_EQ(session.cell(10, column).width, 1) << column;
}

struct FrequencyCase {
  const char* typed;
  ResultTexts shown;
};

void PrintTo(const FrequencyCase& c, std::ostream* out) {
  *out << c.typed << " MHz -> " << quoted(c.shown.top_wire) << quoted(c.shown.section)
       << quoted(c.shown.vertical);
}

class ResultPageValues : public testing::TestWithParam<FrequencyCase> {};

TEST_P(ResultPageValues, ShowsTheLengthsAtTheirPlaces) {
  PtySession session;
  ASSERT_TRUE(wait_for_prompt(session));
  session.type(std::string(GetParam().typed) + "\r");
  ASSERT_TRUE(wait_for_result_page(session, GetParam().shown));
  EXPECT_EQ(colour_differences(session), "");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Frequencies, ResultPageValues,
    testing::Values(FrequencyCase{"1.85", {" 162.85 ", " 81.43 ", " 39.51 "}},
                    FrequencyCase{"3.5", {" 86.08 ", " 43.04 ", " 20.89 "}},
                    FrequencyCase{"3.7", {" 81.43 ", " 40.71 ", " 19.76 "}},
                    FrequencyCase{"7.05", {" 42.73 ", " 21.37 ", " 10.37 "}},
                    FrequencyCase{"14.2", {" 21.22 ", " 10.61 ", " 5.15 "}},
                    FrequencyCase{"1", {" 301.28 ", " 150.64 ", " 73.1 "}},
                    FrequencyCase{"100", {" 3.01 ", " 1.51 ", " .73 "}},
                    FrequencyCase{"1000", {" .3 ", " .15 ", " 7E-002 "}},
                    FrequencyCase{"10000", {" 3E-002 ", " 2E-002 ", " 1E-002 "}},
                    FrequencyCase{"1000000", {" 0 ", " 0 ", " 0 "}},
                    FrequencyCase{"0.0001", {" 3012800 ", " 1506400 ", " 731000 "}}),
    test_support::named_by(&FrequencyCase::typed));
// clang-format on

TEST(ResultPage, AValueThatDoesNotFitItsRowStartsOnTheNext) {
  const std::string vertical = " 7.310000031719031E+031 ";  // 24 bytes
  const std::string vertical_line = "│";
  PtySession session;
  ASSERT_TRUE(wait_for_prompt(session));
  session.type("1E-30\r");
  ASSERT_TRUE(session.wait_until("the result page for 1E-30 MHz",
                                 [&] { return waiting_on_result_page(session); }));

  // Row 10: the first two verticals fit after their lines; the third does not fit from column 63.
  EXPECT_EQ(session.row_text(10), std::string(7, ' ') + vertical_line + vertical + "m." +
                                      vertical_line + vertical + "m." + vertical_line);
  // Row 11: the third value from column 1, over the line of column 8, and its unit in columns 25
  // and 26.
  EXPECT_EQ(session.row_text(11), vertical + "m." + std::string(8, ' ') + vertical_line +
                                      std::string(26, ' ') + vertical_line);
  EXPECT_EQ(session.cell(11, 25).text, "m");
  EXPECT_EQ(session.cell(11, 26).text, ".");
  // The rows below are those of every result page.
  EXPECT_EQ(session.row_text(12), page_for_3_7_mhz[11]);
  EXPECT_EQ(session.row_text(22), page_for_3_7_mhz[21]);
  EXPECT_EQ(colour_differences(session), "");
}

}  // namespace
}  // namespace test_support
