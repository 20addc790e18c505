#include "console/plain_pages.h"

#include "console/plain_page.h"

namespace console {

PlainPages::PlainPages(Terminal& terminal) : terminal_(terminal) {
  page_.reserve(kPageReserve);
  next_page_.reserve(kPageReserve);
}

WriteStatus PlainPages::write_page_rest(WriteRule rule) {
  if (dead() || pending_.empty()) return WriteStatus::kWritten;
  return note(terminal_.write_output(pending_, rule));
}

WriteStatus PlainPages::flush(const TextScreen&) {
  // A page goes on through every signal but those that end or stop the
  // program, and then on with the rest once they are acted on.
  return write_page_rest(WriteRule::kWholeUntilEnding);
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
  WriteStatus status = write_page_rest(rule);
  if (status != WriteStatus::kWritten) return status;
  write_plain_page(screen, next_page_);
  if (next_page_ == page_) return status;
  page_.swap(next_page_);
  pending_ = page_;
  return write_page_rest(rule);
}

}  // namespace console
