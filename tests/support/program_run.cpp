/*
 * Forks a child onto three pipes, feeds its input, and gathers both outputs and the exit status
 * under one deadline. run_on_pipes does the process work and reports trouble as text in
 * PipeRun::failure; run_captured turns that text into a test failure, and run_program and
 * run_shell build the argument list and options for it. The parent keeps a fixed order: input and
 * outputs move in one poll loop until both outputs end, and then the process is awaited.
 * TemporaryFile stands apart from the runs and ties a file to an object's lifetime.
 */
#include "tests/support/program_run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace test_support {
namespace {

using namespace std::chrono_literals;

// Uses write and _exit because it runs between fork and exec, where exit would run the parent's
// exit handlers and flush its copied stdio buffers a second time. It must follow the failed call
// directly, since it reports errno.
[[noreturn]] void fail_in_child(const char* what) {
  const std::string line =
      std::string("program_run child: ") + what + ": " + std::strerror(errno) + "\n";
  (void)!write(STDERR_FILENO, line.data(), line.size());  // the status says it anyway
  _exit(127);
}

// A missing variable is recorded as a test failure, but the pointer is still returned, null or
// empty, so callers check it before use.
const char* program_binary() {
  const char* binary = std::getenv("BOBTALE_BINARY");
  if (binary == nullptr || *binary == '\0') ADD_FAILURE() << "BOBTALE_BINARY names the program";
  return binary;
}

}  // namespace

