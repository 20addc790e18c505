#include "console/terminal.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>

#include "console/terminal_signals.h"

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
  int isatty(int fd) override { return ::isatty(fd); }
  int tcgetattr(int fd, termios* modes) override { return ::tcgetattr(fd, modes); }
  int tcsetattr(int fd, int action, const termios* modes) override {
    return ::tcsetattr(fd, action, modes);
  }
  int tcflush(int fd, int queue) override { return ::tcflush(fd, queue); }
  int in_foreground_group(int fd) override {
    const pid_t foreground = ::tcgetpgrp(fd);
    if (foreground < 0) return -1;
    return foreground == ::getpgrp() ? 1 : 0;
  }
  int get_window_size(int fd, winsize* size) override { return ::ioctl(fd, TIOCGWINSZ, size); }
  int queued_input_bytes(int fd, int* count) override { return ::ioctl(fd, FIONREAD, count); }
};

using Clock = std::chrono::steady_clock;

// A time limit in milliseconds as a point in time; -1 (no limit) stays
// without one.
struct Deadline {
  explicit Deadline(int timeout_ms)
      : unlimited(timeout_ms < 0),
        end(Clock::now() + std::chrono::milliseconds(unlimited ? 0 : timeout_ms)) {}

  // Returns the milliseconds left, rounded up, 0 once passed, -1 without a
  // limit; a wait interrupted by a signal goes on with this.
  int remaining_ms() const {
    if (unlimited) return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
  }

  bool unlimited;
  Clock::time_point end;
};

}  // namespace

SystemCalls& real_system_calls() {
  static RealSystemCalls calls;
  return calls;
}

Terminal::Terminal(SystemCalls& calls, int input_fd, int output_fd)
    : calls_(calls), input_fd_(input_fd), output_fd_(output_fd) {}

Terminal::~Terminal() { restore_input_modes(); }

bool Terminal::input_is_terminal() const { return calls_.isatty(input_fd_) == 1; }

bool Terminal::output_is_terminal() const { return calls_.isatty(output_fd_) == 1; }

bool Terminal::in_foreground() const {
  if (!input_is_terminal()) return true;
  // A terminal that is not the controlling one cannot tell: it is taken.
  return calls_.in_foreground_group(input_fd_) != 0;
}

bool Terminal::enter_raw_input() {
  if (raw_) return true;
  if (!input_is_terminal()) return false;
  termios modes{};
  if (calls_.tcgetattr(input_fd_, &modes) != 0) return false;
  // Saved before the switch, so that a restore from a signal handler always
  // has the modes to go back to.
  saved_modes_ = modes;
  has_saved_modes_ = true;

  termios raw = modes;
  // Input: no break signal, CR and NL as typed (Enter is 13), all eight bits
  // kept for UTF-8, no Ctrl+S / Ctrl+Q flow control.
  raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | ISTRIP | IXON);
  // Local: no echo, no line editing, no signal keys (Ctrl+C arrives as 3),
  // no Ctrl+V literal-next.
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | ISIG | IEXTEN);
  // A read returns as soon as one byte is there; waits with a limit use poll.
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  // Output processing (c_oflag) stays as it was.
  int result;
  do {
    result = calls_.tcsetattr(input_fd_, TCSADRAIN, &raw);
  } while (result != 0 && errno == EINTR);
  if (result != 0) return false;
  raw_ = true;
  return true;
}

void Terminal::restore_input_modes() { restore_with(TCSADRAIN); }

void Terminal::restore_input_modes_now() { restore_with(TCSANOW); }

void Terminal::restore_with(int action) {
  if (!raw_) return;
  raw_ = false;
  // Never TCSAFLUSH: keys typed and not taken stay for the shell.
  int result;
  do {
    result = calls_.tcsetattr(input_fd_, action, &saved_modes_);
  } while (result != 0 && errno == EINTR);
  // A terminal that refuses its own modes back has gone (hung up): there is
  // nothing left to restore.
}

std::size_t Terminal::queued_input() {
  int count = 0;
  int result;
  do {
    result = calls_.queued_input_bytes(input_fd_, &count);
  } while (result != 0 && errno == EINTR);
  // A terminal that cannot tell has hung up; its next read reports the end.
  if (result != 0 || count < 0) return 0;
  return static_cast<std::size_t>(count);
}

