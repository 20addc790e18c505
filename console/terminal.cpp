#include "console/terminal.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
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

using Clock = std::chrono::steady_clock;

// The most a write within the end's time writes at once, so that an output
// that reports room takes it without blocking.
constexpr std::size_t kEndWritePiece = 512;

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

std::string error_line(std::string_view what, int error_number) {
  std::string line = "bobtale: ";
  line += what;
  line += " error: ";
  line += std::strerror(error_number);
  line += '\n';
  return line;
}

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

void write_to_standard_error(SystemCalls& calls, std::string_view line) {
  int error = 0;
  // Ignored: a standard error that fails has nowhere left to report to.
  (void)write_whole(calls, STDERR_FILENO, line, error);
}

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

bool Terminal::enter_raw_input() {
  if (raw_) return true;
  last_error_ = 0;
  if (!input_is_terminal()) return false;
  termios modes{};
  if (retrying_eintr([&] { return calls_.tcgetattr(input_fd_, &modes); }) != 0) {
    last_error_ = errno;
    return false;
  }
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
  // Output processing (c_oflag) stays as it was. A drain that a signal
  // interrupts (a resize) is simply tried again.
  if (retrying_eintr([&] { return calls_.tcsetattr(input_fd_, TCSADRAIN, &raw); }) != 0) {
    last_error_ = errno;
    // The modes may be half set: they go back as they were.
    retrying_eintr([&] { return calls_.tcsetattr(input_fd_, TCSANOW, &saved_modes_); });
    return false;
  }
  raw_modes_ = raw;
  raw_ = true;
  return true;
}

bool Terminal::take_input_afresh() {
  if (!raw_) return enter_raw_input();
  termios now{};
  if (retrying_eintr([&] { return calls_.tcgetattr(input_fd_, &now); }) != 0) {
    last_error_ = errno;
    return false;
  }
  // Still in the program's raw input: nobody changed the modes meanwhile.
  const bool unchanged = now.c_iflag == raw_modes_.c_iflag && now.c_lflag == raw_modes_.c_lflag &&
                         now.c_cc[VMIN] == raw_modes_.c_cc[VMIN] &&
                         now.c_cc[VTIME] == raw_modes_.c_cc[VTIME];
  if (unchanged) return true;
  raw_ = false;
  return enter_raw_input();
}

bool Terminal::restore_input_modes() { return restore_with(TCSADRAIN); }

bool Terminal::restore_input_modes_now() { return restore_with(TCSANOW); }

bool Terminal::restore_with(int action) {
  if (!raw_) return true;
  raw_ = false;
  // Never TCSAFLUSH: keys typed and not taken stay for the shell. A drain
  // that fails is tried once more without draining.
  for (const int how : {action, TCSANOW}) {
    if (retrying_eintr([&] { return calls_.tcsetattr(input_fd_, how, &saved_modes_); }) == 0) {
      return true;
    }
    last_error_ = errno;
    if (how == TCSANOW) break;
  }
  return false;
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

bool Terminal::drain_events() {
  // One read per wake: should the descriptor block after all, the next poll
  // tells whether more is there. The bytes only wake; the signal record
  // keeps which signals came.
  std::uint8_t codes[64];
  const ssize_t count = calls_.read(event_fd_, codes, sizeof codes);
  if (count > 0) woke_ = true;
  return count > 0;
}

void Terminal::end_input(InputEnd end, int error) {
  input_end_ = end;
  if (error != 0) last_error_ = error;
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
  block_next_ = block_end_ = 0;
  if (unread == 0) return;
  // A pipe cannot take bytes back (ESPIPE): what it held is gone with the
  // program, as with any reader of a pipe.
  [[maybe_unused]] const off_t position = retrying_eintr(
      [&] { return calls_.lseek(input_fd_, -static_cast<off_t>(unread), SEEK_CUR); });
}

bool Terminal::input_hung_up() { return input_is_terminal() && hung_up(input_fd_); }

bool Terminal::hung_up(int fd) {
  pollfd probe{fd, POLLOUT, 0};
  const int result = retrying_eintr([&] { return calls_.poll(&probe, 1, 0); });
  return result > 0 && (probe.revents & POLLHUP) != 0;
}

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
    case WriteRule::kWhole: return false;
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
  if (error == EPIPE) return WriteStatus::kBrokenPipe;
  // The entry's terminal is a terminal by its choice.
  const bool terminal = fd == echo_fd_ || output_is_terminal();
  if (terminal && hung_up(fd)) return WriteStatus::kHungUp;
  // A signal that came with the failure (a hang-up's SIGHUP) is acted on
  // first: it decides the end.
  if (pending_signals().first_ending() != 0) return WriteStatus::kInterrupted;
  return WriteStatus::kFailed;
}

WriteStatus Terminal::write_all(std::string_view bytes, WriteRule rule) {
  return write_rest(bytes, rule);
}

WriteStatus Terminal::write_rest(std::string_view& rest, WriteRule rule) {
  return write_rest_to(output_fd_, rest, rule);
}

WriteStatus Terminal::write_echo_rest(std::string_view& rest, WriteRule rule) {
  return write_rest_to(echo_fd_, rest, rule);
}

WriteStatus Terminal::write_rest_to(int fd, std::string_view& rest, WriteRule rule) {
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

TerminalSize Terminal::window_size() {
  for (const int fd : {output_fd_, input_fd_}) {
    winsize size{};
    if (retrying_eintr([&] { return calls_.get_window_size(fd, &size); }) == 0 && size.ws_row > 0 &&
        size.ws_col > 0) {
      return TerminalSize{size.ws_row, size.ws_col};
    }
  }
  return TerminalSize{kScreenRows, kScreenColumns};
}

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
