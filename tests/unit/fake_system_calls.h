// A scripted stand-in for the terminal layer's system calls: bytes waiting
// on the input, bytes that arrive only while the caller waits, pauses and
// the time they take on a clock of its own, hang-ups, events and signals,
// an output that takes nothing until it is discarded or let go, and
// injected EINTR, short writes and failures. What is written is kept per
// descriptor. And ScriptedStreams: the standard streams alone, scripted
// call by call.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/system/terminal.h"

namespace console::fakes {

class FakeSystemCalls final : public SystemCalls {
 public:
  static constexpr int kInput = 0;
  static constexpr int kOutput = 1;
  static constexpr int kEvents = 7;

  // Something that happens while the caller waits in poll (timeout not 0),
  // in order.
  struct Arrival {
    enum class Kind { kBytes, kPause, kLater, kHangUp, kEvent, kSignal, kOutputFree } kind;
    std::string data;
    int ms = 0;  // kLater: how long the clock runs before the next arrival
  };
  static Arrival bytes(std::string data) { return {Arrival::Kind::kBytes, std::move(data)}; }
  static Arrival pause() { return {Arrival::Kind::kPause, {}}; }
  // Time passes: `ms` milliseconds on the clock before the next arrival; a
  // wait with a shorter limit ends at its limit, and the rest of the time
  // passes in the next waits.
  static Arrival later(int ms) { return {Arrival::Kind::kLater, {}, ms}; }
  static Arrival hang_up() { return {Arrival::Kind::kHangUp, {}}; }
  static Arrival event(char code) { return {Arrival::Kind::kEvent, std::string(1, code)}; }
  // A signal: recorded as the handler records it, and its byte on the
  // self-pipe.
  static Arrival signal(int number) {
    return {Arrival::Kind::kSignal, std::string(1, static_cast<char>(number))};
  }
  // The blocked output takes bytes again.
  static Arrival output_free() { return {Arrival::Kind::kOutputFree, {}}; }

  // Records a signal now, as its handler would.
  void deliver(int number) {
    recorded.add(number);
    event_pipe += static_cast<char>(number);
  }

  FakeSystemCalls() {
    modes.c_iflag = ICRNL | IXON | BRKINT;
    modes.c_oflag = OPOST | ONLCR;
    modes.c_cflag = CS8 | CREAD;
    modes.c_lflag = ECHO | ICANON | ISIG | IEXTEN | ECHOE;
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    modes.c_cc[VINTR] = 3;
  }

  // Puts bytes on the input, waiting to be read now.
  void type(std::string_view text) { input.insert(input.end(), text.begin(), text.end()); }

  // The bytes still unread on the input.
  std::string unread() const { return std::string(input.begin(), input.end()); }

  std::size_t count(std::string_view entry) const {
    return static_cast<std::size_t>(std::count(log.begin(), log.end(), entry));
  }

  ssize_t read(int fd, void* buffer, std::size_t size) override {
    if (fd == kEvents) {
      if (event_pipe.empty()) {
        errno = EAGAIN;
        return -1;
      }
      const std::size_t n = std::min(size, event_pipe.size());
      std::memcpy(buffer, event_pipe.data(), n);
      event_pipe.erase(0, n);
      return static_cast<ssize_t>(n);
    }
    log.push_back("read");
    checks_without_a_call = 0;
    if (read_eintr > 0) {
      --read_eintr;
      errno = EINTR;
      return -1;
    }
    if (read_error != 0) {
      errno = read_error;
      return -1;
    }
    if (!input.empty()) {
      const std::size_t n = std::min(size, input.size());
      std::copy_n(input.begin(), n, static_cast<char*>(buffer));
      input.erase(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(n));
      return static_cast<ssize_t>(n);
    }
    if (hung_up) return 0;
    ADD_FAILURE() << "read on an empty input would block";
    errno = EAGAIN;
    return -1;
  }

  ssize_t write(int fd, const void* data, std::size_t size) override {
    ++writes;
    checks_without_a_call = 0;
    // A signal that arrives while this write is under way: the write takes
    // what it takes, then the handler has run.
    if (const auto at = signal_at_write.find(writes); at != signal_at_write.end()) {
      deliver(at->second);
    }
    if (output_blocked && fd == kOutput) {
      errno = EAGAIN;
      return -1;
    }
    if (write_eintr > 0) {
      --write_eintr;
      errno = EINTR;
      return -1;
    }
    if (write_eagain > 0) {
      --write_eagain;
      errno = EAGAIN;
      return -1;
    }
    if (write_error != 0) {
      errno = write_error;
      return -1;
    }
    if (const auto error = fd_write_error.find(fd); error != fd_write_error.end()) {
      errno = error->second;
      return -1;
    }
    std::size_t n = size;
    if (!write_limits.empty()) {
      n = std::min(n, write_limits.front());
      write_limits.pop_front();
    }
    (fd == kOutput ? output : written[fd]).append(static_cast<const char*>(data), n);
    return static_cast<ssize_t>(n);
  }

