// How each kind of end leaves the terminal: an ending signal ends the
// program at once whatever its outputs do, a stop hands the terminal back
// even while the pages wait for a reader, every end shows its last page
// (also when the input was all there before the first wait), the echoed
// entry shows every key however many came together, a hang-up ends with
// 129 whatever became of SIGHUP, and the shell's prompt lands where each
// end leaves the cursor.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/case_names.h"
#include "tests/support/program_pages.h"
#include "tests/support/pty_session.h"

namespace test_support {
namespace {

// How long an end may take here: far more than the program needs, far less
// than a wait for a reader that never reads.
constexpr std::chrono::milliseconds kAtOnce = 1500ms;

// A pipe whose reader has stopped reading: full before the program writes
// its first byte. Its write end is inherited by the program's shell (as
// descriptor write_fd()); its read end stays with the test.
class StalledPipe {
 public:
  StalledPipe() {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    read_fd_ = fds[0];
    write_fd_ = fds[1];
    ::fcntl(read_fd_, F_SETFD, FD_CLOEXEC);
    // Exactly the pipe's capacity, so that the blocking write returns.
    const int capacity = ::fcntl(write_fd_, F_GETPIPE_SZ);
    EXPECT_GT(capacity, 0);
    const std::string filler(static_cast<std::size_t>(capacity), 'x');
    EXPECT_EQ(::write(write_fd_, filler.data(), filler.size()), capacity);
  }
  ~StalledPipe() {
    ::close(read_fd_);
    if (write_fd_ >= 0) ::close(write_fd_);
  }
  StalledPipe(const StalledPipe&) = delete;
  StalledPipe& operator=(const StalledPipe&) = delete;

  int write_fd() const { return write_fd_; }
  // The test's own copy of the write end closed, so that the program holds
  // the only one.
  void leave_to_program() {
    ::close(write_fd_);
    write_fd_ = -1;
  }
  // Reads what the pipe holds now (the reader woke up).
  std::string drain() {
    std::string text;
    char buffer[4096];
    for (;;) {
      pollfd ready{read_fd_, POLLIN, 0};
      if (::poll(&ready, 1, 200) <= 0) break;
      const ssize_t count = ::read(read_fd_, buffer, sizeof buffer);
      if (count <= 0) break;
      text.append(buffer, static_cast<std::size_t>(count));
    }
    return text;
  }

