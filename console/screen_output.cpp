#include "console/screen_output.h"

#include "console/code_page_437.h"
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

// BS SP BS: one character taken back on a terminal that moves the cursor
// left on a backspace.
constexpr std::string_view kTakeBack = "\b \b";

// Appends codes as their glyphs in UTF-8: no byte below 32 is ever written.
void append_glyphs(std::string_view codes, std::string& out) {
  const std::array<Utf8Glyph, 256>& glyphs = utf8_glyphs();
  for (const char code : codes) {
    const Utf8Glyph& glyph = glyphs[static_cast<std::uint8_t>(code)];
    out.append(glyph.bytes, glyph.length);
  }
}

// The rows above `row` as plain lines: without their trailing blanks, each
// ended by a line feed.
void append_rows_above(const TextScreen& screen, int row, std::string& out) {
  const std::array<Utf8Glyph, 256>& glyphs = utf8_glyphs();
  for (int r = 1; r < row; ++r) {
    // Codes 0 and 255 have the blank as their glyph too.
    int last = kScreenColumns;
    while (last >= 1 && glyphs[screen.cell(r, last).character].length == 1 &&
           glyphs[screen.cell(r, last).character].bytes[0] == ' ') {
      --last;
    }
    for (int column = 1; column <= last; ++column) {
      const Utf8Glyph& glyph = glyphs[screen.cell(r, column).character];
      out.append(glyph.bytes, glyph.length);
    }
    out += '\n';
  }
}

