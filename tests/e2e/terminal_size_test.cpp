// The program on terminals of other sizes and at its hand-back: a terminal
// smaller than 80 x 24 shows a notice of the size needed until a resize
// makes room; at the end the shell's prompt gets a line of its own.

#include <gtest/gtest.h>

#include <string>

#include "tests/support/program_pages.h"
#include "tests/support/pty_session.h"

namespace test_support {
namespace {

// The notice on the 60 x 20 terminal of most cases here.
const std::string kNotice60x20 = "bobtale needs a terminal of 80 x 24; this one is 60 x 20.";

PtySession::Options terminal_of(int rows, int columns) {
  PtySession::Options options;
  options.rows = rows;
  options.columns = columns;
  return options;
}

// The terminal's rows (however many it has) show these rows of a page.
bool shows_top_of(const PtySession& session, const ScreenRows& page) {
  for (int row = 1; row <= session.rows(); ++row) {
    std::string expected = page[static_cast<std::size_t>(row - 1)];
    expected.erase(expected.find_last_not_of(' ') + 1);
    if (session.row_text(row) != expected) return false;
  }
  return true;
}

// The notice fills row 1 of a terminal of 60 columns or more; the rest is
// blank and the cursor mark hidden.
testing::AssertionResult wait_for_notice(PtySession& session, const std::string& notice) {
  return session.wait_until("the size notice", [&] {
    if (session.row_text(1) != notice || session.cursor_visible()) return false;
    for (int row = 2; row <= session.rows(); ++row) {
      if (!session.row_text(row).empty()) return false;
    }
    return true;
  });
}

TEST(HandBack, AfterTheReportLineThePromptStartsOnTheNextRow) {
  PtySession session;
  ASSERT_TRUE(wait_for_prompt(session));
  session.type("1E39");
  ASSERT_TRUE(session.wait_until("the typed line", [&] { return at_prompt(session, "1E39"); }));
  session.type("\r");

  EXPECT_EQ(session.wait_exit(), ExitStatus::exited(1));
  ScreenRows expected = intro_page("1E39");
  expected[18 - 1] = "Error 6  at pgm-ctr: 175 ";
  EXPECT_TRUE(shows(session, expected));
  EXPECT_TRUE(session.cursor_visible());
  EXPECT_EQ(session.cursor_row(), 19);
  EXPECT_EQ(session.cursor_column(), 1);
  EXPECT_TRUE(terminal_handed_back(session));
}

TEST(HandBack, AfterQTheCursorStaysInColumnOneOfRow23) {
  PtySession session;
  ASSERT_TRUE(wait_for_prompt(session));
  session.type("3.7\r");
  ASSERT_TRUE(wait_for_result_page(session, kValuesFor3Point7Mhz));
  session.type("Q");

  EXPECT_EQ(session.wait_exit(), ExitStatus::exited(0));
  EXPECT_TRUE(shows(session, result_page(kValuesFor3Point7Mhz)));
  EXPECT_EQ(session.cursor_row(), 23);
  EXPECT_EQ(session.cursor_column(), 1);
  EXPECT_TRUE(terminal_handed_back(session));
}

TEST(SmallTerminal, ShowsTheNoticeAndThePageAfterAResizeToFullSize) {
  PtySession session(terminal_of(20, 60));
  ASSERT_TRUE(wait_for_notice(session, kNotice60x20));
  EXPECT_EQ(colour_differences(session), "");

  session.resize(25, 80);
  ASSERT_TRUE(wait_for_prompt(session));
  EXPECT_EQ(colour_differences(session), "");
  session.type("3.7\r");
  ASSERT_TRUE(wait_for_result_page(session, kValuesFor3Point7Mhz));
  session.type("q");
  EXPECT_EQ(session.wait_exit(), ExitStatus::exited(0));
}

TEST(SmallTerminal, KeysKeepWorkingWhileTheNoticeShows) {
  PtySession session(terminal_of(20, 60));
  ASSERT_TRUE(wait_for_notice(session, kNotice60x20));
  // Typed blind: the entry takes the frequency and the result page follows.
  session.type("3.7\r");
  session.resize(25, 80);
  ASSERT_TRUE(wait_for_result_page(session, kValuesFor3Point7Mhz));
  // Smaller again, and a key answers the page: the notice, then the new
  // introduction page after the resize that makes room.
  session.resize(20, 60);
  ASSERT_TRUE(wait_for_notice(session, kNotice60x20));
  session.type(" ");
  session.resize(25, 80);
  ASSERT_TRUE(wait_for_prompt(session));
  session.type("-1\r");
  EXPECT_EQ(session.wait_exit(), ExitStatus::exited(0));
}

// One column short, one row short, and far smaller: the notice from the
// start, though the introduction page would fit; the page on the resize
// that makes room; the notice again on the resize back; keys act all along
// (the q that ends the program is typed while the notice shows).
TEST(SmallTerminal, BelowEightyByTwentyFourTheNoticeShowsFromTheStart) {
  const struct {
    int rows;
    int columns;
    const char* notice;
  } cases[] = {{24, 79, "bobtale needs a terminal of 80 x 24; this one is 79 x 24."},
               {23, 80, "bobtale needs a terminal of 80 x 24; this one is 80 x 23."},
               {20, 60, "bobtale needs a terminal of 80 x 24; this one is 60 x 20."}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.columns << " x " << c.rows);
    PtySession session(terminal_of(c.rows, c.columns));
    ASSERT_TRUE(wait_for_notice(session, c.notice));
    session.type("3.7\r");
    session.resize(25, 80);
    ASSERT_TRUE(wait_for_result_page(session, kValuesFor3Point7Mhz));
    session.resize(c.rows, c.columns);
    ASSERT_TRUE(wait_for_notice(session, c.notice));
    session.type("q");
    EXPECT_EQ(session.wait_exit(), ExitStatus::exited(0));
    EXPECT_EQ(session.row_text(1), c.notice);
    EXPECT_TRUE(terminal_handed_back(session));
  }
}

TEST(SmallTerminal, TheNoticeWrapsAtBlanksToTheWidth) {
  PtySession session(terminal_of(10, 30));
  ASSERT_TRUE(session.wait_until("the notice on three rows", [&] {
    return session.row_text(1) == "bobtale needs a terminal of 80" &&
           session.row_text(2) == "x 24; this one is 30 x 10." && session.row_text(3).empty() &&
           !session.cursor_visible();
  }));
}

TEST(SmallTerminal, EightyByTwentyFourShowsThePage) {
  PtySession session(terminal_of(24, 80));
  ASSERT_TRUE(session.wait_until("the introduction page", [&] {
    return shows_top_of(session, intro_page()) && session.cursor_visible() &&
           session.cursor_row() == kPromptRow && session.cursor_column() == kEntryColumn;
  }));
  EXPECT_EQ(colour_differences(session), "");
  session.type("3.7\r");
  ASSERT_TRUE(session.wait_until("the result page", [&] {
    return shows_top_of(session, result_page(kValuesFor3Point7Mhz)) && !session.cursor_visible() &&
           session.cursor_row() == 23 && session.cursor_column() == 1;
  }));
  session.type("q");
  EXPECT_EQ(session.wait_exit(), ExitStatus::exited(0));
}

TEST(SmallTerminal, TheEndLeavesTheNoticeWithThePromptBelowIt) {
  PtySession session(terminal_of(20, 60));
  ASSERT_TRUE(wait_for_notice(session, kNotice60x20));
  session.type("-1\r");
  EXPECT_EQ(session.wait_exit(), ExitStatus::exited(0));
  EXPECT_EQ(session.row_text(1), kNotice60x20);
  EXPECT_EQ(session.cursor_row(), 2);
  EXPECT_EQ(session.cursor_column(), 1);
  EXPECT_TRUE(terminal_handed_back(session));
}

}  // namespace
}  // namespace test_support
