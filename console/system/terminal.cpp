#include "console/system/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <optional>

#include "console/system/whole_write.h"

namespace console {

Terminal::Terminal(SystemCalls& calls, int input_fd, int output_fd)
    : calls_(calls), input_fd_(input_fd), output_fd_(output_fd) {}

Terminal::~Terminal() { restore_input_modes(); }

int Terminal::identify() {
  for (std::optional<bool>* known : {&input_terminal_, &output_terminal_}) {
    const int result = calls_.isatty(known == &input_terminal_ ? input_fd_ : output_fd_);
    if (result < 0) return errno;
    *known = result == 1;
  }
  return 0;
}

bool Terminal::input_is_terminal() const {
  return input_terminal_ ? *input_terminal_ : calls_.isatty(input_fd_) == 1;
}

bool Terminal::output_is_terminal() const {
  return output_terminal_ ? *output_terminal_ : calls_.isatty(output_fd_) == 1;
}

int Terminal::input_open_for_writing(bool& writable) {
  writable = false;
  if (!input_is_terminal()) return 0;
  const int flags = retrying_eintr([&] { return calls_.fcntl(input_fd_, F_GETFL, 0); });
  if (flags < 0) return errno;
  const int access = flags & O_ACCMODE;
  writable = access == O_WRONLY || access == O_RDWR;
  return 0;
}

bool Terminal::in_foreground() const {
  if (!input_is_terminal()) return true;
  // A terminal that is not the controlling one cannot tell: it is taken.
  return calls_.in_foreground_group(input_fd_) != 0;
}

bool Terminal::has_events() { return woke_ || !pending_signals().empty(); }

bool Terminal::take_events() {
  const bool events = has_events();
  woke_ = false;
  return events;
}

const SignalSet& Terminal::pending_signals() {
  pending_ |= calls_.take_signals();
  return pending_;
}

SignalSet Terminal::take_signals() {
  // The bytes of the signals taken are read too, so that they wake nothing
  // later; a signal recorded after this read is still in the record, which
  // every wait looks at first.
  if (event_fd_ >= 0) drain_events();
  const SignalSet taken = pending_signals();
  pending_ = SignalSet();
  woke_ = false;
  return taken;
}

bool Terminal::drain_events() {
  // One read per wake: should the descriptor block after all, the next poll
  // tells whether more is there. The bytes only wake; the signal record
  // keeps which signals came.
  std::uint8_t codes[64];
  const ssize_t count = calls_.read(event_fd_, codes, sizeof codes);
  if (count > 0) woke_ = true;
  return count > 0;
}

bool Terminal::hung_up(int fd) { return reports_hang_up(calls_, fd); }

TerminalSize Terminal::window_size() {
  for (const int fd : {output_fd_, input_fd_}) {
    winsize size{};
    if (retrying_eintr([&] { return calls_.get_window_size(fd, &size); }) == 0 && size.ws_row > 0 &&
        size.ws_col > 0) {
      return TerminalSize{size.ws_row, size.ws_col};
    }
  }
  return kUnreportedTerminalSize;
}

}  // namespace console
