#include "console/keys/typed_ahead.h"

namespace console {
namespace {

constexpr std::uint8_t kCarriageReturn = '\r';
constexpr std::uint8_t kLineFeed = '\n';

}  // namespace

// The terminal's input translations of a typed byte, in the order it
// applies them: IGNCR drops a CR, else ICRNL turns it into LF; INLCR turns
// an LF into CR. ISTRIP and IUCLC lose what they change and are not undone.
std::uint8_t byte_as_typed(std::uint8_t queued, tcflag_t input_flags) {
  const bool drops_cr = (input_flags & IGNCR) != 0;
  const bool cr_to_lf = (input_flags & ICRNL) != 0 && !drops_cr;
  const bool lf_to_cr = (input_flags & INLCR) != 0;
  if (queued == kLineFeed && (cr_to_lf || drops_cr)) {
    // Under ICRNL a queued LF was the Enter key's CR. Under IGNCR no CR is
    // ever queued, so the LF that ended the line is all that is left of the
    // Enter key (a terminal that sends CR LF): Enter as well.
    return kCarriageReturn;
  }
  if (queued == kCarriageReturn && lf_to_cr && cr_to_lf) {
    // INLCR with ICRNL swaps the two: a queued CR was typed as LF (Ctrl+J).
    // Under INLCR alone a queued CR may be either, and stays the likelier
    // Enter.
    return kLineFeed;
  }
  return queued;
}

std::uint8_t TypedAhead::as_typed(std::uint8_t byte) {
  if (bytes_left_ == 0) return byte;
  --bytes_left_;
  return byte_as_typed(byte, input_flags_);
}

}  // namespace console
