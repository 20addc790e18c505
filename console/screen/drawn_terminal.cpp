#include "console/screen/drawn_terminal.h"

#include <string_view>

#include "console/system/terminal_signals.h"

namespace console {
namespace {

// Room for the output of a whole page several times over.
constexpr std::size_t kOutputReserve = 64 * 1024;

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

}  // namespace

DrawnTerminal::DrawnTerminal(Terminal& terminal) : terminal_(terminal) {
  output_.reserve(kOutputReserve);
}

WriteStatus DrawnTerminal::flush(const TextScreen& screen) {
  if (dead()) return WriteStatus::kWritten;
  output_.clear();
  if (cut_) output_ += kCancelSequence;
  renderer_.render(screen, output_);
  if (output_.empty()) return WriteStatus::kWritten;
  // While the bytes are on their way the cursor is not known; once they are
  // all written, it stands where the renderer left it.
  set_crash_line_open(true);
  std::string_view rest = output_;
  const WriteStatus status = terminal_.write_output(rest, WriteRule::kCutAtSignal);
  if (status == WriteStatus::kWritten) set_crash_line_open(!renderer_.cursor_at_hand_back(screen));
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
  set_crash_line_open(true);
}

OutputState DrawnTerminal::state() {
  return OutputState{OutputForm::kDrawn, !terminal_.output_ready(), false};
}

WriteStatus DrawnTerminal::hand_back_after_discard() {
  terminal_.discard_output();
  std::string_view rest = kBlockedHandBack;
  const WriteStatus status = terminal_.write_output(rest, WriteRule::kWithinEndTime);
  // A terminal that takes nothing even after discarding has to go without
  // the rest.
  return status == WriteStatus::kInterrupted ? WriteStatus::kWritten : status;
}

WriteStatus DrawnTerminal::hand_back(const TextScreen& screen, EndWrite how) {
  if (dead() || how == EndWrite::kNothing) return WriteStatus::kWritten;
  // Whatever comes next (a stop, then the terminal taken again) starts
  // from a terminal in an unknown state.
  const bool was_cut = cut_;
  cut_ = false;
  set_crash_line_open(true);
  if (how == EndWrite::kDiscardFirst) {
    renderer_.invalidate();
    return note(hand_back_after_discard());
  }
  output_.clear();
  if (was_cut) output_ += kCancelSequence;
  // The last page as the screen shows it, drawn whole if nothing was yet.
  renderer_.finish(screen, output_);
  renderer_.invalidate();
  std::string_view rest = output_;
  if (how == EndWrite::kWithinEndTime) {
    const WriteStatus status = terminal_.write_output(rest, WriteRule::kWithinEndTime);
    return note(status == WriteStatus::kInterrupted ? hand_back_after_discard() : status);
  }
  WriteStatus status = WriteStatus::kWritten;
  for (int attempt = 1;; ++attempt) {
    status = terminal_.write_output(rest, WriteRule::kWholeUnlessBlocked);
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
  return note(status);
}

WriteStatus DrawnTerminal::hand_back_before_stop(const TextScreen& screen) {
  // A terminal that takes nothing keeps what it holds (only an end
  // discards); it is drawn anew when taken again.
  if (!terminal_.output_ready()) {
    renderer_.invalidate();
    return WriteStatus::kWritten;
  }
  return hand_back(screen, EndWrite::kWhole);
}

}  // namespace console
