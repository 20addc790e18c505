// The program's standard streams when they are no terminal, or faulty:
// plain pages in pipes and files, failed and broken output, closed or
// unusable standard descriptors, input from a pipe or a file, and a start
// with too little memory. Each case runs the real program from /bin/sh.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/case_names.h"
#include "tests/support/program_pages.h"

namespace e2e {
namespace {

// What a shell command line printed and how it ended.
struct ShellRun {
  std::string out;
  std::string err;
  int status = -1;  // the exit status, or 128 + the signal that ended the shell
};

// Runs `script` with /bin/sh, $BOBTALE naming the program, `input` on its
// standard input (then closed), and collects its output and status.
ShellRun run_shell(const std::string& script, std::string_view input = {}) {
  const char* binary = std::getenv("BOBTALE_BINARY");
  if (binary == nullptr) throw std::runtime_error("BOBTALE_BINARY names the program");
  int in[2], out[2], err[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
  }
  const pid_t child = fork();
  if (child == 0) {
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    setenv("BOBTALE", binary, 1);
    setenv("TERM", "xterm-256color", 1);
    signal(SIGPIPE, SIG_DFL);
    execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  ShellRun run;
  std::string_view left = input;
  int in_fd = in[1];
  if (left.empty()) {
    close(in_fd);
    in_fd = -1;
  }
  fcntl(in_fd, F_SETFL, O_NONBLOCK);
  signal(SIGPIPE, SIG_IGN);
  bool out_open = true, err_open = true;
  while (out_open || err_open) {
    pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {in_fd, POLLOUT, 0}};
    if (poll(fds, 3, 20000) <= 0) break;
    char buffer[4096];
    for (int i = 0; i < 2; ++i) {
      if (fds[i].revents == 0) continue;
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        (i == 0 ? run.out : run.err).append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        (i == 0 ? out_open : err_open) = false;
        fds[i].fd = -1;
      }
    }
    if (!out_open) out[0] = -1;
    if (!err_open) err[0] = -1;
    if (in_fd >= 0 && fds[2].revents != 0) {
      const ssize_t n = write(in_fd, left.data(), left.size());
      if (n > 0) left.remove_prefix(static_cast<std::size_t>(n));
      if (left.empty() || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        close(in_fd);
        in_fd = -1;
      }
    }
  }
  if (in_fd >= 0) close(in_fd);
  for (int fd : {out[0], err[0]}) {
    if (fd >= 0) close(fd);
  }
  int wait_status = 0;
  while (waitpid(child, &wait_status, 0) < 0 && errno == EINTR) {
  }
  run.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
  return run;
}

// A whole screen as plain text: rows without trailing blanks, the blank rows
// at the end left out, then one empty line.
std::string plain(const ScreenRows& rows) {
  std::vector<std::string> lines;
  for (std::string row : rows) {
    row.erase(row.find_last_not_of(' ') + 1);
    lines.push_back(row);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text + "\n";
}

ScreenRows with_row(ScreenRows rows, int row, const std::string& text) {
  rows[static_cast<std::size_t>(row - 1)] = text;
  return rows;
}

const ResultTexts k3Point7 = {" 81.43 ", " 40.71 ", " 19.76 "};
const ResultTexts k7Point05 = {" 42.73 ", " 21.37 ", " 10.37 "};
const ResultTexts k14Point2 = {" 21.22 ", " 10.61 ", " 5.15 "};

struct PlainCase {
  const char* name;
  const char* input;
  std::string expected;  // every page written, in order
  int status;
};

void PrintTo(const PlainCase& c, std::ostream* out) { *out << c.name; }

class PlainPages : public testing::TestWithParam<PlainCase> {};

// Off a terminal every result page is written as it waits for its answer,
// and the screen once more at the end if it changed: whatever the timing,
// the same bytes.
TEST_P(PlainPages, AreWrittenAtEachAnswerWaitAndAtTheEnd) {
  const PlainCase& c = GetParam();
  // Into a pipe, and into a file read back afterwards.
  for (const char* how :
       {"\"$BOBTALE\"",
        "f=$(mktemp); \"$BOBTALE\" > \"$f\"; s=$?; cat \"$f\"; rm \"$f\"; exit $s"}) {
    SCOPED_TRACE(how);
    const ShellRun run = run_shell(how, c.input);
    EXPECT_EQ(run.out, c.expected);
    EXPECT_EQ(run.status, c.status);
    for (const unsigned char byte : run.out) {
      ASSERT_TRUE(byte >= 32 || byte == '\n') << "byte " << int(byte) << " in plain output";
    }
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Pipes, PlainPages,
    testing::Values(
        PlainCase{"two frequencies", "3.7\n 7.05\nq",
                  plain(result_page(k3Point7)) + plain(result_page(k7Point05)), 0},
        PlainCase{"the same page twice", "3.7\n 3.7\nQ",
                  plain(result_page(k3Point7)) + plain(result_page(k3Point7)), 0},
        PlainCase{"zero then a frequency", "0\n14.2\nq", plain(result_page(k14Point2)), 0},
        PlainCase{"an error",
                  "1E39\n", plain(with_row(intro_page("1E39"), 18, "Error 6  at pgm-ctr: 175 ")), 1},
        PlainCase{"a negative end", "-1\n", plain(intro_page("-1")), 0},
        PlainCase{"type-ahead after the end", "3.7\nq7\n", plain(result_page(k3Point7)), 0},
        PlainCase{"CR LF lines", "3.7\r\nq\r\n", plain(result_page(k3Point7)), 0},
        PlainCase{"the end of input on a result page", "3.7\n",
                  plain(result_page(k3Point7)), 0},
        PlainCase{"an unfinished last line", "3.7",
                  plain(result_page(k3Point7)), 0},
        PlainCase{"an empty input", "", plain(intro_page()), 0}),
    test_support::named_by(&PlainCase::name));
// clang-format on

TEST(PlainPages, ALineFeedAfterTheAnswerIsNoSecondKey) {
  // With CR LF as two keys, the LF would answer and the q land in the entry.
  // The input stays open after the q: the program must end at the q itself.
  const ShellRun run = run_shell(
      "d=$(mktemp -d); mkfifo \"$d/f\"; timeout 10 \"$BOBTALE\" < \"$d/f\" & p=$!; "
      "exec 3>\"$d/f\"; printf '3.7\\r\\nq\\r\\n' >&3; wait $p; s=$?; exec 3>&-; rm -r \"$d\"; "
      "exit $s");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, plain(result_page(k3Point7)));
}

struct FailedOutputCase {
  const char* name;
  const char* script;
  int status;
  const char* error;  // the line on standard error
};

void PrintTo(const FailedOutputCase& c, std::ostream* out) { *out << c.name; }

class FailedOutput : public testing::TestWithParam<FailedOutputCase> {};

TEST_P(FailedOutput, EndsTheProgramAtOnceWithItsStatus) {
  const FailedOutputCase& c = GetParam();
  const ShellRun run = run_shell(c.script);
  EXPECT_EQ(run.status, c.status) << run.err;
  EXPECT_EQ(run.err, c.error);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Outputs, FailedOutput,
    testing::Values(
        FailedOutputCase{"a full device", "printf '3.7\\nq' | \"$BOBTALE\" > /dev/full", 1,
                         "bobtale: write error: No space left on device\n"},
        FailedOutputCase{"a full device at the end", "echo -1 | \"$BOBTALE\" > /dev/full", 1,
                         "bobtale: write error: No space left on device\n"},
        // The reader goes away after 100 bytes while input never ends: the
        // program ends quietly, as a process killed by SIGPIPE would.
        FailedOutputCase{"a broken pipe",
                         "d=$(mktemp -d); yes 3.7 | { timeout 10 \"$BOBTALE\"; echo $? > \"$d/s\"; } "
                         "| head -c 100 > /dev/null; s=$(cat \"$d/s\"); rm -r \"$d\"; exit $s",
                         141, ""}),
    test_support::named_by(&FailedOutputCase::name));
// clang-format on

struct StreamCase {
  const char* name;
  const char* script;
  const char* error;
};

void PrintTo(const StreamCase& c, std::ostream* out) { *out << c.name; }

class UnusableStream : public testing::TestWithParam<StreamCase> {};

// A standard input or output that cannot serve is a failed start-up check:
// one line naming it, status 1, nothing drawn.
TEST_P(UnusableStream, FailsTheStartUpCheck) {
  const StreamCase& c = GetParam();
  const ShellRun run = run_shell(c.script, "3.7\nq");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, c.error);
  EXPECT_EQ(run.out, "");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Streams, UnusableStream,
    testing::Values(
        StreamCase{"input closed", "\"$BOBTALE\" <&-", "bobtale: standard input is closed\n"},
        StreamCase{"output closed", "\"$BOBTALE\" >&-", "bobtale: standard output is closed\n"},
        StreamCase{"input a directory", "\"$BOBTALE\" < /",
                   "bobtale: standard input is a directory\n"},
        StreamCase{"input write only", "\"$BOBTALE\" 0>/dev/null",
                   "bobtale: standard input is not open for reading\n"},
        StreamCase{"output read only", "\"$BOBTALE\" 1</dev/null",
                   "bobtale: standard output is not open for writing\n"}),
    test_support::named_by(&StreamCase::name));
// clang-format on

TEST(ClosedDescriptors, NeverReceiveOneOfTheProgramsOwn) {
  // All three closed: were the program's own pipe to land on 0 and 1, it
  // would read its own output as keys and wait; it ends at once instead.
  const ShellRun run = run_shell("timeout 10 \"$BOBTALE\" <&- >&- 2>&-; echo $?");
  EXPECT_EQ(run.out, "1\n");
  // Only standard error closed: the program runs; its pipe does not take 2.
  const ShellRun quiet = run_shell("\"$BOBTALE\" 2>&-", "3.7\nq");
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.out, plain(result_page(k3Point7)));
}

