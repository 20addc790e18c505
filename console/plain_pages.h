// Plain pages: the output of a file, a pipe or a terminal that cannot be
// drawn on.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "console/screen_output.h"
#include "console/terminal.h"

namespace console {

// Plain pages.
class PlainPages final : public ScreenOutput {
 public:
  // Room for a page as plain text, reserved so that writing pages rarely
  // needs more memory.
  static constexpr std::size_t kPageReserve = 8 * 1024;

  explicit PlainPages(Terminal& terminal);

  OutputState state() override;
  int crash_reset_fd() const override { return -1; }
  WriteStatus flush(const TextScreen& screen) override;
  void result_page_waits(const TextScreen& screen) override;
  WriteStatus key_taken(const TextScreen&) override { return WriteStatus::kWritten; }
  void terminal_changed(TerminalSize) override {}
  WriteStatus hand_back(const TextScreen& screen, EndWrite how) override;
  WriteStatus hand_back_before_stop(const TextScreen&) override { return WriteStatus::kWritten; }

 private:
  // Writes the rest of the page under way, under `rule`.
  WriteStatus write_page_rest(WriteRule rule);

  Terminal& terminal_;
  std::string page_;          // the page being written, then the page written last
  std::string next_page_;     // scratch: the screen as plain text
  std::string_view pending_;  // what is left of page_ to write
};

}  // namespace console
