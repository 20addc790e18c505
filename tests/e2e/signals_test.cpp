// Signals against the program in a terminal: every signal that ends a
// process ends the program with the terminal restored, also while its
// output is blocked; a signal ignored at start stays ignored; a stopped job
// can be killed, and is drawn again only once it is back in the foreground.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/case_names.h"
#include "tests/support/program_pages.h"
#include "tests/support/pty_session.h"

namespace test_support {
namespace {

// The session's options; with `shell_takes_terminal`, its leader takes the
// terminal back when the program stops, as a shell does.
PtySession::Options session_options(bool shell_takes_terminal = false) {
  PtySession::Options options;
  options.shell_takes_terminal_on_stop = shell_takes_terminal;
  return options;
}

// Runs the program from /bin/sh after `prelude` (traps, environment).
std::vector<std::string> shell_running(const std::string& prelude) {
  return {"/bin/sh", "-c", prelude + " exec \"$BOBTALE_BINARY\""};
}

struct EndingCase {
  const char* name;
  int signal;
};

void PrintTo(const EndingCase& c, std::ostream* out) { *out << c.name; }

class BlockedOutput : public testing::TestWithParam<EndingCase> {};

TEST_P(BlockedOutput, AnEndingSignalEndsTheProgramAndRestoresTheTerminal) {
  PtySession session;
  ASSERT_TRUE(wait_for_prompt(session));
  ASSERT_TRUE(type_until_the_program_blocks(session, "the program's output"));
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
    ASSERT_TRUE(type_until_the_program_blocks(session, "the program's output"));
    session.close_master();
    EXPECT_EQ(session.wait_exit_unread(), ExitStatus::exited(128 + SIGHUP)) << "run " << run;
  }
}

TEST(BlockedOutputAtSuspend, HandsTheModesBackAndStops) {
  PtySession session;
  ASSERT_TRUE(wait_for_prompt(session));
  ASSERT_TRUE(type_until_the_program_blocks(session, "the program's output"));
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

// Types 3.7 and Enter, and once the result page waits, stops the job with
// `signal` until the shell has the terminal's foreground again.
testing::AssertionResult stop_on_the_result_page(PtySession& session, int signal) {
  if (testing::AssertionResult prompt = wait_for_prompt(session); !prompt) return prompt;
  session.type("3.7\r");
  if (testing::AssertionResult page = wait_for_result_page(session, kValuesFor3Point7Mhz); !page)
    return page;
  session.send_signal(signal);
  return session.wait_until("the job stopped, the shell in the foreground", [&] {
    return session.program_stopped() && !session.program_in_foreground();
  });
}

// As `fg` after the shell wrote meanwhile: the page comes back, keys work,
// and the end hands the terminal back.
void foreground_again_and_end(PtySession& session) {
  session.scribble("\x1b[2J");  // the shell's own output meanwhile
  session.bring_to_foreground();
  ASSERT_TRUE(wait_for_result_page(session, kValuesFor3Point7Mhz));
  session.type("q");
  EXPECT_EQ(session.wait_exit(), ExitStatus::exited(0));
  EXPECT_TRUE(terminal_handed_back(session));
}

// A job stopped by SIGTSTP on the result page, with the terminal back in
// the hands of its shell, as after Ctrl+Z in a shell.
class StoppedJob : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(stop_on_the_result_page(session, SIGTSTP)); }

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
  // As `bg`: running, but the terminal is the shell's. Once the job waits
  // again it has acted on the continue: had it touched the terminal, it
  // would be stopped by then.
  session.send_signal(SIGCONT);
  ASSERT_TRUE(session.wait_until("the job waiting or stopped after the continue", [&] {
    return session.program_asleep() || session.program_stopped();
  }));
  EXPECT_FALSE(session.wait_until(
      "a stop by the terminal", [&] { return session.program_stopped(); },
      std::chrono::milliseconds(300)));
  EXPECT_TRUE(terminal_handed_back(session));  // still the shell's modes
  foreground_again_and_end(session);
}

