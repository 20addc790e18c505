// Faults of the surroundings at exact points of a session, put there by
// strace: a signal delivered, or an errno returned, at the Nth call of a
// system call. The point is found in a traced run of the same session (the
// call that follows a given one), so that each case names what it hits
// (the hand-back after q, the raw-mode switch, the wait for a key) rather
// than a number. Each case says what the program must do whatever arrives:
// the hand-back complete, the same plain pages, a failure reported.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/case_names.h"
#include "tests/support/program_pages.h"
#include "tests/support/program_run.h"
#include "tests/support/pty_session.h"

namespace test_support {
namespace {

std::string binary() { return std::getenv("BOBTALE_BINARY"); }

const char* const kStrace = "/usr/bin/strace";

// A point of a session: the first call of `call` whose trace line holds
// `line`, after the first line that holds `after` (empty: from the start).
struct Point {
  const char* after;
  const char* call;
  const char* line;
};

// The session's keys on the terminal, typed at once at the prompt.
struct Session {
  const char* keys;
};

// Where a traced run of the program went: its calls in order.
class Trace {
 public:
  explicit Trace(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
      const std::size_t paren = line.find('(');
      if (paren == std::string::npos || paren == 0) continue;
      lines_.push_back(line);
    }
  }

  // The occurrence number (from 1, as strace's when= counts) of the call
  // at `point`; 0 when the trace has none.
  int occurrence(const Point& point) const {
    const std::string call = std::string(point.call) + "(";
    bool after = std::string(point.after).empty();
    int count = 0;
    for (const std::string& line : lines_) {
      const bool is_call = line.rfind(call, 0) == 0;
      if (is_call) ++count;
      if (!after) {
        after = line.find(point.after) != std::string::npos;
        continue;
      }
      if (is_call && line.find(point.line) != std::string::npos) return count;
    }
    return 0;
  }

