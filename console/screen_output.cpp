#include "console/screen_output.h"

#include "console/plain_page.h"

namespace console {
namespace {

// Room for the output of a whole page several times over, and for a page as
// plain text.
constexpr std::size_t kOutputReserve = 64 * 1024;
constexpr std::size_t kPlainPageReserve = 8 * 1024;

// CAN: ends an escape sequence that a cut write left unfinished on the
// terminal (ECMA-48); a terminal ignores it anywhere else.
constexpr std::string_view kCancelSequence = "\x18";

// The hand-back after a discard: whatever the terminal had not transmitted
// is gone, so an unfinished sequence is ended, then colours reset (SGR 0),
// the cursor shown (DECTCEM) and the prompt sent to a line of its own.
constexpr std::string_view kBlockedHandBack = "\x18\x1b[0m\x1b[?25h\r\n";

// How often a hand-back discards and starts again while ending signals keep
// coming and the terminal keeps taking nothing.
constexpr int kHandBackAttempts = 4;

bool failed(WriteStatus status) {
  return status == WriteStatus::kBrokenPipe || status == WriteStatus::kHungUp ||
         status == WriteStatus::kFailed;
}

}  // namespace

WriteStatus ScreenOutput::note(WriteStatus status) {
  if (failed(status)) dead_ = true;
  return status;
}

DrawnTerminal::DrawnTerminal(Terminal& terminal) : terminal_(terminal) {
  output_.reserve(kOutputReserve);
}

WriteStatus DrawnTerminal::flush(const TextScreen& screen) {
  if (dead()) return WriteStatus::kWritten;
  output_.clear();
  if (cut_) output_ += kCancelSequence;
  renderer_.render(screen, output_);
  if (output_.empty()) return WriteStatus::kWritten;
  std::string_view rest = output_;
  touched_ = true;
  const WriteStatus status = terminal_.write_rest(rest, WriteRule::kCutAtSignal);
  if (status == WriteStatus::kInterrupted) {
    // Cut short, or not begun: the renderer counted on bytes the terminal
    // never got, so everything is drawn anew.
    if (rest.size() != output_.size()) cut_ = true;
    renderer_.invalidate();
    return status;
  }
  if (status == WriteStatus::kWritten) cut_ = false;
  return note(status);
}

void DrawnTerminal::terminal_changed(TerminalSize size) {
  renderer_.set_terminal_size(size.rows, size.columns);
  renderer_.invalidate();
}

WriteStatus DrawnTerminal::hand_back(const TextScreen& screen, bool ending_signal) {
  if (dead()) return WriteStatus::kWritten;
  output_.clear();
  if (cut_) output_ += kCancelSequence;
  renderer_.finish(screen, output_);
  std::string_view rest = output_;
  if (ending_signal && !terminal_.output_ready()) {
    terminal_.discard_output();
    rest = kBlockedHandBack;
  }
  WriteStatus status = WriteStatus::kWritten;
  for (int attempt = 1;; ++attempt) {
    status = terminal_.write_rest(rest, WriteRule::kWholeUnlessBlocked);
    if (status != WriteStatus::kInterrupted) break;
    if (attempt == kHandBackAttempts) {
      // The terminal takes nothing even after discarding: it has to go
      // without the rest.
      status = WriteStatus::kWritten;
      break;
    }
    terminal_.discard_output();
    rest = kBlockedHandBack;
  }
  // Whatever comes next (a stop, then the terminal taken again) starts
  // from a terminal in an unknown state.
  cut_ = false;
  touched_ = false;
  renderer_.invalidate();
  return note(status);
}

PlainPages::PlainPages(Terminal& terminal) : terminal_(terminal) {
  page_.reserve(kPlainPageReserve);
  next_page_.reserve(kPlainPageReserve);
}

WriteStatus PlainPages::write_pending(WriteRule rule) {
  if (dead() || pending_.empty()) return WriteStatus::kWritten;
  return note(terminal_.write_rest(pending_, rule));
}

WriteStatus PlainPages::flush(const TextScreen&) {
  // A page goes on through every signal but those that end or stop the
  // program, and then on with the rest once they are acted on.
  return write_pending(WriteRule::kWholeUntilEnding);
}

void PlainPages::result_page_waits(const TextScreen& screen) {
  // Every wait gets its page, whatever it shows; the page before it is
  // complete by now (the program flushes right after).
  write_plain_page(screen, next_page_);
  page_.swap(next_page_);
  pending_ = page_;
}

WriteStatus PlainPages::hand_back(const TextScreen& screen, bool ending_signal) {
  // A pipe cannot be discarded: at the end of an ending signal an output
  // that takes nothing goes without the rest.
  if (ending_signal && !dead() && !terminal_.output_ready()) return WriteStatus::kInterrupted;
  WriteStatus status = write_pending(WriteRule::kWholeUnlessBlocked);
  if (status != WriteStatus::kWritten) return status;
  write_plain_page(screen, next_page_);
  if (next_page_ == page_) return status;
  page_.swap(next_page_);
  pending_ = page_;
  return write_pending(WriteRule::kWholeUnlessBlocked);
}

}  // namespace console
