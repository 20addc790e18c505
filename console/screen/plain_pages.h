// Plain pages: the output of a file, a pipe or a terminal that cannot be
// drawn on.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "console/screen/plain_page.h"
#include "console/screen/screen_output.h"
#include "console/system/held_output.h"
#include "console/system/terminal.h"

namespace console {

// Plain pages. While more input is already read, so that the next key
// comes without a wait, the pages are held (HeldOutput: at most
// HeldOutput::kHeldBytes of them), and written before the program waits for
// input and at the end, as the script forms write their answers.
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
  // Writes the rest of the pages held, under `rule`.
  WriteStatus write_held(WriteRule rule);
  // Holds the page that waits to be held, after writing what is held
  // when the page would take it past its bound.
  WriteStatus hold_waiting_page(WriteRule rule);

  Terminal& terminal_;
  PlainPageMaker maker_;
  std::string_view page_;    // the last page made, in maker_
  std::string page_before_;  // scratch: the page before the last one at the end
  bool page_waits_ = false;  // page_ is made and not yet held
  HeldOutput held_;          // the pages not yet written in whole
};

}  // namespace console