 private:
  std::vector<std::string> lines_;
};

// Whether strace can trace here at all (ptrace may be refused).
bool strace_traces() {
  static const bool traces =
      std::system((std::string(kStrace) + " -qq -o /dev/null /bin/true 2>/dev/null").c_str()) == 0;
  return traces;
}

#define SKIP_WITHOUT_STRACE() \
  if (!strace_traces()) GTEST_SKIP() << "strace cannot trace here"

std::string trace_file() {
  char path[] = "/tmp/bobtale-trace-XXXXXX";
  const int fd = mkstemp(path);
  if (fd >= 0) ::close(fd);
  return path;
}

// Runs the session on a terminal: the prompt awaited (or an end before
// it), the keys typed at once, the end awaited.
ExitStatus run_on_terminal(PtySession& session, const char* keys) {
  session.wait_until("the prompt or the end", [&] {
    return at_prompt(session) || session.wait_exit(0ms) != ExitStatus::still_running();
  });
  if (session.wait_exit(0ms) == ExitStatus::still_running()) session.type(keys);
  return session.wait_exit();
}

// The strace command line around the program.
std::vector<std::string> under_strace(const std::vector<std::string>& options,
                                      const std::string& output = "/dev/null") {
  std::vector<std::string> argv = {kStrace, "-qq", "-o", output};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back(binary());
  return argv;
}

// The occurrence of `point` in the trace that `run` writes to the path it
// is given.
template <typename Run>
int traced_occurrence(const Point& point, Run run) {
  const std::string path = trace_file();
  run(path);
  const int n = Trace(path).occurrence(point);
  ::unlink(path.c_str());
  return n;
}

// The occurrence of `point` in a traced run of the terminal session.
int terminal_occurrence(const char* keys, const Point& point) {
  return traced_occurrence(point, [&](const std::string& path) {
    PtySession session(under_strace({}, path));
    EXPECT_NE(run_on_terminal(session, keys), ExitStatus::still_running()) << "the traced run";
  });
}

// The occurrence of `point` in a traced run with `input` on a pipe.
int pipe_occurrence(const std::string& input, const Point& point) {
  return traced_occurrence(point, [&](const std::string& path) {
    RunOptions options;
    options.input = input;
    run_captured(under_strace({}, path), options);
  });
}

// The strace command line that injects `fault` ("signal=..." or
// "error=...") at the nth call of the point's kind, and at every later one
// when `onwards`.
std::vector<std::string> injecting(const Point& point, const std::string& fault, int n,
                                   bool onwards = false) {
  const std::string call = point.call;
  return under_strace(
      {"-e", "trace=" + call, "-e",
       "inject=" + call + ":" + fault + ":when=" + std::to_string(n) + (onwards ? "+" : "")});
}

// A signal during the end, after the key that ends it, or at the start:
// the hand-back (colours reset, the cursor shown, the modes) is complete and
// the status the one decided.
struct SignalCase {
  const char* name;
  const char* keys;
  Point point;
  const char* signal;
  int status;
  int report_row;  // the row of the run-time error report line; 0: none
};

void PrintTo(const SignalCase& c, std::ostream* out) { *out << c.name; }

class SignalAtAPoint : public testing::TestWithParam<SignalCase> {};

TEST_P(SignalAtAPoint, LeavesTheHandBackComplete) {
  SKIP_WITHOUT_STRACE();
  const SignalCase& c = GetParam();
  const int n = terminal_occurrence(c.keys, c.point);
  ASSERT_GT(n, 0) << "the traced run has no " << c.point.line;
  PtySession session(injecting(c.point, std::string("signal=") + c.signal, n));
  EXPECT_EQ(run_on_terminal(session, c.keys), ExitStatus::exited(c.status));
  EXPECT_TRUE(terminal_handed_back(session));
  if (c.report_row != 0) {
    EXPECT_EQ(session.row_text(c.report_row), "Error 6  at pgm-ctr: 175");
  }
}

// The hand-back after q is written by the call after the read of q; the
// first poll is the wait at the prompt; the report of an error follows the
// read of its Enter.
constexpr Point kHandBack = {"read(0, \"q\"", "write", "write(1,"};
constexpr Point kAfterQ = {"", "read", "read(0, \"q\""};
constexpr Point kEnterOfError = {"", "read", "read(0, \"\\r\""};
constexpr Point kFirstWait = {"", "poll", "poll("};
constexpr Point kForegroundAsked = {"pipe2(", "ioctl", "TIOCGPGRP"};
constexpr Point kRawModeSet = {"pipe2(", "ioctl", "TCSETSW"};
constexpr Point kSizeAsked = {"pipe2(", "ioctl", "TIOCGWINSZ"};

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Faults, SignalAtAPoint,
    testing::Values(
        // During the end after q: the decided status, the whole hand-back.
        SignalCase{"WinchAtTheHandBack", "3.7\r 7\rq", kHandBack, "SIGWINCH", 0, 0},
        SignalCase{"TermAtTheHandBack", "3.7\r 7\rq", kHandBack, "SIGTERM", 0, 0},
        SignalCase{"HupAtTheHandBack", "3.7\r 7\rq", kHandBack, "SIGHUP", 0, 0},
        SignalCase{"IntAtTheHandBack", "3.7\r 7\rq", kHandBack, "SIGINT", 0, 0},
        SignalCase{"Usr1AtTheHandBack", "3.7\r 7\rq", kHandBack, "SIGUSR1", 0, 0},
        SignalCase{"ContAtTheHandBack", "3.7\r 7\rq", kHandBack, "SIGCONT", 0, 0},
        // As the last key arrives: the end it makes is not lost.
        SignalCase{"WinchAsQIsRead", "3.7\rq", kAfterQ, "SIGWINCH", 0, 0},
        SignalCase{"ContAsQIsRead", "3.7\rq", kAfterQ, "SIGCONT", 0, 0},
        SignalCase{"WinchAsTheEnterOfAnErrorIsRead", "1E39\r", kEnterOfError, "SIGWINCH", 1, 18},
        // Right after the start: an ending signal ends with the hand-back.
        SignalCase{"TermAtTheFirstWait", "3.7\rq", kFirstWait, "SIGTERM", 143, 0},
        SignalCase{"HupAtTheRawModeSwitch", "3.7\rq", kRawModeSet, "SIGHUP", 129, 0},
        SignalCase{"IntAtTheForegroundQuestion", "3.7\rq", kForegroundAsked, "SIGINT", 130, 0},
        SignalCase{"Usr1AtTheSizeQuestion", "3.7\rq", kSizeAsked, "SIGUSR1", 138, 0}),
    test_support::named_by(&SignalCase::name));
// clang-format on

