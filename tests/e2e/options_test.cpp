// The options of the real program, run with its standard output and error on
// pipes (or on /dev/full, or on a pipe nobody reads): --help, --version, an
// unknown argument, and an answer that cannot be written.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "runtime/version.h"
#include "tests/support/case_names.h"
#include "tests/support/pty_session.h"

namespace e2e {
namespace {

// Where the program's standard output goes.
enum class Output {
  kPipe,        // a pipe read by the test
  kDeviceFull,  // /dev/full: every write fails with ENOSPC
  kClosedPipe,  // a pipe whose reading end is closed
  kClosed,      // no descriptor at all
};

struct ProgramRun {
  ExitStatus status;
  std::string out;
  std::string err;
};

[[noreturn]] void fail_in_child(const char* what) {
  const std::string line =
      std::string("options_test child: ") + what + ": " + std::strerror(errno) + "\n";
  (void)!write(STDERR_FILENO, line.data(), line.size());  // the status says it anyway
  _exit(127);
}

// Runs $BOBTALE_BINARY with the arguments, standard input on /dev/null,
// standard output as asked, standard error on a pipe; collects both outputs
// until they end and the program's status, within a few seconds.
ProgramRun run_program(const std::vector<std::string>& arguments, Output output = Output::kPipe,
                       bool ignore_sigpipe = false) {
  const char* binary = std::getenv("BOBTALE_BINARY");
  if (binary == nullptr || *binary == '\0') {
    ADD_FAILURE() << "BOBTALE_BINARY names the program";
    return {};
  }
  int out_pipe[2] = {-1, -1};
  int err_pipe[2] = {-1, -1};
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return {};
  }
  if (output == Output::kClosedPipe) {  // nobody will ever read it
    close(out_pipe[0]);
    out_pipe[0] = -1;
  }

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(binary));
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  const pid_t pid = fork();
  if (pid < 0) {
    ADD_FAILURE() << "fork: " << std::strerror(errno);
    return {};
  }
  if (pid == 0) {
    const int in = open("/dev/null", O_RDONLY);
    if (in < 0 || dup2(in, STDIN_FILENO) < 0) fail_in_child("stdin");
    if (dup2(err_pipe[1], STDERR_FILENO) < 0) fail_in_child("stderr");
    switch (output) {
      case Output::kPipe:
      case Output::kClosedPipe:
        if (dup2(out_pipe[1], STDOUT_FILENO) < 0) fail_in_child("stdout");
        break;
      case Output::kDeviceFull: {
        const int full = open("/dev/full", O_WRONLY);
        if (full < 0 || dup2(full, STDOUT_FILENO) < 0) fail_in_child("/dev/full");
        break;
      }
      case Output::kClosed: close(STDOUT_FILENO); break;
    }
    if (signal(SIGPIPE, ignore_sigpipe ? SIG_IGN : SIG_DFL) == SIG_ERR) fail_in_child("signal");
    execv(binary, argv.data());
    fail_in_child("execv");
  }
  close(out_pipe[1]);
  close(err_pipe[1]);

  ProgramRun run;
  const auto deadline = std::chrono::steady_clock::now() + kDefaultDeadline;
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* texts[2] = {&run.out, &run.err};
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      ADD_FAILURE() << "the program's output did not end in time";
      kill(pid, SIGKILL);
      break;
    }
    const int ready = poll(fds, 2, static_cast<int>(left.count()));
    if (ready < 0 && errno != EINTR) {
      ADD_FAILURE() << "poll: " << std::strerror(errno);
      kill(pid, SIGKILL);
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        texts[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        fds[i].fd = -1;
      }
    }
  }
  for (pollfd& f : fds) {
    if (f.fd >= 0) close(f.fd);
  }
  int wait_status = 0;
  while (waitpid(pid, &wait_status, 0) < 0) {
    if (errno != EINTR) {
      ADD_FAILURE() << "waitpid: " << std::strerror(errno);
      return run;
    }
  }
  run.status = WIFEXITED(wait_status) ? ExitStatus::exited(WEXITSTATUS(wait_status))
                                      : ExitStatus::signalled(WTERMSIG(wait_status));
  return run;
}

