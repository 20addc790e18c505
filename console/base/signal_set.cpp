#include "console/base/signal_set.h"

#include <signal.h>

namespace console {
namespace {

// The signals whose default action ends the process, without the crash
// signals: they restore the terminal and end with 128 + their number. A
// signal the platform lacks (SIGSTKFLT on mips) is simply not among them.
// clang-format off
constexpr int kEndingSignals[] = {
    SIGHUP,  SIGINT,  SIGQUIT, SIGTRAP, SIGUSR1, SIGUSR2, SIGPIPE,   SIGALRM,
    SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};
// clang-format on

bool is_realtime(int signal_number) {
  return signal_number >= SIGRTMIN && signal_number <= SIGRTMAX;
}

}  // namespace

int SignalSet::first_ending() const {
  for (int n = 1; n < 128; ++n) {
    if (contains(n) && is_ending_signal(n)) return n;
  }
  return 0;
}

bool is_ending_signal(int signal_number) {
  for (const int ending : kEndingSignals) {
    if (ending == signal_number) return true;
  }
  return is_realtime(signal_number);
}

SignalSet ending_signals() {
  SignalSet set;
  for (int n = 1; n < 128; ++n) {
    if (is_ending_signal(n)) set.add(n);
  }
  return set;
}

}  // namespace console
