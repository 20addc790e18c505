#pragma once

// A program run in a pseudo-terminal whose output is read by a libvterm
// terminal of the same size, so a test sees the screen a person would see.

#include <gtest/gtest.h>
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace test_support {

using namespace std::chrono_literals;

// How long a wait lasts unless the test says otherwise.
inline constexpr std::chrono::milliseconds kDefaultDeadline = 5s;

// What /proc shows of a process (the program, or any child of the test).
// Its state: 'R' running, 'S' asleep in a wait, 'T' stopped, ...; 0 when it
// is gone.
char process_state(pid_t pid);
// Whether it sleeps in a wait of the system: state S, and blocked in a
// system call (a poll, a read, a write that blocks) as /proc/PID/syscall
// shows; where that cannot be read, the state alone.
bool process_asleep(pid_t pid);
// The time limit in milliseconds (-1: none) of the poll it sleeps in, as
// it was called; nothing when it sleeps in no poll, or /proc cannot tell
// (a target whose poll is another call).
std::optional<int> process_poll_timeout_ms(pid_t pid);

// One cell of the terminal as libvterm shows it.
struct TerminalCell {
  std::string text;  // the cell's character in UTF-8; a blank for an empty cell
  int fg = -1;       // palette index of the foreground; -1 for the default or an RGB colour
  int bg = -1;       // palette index of the background; -1 for the default or an RGB colour
  bool bold = false;
  bool underline = false;
  bool italic = false;
  bool blink = false;
  bool reverse = false;
  int width = 1;
};

// How the child ended, or that it has not ended yet.
struct ExitStatus {
  enum class Kind { kRunning, kExited, kSignalled };
  Kind kind = Kind::kRunning;
  int value = 0;  // the exit code or the signal number

  static ExitStatus still_running() { return {}; }
  static ExitStatus exited(int code) { return {Kind::kExited, code}; }
  static ExitStatus signalled(int signal) { return {Kind::kSignalled, signal}; }
  friend bool operator==(const ExitStatus&, const ExitStatus&) = default;
};
std::ostream& operator<<(std::ostream& out, const ExitStatus& status);

// Lists the fields in which two sets of terminal modes differ; empty when they agree.
std::string termios_differences(const termios& expected, const termios& actual);

// The cooked modes a login terminal starts in: echo, canonical input, signals, CR to NL.
termios cooked_termios();

class PtySession {
 public:
  struct Options {
    int rows = 25;
    int columns = 80;
    // Runs the program as the foreground job of a small session leader, as a login shell
    // would, so that its process group is not orphaned and stop signals (SIGTSTP) stop it.
    // When false the program itself leads the terminal's session.
    bool job_control = true;
    // With job control: the session leader takes the terminal back when the job stops, as a
    // shell does, so that a job continued without bring_to_foreground runs in the background.
    bool shell_takes_terminal_on_stop = false;
    // Bytes typed before the program starts, while the terminal is in its cooked modes (which
    // translate them: Enter is queued as LF). The program is started once the terminal has
    // queued them all; they end with a line end, since cooked input counts whole lines only.
    std::string typed_before_start = {};
  };

  // Starts the program named by $BOBTALE_BINARY with no arguments.
  PtySession();
  explicit PtySession(Options options);
  // Starts argv[0] (searched in PATH) with the given arguments.
  explicit PtySession(std::vector<std::string> argv);
  PtySession(std::vector<std::string> argv, Options options);
  ~PtySession();

  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // Sends bytes to the program as if typed; output is read meanwhile so neither side blocks.
  void type(std::string_view bytes);
  // Draws bytes on the terminal as another program would, behind the program's back.
  void scribble(std::string_view bytes);

  // Reads output until the predicate holds, the deadline passes or the output ends.
  testing::AssertionResult wait_until(const std::function<bool()>& predicate,
                                      std::chrono::milliseconds deadline = kDefaultDeadline);
  // The same, naming what is awaited in the failure message.
  testing::AssertionResult wait_until(std::string_view what, const std::function<bool()>& predicate,
                                      std::chrono::milliseconds deadline = kDefaultDeadline);

  // Reads output until the child has ended or the deadline passes, then reaps it.
  ExitStatus wait_exit(std::chrono::milliseconds deadline = kDefaultDeadline);
  // The same without reading any output meanwhile, as a terminal that has stopped reading;
  // what the program wrote is read once it has ended.
  ExitStatus wait_exit_unread(std::chrono::milliseconds deadline = kDefaultDeadline);
  // Types bytes without reading output, even when the input queue is full (up to the deadline).
  void type_unread(std::string_view bytes);
  // How many bytes the program has written that the test has not read yet.
  int unread_output_bytes() const;
  // Whether the program's process is stopped (by SIGTSTP, SIGTTOU and the like).
  bool program_stopped() const;
  // Whether the program's process sleeps in a wait (a poll, a read, a write
  // that blocks), neither running nor stopped: process_asleep.
  bool program_asleep() const;
  // As a shell's fg of a job running in the background: gives the terminal to the job, sending
  // it no signal (shell_takes_terminal_on_stop).
  void bring_to_foreground() const;
  // How many typed bytes the program has not read yet (its standard input's queue).
  int unread_input_bytes() const;
  // How many bytes the program's process has read so far, from every
  // descriptor (/proc's rchar): grows once it has read a typed byte (which
  // leaves the input queue a moment before the program can read it) or the
  // wake of a signal. -1 when it cannot be told.
  long long program_bytes_read() const;
  // Whether the program's process group is the terminal's foreground group.
  bool program_in_foreground() const;

  // Row r (1-based) as UTF-8, with its trailing blanks cut off unless keep_trailing_blanks.
  std::string row_text(int row, bool keep_trailing_blanks = false) const;
  // The cell at row r, column c (both 1-based).
  TerminalCell cell(int row, int column) const;
  // The colours and attributes the next character would be written with (its text is empty).
  TerminalCell pen() const;
  int cursor_row() const { return cursor_row_ + 1; }
  int cursor_column() const { return cursor_column_ + 1; }
  bool cursor_visible() const { return cursor_visible_; }
  bool alternate_screen() const { return alternate_screen_; }
  int rows() const { return rows_; }
  int columns() const { return columns_; }
  // The whole screen with row numbers and the cursor, for failure messages.
  std::string screen_dump() const;

  // The modes the terminal was opened with.
  const termios& initial_termios() const { return initial_termios_; }
  // The terminal's modes now, read through the master side; empty once the master is closed.
  std::optional<termios> termios_now() const;

  void send_signal(int signal) const;
  // Changes the terminal size on both sides: the kernel's window size and libvterm's screen.
  void resize(int rows, int columns);
  // Closes the master side, which hangs up the terminal for the child.
  void close_master();
  // The program's process id (with job control, not that of the session leader).
  pid_t pid() const { return program_pid_; }
  bool output_ended() const { return output_ended_; }
  // Every byte the program has written so far.
  const std::string& output_bytes() const { return output_; }

  // libvterm calls these; they record the cursor and the terminal properties.
  void on_cursor_moved(int row, int column, bool visible);
  void on_cursor_visible(bool visible) { cursor_visible_ = visible; }
  void on_alternate_screen(bool active) { alternate_screen_ = active; }

 private:
  void start(const std::vector<std::string>& argv, Options options);
  // Writes bytes to the program's input, reading its output meanwhile or not.
  void send_input(std::string_view bytes, bool read_output);
  // Waits for the child's end, reading its output meanwhile or not.
  ExitStatus await_exit(std::chrono::milliseconds deadline, bool read_output);
  // Waits up to timeout_ms for output and feeds what arrives to libvterm; true if bytes came.
  bool pump(int timeout_ms, int extra_fd = -1);
  void drain();
  void reap(int wait_status);

  int rows_ = 25;
  int columns_ = 80;
  int master_ = -1;
  int pid_fd_ = -1;
  pid_t pid_ = -1;          // our child: the session leader
  pid_t program_pid_ = -1;  // the program: the same process, or the session leader's job
  bool reaped_ = false;
  ExitStatus status_;
  bool output_ended_ = false;
  termios initial_termios_{};
  std::string output_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  int cursor_row_ = 0;
  int cursor_column_ = 0;
  bool cursor_visible_ = true;
  bool alternate_screen_ = false;
};

}  // namespace test_support
