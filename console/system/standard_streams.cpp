#include "console/system/standard_streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace console {

StandardDescriptors reopen_closed_standard_descriptors(SystemCalls& calls) {
  StandardDescriptors found;
  bool* closed[] = {&found.input_closed, &found.output_closed, &found.error_closed};
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (retrying_eintr([&] { return calls.fcntl(fd, F_GETFD, 0); }) != -1 || errno != EBADF)
      continue;
    *closed[fd] = true;
    // The lowest free descriptor is this one: 0 to fd - 1 are open by now.
    const int opened = retrying_eintr([&] { return calls.open("/dev/null", O_RDWR | O_CLOEXEC); });
    if (opened >= 0 && opened != fd) {
      retrying_eintr([&] { return calls.dup2(opened, fd); });
      calls.close(opened);
    } else if (opened == fd) {
      // Close-on-exec is for the program's own descriptors, not this one.
      retrying_eintr([&] { return calls.fcntl(fd, F_SETFD, 0); });
    }
  }
  return found;
}

const char* check_standard_streams(const StandardDescriptors& found, SystemCalls& calls,
                                   bool input_used) {
  if (input_used && found.input_closed) return "bobtale: standard input is closed\n";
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
    if (!input_used && stream.fd == STDIN_FILENO) continue;
    struct stat status {};
    if (retrying_eintr([&] { return calls.fstat(stream.fd, &status); }) == 0 &&
        S_ISDIR(status.st_mode)) {
      return stream.directory;
    }
    const int flags = retrying_eintr([&] { return calls.fcntl(stream.fd, F_GETFL, 0); });
    if (flags != -1 && (flags & O_ACCMODE) == stream.unusable_mode) return stream.wrong_mode;
  }
  return nullptr;
}

}  // namespace console
