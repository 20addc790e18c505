// The calculation cycle: introduction, entry, check, compute, result, wait
// for a key, decide.
#pragma once

#include <string>

#include "app/antenna_dimensions.h"
#include "console/base/key_source.h"
#include "console/keys/line_entry.h"
#include "console/screen/text_screen.h"
#include "runtime/arithmetic/arithmetic.h"

namespace app {

// The cycle's own values, alive for the whole run.
struct CycleState {
  runtime::Single frequency_mhz = 0;  // the frequency last entered
  AntennaDimensions dimensions;       // the lengths of the last calculation
  std::string key;                    // the key string last polled
  console::EntryLine entry_line;      // the typed line of the last entry
};

// Why the cycle handed control back.
enum class CycleEnd {
  kQuitKey,            // "Q" or "q" on the result page
  kNegativeFrequency,  // a frequency below zero
  kInputEnded,         // no key will come any more: KeySource::input_end() says why
};

// Told each time the result page is complete and its wait for an answer
// begins, whether or not a key is already waiting.
class ResultPageWatcher {
 public:
  virtual void result_page_waits() = 0;

 protected:
  ~ResultPageWatcher() = default;
};

// Runs passes until the operator ends the program or the input ends, then
// returns why; the caller ends the program. A run-time error ends it from
// inside.
CycleEnd run_calculation_cycle(console::TextScreen& screen, console::KeySource& keys,
                               CycleState& state, ResultPageWatcher* watcher = nullptr);

}  // namespace app
