#include "runtime/decisions/end_decision.h"

#include "runtime/decisions/exit_status.h"

namespace runtime {
namespace {

using console::EndWrite;
using console::OutputForm;

// The status and the line of every end but an ending signal's.
EndDecision status_of(const EndInput& input) {
  EndDecision decision;
  switch (input.cause) {
    case EndCause::kQuitKey:
    case EndCause::kNegativeFrequency:
    case EndCause::kInputEnded: decision.status = kExitNormal; break;
    case EndCause::kHangUp: decision.status = kExitHangUp; break;
    case EndCause::kRunTimeError: decision.status = kExitFailure; break;
    case EndCause::kIoError:
      decision.status = kExitFailure;
      decision.tell_failure = true;
      break;
    case EndCause::kWriteFailed:
      decision.status = exit_status_of_write(input.write);
      decision.tell_failure = decision.status == kExitFailure;
      break;
    case EndCause::kSignal: break;
  }
  return decision;
}

// Whether an ending signal taken with the end decides it: it may be what
// ended the input or failed the write (a hang-up's SIGHUP). An end by a key
// or by a run-time error is decided already.
bool signal_decides(EndCause cause) {
  switch (cause) {
    case EndCause::kQuitKey:
    case EndCause::kNegativeFrequency:
    case EndCause::kRunTimeError: return false;
    case EndCause::kInputEnded:
    case EndCause::kHangUp:
    case EndCause::kIoError:
    case EndCause::kWriteFailed:
    case EndCause::kSignal: break;
  }
  return true;
}

}  // namespace

EndDecision decide_end(const EndInput& input) {
  const int ending = signal_decides(input.cause) ? input.signals.first_ending() : 0;
  const bool drawn = input.output.form == OutputForm::kDrawn;
  // A drawn terminal that the job does not hold in the foreground is the
  // shell's: nothing is drawn there. Plain pages go wherever the job runs.
  const bool draws = input.shown && (!drawn || input.foreground);
  if (ending == 0) {
    EndDecision decision = status_of(input);
    decision.write = draws ? EndWrite::kWhole : EndWrite::kNothing;
    // The modes without waiting for an output that does not drain, or in
    // the background (where a drain would wait for the shell's output).
    const bool keys_blocked =
        drawn ? input.output.blocked
              : input.output.form == OutputForm::kEchoed && input.output.entry_blocked;
    decision.restore_now = keys_blocked || !input.foreground;
    return decision;
  }
  // An ending signal: the terminal first, then the output as far as it
  // takes it at once, then the signal's status.
  EndDecision decision;
  decision.status = exit_status_of_signal(ending);
  decision.restore_first = true;
  decision.restore_now = true;
  if (!draws) {
    decision.write = EndWrite::kNothing;
  } else if (drawn && input.output.blocked) {
    decision.write = EndWrite::kDiscardFirst;
  } else {
    decision.write = EndWrite::kWithinEndTime;
  }
  return decision;
}

int settle_end_status(int status, console::WriteStatus hand_back, bool modes_restored) {
  if (status != kExitNormal) return status;
  if (const int failed = exit_status_of_write(hand_back)) return failed;
  return modes_restored ? kExitNormal : kExitFailure;
}

}  // namespace runtime
