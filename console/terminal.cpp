#include "console/terminal.h"

#include <cerrno>
#include <chrono>
#include <optional>

namespace console {
namespace {

// The system calls themselves.
class RealSystemCalls final : public SystemCalls {
 public:
  ssize_t read(int fd, void* buffer, std::size_t size) override { return ::read(fd, buffer, size); }
  ssize_t write(int fd, const void* data, std::size_t size) override { return ::write(fd, data, size); }
  int poll(pollfd* fds, nfds_t count, int timeout_ms) override { return ::poll(fds, count, timeout_ms); }
  int isatty(int fd) override { return ::isatty(fd); }
  int tcgetattr(int fd, termios* modes) override { return ::tcgetattr(fd, modes); }
  int tcsetattr(int fd, int action, const termios* modes) override {
    return ::tcsetattr(fd, action, modes);
  }
  int get_window_size(int fd, winsize* size) override { return ::ioctl(fd, TIOCGWINSZ, size); }
};

using Clock = std::chrono::steady_clock;

// A time limit in milliseconds as a point in time; -1 (no limit) stays
// without one.
struct Deadline {
  explicit Deadline(int timeout_ms)
      : unlimited(timeout_ms < 0), end(Clock::now() + std::chrono::milliseconds(unlimited ? 0 : timeout_ms)) {}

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

void Terminal::restore_input_modes() {
  if (!raw_) return;
  raw_ = false;
  // TCSADRAIN, not TCSAFLUSH: keys typed and not taken stay for the shell.
  int result;
  do {
    result = calls_.tcsetattr(input_fd_, TCSADRAIN, &saved_modes_);
  } while (result != 0 && errno == EINTR);
}

InputStatus Terminal::wait_for_input(int timeout_ms) {
  const Deadline deadline(timeout_ms);
  for (;;) {
    if (const std::optional<InputStatus> status = wait_once(deadline.remaining_ms())) return *status;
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
    return InputStatus::end_of_input;
  }
  if (result == 0) return InputStatus::timed_out;
  bool new_events = false;
  if (count == 2 && fds[1].revents != 0) {
    new_events = drain_events();
    // A closed or broken event descriptor is dropped rather than polled
    // again and again.
    if (!new_events && (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL))) event_fd_ = -1;
  }
  if (fds[0].revents & POLLNVAL) return InputStatus::end_of_input;
  if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) return InputStatus::ready;
  if (new_events) return InputStatus::events;
  return std::nullopt;
}

bool Terminal::drain_events() {
  // One read per wake: should the descriptor block after all, the next poll
  // tells whether more is there.
  std::uint8_t codes[64];
  const ssize_t count = calls_.read(event_fd_, codes, sizeof codes);
  for (ssize_t i = 0; i < count; ++i) {
    const std::uint8_t code = codes[i];
    pending_events_ |= (code >= 1 && code <= 63) ? (std::uint64_t{1} << code) : std::uint64_t{1};
  }
  return count > 0;
}

std::uint64_t Terminal::take_events() {
  const std::uint64_t events = pending_events_;
  pending_events_ = 0;
  return events;
}

ReadStatus Terminal::read_byte(std::uint8_t& byte, int timeout_ms) {
  const Deadline deadline(timeout_ms);
  for (;;) {
    switch (wait_for_input(deadline.remaining_ms())) {
      case InputStatus::ready: break;
      case InputStatus::timed_out: return ReadStatus::timed_out;
      case InputStatus::events: return ReadStatus::events;
      case InputStatus::end_of_input: return ReadStatus::end_of_input;
    }
    const ssize_t count = calls_.read(input_fd_, &byte, 1);
    if (count == 1) return ReadStatus::byte;
    if (count == 0) return ReadStatus::end_of_input;
    // EAGAIN: someone else made the descriptor non-blocking and took the
    // byte first; the poll waits again.
    if (errno != EINTR && errno != EAGAIN) return ReadStatus::end_of_input;
  }
}

bool Terminal::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t count = calls_.write(output_fd_, bytes.data(), bytes.size());
    if (count > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(count));
      continue;
    }
    if (count < 0 && errno == EINTR) continue;
    if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // The output was made non-blocking elsewhere: wait until it takes more.
      pollfd output{output_fd_, POLLOUT, 0};
      if (calls_.poll(&output, 1, -1) < 0 && errno != EINTR) return false;
      continue;
    }
    return false;
  }
  return true;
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

}  // namespace console