// A fault of a terminal call: EINTR changes nothing; another errno is a
// failure reported in one line, with the terminal as the program found it.
struct ErrorCase {
  const char* name;
  const char* keys;
  Point point;
  const char* error;
  bool onwards;  // every call from that one on fails
  int status;
  const char* report;  // the line on standard error (the terminal); "" none
};

void PrintTo(const ErrorCase& c, std::ostream* out) { *out << c.name; }

class ErrorAtAPoint : public testing::TestWithParam<ErrorCase> {};

bool screen_shows(const PtySession& session, const std::string& line) {
  for (int row = 1; row <= session.rows(); ++row) {
    if (session.row_text(row) == line) return true;
  }
  return false;
}

TEST_P(ErrorAtAPoint, IsRetriedOrReported) {
  SKIP_WITHOUT_STRACE();
  const ErrorCase& c = GetParam();
  const int n = terminal_occurrence(c.keys, c.point);
  ASSERT_GT(n, 0) << "the traced run has no " << c.point.line;
  PtySession session(injecting(c.point, std::string("error=") + c.error, n, c.onwards));
  if (c.status == 0) {
    EXPECT_EQ(run_on_terminal(session, c.keys), ExitStatus::exited(0));
    EXPECT_TRUE(shows(session, result_page(kValuesFor3Point7Mhz)));
  } else {
    EXPECT_EQ(run_on_terminal(session, c.keys), ExitStatus::exited(c.status));
    EXPECT_TRUE(screen_shows(session, c.report)) << session.screen_dump();
  }
  const std::optional<termios> modes = session.termios_now();
  ASSERT_TRUE(modes.has_value());
  if (!c.onwards) {
    EXPECT_EQ(termios_differences(session.initial_termios(), *modes), "");
  }
  EXPECT_TRUE(session.cursor_visible());
}

constexpr Point kModesRead = {"TIOCGPGRP", "ioctl", "TCGETS"};
constexpr Point kRestore = {"read(0, \"q\"", "ioctl", "TCSETSW"};
constexpr Point kWaitForAKey = {"read(0, \"3\"", "poll", "poll([{fd=0"};

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Faults, ErrorAtAPoint,
    testing::Values(
        ErrorCase{"EintrAtTheModesRead", "3.7\rq", kModesRead, "EINTR", false, 0, ""},
        ErrorCase{"EintrAtTheRawModeSwitch", "3.7\rq", kRawModeSet, "EINTR", false, 0, ""},
        ErrorCase{"EintrAtTheForegroundQuestion", "3.7\rq", kForegroundAsked, "EINTR", false, 0, ""},
        ErrorCase{"EintrAtTheSizeQuestion", "3.7\rq", kSizeAsked, "EINTR", false, 0, ""},
        ErrorCase{"EioAtTheRawModeSwitch", "3.7\rq", kRawModeSet, "EIO", false, 1,
                  "bobtale: terminal modes error: Input/output error"},
        ErrorCase{"EioAtTheModesRead", "3.7\rq", kModesRead, "EIO", false, 1,
                  "bobtale: terminal modes error: Input/output error"},
        ErrorCase{"EioAtEveryRestore", "3.7\rq", kRestore, "EIO", true, 1,
                  "bobtale: terminal modes error: Input/output error"},
        ErrorCase{"EnomemAtTheWaitForAKey", "3.7\rq", kWaitForAKey, "ENOMEM", false, 1,
                  "bobtale: read error: Cannot allocate memory"}),
    test_support::named_by(&ErrorCase::name));
// clang-format on

// Through a pipe: a harmless signal leaves the same bytes; a failed wait is
// a read error.
struct PipeCase {
  const char* name;
  Point point;
  std::string inject;  // "signal=..." or "error=..."
  int status;
  const char* error;  // standard error
};

void PrintTo(const PipeCase& c, std::ostream* out) { *out << c.name; }

class PipeFault : public testing::TestWithParam<PipeCase> {};

constexpr const char* kPipeKeys = "3.7\n 7\nq";

