// The terminal's input modes: raw input entered, taken afresh after a stop,
// and the saved modes given back.
#include <termios.h>

#include <cerrno>

#include "console/system/terminal.h"

namespace console {

bool Terminal::enter_raw_input() {
  if (raw_) return true;
  last_error_ = 0;
  if (!input_is_terminal()) return false;
  termios modes{};
  if (retrying_eintr([&] { return calls_.tcgetattr(input_fd_, &modes); }) != 0) {
    last_error_ = errno;
    return false;
  }
  // Saved before the switch, so that a restore from a signal handler always
  // has the modes to go back to.
  saved_modes_ = modes;
  has_saved_modes_ = true;

  termios raw = modes;
  // Input: no break signal, CR and NL as typed (Enter is 13), all eight bits
  // kept for UTF-8, no Ctrl+S / Ctrl+Q flow control.
  raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | ISTRIP | IXON);
  // Local: no echo, no line editing, no signal keys (Ctrl+C arrives as 3),
  // no Ctrl+V literal-next.
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | ISIG | IEXTEN);
  // A read returns as soon as one byte is there; waits with a limit use poll.
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  // Output processing (c_oflag) stays as it was. A drain that a signal
  // interrupts (a resize) is simply tried again.
  if (retrying_eintr([&] { return calls_.tcsetattr(input_fd_, TCSADRAIN, &raw); }) != 0) {
    last_error_ = errno;
    // The modes may be half set: they go back as they were.
    retrying_eintr([&] { return calls_.tcsetattr(input_fd_, TCSANOW, &saved_modes_); });
    return false;
  }
  raw_modes_ = raw;
  raw_ = true;
  return true;
}

bool Terminal::take_input_afresh() {
  if (!raw_) return enter_raw_input();
  termios now{};
  if (retrying_eintr([&] { return calls_.tcgetattr(input_fd_, &now); }) != 0) {
    last_error_ = errno;
    return false;
  }
  // Still in the program's raw input: nobody changed the modes meanwhile.
  const bool unchanged = now.c_iflag == raw_modes_.c_iflag && now.c_lflag == raw_modes_.c_lflag &&
                         now.c_cc[VMIN] == raw_modes_.c_cc[VMIN] &&
                         now.c_cc[VTIME] == raw_modes_.c_cc[VTIME];
  if (unchanged) return true;
  raw_ = false;
  return enter_raw_input();
}

bool Terminal::restore_input_modes() { return restore_with(TCSADRAIN); }

bool Terminal::restore_input_modes_now() { return restore_with(TCSANOW); }

bool Terminal::restore_with(int action) {
  if (!raw_) return true;
  raw_ = false;
  // Never TCSAFLUSH: keys typed and not taken stay for the shell. A drain
  // that fails is tried once more without draining.
  for (const int how : {action, TCSANOW}) {
    if (retrying_eintr([&] { return calls_.tcsetattr(input_fd_, how, &saved_modes_); }) == 0) {
      return true;
    }
    last_error_ = errno;
    if (how == TCSANOW) break;
  }
  return false;
}

}  // namespace console
