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
    case EndCause::kRunTimeError:
      decision.status = kExitFailure;
      // The calculator's report stands on the screen; a script form's is
      // its line.
      decision.tell_failure = input.form == EndForm::kScript;
      break;
    case EndCause::kIoError:
    case EndCause::kRefusedLine:
    case EndCause::kStartCheckFailed:
      decision.status = kExitFailure;
      decision.tell_failure = true;
      break;
    case EndCause::kRefusedArgument:
      decision.status = kExitUsage;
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
// ended the input or failed the write (a hang-up's SIGHUP). An end by a key,
// by a negative line, by a run-time error or by refused input is decided
// already, and a start-up check fails before any signal is handled.
bool signal_decides(EndCause cause) {
  switch (cause) {
    case EndCause::kQuitKey:
    case EndCause::kNegativeFrequency:
    case EndCause::kRunTimeError:
    case EndCause::kRefusedLine:
    case EndCause::kRefusedArgument:
    case EndCause::kStartCheckFailed: return false;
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
  if (input.ending_status) {
    EndDecision decision;
    decision.status = *input.ending_status;
    decision.write = EndWrite::kNothing;
    decision.at_once = true;
    return decision;
  }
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

EndSettlement settle_end(const EndDecision& decision, const HandBack& hand_back) {
  EndSettlement settlement;
  settlement.status = decision.status;
  // A terminal that has hung up has no modes left to restore.
  const bool restored = hand_back.modes_restored || hand_back.keys_hung_up;
  settlement.tell_modes_failure = !restored;
  if (decision.status != kExitNormal) return settlement;
  const int failed_write = exit_status_of_write(hand_back.write);
  if (failed_write != kExitNormal) {
    // A signal that came with the failure (a hang-up's SIGHUP) decides it.
    if (const int ending = hand_back.signals.first_ending()) {
      settlement.status = exit_status_of_signal(ending);
    } else {
      settlement.status = failed_write;
      settlement.tell_write_failure = failed_write == kExitFailure;
    }
    return settlement;
  }
  if (!restored) settlement.status = kExitFailure;
  return settlement;
}

}  // namespace runtime
