// Key polling: the key string of the oldest waiting key press without
// waiting, and the next key press with waiting.
#pragma once

#include <optional>
#include <string>

#include "console/base/key_press.h"
#include "console/base/key_source.h"

namespace console {

// Waits for the next key press and removes it from the queue; nothing when
// the input has ended.
std::optional<KeyPress> read_key(KeySource& keys);

// Returns the key string of the oldest waiting key press (one byte for a
// character, the two bytes 0 and key code for an extended key), or the empty
// text when none is waiting. Never waits.
std::string poll_key(KeySource& keys);

}  // namespace console