InputStatus Terminal::wait_for_input(int timeout_ms) {
  if (block_next_ < block_end_) return InputStatus::kReady;
  const Deadline deadline(timeout_ms);
  for (;;) {
    if (const std::optional<InputStatus> status = wait_once(deadline.remaining_ms()))
      return *status;
  }
}

void Terminal::wait_for_events(int timeout_ms) {
  const Deadline deadline(timeout_ms);
  while (event_fd_ >= 0 && !pending_events_) {
    pollfd events{event_fd_, POLLIN, 0};
    const int result = calls_.poll(&events, 1, deadline.remaining_ms());
    if (result == 0 || (result < 0 && errno != EINTR && errno != EAGAIN)) return;
    if (result > 0) drain_events();
  }
}

std::optional<InputStatus> Terminal::wait_once(int timeout_ms) {
  pollfd fds[2] = {{input_fd_, POLLIN, 0}, {event_fd_, POLLIN, 0}};
  const nfds_t count = event_fd_ >= 0 ? 2 : 1;
  const int result = calls_.poll(fds, count, timeout_ms);
  if (result < 0) {
    // Interrupted by a signal (whose handler has written its event), or
    // short of kernel memory for a moment: the wait goes on.
    if (errno == EINTR || errno == EAGAIN) return std::nullopt;
    return InputStatus::kEndOfInput;
  }
  if (result == 0) return InputStatus::kTimedOut;
  bool new_events = false;
  if (count == 2 && fds[1].revents != 0) {
    new_events = drain_events();
    // A closed or broken event descriptor is dropped rather than polled
    // again and again.
    if (!new_events && (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL))) event_fd_ = -1;
  }
  if (fds[0].revents & POLLNVAL) return InputStatus::kEndOfInput;
  if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) return InputStatus::kReady;
  if (new_events) return InputStatus::kEvents;
  return std::nullopt;
}

bool Terminal::drain_events() {
  // One read per wake: should the descriptor block after all, the next poll
  // tells whether more is there. The bytes only wake; the signal layer
  // keeps which signals came.
  std::uint8_t codes[64];
  const ssize_t count = calls_.read(event_fd_, codes, sizeof codes);
  if (count > 0) pending_events_ = true;
  return count > 0;
}

bool Terminal::take_events() {
  const bool events = pending_events_;
  pending_events_ = false;
  return events;
}

ReadStatus Terminal::read_byte(std::uint8_t& byte, int timeout_ms) {
  const Deadline deadline(timeout_ms);
  for (;;) {
    if (block_next_ < block_end_) {
      byte = block_[block_next_++];
      return ReadStatus::kByte;
    }
    switch (wait_for_input(deadline.remaining_ms())) {
      case InputStatus::kReady: break;
      case InputStatus::kTimedOut: return ReadStatus::kTimedOut;
      case InputStatus::kEvents: return ReadStatus::kEvents;
      case InputStatus::kEndOfInput: return ReadStatus::kEndOfInput;
    }
    const ssize_t count =
        blocks_ ? calls_.read(input_fd_, block_, sizeof block_) : calls_.read(input_fd_, &byte, 1);
    if (count > 0) {
      if (!blocks_) return ReadStatus::kByte;
      block_next_ = 0;
      block_end_ = static_cast<std::size_t>(count);
      continue;
    }
    if (count == 0) return ReadStatus::kEndOfInput;
    // EAGAIN: someone else made the descriptor non-blocking and took the
    // byte first; the poll waits again.
    if (errno == EINTR || errno == EAGAIN) continue;
    // A terminal that has hung up may say so with EIO.
    last_error_ = errno;
    return ReadStatus::kError;
  }
}

void Terminal::give_back_unread_input() {
  const std::size_t unread = block_end_ - block_next_;
  block_next_ = block_end_ = 0;
  if (unread == 0) return;
  // A pipe cannot take bytes back (ESPIPE): what it held is gone with the
  // program, as with any reader of a pipe.
  [[maybe_unused]] const off_t position =
      calls_.lseek(input_fd_, -static_cast<off_t>(unread), SEEK_CUR);
}

