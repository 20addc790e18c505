// How the program ends: one pure decision from what ended it, the signals
// taken with it, the output's state and the foreground, to the status, the
// line on standard error, what the output still writes and how the
// terminal's modes are given back.
#pragma once

#include "console/base/output_state.h"
#include "console/base/signal_set.h"
#include "console/system/terminal.h"

namespace runtime {

// What ended the program.
enum class EndCause {
  kQuitKey,            // Q or q on the result page
  kNegativeFrequency,  // a negative line entered
  kInputEnded,         // the end of a pipe or a file
  kHangUp,             // the terminal hung up (its end of input, or its read error)
  kRunTimeError,       // a run-time error, reported on the screen
  kIoError,            // a read, wait or mode change that failed (its line is told)
  kWriteFailed,        // a write of the output that failed (see EndInput::write)
  kSignal,             // an ending signal (see EndInput::signals)
};

struct EndInput {
  EndCause cause = EndCause::kQuitKey;
  // kWriteFailed: how the write failed.
  console::WriteStatus write = console::WriteStatus::kFailed;
  // The signals taken with the end; an ending signal among them (for
  // kSignal, the one that ended it) decides an end of input, a hang-up or a
  // failure (it may be their cause), not an end by a key or a run-time
  // error.
  console::SignalSet signals;
  console::OutputState output;
  // Whether the job is in its terminal's foreground.
  bool foreground = true;
  // Whether the output was ever taken to show the screen (the start got
  // that far).
  bool shown = true;
};

struct EndDecision {
  int status = 0;
  // Whether the failure's own line goes to standard error.
  bool tell_failure = false;
  // How the output hands back.
  console::EndWrite write = console::EndWrite::kWhole;
  // The keys' terminal gets its modes back before anything is written (an
  // ending signal: whatever the output does, the terminal is the user's).
  bool restore_first = false;
  // The modes without waiting for pending output to drain.
  bool restore_now = false;
  friend bool operator==(const EndDecision&, const EndDecision&) = default;
};

// The decision.
EndDecision decide_end(const EndInput& input);

// The status once the end is carried out: a hand-back that failed decides
// the status of an end that was no failure (as a failed write does), and so
// does a restore of the modes that failed (1).
int settle_end_status(int status, console::WriteStatus hand_back, bool modes_restored);

// How long the end of an ending signal may take for the output's part:
// after it, what the output has not taken is dropped.
inline constexpr int kEndingSignalWriteMs = 50;

}  // namespace runtime