TEST_P(PipeFault, LeavesThePagesAsWithoutIt) {
  SKIP_WITHOUT_STRACE();
  const PipeCase& c = GetParam();
  RunOptions options;
  options.input = kPipeKeys;
  const ProgramRun clean = run_captured(under_strace({}), options);
  ASSERT_EQ(clean.status, ExitStatus::exited(0));
  const int n = pipe_occurrence(kPipeKeys, c.point);
  ASSERT_GT(n, 0);
  const ProgramRun run = run_captured(injecting(c.point, c.inject, n), options);
  EXPECT_EQ(run.status, ExitStatus::exited(c.status));
  EXPECT_EQ(run.err, c.error);
  if (c.status == 0) {
    EXPECT_EQ(run.out, clean.out);
  }
  EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
}

constexpr Point kFirstWrite = {"", "write", "write(1,"};
constexpr Point kSecondRead = {"fcntl(0, F_GETFD", "read", "read(0,"};
constexpr Point kFirstPipeWait = {"fcntl(0, F_GETFD", "poll", "poll([{fd=0"};

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Faults, PipeFault,
    testing::Values(
        PipeCase{"WinchAtTheFirstPage", kFirstWrite, "signal=SIGWINCH", 0, ""},
        PipeCase{"ContAtTheFirstPage", kFirstWrite, "signal=SIGCONT", 0, ""},
        PipeCase{"WinchAtTheRead", kSecondRead, "signal=SIGWINCH", 0, ""},
        PipeCase{"ContAtTheRead", kSecondRead, "signal=SIGCONT", 0, ""},
        PipeCase{"EnomemAtTheWait", kFirstPipeWait, "error=ENOMEM", 1,
                 "bobtale: read error: Cannot allocate memory\n"}),
    test_support::named_by(&PipeCase::name));
// clang-format on

// A signal taken by the end itself (at its first look at the signals, the
// read of the self-pipe after the last keys): an end by a negative line
// keeps its status and its pages, as an end by Q does; an end of input is
// decided by the signal (it may be its cause).
struct EndWithSignalCase {
  const char* name;
  const char* keys;
  Point point;
  int status;
};

void PrintTo(const EndWithSignalCase& c, std::ostream* out) { *out << c.name; }

class SignalWithTheEnd : public testing::TestWithParam<EndWithSignalCase> {};

TEST_P(SignalWithTheEnd, EndsWithTheStatusTheEndDecides) {
  SKIP_WITHOUT_STRACE();
  const EndWithSignalCase& c = GetParam();
  RunOptions options;
  options.input = c.keys;
  const ProgramRun clean = run_captured(under_strace({}), options);
  ASSERT_EQ(clean.status, ExitStatus::exited(0));
  const int n = pipe_occurrence(c.keys, c.point);
  ASSERT_GT(n, 0) << "the traced run has no " << c.point.line;
  const ProgramRun run = run_captured(injecting(c.point, "signal=SIGTERM", n), options);
  EXPECT_EQ(run.status, ExitStatus::exited(c.status));
  EXPECT_EQ(run.err, "");
  if (c.status == 0) {
    EXPECT_EQ(run.out, clean.out);
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Faults, SignalWithTheEnd,
    testing::Values(
        EndWithSignalCase{"NegativeLine", "-1\n", {"read(0, \"-1\\n\"", "read", "read("}, 0},
        EndWithSignalCase{"NegativeLineAfterAPage", "3.7\n \n-3.7\n",
                          {"read(0, \"3.7", "read", "read("}, 0},
        EndWithSignalCase{"EndOfInput", "3.7\n", {"read(0, \"\"", "read", "read("},
                          128 + SIGTERM}),
    test_support::named_by(&EndWithSignalCase::name));
// clang-format on

// A crash while the output is plain: not one byte of the terminal's reset.
TEST(CrashSignal, WritesNothingIntoPlainOutput) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer takes the crash signals itself";
#endif
  // The signal goes once the handlers are in place (SIGSEGV caught).
  const ProgramRun run = run_shell(
      "f=$(mktemp); \"$BOBTALE\" > \"$f\" < /dev/zero & p=$!; "
      "until m=$(sed -n 's/^SigCgt:[[:space:]]*//p' /proc/$p/status) && "
      "[ $(( 0x$m & 1024 )) -ne 0 ]; do sleep 0.01; done; "
      "kill -SEGV $p; wait $p; s=$?; od -An -c \"$f\"; rm \"$f\"; exit $s");
  EXPECT_EQ(run.status, ExitStatus::exited(128 + SIGSEGV));
  EXPECT_EQ(run.out, "");
}

}  // namespace
}  // namespace test_support