// The cells from column 1 of `row` up to the output position, one code a
// cell; empty when the output position stands above `row`.
void entry_line(const TextScreen& screen, int row, std::string& out) {
  out.clear();
  for (int r = row; r <= screen.cursor_row(); ++r) {
    const int last = r == screen.cursor_row() ? screen.cursor_column() - 1 : kScreenColumns;
    for (int column = 1; column <= last; ++column) {
      out += static_cast<char>(screen.cell(r, column).character);
    }
  }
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

OutputState DrawnTerminal::state() {
  return OutputState{OutputForm::kDrawn, !terminal_.output_ready(), false};
}

WriteStatus DrawnTerminal::hand_back_after_discard() {
  terminal_.discard_output();
  std::string_view rest = kBlockedHandBack;
  const WriteStatus status = terminal_.write_rest(rest, WriteRule::kWithinEndTime);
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
    const WriteStatus status = terminal_.write_rest(rest, WriteRule::kWithinEndTime);
    return note(status == WriteStatus::kInterrupted ? hand_back_after_discard() : status);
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

OutputState PlainPages::state() {
  return OutputState{OutputForm::kPlain, !terminal_.output_ready(), false};
}

WriteStatus PlainPages::hand_back(const TextScreen& screen, EndWrite how) {
  if (how == EndWrite::kNothing) return WriteStatus::kWritten;
  // A pipe cannot be discarded: within the end's time what the output does
  // not take goes without being written.
  const WriteRule rule =
      how == EndWrite::kWhole ? WriteRule::kWholeUnlessBlocked : WriteRule::kWithinEndTime;
  WriteStatus status = write_pending(rule);
  if (status != WriteStatus::kWritten) return status;
  write_plain_page(screen, next_page_);
  if (next_page_ == page_) return status;
  page_.swap(next_page_);
  pending_ = page_;
  return write_pending(rule);
}

}  // namespace console

namespace console {

EchoedPages::EchoedPages(Terminal& terminal, Erasing erasing)
    : terminal_(terminal), pages_(terminal), erasing_(erasing) {
  // Room for a whole screen's text and line, so that showing the entry
  // needs no more memory.
  echo_.reserve(2 * kPlainPageReserve);
  above_.reserve(kPlainPageReserve);
  rows_.reserve(kPlainPageReserve);
  shown_.reserve(kPlainPageReserve);
  line_.reserve(kPlainPageReserve);
}

bool EchoedPages::shared() const { return terminal_.echo_fd() == terminal_.output_fd(); }

WriteStatus EchoedPages::write_echo(WriteRule rule) {
  if (dead() || echo_failed_) echo_pending_ = {};
  if (echo_pending_.empty()) return WriteStatus::kWritten;
  const WriteStatus status = terminal_.write_echo_rest(echo_pending_, rule);
  if (!failed(status)) return status;
  // On one stream the pages fail with it; a terminal of its own fails alone.
  if (shared()) return note(status);
  echo_failed_ = true;
  echo_pending_ = {};
  return status;
}

WriteStatus EchoedPages::end_entry_line(WriteRule rule) {
  WriteStatus status = write_echo(rule);
  if (status != WriteStatus::kWritten || !line_open_) return status;
  line_open_ = false;
  echo_.assign(1, '\n');
  echo_pending_ = echo_;
  return write_echo(rule);
}

bool EchoedPages::shows_shown_entry(const TextScreen& screen) {
  if (entry_row_ == 0 || !screen.is_cursor_visible()) return false;
  if (screen.clear_count() != clear_count_ || screen.cursor_row() < entry_row_) return false;
  rows_.clear();
  append_rows_above(screen, entry_row_, rows_);
  return rows_ == above_;
}

void EchoedPages::echo_entry(const TextScreen& screen) {
  echo_.clear();
  if (!shows_shown_entry(screen)) {
    // A new entry (flush has ended the line of the one before): the page
    // above its row, then its line.
    entry_row_ = screen.cursor_row();
    clear_count_ = screen.clear_count();
    above_.clear();
    append_rows_above(screen, entry_row_, above_);
    echo_ = above_;
  }
  entry_line(screen, entry_row_, line_);
  if (line_open_) {
    // What changed at the end of the line: erased characters taken back,
    // then the characters typed.
    std::size_t same = 0;
    while (same < shown_.size() && same < line_.size() && shown_[same] == line_[same]) ++same;
    const std::size_t taken_back = shown_.size() - same;
    const bool one_row = shown_.size() < static_cast<std::size_t>(columns_);
    if (taken_back == 0 || (erasing_ == Erasing::kBackspace && one_row)) {
      for (std::size_t i = 0; i < taken_back; ++i) echo_ += kTakeBack;
      append_glyphs(std::string_view(line_).substr(same), echo_);
      shown_ = line_;
      echo_pending_ = echo_;
      return;
    }
    // Not to be taken back here: the line as it now stands, on a fresh line.
    echo_ += '\n';
  }
  // The whole line, on a line of its own: a new entry's, or the line again
  // after a stop ended it.
  append_glyphs(line_, echo_);
  shown_ = line_;
  line_open_ = true;
  echo_pending_ = echo_;
}

WriteStatus EchoedPages::flush(const TextScreen& screen) {
  // What a signal stopped goes on first; then the entry's line ends if the
  // entry is over, then the pages, then the entry as it stands.
  WriteStatus status = write_echo(WriteRule::kWholeUntilEnding);
  if (status != WriteStatus::kWritten) return status;
  if (line_open_ && !shows_shown_entry(screen)) {
    entry_row_ = 0;
    status = end_entry_line(WriteRule::kWholeUntilEnding);
    if (status != WriteStatus::kWritten) return status;
  }
  if (!dead()) status = note(pages_.flush(screen));
  if (status != WriteStatus::kWritten) return status;
  if (!screen.is_cursor_visible() || echo_failed_ || dead()) return WriteStatus::kWritten;
  echo_entry(screen);
  return write_echo(WriteRule::kWholeUntilEnding);
}

void EchoedPages::terminal_changed(TerminalSize size) {
  // Plain text is not drawn: what the terminal shows stays, even after a
  // resize; only the width decides how erasing goes from now on.
  columns_ = size.columns;
}

OutputState EchoedPages::state() {
  return OutputState{OutputForm::kEchoed, !terminal_.output_ready(), !terminal_.echo_ready()};
}

WriteStatus EchoedPages::hand_back(const TextScreen& screen, EndWrite how) {
  if (how == EndWrite::kNothing) return WriteStatus::kWritten;
  const WriteRule rule =
      how == EndWrite::kWhole ? WriteRule::kWholeUnlessBlocked : WriteRule::kWithinEndTime;
  if (shared()) {
    // One stream: the entry's line ends before the last page.
    const WriteStatus status = end_entry_line(rule);
    if (status != WriteStatus::kWritten) return status;
    if (dead()) return WriteStatus::kWritten;
    return note(pages_.hand_back(screen, how));
  }
  // The pages first, whatever the entry's terminal does; then the entry's
  // line ends, so that what follows there starts on a line of its own.
  WriteStatus status = WriteStatus::kWritten;
  if (!dead()) status = note(pages_.hand_back(screen, how));
  if (failed(status) || echo_failed_) return status;
  // A terminal that takes nothing is not waited for at an ending signal.
  const WriteStatus echo = end_entry_line(rule);
  if (status != WriteStatus::kWritten) return status;
  // Told at the end like any failed write; the pages are all written.
  return failed(echo) ? note(echo) : echo;
}

WriteStatus EchoedPages::hand_back_before_stop(const TextScreen&) {
  // A terminal that takes nothing is not waited for: its line stays open,
  // and the entry goes on after it once the terminal is taken again.
  if (echo_failed_ || dead() || !terminal_.echo_ready()) return WriteStatus::kWritten;
  return end_entry_line(WriteRule::kWholeUnlessBlocked);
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
