// How the program ends: one pure decision from what ended it, the signals
// taken with it, the output's state, the foreground and the form, to the
// status, the line on standard error, what the output still writes and how
// the terminal's modes are given back; and, once the end is carried out,
// the status it settles on. Every form ends through it: the calculator, the
// script forms and the frame's own choices.
#pragma once

#include <optional>

#include "console/base/output_state.h"
#include "console/base/signal_set.h"
#include "console/system/write_status.h"

namespace runtime {

// What ended the program.
enum class EndCause {
  kQuitKey,            // Q or q on the result page
  kNegativeFrequency,  // a negative line entered
  kInputEnded,         // the end of a pipe or a file
  kHangUp,             // the terminal hung up (its end of input, or its read error)
  kRunTimeError,       // a run-time error (on the screen; a script form tells it in its line)
  kIoError,            // a read, wait or mode change that failed (its line is told)
  kWriteFailed,        // a write of the output that failed (see EndInput::write)
  kSignal,             // an ending signal (see EndInput::signals)
  kRefusedLine,        // a script form's line of standard input that is no frequency
  kRefusedArgument,    // a frequency argument that is no frequency (a usage error)
  kStartCheckFailed,   // a failed start-up check: a standard descriptor that cannot serve, ...
};

// Which frame ends.
enum class EndForm {
  kCalculator,  // the keyboard program: a screen, the keys' terminal, signals
  kScript,      // a script form: its answers, then its line on standard error
};

struct EndInput {
  EndCause cause = EndCause::kQuitKey;
  EndForm form = EndForm::kCalculator;
  // kWriteFailed: how the write failed.
  console::WriteStatus write = console::WriteStatus::kFailed;
  // The signals taken with the end; an ending signal among them (for
  // kSignal, the one that ended it) decides an end of input, a hang-up or a
  // failure (it may be their cause), not an end by a key, a negative line
  // or a run-time error.
  console::SignalSet signals;
  console::OutputState output;
  // Whether the job is in its terminal's foreground.
  bool foreground = true;
  // Whether the output was ever taken to show the screen (the start got
  // that far).
  bool shown = true;
  // The status of an end already under way: an end inside the end keeps it.
  std::optional<int> ending_status;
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
  // An end inside the end: the process ends at once with the status the
  // first end decided, nothing more done.
  bool at_once = false;
  friend bool operator==(const EndDecision&, const EndDecision&) = default;
};

// The decision.
EndDecision decide_end(const EndInput& input);

// What carrying out the end found.
struct HandBack {
  // The output's hand-back.
  console::WriteStatus write = console::WriteStatus::kWritten;
  // Whether the keys' terminal took its modes back.
  bool modes_restored = true;
  // Whether the keys' terminal has hung up: it has no modes left to take.
  bool keys_hung_up = false;
  // The signals that came while the end was carried out.
  console::SignalSet signals;
};

// The status the end settles on, and the lines it tells besides the
// failure's own.
struct EndSettlement {
  int status = 0;
  bool tell_modes_failure = false;  // "terminal modes error: ..."
  bool tell_write_failure = false;  // "write error: ..."
  friend bool operator==(const EndSettlement&, const EndSettlement&) = default;
};

// Once the end is carried out: a hand-back that failed decides the status
// of an end that was no failure (as a failed write does, and an ending
// signal that came with it decides that failure), and so does a restore of
// the modes that failed (1); a terminal that has hung up failed nothing.
EndSettlement settle_end(const EndDecision& decision, const HandBack& hand_back);

// How long the end of an ending signal may take for the output's part:
// after it, what the output has not taken is dropped.
inline constexpr int kEndingSignalWriteMs = 50;

}  // namespace runtime
