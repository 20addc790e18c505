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
    // started key as it arrives. Events that came meanwhile (a signal to act
    // on) cut the long wait for the rest to the short pause.
    const bool inside_key = decoder_.pending();
    const bool long_wait = decoder_.awaits_rest() && !terminal_.has_events();
    const int timeout_ms = !inside_key ? 0 : (long_wait ? kRestTimeoutMs : kEscapeTimeoutMs);
    std::uint8_t byte = 0;
    const ReadStatus status = terminal_.read_byte(byte, timeout_ms);
    switch (status) {
      case ReadStatus::kByte: break;
      case ReadStatus::kEvents:
        // A key's bytes stay together; its events wait until it is taken.
        if (!inside_key) dispatch_events();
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
    if (decoder_.feed(byte, key) == KeyDecoder::Result::kKey) return hand_out(key);
  }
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
