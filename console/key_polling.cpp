#include "console/key_polling.h"

#include <algorithm>
#include <cstddef>

namespace console {

KeyPress read_key(KeySource& keys) {
  for (;;) {
    if (const std::optional<KeyPress> key = keys.take_key()) return *key;
    keys.wait_for_key();
  }
}

std::string poll_key(KeySource& keys) {
  const std::optional<KeyPress> key = keys.take_key();
  if (!key) return {};
  if (key->character != 0) return std::string(1, static_cast<char>(key->character));
  // Two bytes fit the string's own buffer: a key string never takes storage.
  return std::string{'\0', static_cast<char>(key->key_code)};
}

int compare_text(std::string_view left, std::string_view right) {
  const std::size_t common = std::min(left.size(), right.size());
  for (std::size_t i = 0; i < common; ++i) {
    const auto l = static_cast<unsigned char>(left[i]);
    const auto r = static_cast<unsigned char>(right[i]);
    if (l != r) return l < r ? -1 : 1;
  }
  if (left.size() == right.size()) return 0;
  return left.size() < right.size() ? -1 : 1;
}

}  // namespace console
