// Echoed pages: the plain pages, with the line entry shown on the terminal
// the keys come from.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/screen/plain_pages.h"
#include "console/screen/screen_output.h"
#include "console/system/terminal.h"

namespace console {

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
  int crash_line_fd() const override { return terminal_.echo_fd(); }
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
  // Writes the rest of echo_ under `rule`; a failure of a terminal of its own is the
  // entry's alone (the pages go on) but is returned all the same.
  WriteStatus write_entry_rest(WriteRule rule);
  // Notes that the line shown has passed the terminal's width: it has
  // wrapped, and stays so for this line whatever the width becomes.
  void note_wrap();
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
  bool wrapped_ = false;           // shown_ has passed the terminal's width since it was begun
  bool echo_failed_ = false;       // the entry's own terminal took no more
};

}  // namespace console