  int poll(pollfd* fds, nfds_t count, int timeout_ms) override {
    log.push_back("poll " + std::to_string(timeout_ms));
    checks_without_a_call = 0;
    if (poll_eintr > 0) {
      --poll_eintr;
      errno = EINTR;
      return -1;
    }
    for (;;) {
      int ready = 0;
      for (nfds_t i = 0; i < count; ++i) {
        fds[i].revents = 0;
        if (fds[i].fd == kInput) {
          if (!input.empty()) fds[i].revents |= POLLIN;
          if (hung_up) fds[i].revents |= POLLHUP;
          // The input terminal takes what is written to it (the entry shown).
          if ((fds[i].events & POLLOUT) != 0) fds[i].revents |= POLLOUT;
        } else if (fds[i].fd == kEvents) {
          if (!event_pipe.empty()) fds[i].revents |= POLLIN;
        } else if (fds[i].fd == kOutput) {
          if (!output_blocked) fds[i].revents |= POLLOUT;
        }
        if (fds[i].revents != 0) ++ready;
      }
      if (ready > 0) return ready;
      if (timeout_ms == 0) return 0;
      if (arrivals.empty()) {
        if (timeout_ms > 0) {
          elapsed += std::chrono::milliseconds(timeout_ms);  // the time limit passes
          return 0;
        }
        ADD_FAILURE() << "a wait with no limit and nothing left to arrive";
        hung_up = true;
        continue;
      }
      const Arrival next = arrivals.front();
      arrivals.pop_front();
      switch (next.kind) {
        case Arrival::Kind::kBytes: type(next.data); break;
        case Arrival::Kind::kPause:
          if (timeout_ms > 0) {
            elapsed += std::chrono::milliseconds(timeout_ms);  // the time limit passes
            return 0;
          }
          break;
        case Arrival::Kind::kLater:
          if (timeout_ms > 0 && next.ms >= timeout_ms) {
            // The wait ends at its limit; the rest of the time is still to pass.
            elapsed += std::chrono::milliseconds(timeout_ms);
            arrivals.push_front(later(next.ms - timeout_ms));
            return 0;
          }
          elapsed += std::chrono::milliseconds(next.ms);
          break;
        case Arrival::Kind::kHangUp: hung_up = true; break;
        case Arrival::Kind::kEvent: event_pipe += next.data; break;
        case Arrival::Kind::kSignal: deliver(static_cast<unsigned char>(next.data[0])); break;
        case Arrival::Kind::kOutputFree: output_blocked = false; break;
      }
    }
  }

  off_t lseek(int fd, off_t offset, int whence) override {
    EXPECT_EQ(fd, kInput);
    EXPECT_EQ(whence, SEEK_CUR);
    log.push_back("lseek " + std::to_string(offset));
    if (!seekable) {
      errno = ESPIPE;
      return -1;
    }
    return 0;
  }

  int tcflush(int fd, int queue) override {
    EXPECT_EQ(fd, kOutput);
    EXPECT_EQ(queue, TCOFLUSH);
    log.push_back("tcflush");
    // What the terminal had not taken is gone: there is room again.
    output_blocked = false;
    return 0;
  }

  // The standard descriptors: closed ones, and what fstat and F_GETFL say.
  int fcntl(int fd, int command, int argument) override {
    log.push_back("fcntl " + std::to_string(fd));
    if (fcntl_eintr > 0) {
      --fcntl_eintr;
      errno = EINTR;
      return -1;
    }
    if (closed_fds.count(fd) != 0) {
      errno = EBADF;
      return -1;
    }
    if (command == F_GETFL) return access_modes.count(fd) != 0 ? access_modes[fd] : O_RDWR;
    if (command == F_SETFD) cloexec[fd] = argument != 0;
    return 0;
  }
  int open(const char* path, int flags) override {
    log.push_back(std::string("open ") + path);
    // The lowest free descriptor, as the kernel gives it.
    const int fd = closed_fds.empty() ? 10 : *closed_fds.begin();
    closed_fds.erase(fd);
    cloexec[fd] = (flags & O_CLOEXEC) != 0;
    return fd;
  }
  int dup2(int fd, int target) override {
    log.push_back("dup2 " + std::to_string(fd) + " " + std::to_string(target));
    closed_fds.erase(target);
    return target;
  }
  int close(int fd) override {
    log.push_back("close " + std::to_string(fd));
    closed_fds.insert(fd);
    return 0;
  }
  int fstat(int fd, struct stat* status) override {
    *status = {};
    status->st_mode = directories.count(fd) != 0 ? S_IFDIR : S_IFCHR;
    return 0;
  }

