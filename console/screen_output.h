// Where the screen goes: one output with two forms, chosen once at the
// start. A terminal is drawn (the renderer's changes, a write cut short by a
// signal drawn anew, the hand-back at the end); any other output, or a
// terminal that cannot be drawn on, gets plain pages (the page text at each
// wait for the result page's answer and the last page at the end, never cut
// by a signal, never an escape byte).
#pragma once

#include <string>
#include <string_view>

#include "console/screen_renderer.h"
#include "console/terminal.h"
#include "console/text_screen.h"

namespace console {

class ScreenOutput {
 public:
  virtual ~ScreenOutput() = default;

  // Whether the output is drawn with escape sequences.
  virtual bool drawn() const = 0;

  // Puts on the output what the screen shows and the output does not yet.
  // kInterrupted: a signal stopped it under the output's rule; the caller
  // acts on the signal and calls again for the rest.
  virtual WriteStatus flush(const TextScreen& screen) = 0;

  // The result page is complete and waits for its answer: plain pages take
  // the page to write at the next flush.
  virtual void result_page_waits(const TextScreen& screen) = 0;

  // The terminal may show anything now, at this size (taken again after a
  // stop, resized): drawn anew in full at the next flush.
  virtual void terminal_changed(TerminalSize size) = 0;

  // The output's part of handing the terminal back, at the end or before a
  // stop: drawn, what is pending, colours reset, the cursor shown on a line
  // of its own; plain, the rest of a page and the last page if it changed.
  // It goes on through every signal; only an ending signal while the output
  // takes nothing stops it, and then, at `ending_signal` (the end of an
  // ending signal) too, a drawn output discards what the terminal has not
  // taken and writes the hand-back alone.
  virtual WriteStatus hand_back(const TextScreen& screen, bool ending_signal) = 0;

  // Whether the output has something to hand back: drawn, whether anything
  // was written since the last hand-back; plain pages, always (the last page
  // when it changed).
  virtual bool needs_hand_back() const = 0;

  // Whether a write failed for good: nothing more is written.
  bool dead() const { return dead_; }

 protected:
  // Notes a failed write: every later write is left out.
  WriteStatus note(WriteStatus status);

 private:
  bool dead_ = false;
};

// The drawn terminal.
class DrawnTerminal final : public ScreenOutput {
 public:
  // Reserves room for the output of a whole page several times over, so
  // that drawing rarely needs more memory.
  explicit DrawnTerminal(Terminal& terminal);

  bool drawn() const override { return true; }
  bool needs_hand_back() const override { return touched_; }
  WriteStatus flush(const TextScreen& screen) override;
  void result_page_waits(const TextScreen&) override {}
  void terminal_changed(TerminalSize size) override;
  WriteStatus hand_back(const TextScreen& screen, bool ending_signal) override;

  const ScreenRenderer& renderer() const { return renderer_; }

 private:
  Terminal& terminal_;
  ScreenRenderer renderer_;
  std::string output_;    // the bytes of one flush
  bool cut_ = false;      // a write was cut short: the terminal may be inside a sequence
  bool touched_ = false;  // written to since the last hand-back
};

// Plain pages.
class PlainPages final : public ScreenOutput {
 public:
  explicit PlainPages(Terminal& terminal);

  bool drawn() const override { return false; }
  bool needs_hand_back() const override { return true; }
  WriteStatus flush(const TextScreen& screen) override;
  void result_page_waits(const TextScreen& screen) override;
  void terminal_changed(TerminalSize) override {}
  WriteStatus hand_back(const TextScreen& screen, bool ending_signal) override;

 private:
  // Writes the rest of the page under way.
  WriteStatus write_pending(WriteRule rule);

  Terminal& terminal_;
  std::string page_;          // the page being written, then the page written last
  std::string next_page_;     // scratch: the screen as plain text
  std::string_view pending_;  // what is left of page_ to write
};

}  // namespace console