bool Terminal::wait_for_output() {
  for (;;) {
    pollfd fds[2] = {{output_fd_, POLLOUT, 0}, {event_fd_, POLLIN, 0}};
    const nfds_t count = event_fd_ >= 0 ? 2 : 1;
    const int result = calls_.poll(fds, count, -1);
    if (result < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return true;  // the write itself reports what is wrong
    }
    if (count == 2 && fds[1].revents != 0 && drain_events()) return false;
    if (fds[0].revents != 0) return true;
  }
}

WriteStatus Terminal::write_all(std::string_view bytes) {
  const std::uint32_t discards_before = TerminalSignals::output_discards();
  TerminalSignals::set_output_in_progress(output_fd_);
  WriteStatus status = WriteStatus::kWritten;
  while (!bytes.empty()) {
    // An event first, then room on the output: a signal that came while a
    // write was blocked is acted on before the rest is written.
    if (pending_events_ || !wait_for_output()) {
      status = WriteStatus::kInterrupted;
      break;
    }
    const ssize_t count = calls_.write(output_fd_, bytes.data(), bytes.size());
    if (count > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(count));
      continue;
    }
    if (count < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    last_error_ = count < 0 ? errno : EIO;
    status = last_error_ == EPIPE ? WriteStatus::kBrokenPipe : WriteStatus::kFailed;
    break;
  }
  TerminalSignals::set_output_in_progress(-1);
  // A handler that discarded output meanwhile has cut what the terminal got.
  if (status == WriteStatus::kWritten && TerminalSignals::output_discards() != discards_before) {
    status = WriteStatus::kInterrupted;
  }
  return status;
}

bool Terminal::output_ready() {
  pollfd output{output_fd_, POLLOUT, 0};
  int result;
  do {
    result = calls_.poll(&output, 1, 0);
  } while (result < 0 && errno == EINTR);
  return result > 0 && (output.revents & POLLOUT) != 0;
}

void Terminal::discard_output() {
  // Only a terminal has output to discard; a terminal that refuses has
  // gone, and what it held with it.
  if (!output_is_terminal()) return;
  [[maybe_unused]] const int result = calls_.tcflush(output_fd_, TCOFLUSH);
}

WindowSize Terminal::window_size() {
  for (const int fd : {output_fd_, input_fd_}) {
    winsize size{};
    if (calls_.get_window_size(fd, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
      return WindowSize{size.ws_row, size.ws_col};
    }
  }
  return WindowSize{};
}

StandardDescriptors reopen_closed_standard_descriptors() {
  StandardDescriptors found;
  bool* closed[] = {&found.input_closed, &found.output_closed, &found.error_closed};
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    *closed[fd] = true;
    // The lowest free descriptor is this one: 0 to fd - 1 are open by now.
    const int opened = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    } else if (opened == fd) {
      // Close-on-exec is for the program's own descriptors, not this one.
      ::fcntl(fd, F_SETFD, 0);
    }
  }
  return found;
}

const char* check_standard_streams(const StandardDescriptors& found) {
  if (found.input_closed) return "bobtale: standard input is closed\n";
  if (found.output_closed) return "bobtale: standard output is closed\n";
  struct Stream {
    int fd;
    int unusable_mode;
    const char* directory;
    const char* wrong_mode;
  };
  // clang-format off
  static constexpr Stream kStreams[] = {
      {STDIN_FILENO, O_WRONLY, "bobtale: standard input is a directory\n",
       "bobtale: standard input is not open for reading\n"},
      {STDOUT_FILENO, O_RDONLY, "bobtale: standard output is a directory\n",
       "bobtale: standard output is not open for writing\n"},
  };
  // clang-format on
  for (const Stream& stream : kStreams) {
    struct stat status {};
    if (::fstat(stream.fd, &status) == 0 && S_ISDIR(status.st_mode)) return stream.directory;
    const int flags = ::fcntl(stream.fd, F_GETFL);
    if (flags != -1 && (flags & O_ACCMODE) == stream.unusable_mode) return stream.wrong_mode;
  }
  return nullptr;
}

}  // namespace console
