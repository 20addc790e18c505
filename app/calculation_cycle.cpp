#include "app/calculation_cycle.h"

#include "app/check_points.h"
#include "app/intro_screen.h"
#include "app/result_screen.h"
#include "console/keys/key_polling.h"
#include "console/screen/screen_text.h"
#include "runtime/arithmetic/run_time_error.h"

namespace app {
namespace {

// Waits for the operator's key on the result page: polls, and between empty
// polls blocks until a key arrives instead of spinning. Returns false when
// the input has ended and no answer will come.
bool wait_for_answer(console::KeySource& keys, CycleState& state) {
  state.key = console::poll_key(keys);
  while (state.key.empty()) {
    if (!keys.wait_for_key()) return false;
    state.key = console::poll_key(keys);
  }
  return true;
}

}  // namespace

CycleEnd run_calculation_cycle(console::TextScreen& screen, console::KeySource& keys,
                               CycleState& state, ResultPageWatcher* watcher) {
  runtime::reset_run_state();
  state.frequency_mhz = 0;
  state.key.clear();
  for (;;) {
    screen.clear_screen();
    show_intro_screen(screen);

    if (!console::read_entry_line(screen, keys, state.entry_line, kFrequencyPrompt)) {
      return CycleEnd::kInputEnded;
    }
    state.frequency_mhz = runtime::store_single(console::next_entry_number(state.entry_line));
    runtime::check_arithmetic(check_points::kFrequencyStored);

    // Negative zero equals zero: both show the introduction again.
    const bool is_zero = state.frequency_mhz == 0;
    runtime::check_arithmetic(check_points::kZeroTested);
    if (is_zero) continue;
    const bool is_negative = state.frequency_mhz < 0;
    runtime::check_arithmetic(check_points::kNegativeTested);
    if (is_negative) return CycleEnd::kNegativeFrequency;

    state.dimensions = compute_dimensions(state.frequency_mhz);
    screen.clear_screen();
    show_result_screen(screen, state.dimensions);

    if (watcher != nullptr) watcher->result_page_waits();
    if (!wait_for_answer(keys, state)) return CycleEnd::kInputEnded;
    if (console::compare_text(state.key, "Q") == 0) return CycleEnd::kQuitKey;
    if (console::compare_text(state.key, "q") == 0) return CycleEnd::kQuitKey;
  }
}

}  // namespace app
