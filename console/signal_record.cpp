#include "console/signal_record.h"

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

}  // namespace

void record_signal(int signal_number) {
  if (signal_number < 1 || signal_number >= kSignalCount) return;
  arrived[signal_number] = 1;
  // Nothing the handler does after it moves before the store.
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

SignalSet take_recorded_signals() {
  SignalSet taken;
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