PipeRun run_on_pipes(const std::vector<std::string>& arguments, const RunOptions& options,
                     const std::string& program) {
  PipeRun result;
  if (arguments.empty()) {
    result.failure = "nothing to run";
    return result;
  }
  int in_pipe[2] = {-1, -1};
  int out_pipe[2] = {-1, -1};
  int err_pipe[2] = {-1, -1};
  // With O_CLOEXEC the child's original pipe ends vanish at execv, while the copies made by dup2
  // stay open. Otherwise the program would hold the writing end of its own input and never see it
  // end.
  if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0 ||
      pipe2(err_pipe, O_CLOEXEC) != 0) {
    result.failure = std::string("pipe: ") + std::strerror(errno);
    return result;
  }
  // Closed before the fork, so neither process holds a reading end. The -1 also makes the poll
  // loop skip this stream and run on stderr alone.
  if (options.output == Output::kClosedPipe) {  // nobody will ever read it
    close(out_pipe[0]);
    out_pipe[0] = -1;
  }

  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  const pid_t pid = fork();
  if (pid < 0) {
    result.failure = std::string("fork: ") + std::strerror(errno);
    return result;
  }
  if (pid == 0) {
    const int in = options.input.empty() ? open("/dev/null", O_RDONLY) : in_pipe[0];
    if (in < 0 || dup2(in, STDIN_FILENO) < 0) fail_in_child("stdin");
    if (dup2(err_pipe[1], STDERR_FILENO) < 0) fail_in_child("stderr");
    switch (options.output) {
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
    // An ignored signal stays ignored across exec, so the default has to be set explicitly too:
    // the parent itself ignores SIGPIPE once it has fed a child.
    if (signal(SIGPIPE, options.ignore_sigpipe ? SIG_IGN : SIG_DFL) == SIG_ERR) {
      fail_in_child("signal");
    }
    if (!program.empty()) setenv("BOBTALE", program.c_str(), 1);
    setenv("TERM", "xterm-256color", 1);
    execv(argv[0], argv.data());
    fail_in_child("execv");
  }
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  // The input goes in as the program takes it; a program that stops reading
  // must not stop the test.
  std::string_view input = options.input;
  int in_fd = in_pipe[1];
  if (input.empty()) {
    close(in_fd);
    in_fd = -1;
  } else {
    // A blocking write of a long input could hang here while the program is itself blocked on
    // output that is not being read. With SIGPIPE ignored, a closed reader shows up as a write
    // error instead.
    fcntl(in_fd, F_SETFL, O_NONBLOCK);
    signal(SIGPIPE, SIG_IGN);
  }

  ProgramRun& run = result.run;
  const auto deadline = std::chrono::steady_clock::now() + options.deadline;
  const auto left_ms = [&] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                 std::chrono::steady_clock::now())
        .count();
  };
  bool killed = false;
  // Keeps the first failure, and sets killed so that the wait below may block: SIGKILL cannot be
  // caught.
  const auto kill_run = [&](std::string failure) {
    if (result.failure.empty()) result.failure = std::move(failure);
    kill(pid, SIGKILL);
    killed = true;
  };
  // poll skips negative descriptors, so storing -1 takes a finished stream out of the loop.
  pollfd fds[3] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}, {in_fd, POLLOUT, 0}};
  std::string* texts[2] = {&run.out, &run.err};
  // The input is left out of the condition, so a program that ends its outputs without reading
  // everything still ends the loop.
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    const auto left = left_ms();
    if (left <= 0) {
      kill_run("the program's output did not end in time");
      break;
    }
    const int ready = poll(fds, 3, static_cast<int>(left));
    if (ready < 0 && errno != EINTR) {
      kill_run(std::string("poll: ") + std::strerror(errno));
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
    if (fds[2].fd >= 0 && fds[2].revents != 0) {
      const ssize_t n = write(fds[2].fd, input.data(), input.size());
      if (n > 0) input.remove_prefix(static_cast<std::size_t>(n));
      // Closing after the last byte is what gives the program its end of input; a write error
      // other than a retry ends the feeding early.
      if (input.empty() || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        close(fds[2].fd);
        fds[2].fd = -1;
      }
    }
  }
  for (pollfd& f : fds) {
    if (f.fd >= 0) close(f.fd);
  }
  // The outputs have ended; the end of the process is awaited until the
  // deadline too.
  int wait_status = 0;
  for (;;) {
    // Before the deadline the child is polled about once a millisecond; after a kill the wait
    // blocks until it is reaped.
    const pid_t waited = waitpid(pid, &wait_status, killed ? 0 : WNOHANG);
    if (waited == pid) break;
    if (waited < 0 && errno != EINTR) {
      if (result.failure.empty()) result.failure = std::string("waitpid: ") + std::strerror(errno);
      return result;
    }
    if (waited == 0 && left_ms() <= 0) {
      kill_run("the program did not end in time");
    } else if (waited == 0) {
      usleep(1000);
    }
  }
  result.ended_in_time = !killed;
  run.status = WIFEXITED(wait_status) ? ExitStatus::exited(WEXITSTATUS(wait_status))
                                      : ExitStatus::signalled(WTERMSIG(wait_status));
  return result;
}

ProgramRun run_captured(const std::vector<std::string>& arguments, const RunOptions& options) {
  const char* binary = program_binary();
  if (binary == nullptr || *binary == '\0' || arguments.empty()) return {};
  const PipeRun result = run_on_pipes(arguments, options, binary);
  if (!result.failure.empty()) ADD_FAILURE() << result.failure;
  return result.run;
}

TemporaryFile::TemporaryFile(std::string_view text) {
  char path[] = "/tmp/bobtale-file-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return;
  // A short write counts as a failure: the file is removed at once and path_ stays empty, so the
  // destructor has nothing to do.
  const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  if (written) {
    path_ = path;
  } else {
    unlink(path);
  }
}

TemporaryFile::~TemporaryFile() {
  if (!path_.empty()) unlink(path_.c_str());
}

ProgramRun run_program(const std::vector<std::string>& arguments, Output output,
                       bool ignore_sigpipe) {
  const char* binary = program_binary();
  if (binary == nullptr) return {};
  std::vector<std::string> argv = {binary};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return run_captured(argv, RunOptions{{}, output, ignore_sigpipe});
}

ProgramRun run_shell(const std::string& script, std::string_view input) {
  RunOptions options;
  options.input = std::string(input);
  options.deadline = 20s;  // a script may run the program many times
  return run_captured({"/bin/sh", "-c", script}, options);
}

}  // namespace test_support
