#include "console/screen/plain_pages.h"

#include <string_view>

namespace console {

PlainPages::PlainPages(Terminal& terminal) : terminal_(terminal) {
  page_before_.reserve(kPageReserve);
}

WriteStatus PlainPages::write_held(WriteRule rule) {
  if (dead()) return WriteStatus::kWritten;
  return note(
      held_.write([&](std::string_view& rest) { return terminal_.write_output(rest, rule); }));
}

WriteStatus PlainPages::hold_waiting_page(WriteRule rule) {
  if (!page_waits_) return WriteStatus::kWritten;
  if (!held_.has_room_for(page_.size())) {
    const WriteStatus status = write_held(rule);
    if (status != WriteStatus::kWritten) return status;
  }
  held_.hold(page_);
  page_waits_ = false;
  return WriteStatus::kWritten;
}

WriteStatus PlainPages::flush(const TextScreen&) {
  // The pages go on through every signal but those that end or stop the
  // program, and then on with the rest once they are acted on.
  const WriteStatus status = hold_waiting_page(WriteRule::kWholeUntilEnding);
  if (status != WriteStatus::kWritten) return status;
  // Held while the next key comes without a wait.
  if (terminal_.input_waiting()) return WriteStatus::kWritten;
  return write_held(WriteRule::kWholeUntilEnding);
}

void PlainPages::result_page_waits(const TextScreen& screen) {
  // Every wait gets its page, whatever it shows; the pages before it are
  // whole by now, written or held.
  page_ = maker_.make(screen);
  page_waits_ = true;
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
  WriteStatus status = hold_waiting_page(rule);
  if (status == WriteStatus::kWritten) status = write_held(rule);
  if (status != WriteStatus::kWritten) return status;
  page_before_.assign(page_);
  page_ = maker_.make(screen);
  if (page_ == page_before_) return status;
  held_.hold(page_);
  return write_held(rule);
}

}  // namespace console
