// The one layer that touches the operating system: file descriptors, the
// terminal's input modes, the window size, the signal record and the
// standard descriptors at start, all through a thin wrapper of system calls
// that tests replace.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/key_source.h"
#include "console/screen_renderer.h"
#include "console/signal_set.h"

namespace console {

// The system calls of the terminal layer. Each does what the POSIX call of
// its name does and reports failure the same way (-1 and errno); tests swap
// in a fake that returns EINTR, short writes, end of file or signals. The
// calls after get_window_size have a default that fails with ENOSYS (and
// take_signals one that reports none), for stand-ins that need none of them.
class SystemCalls {
 public:
  virtual ~SystemCalls() = default;
  virtual ssize_t read(int fd, void* buffer, std::size_t size) = 0;
  virtual ssize_t write(int fd, const void* data, std::size_t size) = 0;
  virtual int poll(pollfd* fds, nfds_t count, int timeout_ms) = 0;
  virtual off_t lseek(int fd, off_t offset, int whence) = 0;
  // 1 for a terminal, 0 for none; the real call retries EINTR and reports
  // any failure but ENOTTY as -1.
  virtual int isatty(int fd) = 0;
  virtual int tcgetattr(int fd, termios* modes) = 0;
  virtual int tcsetattr(int fd, int action, const termios* modes) = 0;
  virtual int tcflush(int fd, int queue) = 0;
  // tcgetpgrp(fd) == getpgrp(): 1 when the process group is the terminal's
  // foreground group, 0 when not, -1 when the terminal cannot tell.
  virtual int in_foreground_group(int fd) = 0;
  // ioctl(fd, TIOCGWINSZ, size).
  virtual int get_window_size(int fd, winsize* size) = 0;
  // ioctl(fd, FIONREAD, count): the bytes waiting to be read. A stand-in
  // without an input queue may keep this answer: the input cannot tell.
  virtual int queued_input_bytes(int /*fd*/, int* /*count*/) {
    errno = ENOTTY;
    return -1;
  }

  // Removes and returns the signals that arrived since the last call (the
  // record the signal handlers write).
  virtual SignalSet take_signals() { return {}; }
  virtual int pipe2(int fds[2], int flags);
  virtual int sigaction(int signal_number, const struct sigaction* action,
                        struct sigaction* previous);
  virtual int sigprocmask(int how, const sigset_t* set, sigset_t* previous);
  virtual int raise(int signal_number);
  virtual int fcntl(int fd, int command, int argument);
  virtual int open(const char* path, int flags);
  virtual int dup2(int fd, int target);
  virtual int close(int fd);
  virtual int fstat(int fd, struct stat* status);
};

// The process's real system calls.
SystemCalls& real_system_calls();

// Runs `call` again while it fails with EINTR: for every call that a signal
// may interrupt without harm.
template <typename Call>
auto retrying_eintr(Call call) {
  for (;;) {
    const auto result = call();
    if (!(result < 0 && errno == EINTR)) return result;
  }
}

// The line of an I/O failure on standard error, the one form of every such
// line: "bobtale: <what> error: <reason>\n".
std::string error_line(std::string_view what, int error_number);

// What a wait for input found.
enum class InputStatus {
  kReady,     // a byte can be read (or the read will report the end)
  kTimedOut,  // the time limit passed with nothing to read
  kEvents,    // a signal arrived (see take_signals), or the self-pipe woke
  kEnded,     // no byte will come (see input_end)
};

// What reading one byte found.
enum class ReadStatus {
  kByte,      // one byte was read
  kTimedOut,  // the time limit passed with nothing to read
  kEvents,    // a signal arrived and no byte was there
  kEnded,     // no byte will come (see input_end)
};

// What writing found.
enum class WriteStatus {
  kWritten,      // every byte was written
  kInterrupted,  // a signal stopped the write under its rule; the rest is left
  kBrokenPipe,   // the output is a pipe or socket nobody reads any more
  kHungUp,       // the output is a terminal that has hung up
  kFailed,       // any other failure (errno in last_error)
};

// When a signal stops a write.
enum class WriteRule {
  kWhole,               // never: the write goes on through every signal
  kCutAtSignal,         // any signal that has arrived (or a wake of the self-pipe) stops it
                        // before its next byte
  kWholeUntilEnding,    // only an ending signal or SIGTSTP
  kWholeUnlessBlocked,  // only an ending signal while the output takes nothing
  kWithinEndTime,       // never by a signal, but room is waited for only until the end's
                        // time is up (Terminal::limit_end_time); then it stops
};

// Writes every byte of `text` to `fd`, in one write call unless the output
// takes less: going on after short writes and EINTR, and waiting for room on
// a full non-blocking output; signals do not stop it. kWritten, kBrokenPipe
// (EPIPE), kHungUp (a terminal that has hung up) or kFailed, with the errno
// in `error` (EIO for a write that takes nothing).
WriteStatus write_whole(SystemCalls& calls, int fd, std::string_view text, int& error);
// The same, leaving in `rest` what is not written when the write fails.
WriteStatus write_whole_rest(SystemCalls& calls, int fd, std::string_view& rest, int& error);

// Writes a line to standard error as write_whole does: the one writer of the
// program's messages. A standard error that fails has nowhere left to report
// to, so the caller's exit status is all that is left.
void write_to_standard_error(SystemCalls& calls, std::string_view line);

// The terminal of the program: standard input and output, their modes, and
// an optional event descriptor (the read end of the self-pipe that signal
// handlers write to) watched in every wait. Never sets O_NONBLOCK on the
// terminal: the flag is shared with the shell.
class Terminal {
 public:
  explicit Terminal(SystemCalls& calls = real_system_calls(), int input_fd = STDIN_FILENO,
                    int output_fd = STDOUT_FILENO);
  // Restores the saved input modes.
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  SystemCalls& calls() { return calls_; }
  int input_fd() const { return input_fd_; }
  int output_fd() const { return output_fd_; }

