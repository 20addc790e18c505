#include "console/system/whole_write.h"

#include <poll.h>

#include <cerrno>

namespace console {

WriteStatus write_whole(SystemCalls& calls, int fd, std::string_view text, int& error) {
  return write_whole_rest(calls, fd, text, error);
}

WriteStatus write_whole_rest(SystemCalls& calls, int fd, std::string_view& text, int& error) {
  while (!text.empty()) {
    const ssize_t count = calls.write(fd, text.data(), text.size());
    if (count > 0) {
      text.remove_prefix(static_cast<std::size_t>(count));
      continue;
    }
    if (count < 0 && errno == EINTR) continue;
    if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd output{fd, POLLOUT, 0};
      if (calls.poll(&output, 1, -1) >= 0 || errno == EINTR) continue;
    }
    error = count < 0 ? errno : EIO;  // a write that takes nothing has failed
    return status_of_failed_write(calls, fd, error);
  }
  return WriteStatus::kWritten;
}

WriteStatus status_of_failed_write(SystemCalls& calls, int fd, int error, bool may_be_terminal) {
  if (error == EPIPE) return WriteStatus::kBrokenPipe;
  // A terminal that has hung up says so to a poll.
  return may_be_terminal && reports_hang_up(calls, fd) ? WriteStatus::kHungUp
                                                       : WriteStatus::kFailed;
}

bool reports_hang_up(SystemCalls& calls, int fd) {
  pollfd probe{fd, POLLOUT, 0};
  const int result = retrying_eintr([&] { return calls.poll(&probe, 1, 0); });
  return result > 0 && (probe.revents & POLLHUP) != 0;
}

}  // namespace console
