// The keyboard of the program: key presses read from the terminal, one key's
// bytes at a time, and decoded. The kernel's input queue is the type-ahead
// queue: a key not yet taken stays unread there, for whatever reads the
// terminal next. Input that is no terminal (a pipe, a file) is read in
// blocks; what was read and not used goes back to a seekable input at the
// end.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "console/base/key_source.h"
#include "console/keys/key_decoder.h"
#include "console/keys/typed_ahead.h"
#include "console/system/deadline.h"
#include "console/system/terminal.h"

namespace console {

class TerminalKeyboard final : public KeySource {
 public:
  // How long the byte after an ESC may take to arrive, from the ESC on; a
  // lone ESC is the Esc key after this pause.
  static constexpr int kEscapeTimeoutMs = 50;
  // How long a begun sequence, string, report or character may take to
  // arrive whole, from its first byte on (a slow link may hold it up); then
  // the part read is dropped. One deadline a key, however many reads and
  // signals come while it is read.
  static constexpr int kRestTimeoutMs = 1000;

  // `before_wait` runs before every blocking wait (the program puts its
  // output on the screen there). `on_events` runs when the terminal's event
  // descriptor reported something, between keys. `before_key` runs before
  // each key is handed out, so that what the keys before it did can be
  // shown, however many came in one read.
  TerminalKeyboard(Terminal& terminal, std::function<void()> before_wait,
                   std::function<void()> on_events = {}, std::function<void()> before_key = {});

  // Puts a terminal into raw input; input that is no terminal is read as it
  // comes, CR, LF and CR LF each counting as one Enter. The bytes already
  // queued on the terminal then are read as typed (TypedAhead). Returns
  // whether raw input was entered (when not, on a terminal, errno in
  // Terminal::last_error).
  bool open_keyboard();

  // Gives the terminal back in the modes it had before; unread keys stay.
  // False when the terminal refused its modes (errno in
  // Terminal::last_error).
  bool close_keyboard();
  // The same without waiting for pending output to drain.
  bool close_keyboard_now();

  // Whether the input is no terminal (a pipe or a file), read in blocks.
  bool reads_no_terminal() const { return no_terminal_; }

  // Takes one key when its first byte is there now: reads the key's bytes
  // and nothing after them. The key settles within its deadline from its
  // first byte (kEscapeTimeoutMs after a lone ESC, kRestTimeoutMs once more
  // has begun); while its rest is waited for, before_wait runs and the
  // events that arrive are acted on (on_events) as at any other wait, and
  // the wait goes on for what is left of the same deadline. Returns nothing
  // at once when no byte waits or the input has ended.
  std::optional<KeyPress> take_key() override;

  // Runs before_wait, then blocks with no time limit until a byte can be
  // read or an event arrives. False once the input has ended.
  bool wait_for_key() override;

  // Open, or how the input ended (errno of a read error in
  // Terminal::last_error).
  InputEnd input_end() const override { return terminal_.input_end(); }

 private:
  void dispatch_events();
  // Reads the next byte of the key begun: at once when it is there, else
  // after before_wait, waiting at most for what is left of the key's
  // deadline.
  ReadStatus read_rest_of_key(std::uint8_t& byte);
  // The milliseconds left of the deadline of the key begun, rounded up; 0
  // once passed.
  int time_left_for_key();
  // Runs before_key and hands out `key`.
  std::optional<KeyPress> hand_out(KeyPress key);

  Terminal& terminal_;
  std::function<void()> before_wait_;
  std::function<void()> on_events_;
  std::function<void()> before_key_;
  KeyDecoder decoder_;
  bool no_terminal_;                    // the input is a pipe or a file, not a terminal
  bool after_carriage_return_ = false;  // a line feed right after CR is part of it
  Clock::time_point key_began_{};       // when the first byte of the key held was read
  TypedAhead typed_ahead_;
};

}  // namespace console
