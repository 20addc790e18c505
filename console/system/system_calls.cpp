#include "console/system/system_calls.h"

#include <fcntl.h>
#include <sys/ioctl.h>

#include <cerrno>

#include "console/system/signal_record.h"

namespace console {
namespace {

// The system calls themselves.
class RealSystemCalls final : public SystemCalls {
 public:
  ssize_t read(int fd, void* buffer, std::size_t size) override { return ::read(fd, buffer, size); }
  ssize_t write(int fd, const void* data, std::size_t size) override {
    return ::write(fd, data, size);
  }
  int poll(pollfd* fds, nfds_t count, int timeout_ms) override {
    return ::poll(fds, count, timeout_ms);
  }
  off_t lseek(int fd, off_t offset, int whence) override { return ::lseek(fd, offset, whence); }
  int isatty(int fd) override {
    // isatty is a tcgetattr: a signal may interrupt it like any ioctl.
    termios modes{};
    const int result = retrying_eintr([&] { return ::tcgetattr(fd, &modes); });
    if (result == 0) return 1;
    return errno == ENOTTY ? 0 : -1;
  }
  int tcgetattr(int fd, termios* modes) override { return ::tcgetattr(fd, modes); }
  int tcsetattr(int fd, int action, const termios* modes) override {
    return ::tcsetattr(fd, action, modes);
  }
  int tcflush(int fd, int queue) override { return ::tcflush(fd, queue); }
  int in_foreground_group(int fd) override {
    const pid_t foreground = retrying_eintr([&] { return ::tcgetpgrp(fd); });
    if (foreground < 0) return -1;
    const pid_t own = retrying_eintr([] { return ::getpgrp(); });
    if (own < 0) return -1;
    return foreground == own ? 1 : 0;
  }
  int get_window_size(int fd, winsize* size) override { return ::ioctl(fd, TIOCGWINSZ, size); }
  int queued_input_bytes(int fd, int* count) override { return ::ioctl(fd, FIONREAD, count); }
  SignalSet take_signals() override { return take_recorded_signals(); }
  int pipe2(int fds[2], int flags) override { return ::pipe2(fds, flags); }
  int sigaction(int signal_number, const struct sigaction* action,
                struct sigaction* previous) override {
    return ::sigaction(signal_number, action, previous);
  }
  int sigprocmask(int how, const sigset_t* set, sigset_t* previous) override {
    return ::sigprocmask(how, set, previous);
  }
  int raise(int signal_number) override { return ::raise(signal_number); }
  int fcntl(int fd, int command, int argument) override { return ::fcntl(fd, command, argument); }
  int open(const char* path, int flags) override { return ::open(path, flags); }
  int dup2(int fd, int target) override { return ::dup2(fd, target); }
  int close(int fd) override { return ::close(fd); }
  int fstat(int fd, struct stat* status) override { return ::fstat(fd, status); }
};

int not_available() {
  errno = ENOSYS;
  return -1;
}

}  // namespace

int SystemCalls::pipe2(int*, int) { return not_available(); }
int SystemCalls::sigaction(int, const struct sigaction*, struct sigaction*) {
  return not_available();
}
int SystemCalls::sigprocmask(int, const sigset_t*, sigset_t*) { return not_available(); }
int SystemCalls::raise(int) { return not_available(); }
int SystemCalls::fcntl(int, int, int) { return not_available(); }
int SystemCalls::open(const char*, int) { return not_available(); }
int SystemCalls::dup2(int, int) { return not_available(); }
int SystemCalls::close(int) { return not_available(); }
int SystemCalls::fstat(int, struct stat*) { return not_available(); }

SystemCalls& real_system_calls() {
  static RealSystemCalls calls;
  return calls;
}

}  // namespace console
