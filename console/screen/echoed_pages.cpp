#include "console/screen/echoed_pages.h"

#include <array>
#include <cstdint>

#include "console/screen/code_page_437.h"
#include "console/screen/plain_page.h"
#include "console/system/terminal_signals.h"

namespace console {
namespace {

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
  for (int r = 1; r < row; ++r) append_plain_row(screen, r, out);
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

EchoedPages::EchoedPages(Terminal& terminal, Erasing erasing)
    : terminal_(terminal), pages_(terminal), erasing_(erasing) {
  // Room for a whole screen's text and line, so that showing the entry
  // needs no more memory.
  echo_.reserve(2 * PlainPages::kPageReserve);
  above_.reserve(PlainPages::kPageReserve);
  rows_.reserve(PlainPages::kPageReserve);
  shown_.reserve(PlainPages::kPageReserve);
  line_.reserve(PlainPages::kPageReserve);
}

bool EchoedPages::shared() const { return terminal_.echo_fd() == terminal_.output_fd(); }

WriteStatus EchoedPages::write_entry_rest(WriteRule rule) {
  // Pages that failed take the echo with them only on one stream: a
  // terminal of its own still takes the entry's line end.
  if ((dead() && shared()) || echo_failed_) echo_pending_ = {};
  if (echo_pending_.empty()) return WriteStatus::kWritten;
  // While bytes are on their way the line counts as open; once they are all
  // written, it is open as the end sees it (the line feed it ends with).
  set_crash_line_open(true);
  const WriteStatus status = terminal_.write_echo(echo_pending_, rule);
  if (echo_pending_.empty()) set_crash_line_open(line_open_);
  if (!failed(status)) return status;
  // On one stream the pages fail with it; a terminal of its own fails alone.
  if (shared()) return note(status);
  echo_failed_ = true;
  echo_pending_ = {};
  return status;
}

WriteStatus EchoedPages::end_entry_line(WriteRule rule) {
  WriteStatus status = write_entry_rest(rule);
  if (status != WriteStatus::kWritten || !line_open_) return status;
  line_open_ = false;
  echo_.assign(1, '\n');
  echo_pending_ = echo_;
  return write_entry_rest(rule);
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
    // BS moves back only within a row, and not from past the row's end.
    const bool one_row = !wrapped_ && shown_.size() < static_cast<std::size_t>(columns_);
    if (taken_back == 0 || (erasing_ == Erasing::kBackspace && one_row)) {
      for (std::size_t i = 0; i < taken_back; ++i) echo_ += kTakeBack;
      append_glyphs(std::string_view(line_).substr(same), echo_);
      shown_ = line_;
      note_wrap();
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
  wrapped_ = false;
  note_wrap();
  echo_pending_ = echo_;
}

WriteStatus EchoedPages::flush(const TextScreen& screen) {
  // What a signal stopped goes on first; then the entry's line ends if the
  // entry is over, then the pages, then the entry as it stands.
  WriteStatus status = write_entry_rest(WriteRule::kWholeUntilEnding);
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
  return write_entry_rest(WriteRule::kWholeUntilEnding);
}

void EchoedPages::terminal_changed(TerminalSize size) {
  // Plain text is not drawn: what the terminal shows stays, even after a
  // resize; only the width decides how erasing goes from now on. A line
  // longer than the new width is cut or wrapped by the terminal: BS takes
  // nothing back there, even after a widening.
  columns_ = size.columns;
  note_wrap();
  set_crash_line_open(line_open_);
}

void EchoedPages::note_wrap() {
  if (line_open_ && shown_.size() > static_cast<std::size_t>(columns_)) wrapped_ = true;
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
  // line ends, so that what follows there starts on a line of its own,
  // whatever became of the pages (a reader that went away ends the program
  // with its status, but the keys' terminal is still the user's).
  WriteStatus status = WriteStatus::kWritten;
  if (!dead()) status = note(pages_.hand_back(screen, how));
  if (echo_failed_) return status;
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

}  // namespace console
