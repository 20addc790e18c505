// Where the screen goes: one output with three forms, chosen once at the
// start. A terminal is drawn (the renderer's changes, a write cut short by a
// signal drawn anew, the hand-back at the end); any other output, or a
// terminal that cannot be drawn on, gets plain pages (the page text at each
// wait for the result page's answer and the last page at the end, never cut
// by a signal, never an escape byte); and when the keys come from a
// terminal, the plain pages go with the entry shown on that terminal as it
// is typed (echoed pages).
// Each form has a header of its own: drawn_terminal.h, plain_pages.h,
// echoed_pages.h.
#pragma once

#include "console/base/output_state.h"
#include "console/base/terminal_size.h"
#include "console/screen/text_screen.h"
#include "console/system/write_status.h"

namespace console {

// The one output: what the frame and the end know of where the screen goes.
class ScreenOutput {
 public:
  virtual ~ScreenOutput() = default;

  // The output's form, and whether it takes bytes now.
  virtual OutputState state() = 0;

  // The descriptor a crash writes the fixed reset string to: the drawn
  // terminal's; -1 for plain text.
  virtual int crash_reset_fd() const = 0;

  // The descriptor of the terminal where a crash ends an open line with a
  // line feed, and nothing else: the echoed entry's; -1 for the others.
  virtual int crash_line_fd() const { return -1; }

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
  // Whether a write failed for good (a broken pipe, a hang-up, a failure),
  // rather than being written or stopped by a signal.
  static bool failed(WriteStatus status);

 private:
  bool dead_ = false;
};

}  // namespace console
