// How the program ends and goes round again: the run-time error report for a
// frequency out of range, the end on Q or q, every other key starting a new
// pass, and keys typed ahead taken in order.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/case_names.h"
#include "tests/support/page_pictures.h"
#include "tests/support/program_pages.h"
#include "tests/support/pty_session.h"

namespace test_support {
namespace {

using test_support::case_name;
using test_support::quoted;

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

struct ErrorCase {
  const char* typed;
  const char* report;  // row 18 from column 1, its closing blank included
};

void PrintTo(const ErrorCase& c, std::ostream* out) {
  *out << quoted(c.typed) << " -> " << quoted(c.report);
}

class RunTimeError : public testing::TestWithParam<ErrorCase> {};

TEST_P(RunTimeError, IsReportedOnTheRowBelowTheEntryAndEndsTheProgram) {
  const std::string typed = GetParam().typed;
  const std::string report = GetParam().report;
  PtySession session;
  ASSERT_TRUE(wait_for_prompt(session));
  session.type(typed);
  ASSERT_TRUE(session.wait_until("the typed line", [&] { return at_prompt(session, typed); }));
  session.type("\r");

  EXPECT_EQ(session.wait_exit(), ExitStatus::exited(1));
  ScreenRows expected = intro_page(typed);
  expected[18 - 1] = report;
  EXPECT_TRUE(shows(session, expected));
  EXPECT_EQ(session.row_text(17), "");
  EXPECT_EQ(session.row_text(18, true).substr(0, 25), report);
  EXPECT_EQ(colour_differences(session), "");
  EXPECT_TRUE(session.cursor_visible());
  // Handed back on a line of its own, below the report.
  EXPECT_EQ(session.cursor_row(), 19);
  EXPECT_EQ(session.cursor_column(), 1);
  EXPECT_TRUE(terminal_handed_back(session));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Overflow, RunTimeError,
                         testing::Values(ErrorCase{"1E39", "Error 6  at pgm-ctr: 175 "},
                                         ErrorCase{"-1E39", "Error 6  at pgm-ctr: 175 "},
                                         ErrorCase{"3.41E38", "Error 6  at pgm-ctr: 175 "},
                                         ErrorCase{"1E306", "Error 6  at pgm-ctr: 175 "},
                                         ErrorCase{"1E-37", "Error 6  at pgm-ctr: 229 "},
                                         ErrorCase{"5E-37", "Error 6  at pgm-ctr: 263 "},
                                         ErrorCase{"1E-35", "Error 6  at pgm-ctr: 283 "},
                                         ErrorCase{"5E-35", "Error 6  at pgm-ctr: 323 "}),
                         test_support::named_by(&ErrorCase::typed));
// clang-format on

TEST(RunTimeError, IsNotRaisedJustAboveTheSmallestFrequency) {
  PtySession session;
  ASSERT_TRUE(wait_for_prompt(session));
  session.type("9E-35\r");
  ASSERT_TRUE(session.wait_until("the result page for 9E-35 MHz",
                                 [&] { return waiting_on_result_page(session); }));
  EXPECT_EQ(session.row_text(1), test_support::kResultPage37Picture[0]);
  EXPECT_EQ(session.wait_exit(0ms), ExitStatus::still_running());
}

class EndKey : public testing::TestWithParam<const char*> {};

TEST_P(EndKey, EndsTheProgramWithTheResultPageLeftOnTheScreen) {
  PtySession session;
  ASSERT_TRUE(wait_for_prompt(session));
  session.type("3.7\r");
  ASSERT_TRUE(wait_for_result_page(session, kValuesFor3Point7Mhz));
  session.type(GetParam());

  EXPECT_EQ(session.wait_exit(), ExitStatus::exited(0));
  EXPECT_TRUE(shows(session, result_page(kValuesFor3Point7Mhz)));
  EXPECT_EQ(colour_differences(session), "");
  EXPECT_FALSE(session.alternate_screen());
  EXPECT_TRUE(session.cursor_visible());
  EXPECT_EQ(session.cursor_row(), 23);
  EXPECT_EQ(session.cursor_column(), 1);
  EXPECT_TRUE(terminal_handed_back(session));
}

INSTANTIATE_TEST_SUITE_P(QAndLowerQ, EndKey, testing::Values("q", "Q"),
                         [](const auto& info) { return case_name(info.param); });

struct OtherKey {
  const char* name;
  const char* bytes;
};

void PrintTo(const OtherKey& c, std::ostream* out) { *out << c.name << " " << quoted(c.bytes); }

class NewPassKey : public testing::TestWithParam<OtherKey> {};

TEST_P(NewPassKey, OnTheResultPageStartsANewPass) {
  PtySession session;
  ASSERT_TRUE(wait_for_prompt(session));
  session.type("3.7\r");
  ASSERT_TRUE(wait_for_result_page(session, kValuesFor3Point7Mhz));

  session.type(GetParam().bytes);
  ASSERT_TRUE(wait_for_prompt(session)) << "after " << GetParam().name;
  EXPECT_EQ(colour_differences(session), "");

  // The new pass takes a frequency like the first.
  session.type("1.85\r");
  ASSERT_TRUE(wait_for_result_page(session, {" 162.85 ", " 81.43 ", " 39.51 "}));
  session.type("q");
  EXPECT_EQ(session.wait_exit(), ExitStatus::exited(0));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Keys, NewPassKey,
                         testing::Values(OtherKey{"x", "x"}, OtherKey{"Enter", "\r"},
                                         OtherKey{"Esc", "\x1b"}, OtherKey{"space", " "},
                                         OtherKey{"F1", "\x1bOP"}, OtherKey{"Up arrow", "\x1b[A"},
                                         OtherKey{"Alt+Q", "\x1bq"}, OtherKey{"Ctrl+C", "\x03"}),
                         test_support::named_by(&OtherKey::name));
// clang-format on

struct TypedAhead {
  const char* keys;       // typed at the first prompt in one go
  ResultTexts last_page;  // the page left on the screen at the end
};

void PrintTo(const TypedAhead& c, std::ostream* out) { *out << quoted(c.keys); }

class KeysTypedAhead : public testing::TestWithParam<TypedAhead> {};

TEST_P(KeysTypedAhead, AreTakenInTheOrderTyped) {
  PtySession session;
  ASSERT_TRUE(wait_for_prompt(session));
  session.type(GetParam().keys);

  EXPECT_EQ(session.wait_exit(), ExitStatus::exited(0));
  EXPECT_TRUE(shows(session, result_page(GetParam().last_page)));
  EXPECT_TRUE(terminal_handed_back(session));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Sequences, KeysTypedAhead,
    testing::Values(
        // A key for the result page, then a whole new entry, then the end key.
        TypedAhead{"3.7\rx14.2\rQ", {" 21.22 ", " 10.61 ", " 5.15 "}},
        // Ctrl+C starts a new pass, a zero shows the introduction again, then one more frequency.
        TypedAhead{"1.85\r\x03"
                   "0\r3.7\rq",
                   {" 81.43 ", " 40.71 ", " 19.76 "}}),
    test_support::named_by(&TypedAhead::keys));
// clang-format on

TEST(EndKey, LeavesTheKeysTypedAfterItForTheNextReader) {
  ASSERT_NE(std::getenv("BOBTALE_BINARY"), nullptr) << "BOBTALE_BINARY names the program";
  // The shell reads one byte once the program has ended.
  PtySession session(std::vector<std::string>{"/bin/sh", "-c",
                                              "\"$BOBTALE_BINARY\"; s=$?; x=$(dd bs=1 count=1 "
                                              "2>/dev/null); printf '<%s|%s>' \"$s\" \"$x\""});
  ASSERT_TRUE(wait_for_prompt(session));
  session.type("3.7\rqx");
  ASSERT_TRUE(session.wait_until("the shell's report of the byte left over", [&] {
    for (int row = 1; row <= 25; ++row) {
      if (contains(session.row_text(row), "<0|x>")) return true;
    }
    return false;
  }));
  EXPECT_EQ(session.wait_exit(), ExitStatus::exited(0));
}

}  // namespace
}  // namespace test_support