  // Finds out once and for all whether the input and the output are
  // terminals (until then each question asks afresh); 0, or the errno of a
  // descriptor that cannot tell.
  int identify();
  bool input_is_terminal() const;
  bool output_is_terminal() const;

  // Whether the input is a terminal open for writing too, so that the
  // entry can be shown on the terminal the keys come from while the pages
  // go elsewhere; 0, or the errno of an input that cannot tell.
  int input_open_for_writing(bool& writable);

  // The terminal that shows the line entry when the pages are plain: the
  // output itself, or the input's own descriptor; -1 for none.
  void set_echo_fd(int fd) { echo_fd_ = fd; }
  int echo_fd() const { return echo_fd_; }

  // Whether the process may take the terminal: true unless the input is a
  // terminal whose foreground process group is another one (the job runs in
  // the background, where changing modes or reading would stop it).
  bool in_foreground() const;

  // Saves the input modes afresh and enters raw input: no echo, no canonical
  // mode, no signal keys, no flow control, no CR-to-NL mapping, one byte per
  // read; output processing stays on. EINTR is retried. Returns false,
  // changing nothing, when the input is no terminal or its modes cannot be
  // read or set (errno in last_error; 0 for no terminal).
  bool enter_raw_input();

  // After a stop that was not the program's own: when the modes are no
  // longer the raw input it set (the shell put its own back), saves them
  // afresh and enters raw input again; otherwise changes nothing, so that
  // no key typed meanwhile meets the cooked modes. False as enter_raw_input.
  bool take_input_afresh();

  // Gives the input back in exactly the saved modes, letting pending output
  // drain and keeping unread input; EINTR is retried, and a drain that fails
  // is tried again without draining. Returns false when the terminal refused
  // (errno in last_error). Idempotent.
  bool restore_input_modes();
  // The same without waiting for pending output, for an output that does
  // not drain.
  bool restore_input_modes_now();

  bool in_raw_input() const { return raw_; }

  // How many bytes wait on the input now, EINTR retried; 0 when the input
  // cannot tell.
  std::size_t queued_input();

  // The modes saved by the last enter_raw_input, or nullptr before it; for
  // the restore on the crash signals.
  const termios* saved_input_modes() const { return has_saved_modes_ ? &saved_modes_ : nullptr; }

  // Reads input that is no terminal in blocks rather than byte by byte;
  // give_back_unread_input returns what was read and not used.
  void read_input_in_blocks() { blocks_ = true; }

  // Waits until a byte can be read, at most timeout_ms milliseconds (-1: no
  // limit), without reading it. EINTR is retried; a signal that has arrived
  // ends the wait.
  InputStatus wait_for_input(int timeout_ms);

  // Waits until a signal arrives, at most timeout_ms milliseconds (-1: no
  // limit); the input is not looked at. False when the wait itself failed
  // (errno in last_error).
  bool wait_for_events(int timeout_ms);

  // Reads one byte, waiting at most timeout_ms milliseconds (-1: no limit).
  // EINTR and EAGAIN are retried.
  ReadStatus read_byte(std::uint8_t& byte, int timeout_ms);

  // How the input stands: open, or how it ended.
  InputEnd input_end() const { return input_end_; }
  // Whether the input is a terminal that reports its hang-up (a read error
  // of a terminal that has hung up is its hang-up).
  bool input_hung_up();

