// Any byte stream decodes to valid key presses only, every byte is taken,
// and the decoder never sticks: after a pause it reads the next key afresh.
#include <cstdint>
#include <cstdlib>

#include "console/key_decoder.h"

namespace {

void check_key(const console::KeyPress& key) {
  // A key string is one byte 1 to 255, or 0 and a key code.
  if (key.character == 0 && key.key_code == 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  console::KeyDecoder decoder;
  console::KeyPress key;
  for (std::size_t i = 0; i < size; ++i) {
    // A byte 0xFF in the input stands for a pause: the Esc timeout passes.
    if (data[i] == 0xFF && i + 1 < size && data[i + 1] == 0xFF) {
      if (decoder.settle(key)) check_key(key);
      if (decoder.pending()) std::abort();
      ++i;
      continue;
    }
    if (decoder.feed(data[i], key) == console::KeyDecoder::Result::key) check_key(key);
    while (decoder.take_ready(key)) check_key(key);
  }
  if (decoder.settle(key)) check_key(key);
  while (decoder.take_ready(key)) check_key(key);
  if (decoder.pending()) std::abort();
  // Not stuck: a plain letter now is that letter.
  if (decoder.feed('a', key) != console::KeyDecoder::Result::key || key.character != 'a') {
    std::abort();
  }
  return 0;
}
