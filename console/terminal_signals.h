// Signals from the surroundings: their handlers only write the signal's
// number to a self-pipe that every wait of the terminal watches, so the
// program acts on them in its main loop. Only the crash signals restore the
// terminal from the handler itself, with async-signal-safe calls.
#pragma once

#include <termios.h>

#include <cstdint>

namespace console {

// The bit of a signal in Terminal::take_events.
constexpr std::uint64_t signal_bit(int signal_number) { return std::uint64_t{1} << signal_number; }

class TerminalSignals {
 public:
  // Creates the self-pipe and installs the handlers: SIGTERM, SIGHUP,
  // SIGINT, SIGQUIT (end), SIGTSTP (suspend; left alone when it was ignored
  // at start), SIGCONT, SIGWINCH; SIGPIPE is ignored so a closed output is a
  // failed write. Returns the descriptor to watch, or -1 on failure.
  int install();

  // The modes the crash handlers put back and the fixed reset string they
  // write (colours reset, cursor shown). nullptr: nothing to put back.
  static void set_crash_restore(int input_fd, const termios* modes);

  // Stops the process as SIGTSTP does by default; returns once continued.
  void stop_process();

  // Whether SIGTSTP is handled (it stays ignored when it was ignored at start).
  bool handles_suspend() const { return handles_suspend_; }

 private:
  bool handles_suspend_ = false;
};

}  // namespace console