  // Leaves a seekable input just after the last byte used: bytes read in a
  // block and not used are handed back for whatever reads the input next.
  void give_back_unread_input();

  // Writes the bytes to the output, going on after short writes, EINTR and
  // a full output, until all are written, the write fails, or a signal
  // stops it under `rule`; `rest` keeps what is left to write.
  WriteStatus write_rest(std::string_view& rest, WriteRule rule);
  WriteStatus write_all(std::string_view bytes, WriteRule rule = WriteRule::kCutAtSignal);
  // The same to the entry's terminal (echo_fd); a failure there is told the
  // same way (errno in last_error, a hang-up as kHungUp).
  WriteStatus write_echo_rest(std::string_view& rest, WriteRule rule);

  // From now on, writes under WriteRule::kWithinEndTime wait for room at
  // most `ms` milliseconds in all (0: they write only what the output takes
  // at once).
  void limit_end_time(int ms);

  // Whether the output takes more bytes now without blocking.
  bool output_ready();
  // The same for the entry's terminal.
  bool echo_ready();

  // Discards the output the terminal has not transmitted yet.
  void discard_output();

  // The errno of the last failure.
  int last_error() const { return last_error_; }

  // The window size of the output terminal (or of the input), 25 x 80 when
  // neither reports one. EINTR is retried.
  TerminalSize window_size();

  // Watches `fd` in every wait: a byte written to it wakes the wait. The
  // descriptor should be non-blocking; -1 stops watching.
  void watch_events(int fd) { event_fd_ = fd; }
  // Whether a signal is waiting to be taken, or the self-pipe woke a wait.
  bool has_events();
  // Returns whether a wait woke since the last call, and forgets it (the
  // signals stay for take_signals).
  bool take_events();
  // Removes and returns the signals that arrived and were not yet taken.
  SignalSet take_signals();
  // The signals that arrived and were not yet taken, left in place.
  const SignalSet& pending_signals();

 private:
  // Polls the input and the event descriptor once; nothing when the poll was
  // interrupted or woke for nothing, so that the wait goes on.
  std::optional<InputStatus> wait_once(int timeout_ms);
  // Reads the waiting event bytes; whether any came.
  bool drain_events();
  // Whether a signal stops a write under `rule`.
  bool stops_write(WriteRule rule, int fd);
  // Waits until `fd` takes more bytes (or the wait cannot tell) or a
  // signal arrives.
  enum class OutputWait { kReady, kSignal, kTimedOut };
  OutputWait wait_for_output(int fd, int timeout_ms);
  WriteStatus write_rest_to(int fd, std::string_view& rest, WriteRule rule);
  bool ready_for_output(int fd);
  // Why writing to `fd` failed with `error`: a hang-up, a broken pipe, or else.
  WriteStatus write_failure(int error, int fd);
  // Whether a terminal descriptor reports its hang-up.
  bool hung_up(int fd);
  bool restore_with(int action);
  void end_input(InputEnd end, int error = 0);

  SystemCalls& calls_;
  int input_fd_;
  int output_fd_;
  int event_fd_ = -1;
  int echo_fd_ = -1;
  bool woke_ = false;
  SignalSet pending_;
  std::optional<bool> input_terminal_;
  std::optional<bool> output_terminal_;
  termios saved_modes_{};
  termios raw_modes_{};  // the raw input last set
  bool has_saved_modes_ = false;
  bool raw_ = false;
  int last_error_ = 0;
  std::chrono::steady_clock::time_point end_time_{};  // see limit_end_time
  InputEnd input_end_ = InputEnd::kOpen;

  // Input read in blocks: the bytes from block_next_ to block_end_ are read
  // and not used yet.
  bool blocks_ = false;
  std::uint8_t block_[4096] = {};
  std::size_t block_next_ = 0;
  std::size_t block_end_ = 0;
};

// The standard descriptors as the process found them.
struct StandardDescriptors {
  bool input_closed = false;
  bool output_closed = false;
  bool error_closed = false;
};

// Reopens each closed standard descriptor (0, 1, 2) on /dev/null, so that no
// descriptor the program opens later lands there; returns which were closed.
// Runs before anything else opens a descriptor.
StandardDescriptors reopen_closed_standard_descriptors(SystemCalls& calls = real_system_calls());

// Returns why the standard input or output cannot serve the program (closed
// at start, a directory, not open for reading or writing), as a line for
// standard error; nullptr when both can serve. Without `input_used`, only
// the output is checked.
const char* check_standard_streams(const StandardDescriptors& found,
                                   SystemCalls& calls = real_system_calls(),
                                   bool input_used = true);

}  // namespace console
