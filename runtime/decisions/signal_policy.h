// What the program does about the signals that arrived: one pure decision
// from what arrived and the state the program is in.
#pragma once

#include "console/base/output_state.h"
#include "console/base/signal_set.h"

namespace runtime {

// The state of the program that the decision depends on.
struct SignalState {
  console::OutputState output;  // the output's form (plain pages have no size to take)
  bool holds_terminal = false;  // the program has taken the terminal (raw input, drawing)
  bool ending = false;          // an end is under way: its status is decided
};

// What to do, in this order: end, or stop, or take the terminal again, or
// repaint.
struct SignalResponse {
  // End now with this status (128 + n), as the end decides; 0: go on.
  int end_status = 0;
  // Hand the terminal back and stop (SIGTSTP).
  bool suspend = false;
  // Continued after a stop that was not the program's own (SIGCONT): wait
  // for the foreground, take the modes afresh, draw the page anew.
  bool retake = false;
  // Resized (SIGWINCH): read the size afresh and give it to the output: a
  // drawn page is drawn anew, the echoed entry takes the new width.
  bool repaint = false;
  friend bool operator==(const SignalResponse&, const SignalResponse&) = default;
};

// The decision. An ending signal goes before everything (the lowest-numbered
// one when several came), except during an end, whose status stays. A stop
// and a continue that came together are a stop already undone: the terminal
// is taken again.
SignalResponse respond_to_signals(const console::SignalSet& arrived, const SignalState& state);

}  // namespace runtime
