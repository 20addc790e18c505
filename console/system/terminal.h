// The terminal of the program: the keys' input and the output, their modes,
// the waits and reads, the writes under the rules of signals, the echo
// descriptor, the window size and the signals taken, all through the
// system-call seam. Its jobs are defined a file each: terminal.cpp (the
// descriptors, the events, the window size), terminal_modes.cpp,
// terminal_input.cpp and terminal_output.cpp.
#pragma once

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "console/base/key_source.h"
#include "console/base/signal_set.h"
#include "console/base/terminal_size.h"
#include "console/system/system_calls.h"
#include "console/system/write_status.h"

namespace console {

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

// When a write stops short of its last byte: at which signals, or (within
// the end's time) when that time is up. A write that no signal stops is
// write_whole's (whole_write.h).
enum class WriteRule {
  kCutAtSignal,         // any signal that has arrived (or a wake of the self-pipe) stops it
                        // before its next byte
  kWholeUntilEnding,    // only an ending signal or SIGTSTP
  kWholeUnlessBlocked,  // only an ending signal while the output takes nothing
  kWithinEndTime,       // never by a signal, but room is waited for only until the end's
                        // time is up (Terminal::limit_end_time); then it stops
};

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

  // Whether input already read in a block waits to be used, so that the
  // next byte comes without a wait.
  bool input_waiting() const { return block_next_ < block_end_; }

  // How the input stands: open, or how it ended.
  InputEnd input_end() const { return input_end_; }
  // Whether the input is a terminal that reports its hang-up (a read error
  // of a terminal that has hung up is its hang-up).
  bool input_hung_up();

  // Leaves a seekable input just after the last byte used: bytes read in a
  // block and not used are handed back for whatever reads the input next
  // (after a stop, the program itself). An input that cannot seek keeps them
  // here, to be read next.
  void give_back_unread_input();

  // Writes the bytes to the output under `rule`, going on after short
  // writes, EINTR and a full output, until all are written, the write
  // fails, or the rule stops it; `rest` keeps what is left to write.
  WriteStatus write_output(std::string_view& rest, WriteRule rule);
  // The same as write_output to the entry's terminal (echo_fd); a failure
  // there is told the same way (errno in last_error, a hang-up as kHungUp).
  WriteStatus write_echo(std::string_view& rest, WriteRule rule);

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
  // Writes to `fd` under `rule`: write_output and write_echo.
  WriteStatus write_to(int fd, std::string_view& rest, WriteRule rule);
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
  bool seekable_input_ = true;  // until a seek back fails
};

}  // namespace console
