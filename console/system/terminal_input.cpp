// The terminal's waits and reads: a wait for input or for a signal, one byte
// read (or a block of input that is no terminal), the input's end, and the
// unused input handed back.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "console/system/deadline.h"
#include "console/system/terminal.h"

namespace console {

std::size_t Terminal::queued_input() {
  int count = 0;
  const int result = retrying_eintr([&] { return calls_.queued_input_bytes(input_fd_, &count); });
  // A terminal that cannot tell has hung up; its next read reports the end.
  if (result != 0 || count < 0) return 0;
  return static_cast<std::size_t>(count);
}

InputStatus Terminal::wait_for_input(int timeout_ms) {
  if (block_next_ < block_end_) return InputStatus::kReady;
  if (input_end_ != InputEnd::kOpen) return InputStatus::kEnded;
  const Deadline deadline(timeout_ms);
  for (;;) {
    // A signal recorded before the poll ends the wait; one recorded after
    // it wakes the poll through the self-pipe.
    if (!pending_signals().empty()) return InputStatus::kEvents;
    if (const std::optional<InputStatus> status = wait_once(deadline.remaining_ms()))
      return *status;
  }
}

bool Terminal::wait_for_events(int timeout_ms) {
  const Deadline deadline(timeout_ms);
  while (event_fd_ >= 0 && !has_events()) {
    pollfd events{event_fd_, POLLIN, 0};
    const int result = calls_.poll(&events, 1, deadline.remaining_ms());
    if (result < 0 && errno != EINTR && errno != EAGAIN) {
      last_error_ = errno;
      return false;
    }
    if (result == 0) return true;
    if (result > 0) drain_events();
  }
  return true;
}

std::optional<InputStatus> Terminal::wait_once(int timeout_ms) {
  pollfd fds[2] = {{input_fd_, POLLIN, 0}, {event_fd_, POLLIN, 0}};
  const nfds_t count = event_fd_ >= 0 ? 2 : 1;
  const int result = calls_.poll(fds, count, timeout_ms);
  if (result < 0) {
    // Interrupted by a signal (whose handler has recorded it), or short of
    // kernel memory for a moment: the wait goes on.
    if (errno == EINTR || errno == EAGAIN) return std::nullopt;
    end_input(InputEnd::kReadError, errno);
    return InputStatus::kEnded;
  }
  if (result == 0) return InputStatus::kTimedOut;
  bool new_events = false;
  if (count == 2 && fds[1].revents != 0) {
    new_events = drain_events();
    // A closed or broken event descriptor is dropped rather than polled
    // again and again.
    if (!new_events && (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL))) event_fd_ = -1;
  }
  if (fds[0].revents & POLLNVAL) {
    end_input(InputEnd::kReadError, EBADF);
    return InputStatus::kEnded;
  }
  if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) return InputStatus::kReady;
  if (new_events) return InputStatus::kEvents;
  return std::nullopt;
}

void Terminal::end_input(InputEnd end, int error) {
  input_end_ = end;
  if (error != 0) last_error_ = error;
}

ReadStatus Terminal::read_byte(std::uint8_t& byte, int timeout_ms) {
  // A byte of the block is there at once, without reading the clock.
  if (block_next_ < block_end_) {
    byte = block_[block_next_++];
    return ReadStatus::kByte;
  }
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
      case InputStatus::kEnded: return ReadStatus::kEnded;
    }
    const ssize_t count =
        blocks_ ? calls_.read(input_fd_, block_, sizeof block_) : calls_.read(input_fd_, &byte, 1);
    if (count > 0) {
      if (!blocks_) return ReadStatus::kByte;
      block_next_ = 0;
      block_end_ = static_cast<std::size_t>(count);
      continue;
    }
    if (count == 0) {
      // The end of a pipe or a file; a terminal's end of input is its
      // hang-up. (The keyboard reads a terminal byte by byte and anything
      // else in blocks; a terminal that has hung up may no longer say it is
      // one.)
      end_input(input_terminal_.value_or(!blocks_) ? InputEnd::kHangUp : InputEnd::kEnded);
      return ReadStatus::kEnded;
    }
    // EAGAIN: someone else made the descriptor non-blocking and took the
    // byte first; the poll waits again.
    if (errno == EINTR || errno == EAGAIN) continue;
    // A terminal that has hung up may say so with EIO (see input_hung_up).
    end_input(InputEnd::kReadError, errno);
    return ReadStatus::kEnded;
  }
}

void Terminal::give_back_unread_input() {
  const std::size_t unread = block_end_ - block_next_;
  if (unread == 0 || !seekable_input_) return;
  const off_t position = retrying_eintr(
      [&] { return calls_.lseek(input_fd_, -static_cast<off_t>(unread), SEEK_CUR); });
  if (position < 0) {
    // A pipe cannot take bytes back (ESPIPE): they stay here, for the keys
    // after a stop; at the end they go with the program, as with any reader
    // of a pipe. It is not asked again.
    seekable_input_ = false;
    return;
  }
  block_next_ = block_end_ = 0;
}

bool Terminal::input_hung_up() { return input_is_terminal() && hung_up(input_fd_); }

}  // namespace console
