// The introduction page and the frequency entry as a person sees them: the
// page's texts at their rows, the typed line and its editing keys, and the
// answers to a zero, an empty line, text that is no number and a negative value.

#include <gtest/gtest.h>

#include <string>

#include "tests/support/case_names.h"
#include "tests/support/page_pictures.h"
#include "tests/support/program_pages.h"
#include "tests/support/pty_session.h"

namespace test_support {
namespace {

using test_support::case_name;
using test_support::quoted;

// The n-th character of a long typed line: digits in a repeating pattern, so every cell is known.
char digit_for(int n) { return static_cast<char>('0' + n % 10); }

std::string digits(int count) {
  std::string out;
  for (int n = 1; n <= count; ++n) out += digit_for(n);
  return out;
}

bool cursor_at(const PtySession& session, int row, int column) {
  return session.cursor_visible() && session.cursor_row() == row &&
         session.cursor_column() == column;
}

TEST(IntroPage, ShowsItsTextsAtTheirRowsCellForCell) {
  PtySession session;
  ASSERT_TRUE(wait_for_prompt(session));

  const std::vector<std::string>& page = test_support::kIntroPagePicture;
  for (int row = 1; row <= 25; ++row)
    EXPECT_EQ(session.row_text(row), page[static_cast<std::size_t>(row - 1)]) << "row " << row;
  // The prompt ends with a blank after its question mark, and nothing reaches column 80.
  EXPECT_EQ(session.row_text(16, true).substr(0, 56), kFrequencyPromptText);
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(session.cell(row, 80).text, " ") << "row " << row;
  EXPECT_EQ(colour_differences(session), "");
  EXPECT_TRUE(session.cursor_visible());
  EXPECT_EQ(session.cursor_row(), 16);
  EXPECT_EQ(session.cursor_column(), 57);
  EXPECT_FALSE(session.alternate_screen());
}

TEST(Entry, TypingWrapsAfterColumn80AndBackspaceErasesBackAcrossTheRow) {
  PtySession session;
  ASSERT_TRUE(wait_for_prompt(session));

  // The 24th character lands in column 80 of row 16, so the cursor stands in column 1 of row 17.
  session.type(digits(24));
  ASSERT_TRUE(
      session.wait_until("24 characters typed", [&] { return at_prompt(session, digits(24)); }));
  EXPECT_EQ(session.cell(16, 80).text, std::string(1, digit_for(24)));
  EXPECT_TRUE(cursor_at(session, 17, 1));

  session.type(std::string(1, digit_for(25)));
  ASSERT_TRUE(session.wait_until("the 25th character in row 17, column 1",
                                 [&] { return at_prompt(session, digits(25)); }));
  EXPECT_EQ(session.cell(17, 1).text, std::string(1, digit_for(25)));
  EXPECT_TRUE(cursor_at(session, 17, 2));

  // The Backspace key (DEL) erases the 25th and leaves the cursor on its cell.
  session.type("\x7f");
  ASSERT_TRUE(session.wait_until("the 25th character erased",
                                 [&] { return at_prompt(session, digits(24)); }));
  EXPECT_TRUE(cursor_at(session, 17, 1));

  // Ctrl+H erases the character in column 80 of the row above.
  session.type("\x08");
  ASSERT_TRUE(session.wait_until("the 24th character erased",
                                 [&] { return at_prompt(session, digits(23)); }));
  EXPECT_TRUE(cursor_at(session, 16, 80));
  EXPECT_EQ(session.cell(16, 80).text, " ");

  // The Left arrow acts as Backspace.
  session.type("\x1b[D");
  ASSERT_TRUE(session.wait_until("the 23rd character erased",
                                 [&] { return at_prompt(session, digits(22)); }));
  EXPECT_TRUE(cursor_at(session, 16, 79));
}

TEST(Entry, EscErasesTheWholeLineAndTheEntryGoesOn) {
  PtySession session;
  ASSERT_TRUE(wait_for_prompt(session));
  session.type("123");
  ASSERT_TRUE(session.wait_until("123 typed", [&] { return at_prompt(session, "123"); }));

  // A lone Esc is told from an escape sequence by a short pause; wait for its effect.
  session.type("\x1b");
  ASSERT_TRUE(session.wait_until("the line erased", [&] { return at_prompt(session); }));
  EXPECT_TRUE(cursor_at(session, 16, 57));

  // The erased text is gone from the line too: 3.7 alone gives the 3.7 MHz page.
  session.type("3.7\r");
  ASSERT_TRUE(wait_for_result_page(session, kValuesFor3Point7Mhz));
}

TEST(Entry, TakesAtMost255Characters) {
  PtySession session;
  ASSERT_TRUE(wait_for_prompt(session));

  session.type(digits(255));
  ASSERT_TRUE(
      session.wait_until("255 characters typed", [&] { return at_prompt(session, digits(255)); }));
  EXPECT_EQ(session.row_text(16).substr(56), digits(24));
  EXPECT_EQ(session.row_text(17), digits(104).substr(24));
  EXPECT_EQ(session.row_text(18), digits(184).substr(104));
  EXPECT_EQ(session.row_text(19), digits(255).substr(184));
  EXPECT_EQ(session.cell(19, 71).text, std::string(1, digit_for(255)));
  EXPECT_TRUE(cursor_at(session, 19, 72));

  // A 256th key is dropped: the Backspace after it erases the 255th character.
  session.type("7\x7f");
  ASSERT_TRUE(session.wait_until("the 255th character erased",
                                 [&] { return at_prompt(session, digits(254)); }));
  EXPECT_TRUE(cursor_at(session, 19, 71));
  EXPECT_EQ(session.cell(19, 72).text, " ");

  // 254 digits are no number (more than 18 digits): the page comes again.
  session.type("\r");
  ASSERT_TRUE(wait_for_prompt(session));
}

class EntryRedrawsThePage : public testing::TestWithParam<const char*> {};

TEST_P(EntryRedrawsThePage, AndAsksAgain) {
  const std::string typed = GetParam();
  PtySession session;
  ASSERT_TRUE(wait_for_prompt(session));
  session.type(typed);
  ASSERT_TRUE(session.wait_until("the typed line", [&] { return at_prompt(session, typed); }));

  size_t bytes_before_enter = session.output_bytes().size();
  session.type("\r");
  ASSERT_TRUE(session.wait_until("the introduction page drawn again", [&] {
    return session.output_bytes().size() > bytes_before_enter && at_prompt(session);
  })) << screen_differences(session, intro_page());
  EXPECT_EQ(colour_differences(session), "");

  // The program asks again: a frequency now gives its page.
  session.type("3.7\r");
  ASSERT_TRUE(wait_for_result_page(session, kValuesFor3Point7Mhz));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(ZeroAndNoNumber, EntryRedrawsThePage,
                         testing::Values("0", "", "MHz", "-0", "   ", "7DM", "1234567890123456789"),
                         [](const auto& info) { return case_name(info.param); });
// clang-format on

struct NegativeCase {
  const char* typed;
  int end_row;  // the row where the cursor is shown at the end
};

void PrintTo(const NegativeCase& c, std::ostream* out) {
  *out << quoted(c.typed) << ", cursor at the end on row " << c.end_row;
}

class EntryEndsTheProgram : public testing::TestWithParam<NegativeCase> {};

TEST_P(EntryEndsTheProgram, OnANegativeValue) {
  const std::string typed = GetParam().typed;
  PtySession session;
  ASSERT_TRUE(wait_for_prompt(session));
  session.type(typed);
  ASSERT_TRUE(session.wait_until("the typed line", [&] { return at_prompt(session, typed); }));
  session.type("\r");

  EXPECT_EQ(session.wait_exit(), ExitStatus::exited(0));
  // The introduction page and the typed line stay; nothing more is shown.
  EXPECT_TRUE(shows(session, intro_page(typed)));
  EXPECT_TRUE(session.cursor_visible());
  EXPECT_EQ(session.cursor_row(), GetParam().end_row);
  EXPECT_EQ(session.cursor_column(), 1);
  EXPECT_TRUE(terminal_handed_back(session));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Negative, EntryEndsTheProgram,
    testing::Values(NegativeCase{"-3.7", 17}, NegativeCase{"&HFFFF", 17},
                    // 24 characters fill row 16 to column 80: Enter leaves row 17 empty.
                    NegativeCase{"                    -3.7", 18}),
    test_support::named_by(&NegativeCase::typed));
// clang-format on

TEST(Entry, IgnoresCtrlC) {
  PtySession session;
  ASSERT_TRUE(wait_for_prompt(session));
  session.type("1");
  ASSERT_TRUE(session.wait_until("1 typed", [&] { return at_prompt(session, "1"); }));
  session.type("\x03");
  session.type(".85");
  // Ctrl+C neither stopped the program nor became part of the line.
  ASSERT_TRUE(session.wait_until("1.85 typed", [&] { return at_prompt(session, "1.85"); }));
  EXPECT_EQ(session.wait_exit(0ms), ExitStatus::still_running());
  session.type("\r");
  ASSERT_TRUE(wait_for_result_page(session, {" 162.85 ", " 81.43 ", " 39.51 "}));
}

// The screen as it stands, row by row.
ScreenRows screen_of(const PtySession& session) {
  ScreenRows rows;
  for (int row = 1; row <= 25; ++row) rows.push_back(session.row_text(row));
  return rows;
}

TEST(Entry, IgnoresTheStringsAndReportsATerminalSends) {
  // The page for 7 MHz as a second run shows it for a plainly typed 7.
  PtySession plain;
  ASSERT_TRUE(wait_for_prompt(plain));
  plain.type("7\r");
  ASSERT_TRUE(
      plain.wait_until("the result page for 7 MHz", [&] { return waiting_on_result_page(plain); }));
  const ScreenRows page_for_7_mhz = screen_of(plain);

  // A colour reply (OSC ... BEL), a status reply (DCS ... ST) and an X10 mouse report with
  // digits for its bytes come between the 7 and Enter: none of their bytes joins the entry.
  PtySession session;
  ASSERT_TRUE(wait_for_prompt(session));
  const std::string colour_reply = "\x1b]11;rgb:0000/0000/0000\x07";
  const std::string status_reply = "\x1bP1$r0m\x1b\\";
  const std::string mouse_release =
      "\x1b[M\x03"
      "11";
  session.type("7" + colour_reply + status_reply + mouse_release + "\r");
  ASSERT_TRUE(session.wait_until("the result page for 7 MHz", [&] {
    return waiting_on_result_page(session) && screen_differences(session, page_for_7_mhz).empty();
  })) << screen_differences(session, page_for_7_mhz);

  // A mouse report whose button byte is q is no answer: the page stays and waits.
  session.type("\x1b[Mq!!");
  EXPECT_EQ(session.wait_exit(500ms), ExitStatus::still_running());
  EXPECT_TRUE(waiting_on_result_page(session));
  EXPECT_TRUE(shows(session, page_for_7_mhz));
  session.type("q");
  EXPECT_EQ(session.wait_exit(), ExitStatus::exited(0));
}

}  // namespace
}  // namespace test_support