TEST(Options, HelpPrintsTheUsageOnStandardOutput) {
  const ProgramRun run = run_program({"--help"});
  EXPECT_EQ(run.status, ExitStatus::exited(0));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out.rfind("Usage: bobtale", 0), 0u) << run.out;
  // What the program does, the options, the keys, an example and the statuses.
  for (const char* part : {"antenna", "MHz", "--help", "--version", "Q or q", "Esc", "Enter",
                           "echo 3.7 | bobtale", "Exit status", "2 for an unknown argument"}) {
    EXPECT_NE(run.out.find(part), std::string::npos) << "missing: " << part << "\n" << run.out;
  }
  // Plain text: no escape sequence or other control byte, nothing of a page.
  for (const char c : run.out) {
    EXPECT_TRUE(c == '\n' || (c >= 32 && c <= 126)) << "byte " << int(c);
  }
  EXPECT_EQ(run.out.find("What frequensy"), std::string::npos);
}

TEST(Options, VersionPrintsTheNameAndTheVersionOfTheBuild) {
  const ProgramRun run = run_program({"--version"});
  EXPECT_EQ(run.status, ExitStatus::exited(0));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, "bobtale " + std::string(runtime::kVersion) + "\n");
  EXPECT_TRUE(std::regex_match(run.out, std::regex("bobtale [0-9]+\\.[0-9]+(\\.[0-9]+)?\n")))
      << run.out;
}

class UnknownArguments : public testing::TestWithParam<std::vector<std::string>> {};

TEST_P(UnknownArguments, AreReportedOnStandardErrorWithStatus2) {
  const std::vector<std::string>& arguments = GetParam();
  std::string rejected;
  for (const std::string& a : arguments) {
    if (a != "--help" && a != "--version") {
      rejected = a;
      break;
    }
  }
  const ProgramRun run = run_program(arguments);
  EXPECT_EQ(run.status, ExitStatus::exited(2));
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "bobtale: unknown argument '" + rejected +
                         "'\nTry 'bobtale --help' for more information.\n");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, UnknownArguments,
                         testing::Values(std::vector<std::string>{"--frobnicate"},
                                         std::vector<std::string>{"-h"},
                                         std::vector<std::string>{""},
                                         std::vector<std::string>{"3.7"},
                                         std::vector<std::string>{"--help", "extra"},
                                         std::vector<std::string>{"--version=2", "--help"}),
                         [](const testing::TestParamInfo<std::vector<std::string>>& info) {
                           std::string arguments;
                           for (const std::string& argument : info.param) arguments += argument + " ";
                           return "r" + std::to_string(info.index) + "_" +
                                  test_support::case_name(arguments);
                         });
// clang-format on

struct FailedOutputCase {
  const char* name;
  std::vector<std::string> arguments;
  Output output;
  bool ignore_sigpipe;
  ExitStatus status;
  int error;  // errno named on standard error; 0 for nothing said
};

void PrintTo(const FailedOutputCase& c, std::ostream* out) { *out << c.name; }

class FailedOutput : public testing::TestWithParam<FailedOutputCase> {};

TEST_P(FailedOutput, EndsWithTheStatusOfTheFailure) {
  const FailedOutputCase& c = GetParam();
  const ProgramRun run = run_program(c.arguments, c.output, c.ignore_sigpipe);
  EXPECT_EQ(run.status, c.status);
  EXPECT_EQ(run.err, c.error == 0
                         ? std::string()
                         : "bobtale: write error: " + std::string(std::strerror(c.error)) + "\n");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Table, FailedOutput,
    testing::Values(FailedOutputCase{"help to a full device",
                                     {"--help"},
                                     Output::kDeviceFull,
                                     false,
                                     ExitStatus::exited(1),
                                     ENOSPC},
                    FailedOutputCase{"version to a full device",
                                     {"--version"},
                                     Output::kDeviceFull,
                                     false,
                                     ExitStatus::exited(1),
                                     ENOSPC},
                    FailedOutputCase{"version to a closed output",
                                     {"--version"},
                                     Output::kClosed,
                                     false,
                                     ExitStatus::exited(1),
                                     EBADF},
                    // A closed pipe ends the program as SIGPIPE does, quietly; with
                    // SIGPIPE ignored from the start the status is the same number.
                    FailedOutputCase{"help to a closed pipe",
                                     {"--help"},
                                     Output::kClosedPipe,
                                     false,
                                     ExitStatus::signalled(SIGPIPE),
                                     0},
                    FailedOutputCase{"help to a closed pipe, SIGPIPE ignored",
                                     {"--help"},
                                     Output::kClosedPipe,
                                     true,
                                     ExitStatus::exited(128 + SIGPIPE),
                                     0}),
    [](const testing::TestParamInfo<FailedOutputCase>& info) {
      std::string name;
      for (const char* p = info.param.name; *p != '\0'; ++p) {
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      }
      return name;
    });
// clang-format on

}  // namespace
}  // namespace e2e
