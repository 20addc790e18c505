// Signals from the surroundings. Their handlers record the signal, wake
// every wait of the terminal through a self-pipe, and, while an output write
// is under way, discard the terminal's untransmitted output so that a write
// blocked on a terminal that does not read can return; the program acts on
// the signals in its main loop. Only the crash signals restore the terminal
// from the handler itself, with async-signal-safe calls.
#pragma once

#include <signal.h>
#include <termios.h>

#include <cstdint>

namespace console {

// A set of signal numbers, 1 to 127, as two words of bits.
class SignalSet {
 public:
  SignalSet(std::uint64_t low, std::uint64_t high) : words_{low, high} {}
  bool contains(int signal_number) const;
  // The lowest-numbered signal of the set whose default action ends the
  // process, or 0 when there is none.
  int first_ending() const;

 private:
  std::uint64_t words_[2];
};

// Whether the default action of a signal ends the process: every such
// signal restores the terminal and ends the program with 128 + its number.
bool is_ending_signal(int signal_number);

class TerminalSignals {
 public:
  // Creates the self-pipe and installs the handlers: every signal whose
  // default action ends the process, SIGTSTP (suspend), SIGCONT and SIGWINCH.
  // A signal ignored at start stays ignored (nohup). The crash signals
  // (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) get the crash restore.
  // Returns the descriptor that becomes readable when a signal arrives, or
  // -1 when no pipe can be had.
  int install();

  // Removes and returns the signals that arrived since the last call.
  SignalSet take_arrived();

  // The modes the crash handlers put back and the fixed reset string they
  // write (colours reset, cursor shown). nullptr: nothing to put back.
  static void set_crash_restore(int input_fd, const termios* modes);

  // While set, a handled signal discards the untransmitted output of
  // `output_fd` (a terminal), so that a blocked write returns; -1 clears.
  static void set_output_in_progress(int output_fd);

  // How many times a handler has discarded output so far: a write during
  // which this changed has lost bytes, and the screen must be drawn anew.
  static std::uint32_t output_discards();

  // Stops the process as SIGTSTP does by default; returns once continued.
  void stop_process();
};

}  // namespace console