// How often the process has gone to sleep of its own so far (each wait it
// slept in and woke from), from /proc; -1 when it cannot be told.
long long voluntary_sleeps(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string name;
  long long value = -1;
  while (status >> name) {
    if (name == "voluntary_ctxt_switches:" && status >> value) return value;
  }
  return -1;
}

// A wait uses no processor time: looked at a hundred times, the program
// sleeps in a system call at nearly every look, and it wakes rarely (the
// wait for the foreground looks every 100 ms; a wait with no time limit
// never wakes). A wait that spins is never asleep; one that naps and looks
// again wakes at every look or more often. Neither tells by the clock: a
// loaded machine makes the looks slower, and a sleeping program sleeps on.
testing::AssertionResult waits_without_spinning(PtySession& session) {
  constexpr int kLooks = 100;
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  const long long sleeps_before = voluntary_sleeps(session.pid());
  int asleep = 0;
  for (int look = 0; look < kLooks; ++look) {
    ::usleep(5 * 1000);
    if (session.program_asleep()) ++asleep;
  }
  const long long wakes = voluntary_sleeps(session.pid()) - sleeps_before;
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  // At most one wake in 20 ms, five times what the foreground's wait does.
  const long long most_wakes = elapsed.count() / 20;
  if (sleeps_before >= 0 && asleep >= kLooks * 9 / 10 && wakes <= most_wakes) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure()
         << "asleep at " << asleep << " of " << kLooks << " looks, woken " << wakes << " times in "
         << elapsed.count() << " ms";
}

TEST(Waits, UseNoProcessorTime) {
  PtySession session;
  ASSERT_TRUE(wait_for_prompt(session));
  EXPECT_TRUE(waits_without_spinning(session)) << "the entry's wait";
  session.type("3.7\r");
  ASSERT_TRUE(wait_for_result_page(session, kValuesFor3Point7Mhz));
  EXPECT_TRUE(waits_without_spinning(session)) << "the result page's wait";
  session.type("q");
  EXPECT_EQ(session.wait_exit(), ExitStatus::exited(0));
}

TEST_F(StoppedJob, ContinuedInTheBackgroundWaitsWithoutSpinningThroughAResize) {
  session.send_signal(SIGCONT);
  EXPECT_TRUE(waits_without_spinning(session)) << "the wait for the foreground";
  session.send_signal(SIGWINCH);  // woken, still in the background
  EXPECT_TRUE(waits_without_spinning(session)) << "the wait after a resize";
  EXPECT_FALSE(session.program_stopped());
  session.bring_to_foreground();
  ASSERT_TRUE(wait_for_result_page(session, kValuesFor3Point7Mhz));
  session.type("q");
  EXPECT_EQ(session.wait_exit(), ExitStatus::exited(0));
}

TEST(StoppedFromOutside, ContinuedInTheBackgroundDrawsNothingUntilTheForeground) {
  // Stopped by SIGSTOP, which the program never sees, and continued by `bg`:
  // the continue is not the program's own, and the terminal is the shell's.
  PtySession session(session_options(true));
  ASSERT_TRUE(stop_on_the_result_page(session, SIGSTOP));
  const std::size_t written = session.output_bytes().size();
  session.send_signal(SIGCONT);
  // Once the program waits again it has acted on the continue, and
  // anything it drew is written.
  ASSERT_TRUE(session.wait_until("the program waiting again after the continue",
                                 [&] { return session.program_asleep(); }));
  EXPECT_FALSE(session.wait_until(
      "output from the background", [&] { return session.output_bytes().size() != written; },
      std::chrono::milliseconds(300)));
  EXPECT_FALSE(session.program_stopped());
  foreground_again_and_end(session);
}