  // Signal handling: what is installed, and the self-pipe.
  int sigaction(int number, const struct sigaction* action, struct sigaction* previous) override {
    if (previous != nullptr) {
      *previous = {};
      previous->sa_handler = handlers.count(number) != 0 ? handlers[number] : SIG_DFL;
    }
    if (action != nullptr) handlers[number] = action->sa_handler;
    return 0;
  }
  int pipe2(int fds[2], int) override {
    if (pipe_eintr > 0) {
      --pipe_eintr;
      errno = EINTR;
      return -1;
    }
    fds[0] = kEvents;
    fds[1] = kEvents + 1;
    return 0;
  }

  std::chrono::steady_clock::time_point monotonic_now() override {
    return std::chrono::steady_clock::time_point() + elapsed;
  }

  SignalSet take_signals() override {
    // A caller that asks for the signals again and again without reading,
    // writing or waiting in between spins: it is stopped here, as it would
    // never stop by itself.
    if (++checks_without_a_call > kSpinLimit) {
      checks_without_a_call = 0;
      throw std::runtime_error("a busy wait: signals asked for again and again without a wait");
    }
    const SignalSet taken = recorded;
    recorded = SignalSet();
    return taken;
  }

  int in_foreground_group(int fd) override {
    EXPECT_EQ(fd, kInput);
    return foreground;
  }

  int isatty(int fd) override {
    return (fd == kInput ? input_is_terminal : output_is_terminal) ? 1 : 0;
  }

  int tcgetattr(int fd, termios* out) override {
    EXPECT_EQ(fd, kInput);
    log.push_back("tcgetattr");
    if (tcgetattr_error != 0) {
      errno = tcgetattr_error;
      return -1;
    }
    *out = modes;
    return 0;
  }

  int tcsetattr(int fd, int action, const termios* in) override {
    EXPECT_EQ(fd, kInput);
    log.push_back("tcsetattr");
    if (tcsetattr_eintr > 0) {
      --tcsetattr_eintr;
      errno = EINTR;
      return -1;
    }
    set_actions.push_back(action);
    modes = *in;
    return 0;
  }

  int get_window_size(int fd, winsize* size) override {
    if (fd != kOutput || !has_window) {
      errno = ENOTTY;
      return -1;
    }
    *size = window;
    return 0;
  }

  // The bytes waiting on the input (FIONREAD): all that are there now.
  int queued_input_bytes(int fd, int* count) override {
    EXPECT_EQ(fd, kInput);
    log.push_back("queued input");
    if (queued_input_eintr > 0) {
      --queued_input_eintr;
      errno = EINTR;
      return -1;
    }
    if (queued_input_error != 0) {
      errno = queued_input_error;
      return -1;
    }
    *count = static_cast<int>(input.size());
    return 0;
  }
  int queued_input_eintr = 0;  // FIONREAD calls still to fail with EINTR
  int queued_input_error = 0;  // errno of every FIONREAD call, 0 for none

  // The input.
  std::deque<char> input;
  std::deque<Arrival> arrivals;
  bool hung_up = false;
  bool input_is_terminal = true;
  bool output_is_terminal = true;
  int poll_eintr = 0;  // polls still to fail with EINTR
  int read_eintr = 0;  // reads still to fail with EINTR
  int read_error = 0;  // errno of every read, 0 for none
  std::string event_pipe;
  SignalSet recorded;  // the signals arrived and not yet taken
  // The fake's clock: the time that passed in its waits.
  std::chrono::milliseconds elapsed{0};
  // How often take_signals may be called without a read, a write or a poll
  // in between before the caller counts as spinning.
  static constexpr int kSpinLimit = 10000;
  int checks_without_a_call = 0;

  // The modes of the fake terminal and the tcsetattr actions used.
  termios modes{};
  std::vector<int> set_actions;
  int tcgetattr_error = 0;
  int tcsetattr_eintr = 0;

  // The output: standard output, and every other descriptor written to.
  std::string output;
  std::map<int, std::string> written;
  bool output_blocked = false;           // takes nothing until discarded or let go
  int writes = 0;                        // write calls so far
  std::map<int, int> signal_at_write;    // write number (from 1) -> signal arriving in it
  std::deque<std::size_t> write_limits;  // the most each next write takes
  int write_eintr = 0;
  int write_eagain = 0;  // writes still to find the output full
  int write_error = 0;
  std::map<int, int> fd_write_error;  // errno of every write to that descriptor

