#include "runtime/decisions/signal_policy.h"

#include <signal.h>

#include "runtime/decisions/exit_status.h"

namespace runtime {

SignalResponse respond_to_signals(const console::SignalSet& arrived, const SignalState& state) {
  SignalResponse response;
  if (state.ending) return response;
  if (const int ending = arrived.first_ending()) {
    response.end_status = exit_status_of_signal(ending);
    return response;
  }
  const bool stop = arrived.contains(SIGTSTP);
  const bool continued = arrived.contains(SIGCONT);
  if (stop && !continued) {
    response.suspend = true;
  } else if (continued && state.holds_terminal) {
    response.retake = true;
  } else if (arrived.contains(SIGWINCH) && state.holds_terminal &&
             state.output.form != console::OutputForm::kPlain) {
    response.repaint = true;
  }
  return response;
}

}  // namespace runtime
