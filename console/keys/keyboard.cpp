#include "console/keys/keyboard.h"

#include <utility>

namespace console {
namespace {

constexpr std::uint8_t kCarriageReturn = '\r';
constexpr std::uint8_t kLineFeed = '\n';

}  // namespace

TerminalKeyboard::TerminalKeyboard(Terminal& terminal, std::function<void()> before_wait,
                                   std::function<void()> on_events,
                                   std::function<void()> before_key)
    : terminal_(terminal),
      before_wait_(std::move(before_wait)),
      on_events_(std::move(on_events)),
      before_key_(std::move(before_key)),
      no_terminal_(!terminal.input_is_terminal()) {
  if (no_terminal_) terminal_.read_input_in_blocks();
}

bool TerminalKeyboard::open_keyboard() {
  if (no_terminal_) return false;
  const bool was_raw = terminal_.in_raw_input();
  if (!terminal_.enter_raw_input()) return false;
  // What is queued by now came in under the saved modes.
  if (!was_raw) {
    typed_ahead_ = TypedAhead(terminal_.saved_input_modes()->c_iflag, terminal_.queued_input());
  }
  return true;
}

bool TerminalKeyboard::close_keyboard() {
  const bool restored = terminal_.restore_input_modes();
  terminal_.give_back_unread_input();
  return restored;
}

bool TerminalKeyboard::close_keyboard_now() {
  const bool restored = terminal_.restore_input_modes_now();
  terminal_.give_back_unread_input();
  return restored;
}

std::optional<KeyPress> TerminalKeyboard::take_key() {
  dispatch_events();
  KeyPress key;
  if (decoder_.take_ready(key)) return hand_out(key);
  if (input_end() != InputEnd::kOpen) return std::nullopt;
  for (;;) {
    // The first byte of a key only when it is there now; the rest of a
    // begun key as it arrives, within the key's one deadline.
    const bool inside_key = decoder_.pending();
    std::uint8_t byte = 0;
    const ReadStatus status = inside_key ? read_rest_of_key(byte) : terminal_.read_byte(byte, 0);
    switch (status) {
      case ReadStatus::kByte: break;
      case ReadStatus::kEvents:
        // Acted on at once, inside a key too (an ending signal ends, a stop
        // stops, a resize repaints); the key's deadline runs on meanwhile.
        dispatch_events();
        continue;
      case ReadStatus::kTimedOut:
        if (!inside_key) return std::nullopt;
        if (decoder_.settle(key)) return hand_out(key);
        continue;  // a broken sequence was dropped; a key may follow it
      case ReadStatus::kEnded:
        if (decoder_.settle(key)) return hand_out(key);  // the last key before the end
        return std::nullopt;
    }
    byte = typed_ahead_.as_typed(byte);
    if (no_terminal_) {
      // A line of a pipe or a file ends with CR, LF or CR LF: each is one Enter.
      const bool line_feed_of_pair = after_carriage_return_ && byte == kLineFeed;
      after_carriage_return_ = byte == kCarriageReturn;
      if (line_feed_of_pair) continue;
      if (byte == kLineFeed) byte = kCarriageReturn;
    }
    const KeyDecoder::Result result = decoder_.feed(byte, key);
    if (decoder_.began_key()) key_began_ = terminal_.calls().monotonic_now();
    if (result == KeyDecoder::Result::kKey) return hand_out(key);
  }
}

ReadStatus TerminalKeyboard::read_rest_of_key(std::uint8_t& byte) {
  const ReadStatus now = terminal_.read_byte(byte, 0);
  if (now != ReadStatus::kTimedOut) return now;
  // The rest is not there yet: what the keys so far did is shown first, as
  // before every wait.
  if (before_wait_) before_wait_();
  return terminal_.read_byte(byte, time_left_for_key());
}

int TerminalKeyboard::time_left_for_key() {
  const int limit_ms = decoder_.awaits_rest() ? kRestTimeoutMs : kEscapeTimeoutMs;
  const auto passed = terminal_.calls().monotonic_now() - key_began_;
  const auto left =
      std::chrono::ceil<std::chrono::milliseconds>(std::chrono::milliseconds(limit_ms) - passed);
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

bool TerminalKeyboard::wait_for_key() {
  dispatch_events();
  // A key already decoded, or one whose rest take_key will settle.
  if (decoder_.has_ready() || decoder_.pending()) return true;
  if (input_end() != InputEnd::kOpen) return false;
  if (before_wait_) before_wait_();
  switch (terminal_.wait_for_input(-1)) {
    case InputStatus::kReady:
    case InputStatus::kTimedOut: return true;
    case InputStatus::kEvents: dispatch_events(); return true;
    case InputStatus::kEnded: return false;
  }
  return true;
}

std::optional<KeyPress> TerminalKeyboard::hand_out(KeyPress key) {
  if (before_key_) before_key_();
  return key;
}

// Hands the events the terminal has collected to the program.
void TerminalKeyboard::dispatch_events() {
  if (!terminal_.take_events()) return;
  if (on_events_) on_events_();
}

}  // namespace console
