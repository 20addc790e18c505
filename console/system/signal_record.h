// The record the signal handlers write: which signals arrived since it was
// last taken, in SignalSet's layout. Writing it is async-signal-safe.
#pragma once

#include "console/base/signal_set.h"

namespace console {

// Adds a signal to the record; called by the handlers, async-signal-safe.
void record_signal(int signal_number);

// Removes and returns the signals that the handlers recorded since the last
// call: the real SystemCalls::take_signals.
SignalSet take_recorded_signals();

}  // namespace console
