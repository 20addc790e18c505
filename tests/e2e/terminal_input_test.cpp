// What the program reads besides plain keys: keys typed before it started,
// the reports and strings a terminal sends, sequences whose rest comes late,
// and ESC and DEL in piped input. The pages are compared with the same run
// given the plain keys.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/case_names.h"
#include "tests/support/program_pages.h"
#include "tests/support/program_run.h"
#include "tests/support/pty_session.h"

namespace test_support {
namespace {

using test_support::quoted;

// The screen as it stands, row by row.
ScreenRows screen_of(const PtySession& session) {
  ScreenRows rows;
  for (int row = 1; row <= 25; ++row) rows.push_back(session.row_text(row));
  return rows;
}

// The result page a plain run shows for `keys` (a frequency and Enter).
ScreenRows plain_result_page(const std::string& keys) {
  PtySession plain;
  EXPECT_TRUE(wait_for_prompt(plain));
  plain.type(keys);
  EXPECT_TRUE(plain.wait_until("the result page of a plain run",
                               [&] { return waiting_on_result_page(plain); }));
  return screen_of(plain);
}

struct TypedAheadCase {
  const char* keys;  // typed while the shell's modes were in force
  bool ends;         // the keys end the program
};

void PrintTo(const TypedAheadCase& c, std::ostream* out) { *out << quoted(c.keys); }

class KeysTypedBeforeTheStart : public testing::TestWithParam<TypedAheadCase> {};

// The terminal queued Enter as LF (ICRNL): the program reads it as Enter.
TEST_P(KeysTypedBeforeTheStart, AreTakenInOrderEnterIncluded) {
  PtySession::Options options;
  options.typed_before_start = GetParam().keys;
  PtySession session(options);
  if (GetParam().ends) {
    EXPECT_EQ(session.wait_exit(), ExitStatus::exited(0));
    EXPECT_TRUE(shows(session, result_page(kValuesFor3Point7Mhz)));
    EXPECT_TRUE(terminal_handed_back(session));
    return;
  }
  ASSERT_TRUE(wait_for_result_page(session, kValuesFor3Point7Mhz));
  session.type("q");
  EXPECT_EQ(session.wait_exit(), ExitStatus::exited(0));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Keys, KeysTypedBeforeTheStart,
    testing::Values(TypedAheadCase{"3.7\r", false},
                    TypedAheadCase{"0\r3.7\r", false},
                    TypedAheadCase{"3.7\rq\r", true}),
    test_support::named_by(&TypedAheadCase::keys));
// clang-format on

TEST(KeysTypedBeforeTheStart, LeaveALineFeedTypedLaterCtrlJ) {
  PtySession::Options options;
  options.typed_before_start = "0\r";
  PtySession session(options);
  ASSERT_TRUE(wait_for_prompt(session));
  // Typed in raw input: the line feed is Ctrl+J, which the entry ignores.
  session.type("5\n7");
  ASSERT_TRUE(session.wait_until("57 typed", [&] { return at_prompt(session, "57"); }));
}

TEST(TerminalReports, OnTheResultPageAreNoKey) {
  PtySession session;
  ASSERT_TRUE(wait_for_prompt(session));
  session.type("3.7\r");
  ASSERT_TRUE(wait_for_result_page(session, kValuesFor3Point7Mhz));
  // A mode report (DECRPM, private and ANSI), a cursor position report and a
  // mouse report with a column past 95 (UTF-8 form), then the end key: had
  // any of them been a key, a new calculation would take the q.
  session.type(
      "\x1b[?2004;2$y"
      "\x1b[2004;2$y"
      "\x1b[12;40R"
      "\x1b[M \xc3\xa8%"
      "q");
  EXPECT_EQ(session.wait_exit(), ExitStatus::exited(0));
  EXPECT_TRUE(shows(session, result_page(kValuesFor3Point7Mhz)));
}

TEST(TerminalReports, WhoseRestComesLateAreNoKey) {
  const ScreenRows page_for_7_mhz = plain_result_page("7\r");
  struct Piece {
    const char* before;  // typed, then a pause longer than the Esc pause
    const char* after;
  };
  const Piece pieces[] = {
      {"7\x1b]11;rgb:00", "00/0000/0000\x07\r"},  // a colour reply (OSC)
      {"7\x1bP1$r", "0m\x1b\\\r"},                // a status reply (DCS)
      {"7\x1b[12;4", "0R\r"},                     // a cursor position report
  };
  constexpr int kEscPauseMs = 50;
  for (const Piece& piece : pieces) {
    SCOPED_TRACE(quoted(piece.before));
    // The rest comes once the program has read the beginning and sleeps in
    // the wait for a rest (1 s from the first byte, the time limit of the
    // poll it sleeps in: longer than the Esc pause), and after the Esc pause
    // has passed. It is sent while the program still sleeps in that wait; a
    // machine too loaded to send it in time runs the piece again.
    bool sent_in_time = false;
    for (int attempt = 0; attempt < 3 && !sent_in_time; ++attempt) {
      PtySession session;
      ASSERT_TRUE(wait_for_prompt(session));
      using Clock = std::chrono::steady_clock;
      const Clock::time_point typed = Clock::now();
      session.type(piece.before);
      std::optional<int> limit;
      ASSERT_TRUE(session.wait_until("the beginning read, the program waiting for its rest", [&] {
        if (session.unread_input_bytes() != 0 || !session.program_asleep()) return false;
        limit = process_poll_timeout_ms(session.pid());
        return !limit || *limit > kEscPauseMs;
      }));
      std::this_thread::sleep_for(std::chrono::milliseconds(kEscPauseMs + 10));
      // Where /proc cannot tell the poll, the clock tells the time left.
      sent_in_time =
          limit ? session.program_asleep() && process_poll_timeout_ms(session.pid()) == limit
                : Clock::now() - typed < std::chrono::milliseconds(900);
      if (!sent_in_time) continue;
      session.type(piece.after);
      EXPECT_TRUE(session.wait_until("the result page for 7 MHz", [&] {
        return waiting_on_result_page(session) && shows(session, page_for_7_mhz);
      }));
    }
    EXPECT_TRUE(sent_in_time) << "the rest never sent within the wait for it";
  }
}

struct PipeCase {
  const char* name;
  const char* script;   // runs "$BOBTALE" with its input from a pipe
  const char* same_as;  // the plain keys that give the same pages
};

void PrintTo(const PipeCase& c, std::ostream* out) { *out << c.name; }

class PipedInput : public testing::TestWithParam<PipeCase> {};

TEST_P(PipedInput, GivesThePagesOfThePlainKeys) {
  const ProgramRun run = run_shell(GetParam().script);
  const ProgramRun plain = run_shell("\"$BOBTALE\"", GetParam().same_as);
  EXPECT_EQ(plain.status, ExitStatus::exited(0));
  EXPECT_FALSE(plain.out.empty());
  EXPECT_EQ(run.status, plain.status);
  EXPECT_EQ(run.out, plain.out);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Pipes, PipedInput,
    testing::Values(
        PipeCase{"mode report in the entry",
                 "printf '3\\033[?2004;2$y.7\\n' | \"$BOBTALE\"", "3.7\n"},
        PipeCase{"ANSI mode report in the entry",
                 "printf '3\\033[2004;2$y.7\\n' | \"$BOBTALE\"", "3.7\n"},
        PipeCase{"mode report on the result page",
                 "printf '3.7\\n\\033[?2004;2$yq' | \"$BOBTALE\"", "3.7\nq"},
        PipeCase{"cursor position report on the result page",
                 "printf '3.7\\n\\033[12;40Rq' | \"$BOBTALE\"", "3.7\nq"},
        PipeCase{"UTF-8 mouse report on the result page",
                 "printf '3.7\\n\\033[M \\303\\250%%q' | \"$BOBTALE\"", "3.7\nq"},
        PipeCase{"colour reply whose rest comes late",
                 "{ printf '7\\033]11;rgb:00'; sleep 0.2; printf '00/0000/0000\\a\\n'; } | \"$BOBTALE\"",
                 "7\n"},
        PipeCase{"status reply whose rest comes late",
                 "{ printf '7\\033P1$r'; sleep 0.2; printf '0m\\033\\\\\\n'; } | \"$BOBTALE\"",
                 "7\n"},
        PipeCase{"cursor position report whose rest comes late",
                 "{ printf '7\\033[12;4'; sleep 0.2; printf '0R\\n'; } | \"$BOBTALE\"", "7\n"},
        // ESC is read as a terminal sends it: Alt with the next key, here Alt+3.
        PipeCase{"ESC before a digit", "printf '123\\033%s\\n' 3.7 | \"$BOBTALE\"", "123.7\n"},
        PipeCase{"DEL erases like Backspace", "printf '3.8\\177%s\\n' 7 | \"$BOBTALE\"", "3.7\n"}),
    test_support::named_by(&PipeCase::name));
// clang-format on

}  // namespace
}  // namespace test_support