TEST(DumbTerminal, GetsPlainPagesWithoutAnEscapeSequence) {
  PtySession session(shell_running("TERM=dumb"), session_options());
  // Nothing is drawn: the keys go in once the keyboard is in raw input.
  ASSERT_TRUE(session.wait_until("raw input", [&] {
    const std::optional<termios> modes = session.termios_now();
    return modes && (modes->c_lflag & ECHO) == 0;
  }));
  session.type("3.7\r");
  // The page ends right above the cursor, with its empty line (the entry
  // shown before it may have pushed it up).
  ASSERT_TRUE(session.wait_until("the plain result page", [&] {
    const int row = session.cursor_row() - 2;
    return row >= 1 && session.row_text(row) ==
                           "         Push Q to end, or any other button for a new calculation.";
  }));
  session.type("q");
  EXPECT_EQ(session.wait_exit(), ExitStatus::exited(0));
  EXPECT_EQ(session.output_bytes().find('\x1b'), std::string::npos);
  EXPECT_TRUE(terminal_handed_back(session));
}

// The pipe a program's keys come from while its pages are drawn on the
// terminal: its read end reaches the program as standard input (through
// `redirect()` in the program's shell), its write end stays with the test.
class KeyPipe {
 public:
  KeyPipe() {
    int fds[2] = {-1, -1};
    if (pipe2(fds, O_CLOEXEC) == 0) {
      read_end_ = fds[0];
      write_end_ = fds[1];
      fcntl(read_end_, F_SETFD, 0);  // for the program alone
    }
  }
  ~KeyPipe() {
    close_read_end();
    close_write_end();
  }
  KeyPipe(const KeyPipe&) = delete;
  KeyPipe& operator=(const KeyPipe&) = delete;

  bool open() const { return read_end_ >= 0; }
  // The shell's redirection of standard input from the pipe.
  std::string redirect() const {
    const std::string fd = std::to_string(read_end_);
    return "<&" + fd + " " + fd + "<&-";
  }
  // Once the program has started: the program holds the read end alone.
  void close_read_end() {
    if (read_end_ >= 0) close(read_end_);
    read_end_ = -1;
  }
  void close_write_end() {
    if (write_end_ >= 0) close(write_end_);
    write_end_ = -1;
  }
  bool type(std::string_view keys) const {
    // The program may have ended by now: a write that finds no reader fails
    // (EPIPE) rather than ending the test by SIGPIPE.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previous {};
    sigaction(SIGPIPE, &ignore, &previous);
    const bool written =
        write(write_end_, keys.data(), keys.size()) == static_cast<ssize_t>(keys.size());
    sigaction(SIGPIPE, &previous, nullptr);
    return written;
  }

 private:
  int read_end_ = -1;
  int write_end_ = -1;
};

// Runs the program from /bin/sh after `prelude`, its keys from `keys`.
std::vector<std::string> shell_running_with_keys(const std::string& prelude, const KeyPipe& keys) {
  return {"/bin/sh", "-c", prelude + " exec \"$BOBTALE_BINARY\" " + keys.redirect()};
}

TEST(KeysFromAPipe, SigcontDrawsThePageAnewAndGoesOn) {
  KeyPipe keys;
  ASSERT_TRUE(keys.open());
  PtySession session(shell_running_with_keys("", keys), session_options());
  keys.close_read_end();
  ASSERT_TRUE(wait_for_prompt(session));
  const std::size_t before = session.output_bytes().size();
  session.send_signal(SIGCONT);
  // Taken as any continue: the page drawn anew, and on with the keys.
  ASSERT_TRUE(session.wait_until("the page drawn anew, or the end", [&] {
    return session.output_bytes().size() > before || session.output_ended();
  }));
  ASSERT_TRUE(wait_for_prompt(session));
  ASSERT_TRUE(keys.type("3.7\n"));
  ASSERT_TRUE(wait_for_result_page(session, kValuesFor3Point7Mhz));
  ASSERT_TRUE(keys.type("q"));
  EXPECT_EQ(session.wait_exit(), ExitStatus::exited(0));
  EXPECT_EQ(session.output_bytes().find("bobtale:"), std::string::npos);
  EXPECT_TRUE(terminal_handed_back(session));
}

