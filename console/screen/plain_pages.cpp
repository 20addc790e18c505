#include "console/screen/plain_pages.h"

#include <string_view>

#include "console/screen/plain_page.h"

namespace console {

PlainPages::PlainPages(Terminal& terminal) : terminal_(terminal) {
  page_.reserve(kPageReserve);
  next_page_.reserve(kPageReserve);
  held_.reserve(kHeldBytes + kPageReserve);
}

WriteStatus PlainPages::write_page_rest(WriteRule rule) {
  if (dead() || written_ == held_.size()) return WriteStatus::kWritten;
  std::string_view rest = std::string_view(held_).substr(written_);
  const WriteStatus status = note(terminal_.write_output(rest, rule));
  written_ = held_.size() - rest.size();
  if (written_ == held_.size()) {
    held_.clear();
    written_ = 0;
  }
  return status;
}

WriteStatus PlainPages::flush(const TextScreen&) {
  if (terminal_.input_waiting() && held_.size() - written_ < kHeldBytes) {
    return WriteStatus::kWritten;
  }
  // The pages go on through every signal but those that end or stop the
  // program, and then on with the rest once they are acted on.
  return write_page_rest(WriteRule::kWholeUntilEnding);
}

void PlainPages::result_page_waits(const TextScreen& screen) {
  // Every wait gets its page, whatever it shows; the pages before it are
  // whole by now, written or held.
  write_plain_page(screen, next_page_);
  page_.swap(next_page_);
  held_ += page_;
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
  WriteStatus status = write_page_rest(rule);
  if (status != WriteStatus::kWritten) return status;
  write_plain_page(screen, next_page_);
  if (next_page_ == page_) return status;
  page_.swap(next_page_);
  held_ += page_;
  return write_page_rest(rule);
}

}  // namespace console
