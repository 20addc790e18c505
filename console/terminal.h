// The one layer that touches the operating system: file descriptors, the
// terminal's input modes, the window size and the standard descriptors at
// start, all through a thin wrapper of system calls that tests replace.
#pragma once

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/types.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace console {

// The system calls of the terminal layer. Each does what the POSIX call of
// its name does and reports failure the same way (-1 and errno); tests swap
// in a fake that returns EINTR, short writes or end of file.
class SystemCalls {
 public:
  virtual ~SystemCalls() = default;
  virtual ssize_t read(int fd, void* buffer, std::size_t size) = 0;
  virtual ssize_t write(int fd, const void* data, std::size_t size) = 0;
  virtual int poll(pollfd* fds, nfds_t count, int timeout_ms) = 0;
  virtual off_t lseek(int fd, off_t offset, int whence) = 0;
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
};

// The process's real system calls.
SystemCalls& real_system_calls();

// The size of the terminal window in character cells.
struct WindowSize {
  int rows = 25;
  int columns = 80;
  friend bool operator==(const WindowSize&, const WindowSize&) = default;
};

// What a wait for input found.
enum class InputStatus {
  kReady,       // a byte can be read (or the read will report the end)
  kTimedOut,    // the time limit passed with nothing to read
  kEvents,      // the event descriptor reported something (see take_events)
  kEndOfInput,  // the input descriptor is gone
};

// What reading one byte found.
enum class ReadStatus {
  kByte,        // one byte was read
  kTimedOut,    // the time limit passed with nothing to read
  kEvents,      // the event descriptor reported something and no byte was there
  kEndOfInput,  // end of file or a hang-up: no byte will come
  kError,       // a read failed (errno in last_error)
};

// What writing found.
enum class WriteStatus {
  kWritten,      // every byte was written
  kInterrupted,  // an event arrived first; the rest was not written, or was discarded
  kBrokenPipe,   // the output is a pipe or socket nobody reads any more
  kFailed,       // any other failure (errno in last_error)
};

// The terminal of the program: standard input and output, their modes, and
// an optional event descriptor (the read end of a self-pipe that signal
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

  bool input_is_terminal() const;
  bool output_is_terminal() const;

  // Whether the process may take the terminal: true unless the input is a
  // terminal whose foreground process group is another one (the job runs in
  // the background, where changing modes or reading would stop it).
  bool in_foreground() const;

  // Saves the input modes afresh and enters raw input: no echo, no canonical
  // mode, no signal keys, no flow control, no CR-to-NL mapping, one byte per
  // read; output processing stays on. Returns false, changing nothing, when
  // the input is no terminal or its modes cannot be read or set.
  bool enter_raw_input();

  // Gives the input back in exactly the saved modes, letting pending output
  // drain and keeping unread input. Idempotent; never fails loudly.
  void restore_input_modes();
  // The same without waiting for pending output, for an output that does
  // not drain.
  void restore_input_modes_now();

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
  // limit), without reading it. EINTR is retried.
  InputStatus wait_for_input(int timeout_ms);

  // Waits until the event descriptor reports something, at most timeout_ms
  // milliseconds (-1: no limit); the input is not looked at.
  void wait_for_events(int timeout_ms);

  // Reads one byte, waiting at most timeout_ms milliseconds (-1: no limit).
  // EINTR and EAGAIN are retried.
  ReadStatus read_byte(std::uint8_t& byte, int timeout_ms);

  // Leaves a seekable input just after the last byte used: bytes read in a
  // block and not used are handed back for whatever reads the input next.
  void give_back_unread_input();

  // Writes every byte to the output, going on after short writes and EINTR,
  // and stops early when an event arrives (then the terminal may show part
  // of the bytes, cut anywhere).
  WriteStatus write_all(std::string_view bytes);

  // Whether the output takes more bytes now without blocking.
  bool output_ready();

  // Discards the output the terminal has not transmitted yet.
  void discard_output();

  // The errno of the last failed read or write.
  int last_error() const { return last_error_; }

  // The window size of the output terminal (or of the input), 25 x 80 when
  // neither reports one.
  WindowSize window_size();

  // Watches `fd` in every wait: a byte written to it is an event. The
  // descriptor should be non-blocking; -1 stops watching.
  void watch_events(int fd) { event_fd_ = fd; }
  bool has_events() const { return pending_events_; }
  // Returns whether events came since the last call, and forgets them.
  bool take_events();

 private:
  // Polls the input and the event descriptor once; nothing when the poll was
  // interrupted or woke for nothing, so that the wait goes on.
  std::optional<InputStatus> wait_once(int timeout_ms);
  // Reads the waiting event bytes; whether any came.
  bool drain_events();
  // Waits until the output takes more bytes or an event arrives; false when
  // an event arrived.
  bool wait_for_output();
  void restore_with(int action);

  SystemCalls& calls_;
  int input_fd_;
  int output_fd_;
  int event_fd_ = -1;
  bool pending_events_ = false;
  termios saved_modes_{};
  bool has_saved_modes_ = false;
  bool raw_ = false;
  int last_error_ = 0;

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
StandardDescriptors reopen_closed_standard_descriptors();

// Returns why the standard input or output cannot serve the program (closed
// at start, a directory, not open for reading or writing), as a line for
// standard error; nullptr when both can serve.
const char* check_standard_streams(const StandardDescriptors& found);

}  // namespace console