  std::set<int> closed_fds;
  std::set<int> directories;
  std::map<int, int> access_modes;  // F_GETFL's O_ACCMODE part per descriptor
  std::map<int, bool> cloexec;
  int fcntl_eintr = 0;
  std::map<int, void (*)(int)> handlers;
  int pipe_eintr = 0;

  bool seekable = false;
  int foreground = 1;  // 1 in the foreground, 0 in the background, -1 cannot tell

  bool has_window = false;
  winsize window{};

  // The calls in order ("poll <timeout>", "read", "tcgetattr", "tcsetattr"),
  // and whatever a test adds.
  std::vector<std::string> log;
};

// The standard streams alone, for the command line and the script forms:
// standard input as a list of reads (or none to be made), standard output
// and error as scripts: each write takes the next step of its descriptor's
// script, then every byte once the script is used up. No terminal call is
// expected.
class ScriptedStreams : public console::SystemCalls {
 public:
  // A read: the bytes it returns, or an error when `error` is not 0.
  struct Read {
    std::string bytes;
    int error = 0;
  };
  std::deque<Read> reads;
  bool input_expected = true;  // false: a read or a seek of standard input fails the test
  // A write step: n > 0 takes at most n bytes, 0 takes none, -e fails with errno e.
  std::map<int, std::deque<int>> script;
  std::map<int, std::string> written;
  std::vector<off_t> seeks;  // the offsets of lseek(0, offset, SEEK_CUR)
  int polls = 0;
  // true: a poll of standard input that does not wait finds nothing ready,
  // as from a producer that writes a line at a time.
  bool input_waits = false;
  std::map<int, int> write_calls;
  std::map<int, std::size_t> largest_write;  // the most bytes one write call was given
  // What standard output had received at each poll that waits.
  std::vector<std::string> output_at_waits;
  // Standard input is a terminal; `hung_up`: one that has hung up (a poll
  // reports POLLHUP).
  bool input_is_terminal = false;
  bool hung_up = false;
  // Standard output is a terminal that has hung up (a poll reports POLLHUP).
  bool output_hung_up = false;

  ssize_t read(int fd, void* buffer, std::size_t size) override {
    EXPECT_EQ(fd, STDIN_FILENO);
    if (!input_expected) return fail();
    if (reads.empty()) return 0;
    Read& next = reads.front();
    if (next.error != 0) {
      errno = next.error;
      reads.pop_front();
      return -1;
    }
    const std::size_t n = std::min(size, next.bytes.size());
    std::memcpy(buffer, next.bytes.data(), n);
    next.bytes.erase(0, n);
    if (next.bytes.empty()) reads.pop_front();
    return static_cast<ssize_t>(n);
  }
  ssize_t write(int fd, const void* data, std::size_t size) override {
    EXPECT_TRUE(fd == STDOUT_FILENO || fd == STDERR_FILENO) << "write to " << fd;
    ++write_calls[fd];
    largest_write[fd] = std::max(largest_write[fd], size);
    std::deque<int>& steps = script[fd];
    std::size_t n = size;
    if (!steps.empty()) {
      const int step = steps.front();
      steps.pop_front();
      if (step < 0) {
        errno = -step;
        return -1;
      }
      n = std::min(n, static_cast<std::size_t>(step));
    }
    written[fd].append(static_cast<const char*>(data), n);
    return static_cast<ssize_t>(n);
  }
  int poll(pollfd* fds, nfds_t count, int timeout_ms) override {
    ++polls;
    EXPECT_EQ(count, 1u);
    if (timeout_ms != 0) output_at_waits.push_back(written[STDOUT_FILENO]);
    if ((hung_up && fds[0].fd == STDIN_FILENO) || (output_hung_up && fds[0].fd == STDOUT_FILENO)) {
      fds[0].revents = POLLHUP;
      return 1;
    }
    if (input_waits && fds[0].fd == STDIN_FILENO && timeout_ms == 0) {
      fds[0].revents = 0;
      return 0;
    }
    fds[0].revents = fds[0].events;
    return 1;
  }
  off_t lseek(int fd, off_t offset, int whence) override {
    EXPECT_EQ(fd, STDIN_FILENO);
    EXPECT_EQ(whence, SEEK_CUR);
    if (!input_expected) return fail();
    seeks.push_back(offset);
    return 0;
  }
  int isatty(int fd) override { return fd == STDIN_FILENO && input_is_terminal ? 1 : 0; }
  int tcgetattr(int, termios*) override { return fail(); }
  int tcsetattr(int, int, const termios*) override { return fail(); }
  int get_window_size(int, winsize*) override { return fail(); }
  int tcflush(int, int) override { return fail(); }
  int in_foreground_group(int) override { return fail(); }

 private:
  static int fail() {
    ADD_FAILURE() << "a call the standard streams do not need";
    errno = ENOSYS;
    return -1;
  }
};

}  // namespace console::fakes
