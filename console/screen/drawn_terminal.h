// The drawn terminal: the output of a terminal drawn with escape sequences.
#pragma once

#include <string>

#include "console/screen/screen_output.h"
#include "console/screen/screen_renderer.h"
#include "console/system/terminal.h"

namespace console {

// The drawn terminal.
class DrawnTerminal final : public ScreenOutput {
 public:
  // Reserves room for the output of a whole page several times over, so
  // that drawing rarely needs more memory.
  explicit DrawnTerminal(Terminal& terminal);

  OutputState state() override;
  int crash_reset_fd() const override { return terminal_.output_fd(); }
  WriteStatus flush(const TextScreen& screen) override;
  void result_page_waits(const TextScreen&) override {}
  WriteStatus key_taken(const TextScreen&) override { return WriteStatus::kWritten; }
  void terminal_changed(TerminalSize size) override;
  WriteStatus hand_back(const TextScreen& screen, EndWrite how) override;
  WriteStatus hand_back_before_stop(const TextScreen& screen) override;

  const ScreenRenderer& renderer() const { return renderer_; }

 private:
  // Discards what the terminal has not taken and writes the hand-back
  // alone, within the end's time.
  WriteStatus hand_back_after_discard();

  Terminal& terminal_;
  ScreenRenderer renderer_;
  std::string output_;  // the bytes of one flush
  bool cut_ = false;    // a write was cut short: the terminal may be inside a sequence
};

}  // namespace console
