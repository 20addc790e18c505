// The record the signal handlers write: which signals arrived since it was
// last taken. Writing it is async-signal-safe and takes no lock on any
// target: one flag a signal, of the type C++ gives the handlers for it.
#pragma once

#include "console/base/signal_set.h"

namespace console {

// Adds a signal, 1 to 127, to the record; called by the handlers,
// async-signal-safe.
void record_signal(int signal_number);

// Removes and returns the signals that the handlers recorded since the last
// call: the real SystemCalls::take_signals. A signal that arrives while it
// runs is in what it returns or in what the next call returns.
SignalSet take_recorded_signals();

}  // namespace console
