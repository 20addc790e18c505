// The one layer that touches the operating system: file descriptors, the
// terminal's input modes and the window size, all through a thin wrapper of
// system calls that tests replace.
#pragma once

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/types.h>
#include <termios.h>
#include <unistd.h>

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
  virtual int isatty(int fd) = 0;
  virtual int tcgetattr(int fd, termios* modes) = 0;
  virtual int tcsetattr(int fd, int action, const termios* modes) = 0;
  // ioctl(fd, TIOCGWINSZ, size).
  virtual int get_window_size(int fd, winsize* size) = 0;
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
  ready,         // a byte can be read (or the read will report the end)
  timed_out,     // the time limit passed with nothing to read
  events,        // the event descriptor reported something (see take_events)
  end_of_input,  // the input descriptor is gone
};

// What reading one byte found.
enum class ReadStatus {
  byte,          // one byte was read
  timed_out,     // the time limit passed with nothing to read
  events,        // the event descriptor reported something and no byte was there
  end_of_input,  // end of file, hang-up or a read error: the input is dead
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

  // Saves the input modes afresh and enters raw input: no echo, no canonical
  // mode, no signal keys, no flow control, no CR-to-NL mapping, one byte per
  // read; output processing stays on. Returns false, changing nothing, when
  // the input is no terminal or its modes cannot be read or set.
  bool enter_raw_input();

  // Gives the input back in exactly the saved modes, letting pending output
  // drain and keeping unread input. Idempotent; never fails loudly.
  void restore_input_modes();

  bool in_raw_input() const { return raw_; }

  // The modes saved by the last enter_raw_input, or nullptr before it; for
  // the restore on the ending signals.
  const termios* saved_input_modes() const { return has_saved_modes_ ? &saved_modes_ : nullptr; }

  // Waits until a byte can be read, at most timeout_ms milliseconds (-1: no
  // limit), without reading it. EINTR is retried.
  InputStatus wait_for_input(int timeout_ms);

  // Reads one byte, waiting at most timeout_ms milliseconds (-1: no limit).
  // EINTR is retried; end of file or a read error other than EINTR and
  // EAGAIN is the end of input.
  ReadStatus read_byte(std::uint8_t& byte, int timeout_ms);

  // Writes every byte to the output, going on after short writes and EINTR.
  // Returns false when the output fails.
  bool write_all(std::string_view bytes);

  // The window size of the output terminal (or of the input), 25 x 80 when
  // neither reports one.
  WindowSize window_size();

  // Watches `fd` in every wait: each byte written to it is an event code
  // from 1 to 63 (a signal number, by the signal handlers' convention; other
  // bytes count as code 0). A wait that finds new events returns `events`.
  // The descriptor should be non-blocking; -1 stops watching.
  void watch_events(int fd) { event_fd_ = fd; }
  bool has_events() const { return pending_events_ != 0; }
  // Returns the events reported since the last call, bit n for code n, and
  // clears them.
  std::uint64_t take_events();

 private:
  // Polls the input and the event descriptor once; nothing when the poll was
  // interrupted or woke for nothing, so that the wait goes on.
  std::optional<InputStatus> wait_once(int timeout_ms);
  // Reads the waiting event codes into pending_events_; whether any came.
  bool drain_events();

  SystemCalls& calls_;
  int input_fd_;
  int output_fd_;
  int event_fd_ = -1;
  std::uint64_t pending_events_ = 0;
  termios saved_modes_{};
  bool has_saved_modes_ = false;
  bool raw_ = false;
};

}  // namespace console
