// Signals against the program in a terminal: every signal that ends a
// process ends the program with the terminal restored, also while its
// output is blocked; a signal ignored at start stays ignored; a stopped job
// can be killed, and is drawn again only once it is back in the foreground.

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/case_names.h"
#include "tests/support/program_pages.h"
#include "tests/support/pty_session.h"

namespace e2e {
namespace {

// Runs the program from /bin/sh after `prelude` (traps, environment).
PtySession::Options session_options(bool shell_takes_terminal = false) {
  PtySession::Options options;
  options.shell_takes_terminal_on_stop = shell_takes_terminal;
  return options;
}

std::vector<std::string> shell_running(const std::string& prelude) {
  return {"/bin/sh", "-c", prelude + " exec \"$BOBTALE_BINARY\""};
}

struct EndingCase {
  const char* name;
  int signal;
};

void PrintTo(const EndingCase& c, std::ostream* out) { *out << c.name; }

class BlockedOutput : public testing::TestWithParam<EndingCase> {};

// Fills the terminal's output until the program, waiting to write, takes
// no more keys: each frequency draws the result page and each space the
// introduction again (a pty holds a good deal before it blocks).
testing::AssertionResult block_the_output(PtySession& session) {
  for (int round = 0; round < 20000; ++round) {
    session.type_unread(round % 2 == 0 ? "3.7\r" : " ");
    session.wait_exit_unread(std::chrono::milliseconds(1));
    if (round % 64 == 63) {
      session.wait_exit_unread(std::chrono::milliseconds(100));
      if (session.unread_input_bytes() > 0) return testing::AssertionSuccess();
    }
  }
  return testing::AssertionFailure() << "the program's output never blocked";
}

TEST_P(BlockedOutput, AnEndingSignalEndsTheProgramAndRestoresTheTerminal) {
  PtySession session;
  ASSERT_TRUE(wait_for_prompt(session));
  ASSERT_TRUE(block_the_output(session));
  ASSERT_EQ(session.wait_exit_unread(std::chrono::milliseconds(100)), ExitStatus::still_running());
  session.send_signal(GetParam().signal);
  EXPECT_EQ(session.wait_exit_unread(), ExitStatus::exited(128 + GetParam().signal));
  EXPECT_TRUE(terminal_handed_back(session));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Signals, BlockedOutput,
                         testing::Values(EndingCase{"TERM", SIGTERM}, EndingCase{"INT", SIGINT},
                                         EndingCase{"HUP", SIGHUP}),
                         test_support::named_by(&EndingCase::name));
// clang-format on

TEST(BlockedOutputAtHangUp, EndsWith129) {
  // The write fails (EIO) as the terminal goes; its SIGHUP, on its way,
  // decides the end all the same.
  for (int run = 0; run < 3; ++run) {
    PtySession session;
    ASSERT_TRUE(wait_for_prompt(session));
    ASSERT_TRUE(block_the_output(session));
    session.close_master();
    EXPECT_EQ(session.wait_exit_unread(), ExitStatus::exited(128 + SIGHUP)) << "run " << run;
  }
}

TEST(BlockedOutputAtSuspend, HandsTheModesBackAndStops) {
  PtySession session;
  ASSERT_TRUE(wait_for_prompt(session));
  ASSERT_TRUE(block_the_output(session));
  session.send_signal(SIGTSTP);
  for (int i = 0; i < 100 && !session.program_stopped(); ++i) {
    session.wait_exit_unread(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(session.program_stopped());
  const std::optional<termios> modes = session.termios_now();
  ASSERT_TRUE(modes.has_value());
  EXPECT_EQ(termios_differences(session.initial_termios(), *modes), "");
  session.send_signal(SIGTERM);
  session.send_signal(SIGCONT);
  EXPECT_EQ(session.wait_exit_unread(), ExitStatus::exited(128 + SIGTERM));
  EXPECT_TRUE(terminal_handed_back(session));
}

TEST(IgnoredSignals, StayIgnored) {
  PtySession session(shell_running("trap '' HUP INT USR1;"), session_options());
  ASSERT_TRUE(wait_for_prompt(session));
  for (const int signal : {SIGHUP, SIGINT, SIGUSR1}) session.send_signal(signal);
  session.type("3.7\r");
  ASSERT_TRUE(wait_for_result_page(session, kValuesFor3Point7Mhz));
  session.type("q");
  EXPECT_EQ(session.wait_exit(), ExitStatus::exited(0));
  EXPECT_TRUE(terminal_handed_back(session));
}

// A job stopped by SIGTSTP on the result page, with the terminal back in
// the hands of its shell, as after Ctrl+Z in a shell.
class StoppedJob : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(wait_for_prompt(session));
    session.type("3.7\r");
    ASSERT_TRUE(wait_for_result_page(session, kValuesFor3Point7Mhz));
    session.send_signal(SIGTSTP);
    ASSERT_TRUE(session.wait_until("the job stopped, the shell in the foreground", [&] {
      return session.program_stopped() && !session.program_in_foreground();
    }));
  }

  PtySession session{session_options(true)};
};

TEST_F(StoppedJob, EndsOnTermThenContWithoutTakingTheTerminalBack) {
  // As `kill %1`.
  session.send_signal(SIGTERM);
  session.send_signal(SIGCONT);
  EXPECT_EQ(session.wait_exit(), ExitStatus::exited(128 + SIGTERM));
  EXPECT_TRUE(terminal_handed_back(session));
}

TEST_F(StoppedJob, ContinuedInTheBackgroundWaitsWithoutStoppingUntilTheForeground) {
  // As `bg`: running, but the terminal is the shell's.
  session.send_signal(SIGCONT);
  EXPECT_FALSE(session.wait_until(
      "a stop by the terminal", [&] { return session.program_stopped(); },
      std::chrono::milliseconds(300)));
  EXPECT_TRUE(terminal_handed_back(session));  // still the shell's modes
  session.scribble("\x1b[2J");                 // the shell's own output meanwhile
  // As `fg`: the page comes back and keys work.
  session.bring_to_foreground();
  ASSERT_TRUE(wait_for_result_page(session, kValuesFor3Point7Mhz));
  session.type("q");
  EXPECT_EQ(session.wait_exit(), ExitStatus::exited(0));
  EXPECT_TRUE(terminal_handed_back(session));
}

TEST(DumbTerminal, GetsPlainPagesWithoutAnEscapeSequence) {
  PtySession session(shell_running("TERM=dumb"), session_options());
  // Nothing is drawn: the keys go in once the keyboard is in raw input.
  ASSERT_TRUE(session.wait_until("raw input", [&] {
    const std::optional<termios> modes = session.termios_now();
    return modes && (modes->c_lflag & ECHO) == 0;
  }));
  session.type("3.7\r");
  ASSERT_TRUE(session.wait_until("the plain result page", [&] {
    return session.row_text(22) ==
           "         Push Q to end, or any other button for a new calculation.";
  }));
  session.type("q");
  EXPECT_EQ(session.wait_exit(), ExitStatus::exited(0));
  EXPECT_EQ(session.output_bytes().find('\x1b'), std::string::npos);
  EXPECT_TRUE(terminal_handed_back(session));
}

}  // namespace
}  // namespace e2e
