// A time limit of a wait, in milliseconds, as a point in time: the waits for
// input and for room on an output go on with what is left of it after a
// signal interrupts them.
#pragma once

#include <chrono>

namespace console {

using Clock = std::chrono::steady_clock;

// A time limit in milliseconds as a point in time; -1 (no limit) stays
// without one.
struct Deadline {
  explicit Deadline(int timeout_ms)
      : unlimited(timeout_ms < 0),
        end(Clock::now() + std::chrono::milliseconds(unlimited ? 0 : timeout_ms)) {}

  // Returns the milliseconds left, rounded up, 0 once passed, -1 without a
  // limit; a wait interrupted by a signal goes on with this.
  int remaining_ms() const {
    if (unlimited) return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
  }

  bool unlimited;
  Clock::time_point end;
};

}  // namespace console
