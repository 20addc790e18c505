#include "console/system/signal_record.h"

#include <signal.h>

#include <atomic>
#include <csignal>

namespace console {
namespace {

// The signal numbers the record holds: those of a SignalSet, 1 to 127.
constexpr int kSignalCount = 128;
static_assert(SignalSet::kWords * 64 == kSignalCount, "one flag for each signal a SignalSet holds");
static_assert(NSIG <= kSignalCount, "a flag for each signal of the target");

// Whether each signal arrived: a handler stores 1 in its signal's flag, the
// program reads a flag and stores 0. A volatile sig_atomic_t is the type
// that a handler and the code it interrupts may both read and write; no
// atomic read-modify-write is needed (one that is not lock-free would take
// a lock inside a handler), as each flag has one writer at a time and only
// says "arrived". The program is one thread, so a handler interrupts the
// code that takes the record; it never runs beside it.
volatile std::sig_atomic_t arrived[kSignalCount];

// Whether any flag may be set: a handler stores 1 here after its signal's
// flag, so that a take that finds 0 here needs no look at the flags (nearly
// always nothing has arrived, and the pipe form takes the record at every
// key).
volatile std::sig_atomic_t any_arrived;

}  // namespace

void record_signal(int signal_number) {
  if (signal_number < 1 || signal_number >= kSignalCount) return;
  arrived[signal_number] = 1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  any_arrived = 1;
  // Nothing the handler does after it moves before the stores.
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

SignalSet take_recorded_signals() {
  SignalSet taken;
  if (any_arrived == 0) return taken;
  // Cleared before the flags are read: a handler that runs from here on sets
  // it again, so that its signal is in this take or in the next.
  any_arrived = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  for (int n = 1; n < kSignalCount; ++n) {
    if (arrived[n] != 0) {
      // A handler that stores 1 between the read and this store records an
      // arrival that this call already returns.
      arrived[n] = 0;
      taken.add(n);
    }
  }
  std::atomic_signal_fence(std::memory_order_seq_cst);
  return taken;
}

}  // namespace console
