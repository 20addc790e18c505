// Signals from the surroundings. Their handlers only record that a signal
// arrived (a bit in the async-signal-safe record of signal_record.h) and
// wake every wait of the terminal through a self-pipe; they never discard or
// write output. The terminal takes the record through
// SystemCalls::take_signals and the program decides what to do. Only the
// crash signals restore the terminal from the handler itself, with
// async-signal-safe calls: the fixed hand-back while the terminal is drawn,
// or the line feed that ends an open line of the entry shown on a terminal.
#pragma once

#include <termios.h>

#include "console/system/system_calls.h"

namespace console {

// The program's signal handling: the handlers, the self-pipe, the crash
// restore and the stop of a suspend, all through the system calls given.
class TerminalSignals {
 public:
  explicit TerminalSignals(SystemCalls& calls = real_system_calls()) : calls_(calls) {}
  TerminalSignals(const TerminalSignals&) = delete;
  TerminalSignals& operator=(const TerminalSignals&) = delete;

  // Creates the self-pipe and installs the handlers: every signal whose
  // default action ends the process, SIGTSTP (suspend), SIGCONT and SIGWINCH.
  // A signal ignored at start stays ignored (nohup). The crash signals
  // (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) get the crash restore.
  // Returns 0, or the errno of a pipe that cannot be had.
  int install();

  // The descriptor that becomes readable when a signal arrives; -1 before
  // install.
  int events_fd() const { return events_fd_; }

  // What the crash handlers put back: the input modes (nullptr: nothing),
  // and on `output_fd` (-1: nothing), the terminal that shows the output:
  // when `drawn`, the hand-back (colours reset, cursor shown, CR LF while a
  // line is open), else a line feed while a line is open.
  void set_crash_restore(int input_fd, const termios* modes, int output_fd, bool drawn);

  // Stops the process as SIGTSTP does by default; returns once continued.
  // Does nothing when SIGTSTP was ignored at start.
  void stop_process();

 private:
  SystemCalls& calls_;
  int events_fd_ = -1;
  bool stop_ignored_ = false;
};

// Tells the crash handlers whether a line is open on the terminal that shows
// the output: the cursor not where the normal end would put it without a
// line end (or not known). The output keeps it current as it writes.
void set_crash_line_open(bool open);

}  // namespace console
