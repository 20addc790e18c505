#include "console/keys/key_polling.h"

namespace console {

std::optional<KeyPress> read_key(KeySource& keys) {
  for (;;) {
    if (const std::optional<KeyPress> key = keys.take_key()) return key;
    if (!keys.wait_for_key()) return std::nullopt;
  }
}

std::string poll_key(KeySource& keys) {
  const std::optional<KeyPress> key = keys.take_key();
  if (!key) return {};
  if (key->character != 0) return std::string(1, static_cast<char>(key->character));
  // Two bytes fit the string's own buffer: a key string never takes storage.
  return std::string{'\0', static_cast<char>(key->key_code)};
}

}  // namespace console
