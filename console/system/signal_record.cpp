#include "console/system/signal_record.h"

#include <atomic>
#include <cstdint>

namespace console {
namespace {

static_assert(std::atomic<std::uint64_t>::is_always_lock_free,
              "the signal handlers need lock-free atomics");

// Which signals arrived, as the words of a SignalSet.
std::atomic<std::uint64_t> arrived[SignalSet::kWords];

}  // namespace

void record_signal(int signal_number) {
  const SignalSet::Place place = SignalSet::place_of(static_cast<unsigned>(signal_number));
  arrived[place.word].fetch_or(place.bit);
}

SignalSet take_recorded_signals() {
  // Nearly always nothing has arrived: a load tells so far more cheaply
  // than an exchange, which locks the bus. A signal recorded after the load
  // is taken at the next call, as one recorded after the exchange would be.
  if (arrived[0].load(std::memory_order_acquire) == 0 &&
      arrived[1].load(std::memory_order_acquire) == 0) {
    return SignalSet();
  }
  return SignalSet(arrived[0].exchange(0), arrived[1].exchange(0));
}

}  // namespace console
