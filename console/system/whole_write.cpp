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
    if (error == EPIPE) return WriteStatus::kBrokenPipe;
    // A terminal that has hung up says so to a poll.
    pollfd probe{fd, POLLOUT, 0};
    if (retrying_eintr([&] { return calls.poll(&probe, 1, 0); }) > 0 &&
        (probe.revents & POLLHUP) != 0) {
      return WriteStatus::kHungUp;
    }
    return WriteStatus::kFailed;
  }
  return WriteStatus::kWritten;
}

}  // namespace console
