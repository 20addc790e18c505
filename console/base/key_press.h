// One key press as the keyboard delivers it: a code page 437 character, or
// character 0 and the PC extended key code of a key without a character.
#pragma once

#include <cstdint>

namespace console {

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

}  // namespace console