 private:
  int read_fd_ = -1;
  int write_fd_ = -1;
};

std::vector<std::string> shell(const std::string& script) { return {"/bin/sh", "-c", script}; }

// The program with its standard output on the stalled pipe (opened anew by
// its name: the shell takes single-digit descriptors only).
std::vector<std::string> into(const StalledPipe& pipe) {
  return shell("exec \"$BOBTALE_BINARY\" > /proc/self/fd/" + std::to_string(pipe.write_fd()));
}

testing::AssertionResult modes_as_at_start(const PtySession& session) {
  const std::optional<termios> now = session.termios_now();
  if (!now) return testing::AssertionFailure() << "the terminal is gone";
  const std::string differences = termios_differences(session.initial_termios(), *now);
  if (!differences.empty()) return testing::AssertionFailure() << differences;
  return testing::AssertionSuccess();
}

// Typed 3.7 and Enter: the entry's line ends on the terminal, and the
// result page waits to go into the pipe.
testing::AssertionResult blocked_on_the_page(PtySession& session, StalledPipe& pipe) {
  pipe.leave_to_program();
  if (!wait_for_prompt(session)) {
    return testing::AssertionFailure() << "no prompt: " << session.wait_exit(0ms) << "\n"
                                       << session.screen_dump();
  }
  session.type("3.7\r");
  return session.wait_until("the line ended", [&] {
    return session.cursor_row() == kPromptRow + 1 && session.cursor_column() == 1;
  });
}

struct EndingCase {
  const char* name;
  int signal;
};

class StalledReader : public testing::TestWithParam<EndingCase> {};

TEST_P(StalledReader, AnEndingSignalEndsAtOnceWithTheTerminalRestored) {
  StalledPipe pipe;
  PtySession session(into(pipe));
  ASSERT_TRUE(blocked_on_the_page(session, pipe));
  ASSERT_EQ(session.wait_exit(200ms), ExitStatus::still_running());
  session.send_signal(GetParam().signal);
  EXPECT_EQ(session.wait_exit(kAtOnce), ExitStatus::exited(128 + GetParam().signal));
  EXPECT_TRUE(modes_as_at_start(session));
  EXPECT_EQ(session.cursor_column(), 1);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Signals, StalledReader,
                         testing::Values(EndingCase{"TERM", SIGTERM}, EndingCase{"INT", SIGINT},
                                         EndingCase{"HUP", SIGHUP}),
                         named_by(&EndingCase::name));
// clang-format on

TEST(StalledReader, AStopHandsTheTerminalBackAndTheWriteGoesOnAfterIt) {
  StalledPipe pipe;
  PtySession session(into(pipe));
  ASSERT_TRUE(blocked_on_the_page(session, pipe));
  session.send_signal(SIGTSTP);
  ASSERT_TRUE(session.wait_until(
      "stopped", [&] { return session.program_stopped(); }, kAtOnce));
  EXPECT_TRUE(modes_as_at_start(session));
  session.send_signal(SIGCONT);
  // The reader wakes: the rest of the pipe, then the page.
  std::string pages;
  ASSERT_TRUE(session.wait_until("the page written", [&] {
    pages += pipe.drain();
    return pages.find(" 81.43 ") != std::string::npos;
  }));
  session.type("q");
  EXPECT_EQ(session.wait_exit(), ExitStatus::exited(0));
  EXPECT_TRUE(modes_as_at_start(session));
}

TEST(StalledReader, KeysFromAPipeEndAtOnceToo) {
  StalledPipe pipe;
  int keys[2];
  ASSERT_EQ(::pipe(keys), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::dup2(keys[0], STDIN_FILENO);
    ::dup2(pipe.write_fd(), STDOUT_FILENO);
    ::close(keys[0]);
    ::close(keys[1]);
    const char* binary = std::getenv("BOBTALE_BINARY");
    ::execl(binary, binary, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(keys[0]);
  pipe.leave_to_program();
  ASSERT_EQ(::write(keys[1], "3.7\n", 4), 4);  // the pipe of keys stays open
  // The keys read, and the program asleep: the page cannot go into the
  // full pipe.
  const auto waited = std::chrono::steady_clock::now();
  int unread = 0;
  bool blocked = false;
  while (!blocked && std::chrono::steady_clock::now() - waited < kDefaultDeadline) {
    ::usleep(2 * 1000);
    blocked = ::ioctl(keys[1], FIONREAD, &unread) == 0 && unread == 0 && process_asleep(child);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, WNOHANG), 0) << "ended before the signal";
  EXPECT_TRUE(blocked) << "the keys not read, or the program not asleep";
  ::kill(child, SIGTERM);
  const auto sent = std::chrono::steady_clock::now();
  pid_t ended = 0;
  while (ended == 0 && std::chrono::steady_clock::now() - sent < kAtOnce) {
    ended = ::waitpid(child, &status, WNOHANG);
    ::usleep(5 * 1000);
  }
  if (ended == 0) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
  }
  ::close(keys[1]);
  ASSERT_EQ(ended, child) << "still running after SIGTERM";
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 143);
}

// A file of keys, removed at the end.
class KeysFile {
 public:
  explicit KeysFile(const std::string& keys) {
    std::string name = testing::TempDir() + "bobtale-keys-XXXXXX";
    const int fd = ::mkstemp(name.data());
    EXPECT_GE(fd, 0);
    if (fd >= 0) {
      EXPECT_EQ(::write(fd, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
      ::close(fd);
    }
    path_ = name;
  }
  ~KeysFile() { ::unlink(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// What the terminal shows, row by row, with the cursor.
struct Shown {
  std::vector<std::string> rows;
  int cursor_row = 0;
  int cursor_column = 0;
  bool cursor_visible = false;
};

Shown shown(const PtySession& session) {
  Shown screen;
  for (int row = 1; row <= session.rows(); ++row) screen.rows.push_back(session.row_text(row));
  screen.cursor_row = session.cursor_row();
  screen.cursor_column = session.cursor_column();
  screen.cursor_visible = session.cursor_visible();
  return screen;
}

testing::AssertionResult same(const Shown& expected, const Shown& actual) {
  testing::AssertionResult result = testing::AssertionSuccess();
  bool differs = false;
  for (std::size_t row = 0; row < expected.rows.size(); ++row) {
    if (expected.rows[row] != actual.rows[row]) {
      if (!differs) result = testing::AssertionFailure();
      differs = true;
      result << "row " << row + 1 << ": expected '" << expected.rows[row] << "', shown '"
             << actual.rows[row] << "'\n";
    }
  }
  if (expected.cursor_row != actual.cursor_row || expected.cursor_column != actual.cursor_column ||
      expected.cursor_visible != actual.cursor_visible) {
    if (!differs) result = testing::AssertionFailure();
    differs = true;
    result << "cursor: expected " << expected.cursor_row << "," << expected.cursor_column
           << (expected.cursor_visible ? " shown" : " hidden") << "; at " << actual.cursor_row
           << "," << actual.cursor_column << (actual.cursor_visible ? " shown" : " hidden");
  }
  return result;
}

// The keys typed one at a time, each seen before the next, then the end.
Shown typed_one_by_one(const std::string& keys, int status) {
  PtySession session;
  EXPECT_TRUE(wait_for_prompt(session));
  for (std::size_t i = 0; i + 1 < keys.size(); ++i) {
    session.type(keys.substr(i, 1));
    const std::string typed = keys.substr(0, i + 1);
    EXPECT_TRUE(session.wait_until(typed, [&] { return at_prompt(session, typed); }));
  }
  session.type(keys.substr(keys.size() - 1));
  EXPECT_EQ(session.wait_exit(), ExitStatus::exited(status));
  EXPECT_TRUE(terminal_handed_back(session));
  return shown(session);
}

struct LastPageCase {
  const char* name;
  const char* keys;  // the line, ended by CR when typed
  int status;
};

class LastPage : public testing::TestWithParam<LastPageCase> {};

TEST_P(LastPage, IsShownWhenTheInputWasAllThereBeforeTheFirstWait) {
  const LastPageCase& c = GetParam();
  const std::string line = c.keys;
  const Shown expected = typed_one_by_one(line + "\r", c.status);
  KeysFile file(line + "\n");
  PtySession from_file(shell("exec \"$BOBTALE_BINARY\" < \"" + file.path() + "\""));
  EXPECT_EQ(from_file.wait_exit(), ExitStatus::exited(c.status));
  EXPECT_TRUE(same(expected, shown(from_file))) << "keys from a file";
  EXPECT_TRUE(terminal_handed_back(from_file));

  PtySession::Options options;
  options.typed_before_start = line + "\n";
  PtySession ahead(options);
  EXPECT_EQ(ahead.wait_exit(), ExitStatus::exited(c.status));
  EXPECT_TRUE(same(expected, shown(ahead))) << "keys typed ahead";
  EXPECT_TRUE(terminal_handed_back(ahead));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Ends, LastPage,
                         testing::Values(LastPageCase{"RunTimeError", "1E39", 1},
                                         LastPageCase{"NegativeFrequency", "-1", 0}),
                         named_by(&LastPageCase::name));
// clang-format on

TEST(LastPage, AnEmptyInputShowsTheIntroduction) {
  PtySession session(shell("exec \"$BOBTALE_BINARY\" < /dev/null"));
  EXPECT_EQ(session.wait_exit(), ExitStatus::exited(0));
  EXPECT_TRUE(shows(session, intro_page()));
  EXPECT_EQ(session.cursor_row(), kPromptRow + 1);
  EXPECT_EQ(session.cursor_column(), 1);
  EXPECT_TRUE(terminal_handed_back(session));
}

struct EchoCase {
  const char* name;
  const char* script;  // run by /bin/sh, the output file as $0
  bool to_file;
};

class EchoedInOneRead : public testing::TestWithParam<EchoCase> {};

// The entry's line as the terminal gets it: the prompt, the keys, the line
// end.
testing::AssertionResult shows_entered_line(PtySession& session, const std::string& keys) {
  const std::string line = kFrequencyPromptText + keys + "\r\n";
  return session.wait_until("the line " + keys + " shown and ended",
                            [&] { return session.output_bytes().find(line) != std::string::npos; });
}

TEST_P(EchoedInOneRead, EveryKeyShows) {
  const EchoCase& c = GetParam();
  KeysFile file("");
  PtySession session(std::vector<std::string>{"/bin/sh", "-c", c.script, file.path()});
  ASSERT_TRUE(wait_for_prompt(session));
  session.type("3.7\r");
  EXPECT_TRUE(shows_entered_line(session, "3.7"));
  session.type("q");
  EXPECT_EQ(session.wait_exit(), ExitStatus::exited(0));
  if (c.to_file) {
    const std::string prompt =
        kFrequencyPromptText.substr(0, kFrequencyPromptText.find_last_not_of(' ') + 1);
    EXPECT_EQ(session.row_text(kPromptRow), prompt + " 3.7") << session.screen_dump();
    EXPECT_EQ(session.cursor_row(), kPromptRow + 1);
  }
  EXPECT_EQ(session.cursor_column(), 1);
  EXPECT_TRUE(modes_as_at_start(session));
}

TEST_P(EchoedInOneRead, EveryKeyTypedAheadShows) {
  const EchoCase& c = GetParam();
  KeysFile file("");
  PtySession::Options options;
  options.typed_before_start = "3.7\n";
  PtySession session(std::vector<std::string>{"/bin/sh", "-c", c.script, file.path()}, options);
  EXPECT_TRUE(shows_entered_line(session, "3.7"));
  session.type("q");
  EXPECT_EQ(session.wait_exit(), ExitStatus::exited(0));
  EXPECT_TRUE(modes_as_at_start(session));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Outputs, EchoedInOneRead,
    testing::Values(EchoCase{"OutputToAFile", "exec \"$BOBTALE_BINARY\" > \"$0\"", true},
                    EchoCase{"DumbTerminal", "TERM=dumb exec \"$BOBTALE_BINARY\"", false}),
    named_by(&EchoCase::name));
// clang-format on

struct HangUpCase {
  const char* name;
  const char* script;
  bool job_control = true;  // else the program leads the terminal's session
};

class HangUp : public testing::TestWithParam<HangUpCase> {};

// The program started with SIGHUP blocked.
constexpr const char* kBlockingSigHup =
    "exec perl -MPOSIX -e 'sigprocmask(SIG_BLOCK, POSIX::SigSet->new(SIGHUP));"
    " exec $ENV{BOBTALE_BINARY} or exit 127'";

TEST_P(HangUp, EndsWith129) {
  PtySession::Options options;
  options.job_control = GetParam().job_control;
  PtySession session(shell(GetParam().script), options);
  ASSERT_TRUE(wait_for_prompt(session));
  session.type("3.");
  ASSERT_TRUE(session.wait_until("3. typed", [&] { return at_prompt(session, "3."); }));
  session.close_master();
  EXPECT_EQ(session.wait_exit(), ExitStatus::exited(129));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    SigHup, HangUp,
    testing::Values(
        HangUpCase{"Caught", "exec \"$BOBTALE_BINARY\""},
        HangUpCase{"Ignored", "trap '' HUP; exec \"$BOBTALE_BINARY\""},
        HangUpCase{"IgnoredLeadingTheSession", "trap '' HUP; exec \"$BOBTALE_BINARY\"", false},
        HangUpCase{"CaughtLeadingTheSession", "exec \"$BOBTALE_BINARY\"", false},
        HangUpCase{"IgnoredWithTheOutputInAFile",
                   "trap '' HUP; exec \"$BOBTALE_BINARY\" > /dev/null"},
        HangUpCase{"Blocked", kBlockingSigHup},
        HangUpCase{"BlockedLeadingTheSession", kBlockingSigHup, false}),
    named_by(&HangUpCase::name));
// clang-format on

TEST(HangUp, AScriptFormsWriteToAHungUpTerminalEndsWith129) {
  // The table's header is written at once, its line once the terminal has
  // gone.
  PtySession session(shell("trap '' HUP; (sleep 0.5; echo 3.7) | \"$BOBTALE_BINARY\" -t"));
  ASSERT_TRUE(session.wait_until("the header", [&] {
    return session.row_text(1).find("frequency_mhz") != std::string::npos;
  }));
  session.close_master();
  EXPECT_EQ(session.wait_exit(), ExitStatus::exited(129));
}

struct CursorCase {
  const char* name;
  const char* keys;  // typed first, each seen
  bool result_page;  // the keys lead to the result page
  int signal;        // 0: the last key ends the program
  const char* last_key;
  int status;
  int row;
  int column;
};

void PrintTo(const CursorCase& c, std::ostream* out) { *out << c.name; }

class HandBackCursor : public testing::TestWithParam<CursorCase> {};

TEST_P(HandBackCursor, LeavesThePromptWhereEachEndPutsIt) {
  const CursorCase& c = GetParam();
  PtySession session;
  ASSERT_TRUE(wait_for_prompt(session));
  session.type(c.keys);
  if (c.result_page) {
    ASSERT_TRUE(wait_for_result_page(session, kValuesFor3Point7Mhz));
  } else {
    ASSERT_TRUE(session.wait_until(c.keys, [&] { return at_prompt(session, c.keys); }));
  }
  if (c.signal != 0) {
    session.send_signal(c.signal);
  } else {
    session.type(c.last_key);
  }
  EXPECT_EQ(session.wait_exit(), ExitStatus::exited(c.status));
  EXPECT_EQ(session.cursor_row(), c.row) << session.screen_dump();
  EXPECT_EQ(session.cursor_column(), c.column) << session.screen_dump();
  EXPECT_TRUE(terminal_handed_back(session));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Ends, HandBackCursor,
    testing::Values(
        CursorCase{"QOnTheResultPage", "3.7\r", true, 0, "q", 0, 23, 1},
        CursorCase{"NegativeLine", "-1", false, 0, "\r", 0, kPromptRow + 1, 1},
        CursorCase{"RunTimeError", "1E39", false, 0, "\r", 1, 19, 1},
        CursorCase{"TermOnTheResultPage", "3.7\r", true, SIGTERM, "", 143, 23, 1},
        CursorCase{"HupOnTheResultPage", "3.7\r", true, SIGHUP, "", 129, 23, 1},
        CursorCase{"TermInTheEntry", "3.", false, SIGTERM, "", 143, kPromptRow + 1, 1},
        CursorCase{"IntInTheEntry", "3.", false, SIGINT, "", 130, kPromptRow + 1, 1},
        CursorCase{"Usr1InTheEntry", "", false, SIGUSR1, "", 138, kPromptRow + 1, 1}),
    named_by(&CursorCase::name));
// clang-format on

TEST(BlockedEntryTerminal, AnEndingSignalEndsAtOnce) {
  PtySession session(shell("exec \"$BOBTALE_BINARY\" > /dev/null"));
  ASSERT_TRUE(wait_for_prompt(session));
  ASSERT_TRUE(type_until_the_program_blocks(session, "the entry's terminal"));
  ASSERT_EQ(session.wait_exit_unread(100ms), ExitStatus::still_running());
  session.send_signal(SIGTERM);
  EXPECT_EQ(session.wait_exit_unread(kAtOnce), ExitStatus::exited(143));
  EXPECT_TRUE(modes_as_at_start(session));
}

}  // namespace
}  // namespace test_support
