// The system-call seam: every system call of the program's console and frame
// goes through SystemCalls, so that tests replace them.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <termios.h>

#include <cerrno>
#include <chrono>
#include <cstddef>

#include "console/base/signal_set.h"

namespace console {

// The system calls of the console. Each does what the POSIX call of its name
// does and reports failure the same way (-1 and errno); tests swap in a fake
// that returns EINTR, short writes, end of file or signals. Some have a
// default for stand-ins that need none of them: queued_input_bytes fails
// with ENOTTY (an input that cannot tell), monotonic_now reads the real
// clock, take_signals reports none, and the calls after it fail with ENOSYS.
class SystemCalls {
 public:
  virtual ~SystemCalls() = default;
  virtual ssize_t read(int fd, void* buffer, std::size_t size) = 0;
  virtual ssize_t write(int fd, const void* data, std::size_t size) = 0;
  virtual int poll(pollfd* fds, nfds_t count, int timeout_ms) = 0;
  virtual off_t lseek(int fd, off_t offset, int whence) = 0;
  // 1 for a terminal, 0 for none; the real call retries EINTR and reports
  // any failure but ENOTTY as -1.
  virtual int isatty(int fd) = 0;
  virtual int tcgetattr(int fd, termios* modes) = 0;
  virtual int tcsetattr(int fd, int action, const termios* modes) = 0;
  virtual int tcflush(int fd, int queue) = 0;
  // tcgetpgrp(fd) == getpgrp(): 1 when the process group is the terminal's
  // foreground group, 0 when not, -1 when the terminal cannot tell.
  virtual int in_foreground_group(int fd) = 0;
  // ioctl(fd, TIOCGWINSZ, size).
  virtual int get_window_size(int fd, winsize* size) = 0;
  // ioctl(fd, FIONREAD, count): the bytes waiting to be read. A stand-in
  // without an input queue may keep this answer: the input cannot tell.
  virtual int queued_input_bytes(int /*fd*/, int* /*count*/) {
    errno = ENOTTY;
    return -1;
  }

  // The monotonic clock (clock_gettime with CLOCK_MONOTONIC, as
  // steady_clock reads it): the time in which a key's deadline is counted,
  // so that tests can let time pass as they say.
  virtual std::chrono::steady_clock::time_point monotonic_now() {
    return std::chrono::steady_clock::now();
  }

  // Removes and returns the signals that arrived since the last call (the
  // record the signal handlers write).
  virtual SignalSet take_signals() { return {}; }
  virtual int pipe2(int fds[2], int flags);
  virtual int sigaction(int signal_number, const struct sigaction* action,
                        struct sigaction* previous);
  virtual int sigprocmask(int how, const sigset_t* set, sigset_t* previous);
  virtual int raise(int signal_number);
  virtual int fcntl(int fd, int command, int argument);
  virtual int open(const char* path, int flags);
  virtual int dup2(int fd, int target);
  virtual int close(int fd);
  virtual int fstat(int fd, struct stat* status);
};

// The process's real system calls.
SystemCalls& real_system_calls();

// Runs `call` again while it fails with EINTR: for every call that a signal
// may interrupt without harm.
template <typename Call>
auto retrying_eintr(Call call) {
  for (;;) {
    const auto result = call();
    if (!(result < 0 && errno == EINTR)) return result;
  }
}

}  // namespace console
