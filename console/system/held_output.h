// Output held to be written in blocks: the plain pages of the calculator
// and the answers of the script forms.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "console/system/write_status.h"

namespace console {

// Output held while more input is ready, to be written in blocks. At most
// kHeldBytes are ever held: a text that would take what is held past the
// bound is held only once what is held before it is written. Its users
// write what is held before every wait for input, whatever a readiness
// check said, and at the end; only whole texts (pages, table lines) are
// held, and each byte is written once.
class HeldOutput {
 public:
  // The most bytes held at once: 64 KiB.
  static constexpr std::size_t kHeldBytes = 64 * 1024;

  HeldOutput() { held_.reserve(kHeldBytes); }

  // Whether nothing waits to be written.
  bool empty() const { return written_ == held_.size(); }

  // Whether a text of `size` bytes may be held now without passing
  // kHeldBytes; a longer one alone is held when nothing else is.
  bool has_room_for(std::size_t size) const {
    return held_.empty() || held_.size() + size <= kHeldBytes;
  }

  // Holds `text`, which has room (see has_room_for).
  void hold(std::string_view text) { held_ += text; }

  // Writes what is held with `write_rest`, which writes what it can of the
  // view it is given and leaves there what it did not write; what it wrote
  // is held no more. Returns its status.
  template <typename WriteRest>
  WriteStatus write(WriteRest write_rest) {
    if (empty()) return WriteStatus::kWritten;
    std::string_view rest = std::string_view(held_).substr(written_);
    const WriteStatus status = write_rest(rest);
    written_ = held_.size() - rest.size();
    if (written_ == held_.size()) clear();
    return status;
  }

  // What of the held bytes a write stopped short has written.
  std::string_view written() const { return std::string_view(held_).substr(0, written_); }

  // Forgets everything held, written or not.
  void clear() {
    held_.clear();
    written_ = 0;
  }

 private:
  std::string held_;
  std::size_t written_ = 0;  // how much of held_ is written
};

}  // namespace console
