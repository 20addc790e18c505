// Key presses as the rest of the system takes them: the KeyPress record, the
// key source behind the type-ahead queue, key strings and their comparison.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace console {

// One key press: a code page 437 character, or character 0 and the PC
// extended key code of a key without a character.
struct KeyPress {
  std::uint8_t character = 0;
  std::uint8_t key_code = 0;
  friend bool operator==(const KeyPress&, const KeyPress&) = default;
};

// Extended key codes the system itself acts on.
inline constexpr std::uint8_t kKeyCodeUp = 72;
inline constexpr std::uint8_t kKeyCodeLeft = 75;
inline constexpr std::uint8_t kKeyCodeRight = 77;
inline constexpr std::uint8_t kKeyCodeDown = 80;

// The front of the type-ahead queue: the key presses typed and not yet
// taken, oldest first. The terminal keyboard and the tests' scripted keys
// implement it.
class KeySource {
 public:
  virtual ~KeySource() = default;
  // Removes and returns the oldest waiting key press, or nothing at once
  // when none is waiting.
  virtual std::optional<KeyPress> take_key() = 0;
  // Blocks, using no processor time, until a key press is waiting. All
  // output is on the screen before it blocks.
  virtual void wait_for_key() = 0;
};

// Waits for the next key press and removes it from the queue.
KeyPress read_key(KeySource& keys);

// Returns the key string of the oldest waiting key press (one byte for a
// character, the two bytes 0 and key code for an extended key), or the empty
// text when none is waiting. Never waits.
std::string poll_key(KeySource& keys);

// Byte-wise, unsigned, case-sensitive comparison: negative, 0 or positive.
int compare_text(std::string_view left, std::string_view right);

}  // namespace console