// A hang-up ends with 129 in every form, SIGHUP caught or ignored, the
// program its session's leader or a job of it.
struct HangUpCase {
  const char* name;
  const char* prelude;   // the shell's traps
  const char* options;   // the program's arguments
  bool keys_from_pipe;   // the keys from a pipe, the pages drawn on the terminal
  bool session_leader;   // the program leads the terminal's session
  const char* shown;     // what the terminal shows once the program waits
  bool blocked = false;  // SIGHUP blocked when the program starts
};

// Starts the rest of its command line with SIGHUP blocked (perl is
// essential on Debian).
constexpr const char* kBlockingHup =
    "perl -MPOSIX -e 'sigprocmask(SIG_BLOCK, POSIX::SigSet->new(SIGHUP)) or die; exec @ARGV'";

void PrintTo(const HangUpCase& c, std::ostream* out) { *out << c.name; }

class HangUp : public testing::TestWithParam<HangUpCase> {};

TEST_P(HangUp, EndsWith129) {
  const HangUpCase& c = GetParam();
  KeyPipe keys;
  ASSERT_TRUE(keys.open());
  // Built by appending, which GCC 12 at -O3 does not misread as an
  // overlapping copy.
  std::string command = c.prelude;
  command += " exec ";
  if (c.blocked) command += kBlockingHup;
  command += " \"$BOBTALE_BINARY\" ";
  command += c.options;
  if (c.keys_from_pipe) {
    command += ' ';
    command += keys.redirect();
  }
  PtySession::Options options;
  options.job_control = !c.session_leader;
  PtySession session({"/bin/sh", "-c", command}, options);
  keys.close_read_end();
  ASSERT_TRUE(session.wait_until(
      c.shown, [&] { return session.output_bytes().find(c.shown) != std::string::npos; }));
  ASSERT_TRUE(session.wait_until("the program waiting", [&] { return session.program_asleep(); }));
  // No key comes: a program that only writes to the terminal learns of the
  // hang-up from the SIGCONT that comes with it.
  session.close_master();
  const ExitStatus status = session.wait_exit();
  // A script form that catches nothing dies of SIGHUP: a shell shows 129.
  const bool dies_of_it = std::string_view(c.prelude).empty() && !c.blocked;
  EXPECT_TRUE(status == ExitStatus::exited(128 + SIGHUP) ||
              (dies_of_it && status == ExitStatus::signalled(SIGHUP)))
      << status;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Forms, HangUp,
    testing::Values(
        HangUpCase{"Calculator", "", "", false, false, "want ?"},
        HangUpCase{"CalculatorIgnoringHup", "trap '' HUP;", "", false, false, "want ?"},
        HangUpCase{"CalculatorLeadingIgnoringHup", "trap '' HUP;", "", false, true, "want ?"},
        HangUpCase{"KeysFromAPipeIgnoringHup", "trap '' HUP;", "", true, false, "want ?"},
        HangUpCase{"KeysFromAPipeLeadingIgnoringHup", "trap '' HUP;", "", true, true, "want ?"},
        HangUpCase{"KeysFromAPipeLeading", "", "", true, true, "want ?"},
        HangUpCase{"Table", "", "-t", false, false, "frequency_mhz"},
        HangUpCase{"TableIgnoringHup", "trap '' HUP;", "-t", false, false, "frequency_mhz"},
        HangUpCase{"TableLeadingIgnoringHup", "trap '' HUP;", "-t", false, true, "frequency_mhz"},
        HangUpCase{"CalculatorBlockingHup", "", "", false, false, "want ?", true},
        HangUpCase{"KeysFromAPipeLeadingBlockingHup", "", "", true, true, "want ?", true},
        HangUpCase{"TableBlockingHup", "", "-t", false, false, "frequency_mhz", true}),
    test_support::named_by(&HangUpCase::name));
// clang-format on

// A crash signal's end: the modes back and the cursor in column 1 of a row
// of its own, then the signal's own end. Drawn, also the colours reset and
// the cursor shown, the cursor where the normal end leaves it; not drawn
// (the echoed entry, a dumb terminal), a line feed alone.
struct CrashCase {
  const char* name;
  int signal;
  const char* script;   // run by /bin/sh
  bool drawn;           // the pages drawn on the terminal
  bool on_result_page;  // the crash on the result page, else with 3. in the entry
};