TEST(SeekableInput, IsLeftJustAfterTheLastByteUsed) {
  char path[] = "/tmp/bobtale-input-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  const std::string text = "3.7\nq rest of the file\n";
  ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(fd);
  const ShellRun run = run_shell(std::string("{ \"$BOBTALE\" >/dev/null; cat; } < ") + path);
  unlink(path);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, " rest of the file\n");
}

TEST(LittleMemory, EveryLimitTooSmallToRunIsReportedNeverAborted) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves more address space than any limit here";
#endif
  // From limits where not even the loader can map the program, up to limits
  // where it runs: each run either cannot start at all (the loader's 127),
  // reports the memory check, or does its work.
  int reported = 0;
  int ran = 0;
  for (int kib = 1000; kib <= 16000; kib += 200) {
    SCOPED_TRACE(kib);
    const ShellRun run =
        run_shell("ulimit -v " + std::to_string(kib) + "; exec \"$BOBTALE\"", "3.7\nq");
    if (run.status == 127) continue;
    if (run.status == 1) {
      EXPECT_EQ(run.err, "Program too big to fit in memory");
      EXPECT_EQ(run.out, "");
      ++reported;
    } else {
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(run.out, plain(result_page(k3Point7)));
      ++ran;
    }
  }
  EXPECT_GT(ran, 0);
}

}  // namespace
}  // namespace e2e
