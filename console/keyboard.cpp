#include "console/keyboard.h"

#include <utility>

namespace console {

TerminalKeyboard::TerminalKeyboard(Terminal& terminal, std::function<void()> before_wait,
                                   std::function<void()> end_of_input,
                                   std::function<void(std::uint64_t events)> on_events)
    : terminal_(terminal),
      before_wait_(std::move(before_wait)),
      end_of_input_(std::move(end_of_input)),
      on_events_(std::move(on_events)),
      pipe_(!terminal.input_is_terminal()) {}

bool TerminalKeyboard::open_keyboard() {
  if (pipe_) return false;
  return terminal_.enter_raw_input();
}

void TerminalKeyboard::close_keyboard() { terminal_.restore_input_modes(); }

std::optional<KeyPress> TerminalKeyboard::take_key() {
  dispatch_events();
  KeyPress key;
  if (decoder_.take_ready(key)) return key;
  if (ended_) {
    end_input();
    return std::nullopt;
  }
  for (;;) {
    // The first byte of a key only when it is there now; the rest of a
    // started key as it arrives.
    const bool inside_key = decoder_.pending();
    std::uint8_t byte = 0;
    switch (terminal_.read_byte(byte, inside_key ? kEscapeTimeoutMs : 0)) {
      case ReadStatus::byte:
        break;
      case ReadStatus::events:
        // A key's bytes stay together; its events wait until it is taken.
        if (!inside_key) dispatch_events();
        continue;
      case ReadStatus::timed_out:
        if (!inside_key) return std::nullopt;
        if (decoder_.settle(key)) return key;
        continue;  // a broken sequence was dropped; a key may follow it
      case ReadStatus::end_of_input:
        ended_ = true;
        if (decoder_.settle(key)) return key;  // the end comes at the next take
        end_input();
        return std::nullopt;
    }
    if (pipe_ && byte == '\n') byte = '\r';  // a line of a pipe ends with Enter
    if (decoder_.feed(byte, key) == KeyDecoder::Result::key) return key;
  }
}

void TerminalKeyboard::wait_for_key() {
  dispatch_events();
  // A key already decoded, or one whose rest take_key will settle.
  if (decoder_.has_ready() || decoder_.pending()) return;
  if (ended_) {
    end_input();
    return;
  }
  if (before_wait_) before_wait_();
  switch (terminal_.wait_for_input(-1)) {
    case InputStatus::ready:
    case InputStatus::timed_out:
      return;
    case InputStatus::events:
      dispatch_events();
      return;
    case InputStatus::end_of_input:
      ended_ = true;
      end_input();
      return;
  }
}

// Hands the events the terminal has collected to the program.
void TerminalKeyboard::dispatch_events() {
  if (!terminal_.has_events()) return;
  const std::uint64_t events = terminal_.take_events();
  if (on_events_) on_events_(events);
}

// Reports the end of the input; the program ends there.
void TerminalKeyboard::end_input() {
  if (end_of_input_) end_of_input_();
}

}  // namespace console