void PrintTo(const CrashCase& c, std::ostream* out) { *out << c.name; }

constexpr const char* kDrawn = "exec \"$BOBTALE_BINARY\"";
constexpr const char* kEchoed = "exec \"$BOBTALE_BINARY\" > /dev/null";
constexpr const char* kDumb = "TERM=dumb exec \"$BOBTALE_BINARY\"";

// Brings the program to the page of the case: the result page for 3.7, or
// the entry with 3. typed.
testing::AssertionResult reach_the_page(PtySession& session, const CrashCase& c) {
  if (testing::AssertionResult prompt = wait_for_prompt(session); !prompt) return prompt;
  if (c.on_result_page) {
    session.type("3.7\r");
    return wait_for_result_page(session, kValuesFor3Point7Mhz);
  }
  session.type("3.");
  return session.wait_until("3. in the entry", [&] { return at_prompt(session, "3."); });
}

class CrashSignal : public testing::TestWithParam<CrashCase> {};

TEST_P(CrashSignal, HandsTheTerminalBack) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer takes the crash signals itself";
#endif
  const CrashCase& c = GetParam();
  PtySession session(std::vector<std::string>{"/bin/sh", "-c", c.script});
  ASSERT_TRUE(reach_the_page(session, c));
  // The page shown and the program back in its wait for a key, so that what
  // its output knows of the cursor is the page's (a crash in the midst of a
  // write gives a row of its own too, perhaps one more).
  ASSERT_TRUE(session.wait_until("the program waiting for a key",
                                 [&] { return session.program_asleep(); }));
  session.send_signal(c.signal);
  EXPECT_EQ(session.wait_exit(), ExitStatus::signalled(c.signal));
  if (c.on_result_page) {
    // Where Q leaves the cursor on the same page.
    PtySession ended(std::vector<std::string>{"/bin/sh", "-c", c.script});
    ASSERT_TRUE(reach_the_page(ended, c));
    ended.type("q");
    ASSERT_EQ(ended.wait_exit(), ExitStatus::exited(0));
    EXPECT_EQ(session.cursor_row(), ended.cursor_row()) << session.screen_dump();
    EXPECT_EQ(session.cursor_column(), ended.cursor_column()) << session.screen_dump();
  } else {
    // The entry's line stays, the cursor on the row below it.
    const std::string prompt =
        kFrequencyPromptText.substr(0, kFrequencyPromptText.find_last_not_of(' ') + 1);
    EXPECT_EQ(session.row_text(kPromptRow).substr(0, prompt.size()), prompt);
    EXPECT_EQ(session.cursor_row(), kPromptRow + 1) << session.screen_dump();
    EXPECT_EQ(session.cursor_column(), 1) << session.screen_dump();
    EXPECT_EQ(session.row_text(kPromptRow + 1), "");
  }
  if (!c.drawn) {
    EXPECT_EQ(session.output_bytes().find('\x1b'), std::string::npos);
  }
  EXPECT_TRUE(terminal_handed_back(session));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Signals, CrashSignal,
    testing::Values(CrashCase{"SEGV", SIGSEGV, kDrawn, true, false},
                    CrashCase{"ABRT", SIGABRT, kDrawn, true, false},
                    CrashCase{"BUS", SIGBUS, kDrawn, true, false},
                    CrashCase{"ILL", SIGILL, kDrawn, true, false},
                    CrashCase{"FPE", SIGFPE, kDrawn, true, false},
                    CrashCase{"SEGVOnTheResultPage", SIGSEGV, kDrawn, true, true},
                    CrashCase{"SEGVInTheEchoedEntry", SIGSEGV, kEchoed, false, false},
                    CrashCase{"ABRTOnADumbTerminal", SIGABRT, kDumb, false, false}),
    test_support::named_by(&CrashCase::name));
// clang-format on

}  // namespace
}  // namespace test_support
