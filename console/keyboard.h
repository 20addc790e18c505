// The keyboard of the program: key presses read from the terminal, one key's
// bytes at a time, and decoded. The kernel's input queue is the type-ahead
// queue: a key not yet taken stays unread there, for whatever reads the
// terminal next.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "console/key_decoder.h"
#include "console/key_polling.h"
#include "console/terminal.h"

namespace console {

class TerminalKeyboard final : public KeySource {
 public:
  // How long the rest of an escape sequence may take to arrive; a lone ESC
  // is the Esc key after this pause.
  static constexpr int kEscapeTimeoutMs = 50;

  // `before_wait` runs before every blocking wait (the program puts its
  // output on the screen there). `end_of_input` runs when the input has
  // ended; the program ends there and it does not return (should it return,
  // no further key is ever delivered and the input is not read again).
  // `on_events` receives the events of the terminal's event descriptor,
  // between keys.
  TerminalKeyboard(Terminal& terminal, std::function<void()> before_wait,
                   std::function<void()> end_of_input,
                   std::function<void(std::uint64_t events)> on_events = {});

  // Puts a terminal into raw input; input that is no terminal (a pipe) is
  // read as it comes, a line feed counting as Enter. Returns whether raw
  // input was entered.
  bool open_keyboard();

  // Gives the terminal back in the modes it had before; unread keys stay.
  void close_keyboard();

  // Whether the input is read as a pipe rather than a terminal.
  bool reads_pipe() const { return pipe_; }

  // Takes one key when its first byte is there now: reads the key's bytes
  // (the rest of a sequence may take up to kEscapeTimeoutMs) and nothing
  // after them. Returns nothing at once when no byte waits.
  std::optional<KeyPress> take_key() override;

  // Runs before_wait, then blocks with no time limit until a byte can be
  // read or an event arrives.
  void wait_for_key() override;

 private:
  void dispatch_events();
  void end_input();

  Terminal& terminal_;
  std::function<void()> before_wait_;
  std::function<void()> end_of_input_;
  std::function<void(std::uint64_t)> on_events_;
  KeyDecoder decoder_;
  bool pipe_;
  bool ended_ = false;
};

}  // namespace console
