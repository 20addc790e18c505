// The front of the type-ahead queue: the key presses typed and not yet
// taken, oldest first. The terminal keyboard and the tests' scripted keys
// implement it.
#pragma once

#include <optional>

#include "console/base/key_press.h"

namespace console {

// How the input stands: open, or why no key will come any more. The one
// account of the input's end, from the terminal layer up to the exit status:
// the entry and the cycle say only that the input ended, and whoever needs
// to know how asks input_end().
enum class InputEnd {
  kOpen,       // keys may still come
  kEnded,      // the input ended in order (the end of a pipe or a file)
  kHangUp,     // the terminal hung up
  kReadError,  // a read, or the wait for one, failed
};

class KeySource {
 public:
  virtual ~KeySource() = default;
  // Removes and returns the oldest waiting key press, or nothing at once
  // when none is waiting.
  virtual std::optional<KeyPress> take_key() = 0;
  // Blocks, using no processor time, until a key press is waiting; all
  // output is on the screen before it blocks. Returns false, at once, when
  // the input has ended and no key will ever come.
  virtual bool wait_for_key() = 0;
  // Whether the input is still open, and if not how it ended.
  virtual InputEnd input_end() const = 0;
};

}  // namespace console
