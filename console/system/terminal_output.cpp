// The terminal's writes: each under its rule of when a signal stops it, the
// wait for room on the output, and what a failed write was.
#include <poll.h>
#include <signal.h>
#include <termios.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "console/system/deadline.h"
#include "console/system/terminal.h"
#include "console/system/whole_write.h"

namespace console {
namespace {

// The most a write within the end's time writes at once, so that an output
// that reports room takes it without blocking.
constexpr std::size_t kEndWritePiece = 512;

}  // namespace

Terminal::OutputWait Terminal::wait_for_output(int fd, int timeout_ms) {
  const Deadline deadline(timeout_ms);
  for (;;) {
    pollfd fds[2] = {{fd, POLLOUT, 0}, {event_fd_, POLLIN, 0}};
    const nfds_t count = event_fd_ >= 0 ? 2 : 1;
    const int result = calls_.poll(fds, count, deadline.remaining_ms());
    if (result < 0) {
      // Interrupted: the caller looks at the signals.
      if (errno == EINTR || errno == EAGAIN) return OutputWait::kSignal;
      // The wait failed, not the output: the write itself, blocking, tells
      // whether the output takes the bytes.
      return OutputWait::kReady;
    }
    if (result == 0) return OutputWait::kTimedOut;
    if (count == 2 && fds[1].revents != 0 && drain_events()) return OutputWait::kSignal;
    if (fds[0].revents != 0) return OutputWait::kReady;
  }
}

void Terminal::limit_end_time(int ms) { end_time_ = Clock::now() + std::chrono::milliseconds(ms); }

bool Terminal::stops_write(WriteRule rule, int fd) {
  switch (rule) {
    case WriteRule::kCutAtSignal: return has_events();
    case WriteRule::kWholeUntilEnding: {
      const SignalSet& pending = pending_signals();
      return pending.first_ending() != 0 || pending.contains(SIGTSTP);
    }
    case WriteRule::kWholeUnlessBlocked:
      return pending_signals().first_ending() != 0 && !ready_for_output(fd);
    case WriteRule::kWithinEndTime: return false;
  }
  return false;
}

WriteStatus Terminal::write_failure(int error, int fd) {
  last_error_ = error;
  // The entry's terminal is a terminal by its choice. A signal that came
  // with the failure (a hang-up's SIGHUP) stays pending: the end weighs it.
  const bool terminal = fd == echo_fd_ || output_is_terminal();
  return status_of_failed_write(calls_, fd, error, terminal);
}

WriteStatus Terminal::write_output(std::string_view& rest, WriteRule rule) {
  return write_to(output_fd_, rest, rule);
}

WriteStatus Terminal::write_echo(std::string_view& rest, WriteRule rule) {
  return write_to(echo_fd_, rest, rule);
}

// The terminal's write loop; write_whole_rest (whole_write.h) is the other,
// for writes that no signal stops. This one waits for room before each
// write, so that a signal that came while the output was full is weighed
// before the rest goes, and within the end's time it writes in pieces.
WriteStatus Terminal::write_to(int fd, std::string_view& rest, WriteRule rule) {
  while (!rest.empty()) {
    // A signal first, then room on the output: a signal that came while a
    // write was blocked is weighed before the rest is written.
    if (stops_write(rule, fd)) return WriteStatus::kInterrupted;
    int timeout_ms = -1;
    if (rule == WriteRule::kWithinEndTime) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(end_time_ - Clock::now());
      timeout_ms = static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
    }
    const OutputWait wait = wait_for_output(fd, timeout_ms);
    // The end's time is up: the rest goes without being written.
    if (wait == OutputWait::kTimedOut) return WriteStatus::kInterrupted;
    if (wait == OutputWait::kSignal) continue;
    // Within the end's time a write never blocks: a pipe that reports room
    // has a page of it, more than one piece.
    const std::size_t size =
        rule == WriteRule::kWithinEndTime ? std::min(rest.size(), kEndWritePiece) : rest.size();
    const ssize_t count = calls_.write(fd, rest.data(), size);
    if (count > 0) {
      rest.remove_prefix(static_cast<std::size_t>(count));
      continue;
    }
    if (count < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    return write_failure(count < 0 ? errno : EIO, fd);
  }
  return WriteStatus::kWritten;
}

bool Terminal::output_ready() { return ready_for_output(output_fd_); }

bool Terminal::echo_ready() { return ready_for_output(echo_fd_); }

bool Terminal::ready_for_output(int fd) {
  pollfd output{fd, POLLOUT, 0};
  const int result = retrying_eintr([&] { return calls_.poll(&output, 1, 0); });
  return result > 0 && (output.revents & POLLOUT) != 0;
}

void Terminal::discard_output() {
  // Only a terminal has output to discard. Ignored: a terminal that refuses
  // has gone, and what it held with it.
  if (!output_is_terminal()) return;
  (void)retrying_eintr([&] { return calls_.tcflush(output_fd_, TCOFLUSH); });
}

}  // namespace console
