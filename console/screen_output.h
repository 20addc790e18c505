// Where the screen goes: one output with three forms, chosen once at the
// start. A terminal is drawn (the renderer's changes, a write cut short by a
// signal drawn anew, the hand-back at the end); any other output, or a
// terminal that cannot be drawn on, gets plain pages (the page text at each
// wait for the result page's answer and the last page at the end, never cut
// by a signal, never an escape byte); and when the keys come from a
// terminal, the plain pages go with the entry shown on that terminal as it
// is typed (echoed pages).
#pragma once

#include <string>
#include <string_view>

#include "console/output_state.h"
#include "console/screen_renderer.h"
#include "console/terminal.h"
#include "console/text_screen.h"

namespace console {

class ScreenOutput {
 public:
  virtual ~ScreenOutput() = default;

  // The output's form, and whether it takes bytes now.
  virtual OutputState state() = 0;

  // The descriptor a crash writes the fixed reset string to: the drawn
  // terminal's; -1 for plain text.
  virtual int crash_reset_fd() const = 0;

  // Puts on the output what the screen shows and the output does not yet.
  // kInterrupted: a signal stopped it under the output's rule; the caller
  // acts on the signal and calls again for the rest.
  virtual WriteStatus flush(const TextScreen& screen) = 0;

  // The result page is complete and waits for its answer: plain pages take
  // the page to write at the next flush.
  virtual void result_page_waits(const TextScreen& screen) = 0;

  // A key is about to be acted on: what the entry shows by now is shown
  // (the echoed entry), however many keys came in one read. kInterrupted
  // as flush.
  virtual WriteStatus key_taken(const TextScreen& screen) = 0;

  // The terminal may show anything now, at this size (taken again after a
  // stop, resized): drawn anew in full at the next flush.
  virtual void terminal_changed(TerminalSize size) = 0;

  // The output's part of the end, as `how` says (see EndWrite): drawn, the
  // last page and the hand-back (colours reset, the cursor shown on a line
  // of its own), or after a discard the hand-back alone; plain, the rest of
  // a page and the last page if it changed; echoed, also the entry's line
  // ended. The last page is shown even when nothing was shown before it.
  virtual WriteStatus hand_back(const TextScreen& screen, EndWrite how) = 0;

  // The output's part of handing the terminal back before a stop: drawn, as
  // at the end (or nothing while the terminal takes nothing: it is drawn
  // anew when taken again); plain pages, nothing (they go on after the
  // stop); echoed pages, the entry's line ended.
  virtual WriteStatus hand_back_before_stop(const TextScreen& screen) = 0;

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

// Plain pages.
class PlainPages final : public ScreenOutput {
 public:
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
  // Writes the rest of the page under way.
  WriteStatus write_pending(WriteRule rule);

  Terminal& terminal_;
  std::string page_;          // the page being written, then the page written last
  std::string next_page_;     // scratch: the screen as plain text
  std::string_view pending_;  // what is left of page_ to write
};

// Echoed pages: the plain pages, byte for byte, and the line entry shown on
// the terminal the keys come from (Terminal::echo_fd: the output itself when
// it is a terminal that cannot be drawn on, else the input's own
// descriptor). When the entry waits, that terminal gets the page above the
// entry's row as plain lines and then the entry's line (the prompt and what
// is typed) without a line end; at each later wait the characters typed
// since, or the erased ones taken back; when the entry is over, a line feed.
// Never an escape byte: erasing is BS SP BS where the terminal is known to
// take it and the line has not reached the terminal's last column, else the
// line anew on a fresh line.
class EchoedPages final : public ScreenOutput {
 public:
  // How the entry's terminal takes back an erased character.
  enum class Erasing {
    kBackspace,  // BS SP BS while the line stays on one row of the terminal
    kFreshLine,  // the line as it now stands on a fresh line (a dumb terminal)
  };

  EchoedPages(Terminal& terminal, Erasing erasing);

  OutputState state() override;
  int crash_reset_fd() const override { return -1; }
  WriteStatus flush(const TextScreen& screen) override;
  void result_page_waits(const TextScreen& screen) override { pages_.result_page_waits(screen); }
  // The entry as it stands, shown before the key is acted on.
  WriteStatus key_taken(const TextScreen& screen) override { return flush(screen); }
  // Takes the entry terminal's width; nothing is shown anew (a stop's
  // hand-back ends the line, and the line comes back after it).
  void terminal_changed(TerminalSize size) override;
  WriteStatus hand_back(const TextScreen& screen, EndWrite how) override;
  WriteStatus hand_back_before_stop(const TextScreen& screen) override;

 private:
  // Whether the pages and the entry share one descriptor (one stream).
  bool shared() const;
  // Whether the screen still shows the entry whose line is shown.
  bool shows_shown_entry(const TextScreen& screen);
  // Puts the entry as the screen shows it into echo_, against what the
  // terminal shows.
  void echo_entry(const TextScreen& screen);
  // Writes the rest of echo_; a failure of a terminal of its own is the
  // entry's alone (the pages go on) but is returned all the same.
  WriteStatus write_echo(WriteRule rule);
  // The line feed that ends the entry's line, when it is open.
  WriteStatus end_entry_line(WriteRule rule);

  Terminal& terminal_;
  PlainPages pages_;
  Erasing erasing_;
  int columns_ = kScreenColumns;   // the entry terminal's width
  std::string echo_;               // the bytes of one echo
  std::string_view echo_pending_;  // what is left of echo_ to write
  std::string above_;              // the page above the entry's row, as shown
  std::string rows_;               // scratch: the rows above it on the screen now
  std::string shown_;              // the entry's line as shown, one code a cell
  std::string line_;               // scratch: the entry's line on the screen
  std::uint64_t clear_count_ = 0;  // the screen's clear count when the entry was shown
  int entry_row_ = 0;              // the row the entry's line starts on; 0 for none shown
  bool line_open_ = false;         // the terminal's cursor stands at the end of shown_
  bool echo_failed_ = false;       // the entry's own terminal took no more
};

}  // namespace console
