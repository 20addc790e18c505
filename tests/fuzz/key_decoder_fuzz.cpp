// Any byte stream decodes to valid key presses only, every byte is taken,
// and the decoder never sticks: after a pause it reads the next key afresh,
// and three CAN bytes end whatever it holds without a pause. The same bytes
// as the contents of a terminal's string, or as an X10 mouse report, are no
// key at all, and the decoder is between keys after the terminator.
#include <cstdint>
#include <cstdlib>

#include "console/key_decoder.h"

namespace {

using console::KeyDecoder;
using console::KeyPress;

constexpr std::uint8_t kEscape = 0x1B;
constexpr std::uint8_t kBell = 0x07;
constexpr std::uint8_t kCancel = 0x18;
constexpr std::uint8_t kSubstitute = 0x1A;

void check_key(const KeyPress& key) {
  // A key string is one byte 1 to 255, or 0 and a key code.
  if (key.character == 0 && key.key_code == 0) std::abort();
}

void feed_checked(KeyDecoder& decoder, std::uint8_t byte) {
  KeyPress key;
  if (decoder.feed(byte, key) == KeyDecoder::Result::kKey) check_key(key);
  while (decoder.take_ready(key)) check_key(key);
}

// Feeds a byte that must leave the decoder waiting for more.
void feed_inside(KeyDecoder& decoder, std::uint8_t byte) {
  KeyPress key;
  if (decoder.feed(byte, key) != KeyDecoder::Result::kNeedMore || !decoder.pending()) std::abort();
}

// Feeds the last byte of a string or report: no key, and nothing held after it.
void feed_end(KeyDecoder& decoder, std::uint8_t byte) {
  KeyPress key;
  if (decoder.feed(byte, key) != KeyDecoder::Result::kNothing) std::abort();
  if (decoder.pending() || decoder.has_ready()) std::abort();
}

// The bytes as the contents of an OSC, DCS, SOS, PM or APC string (the bytes
// that end or abort a string left out), then BEL or ST. (An ESC right after
// the introducer is no ST: the introducer was an Alt key.)
void check_string(const std::uint8_t* data, std::size_t size) {
  static constexpr std::uint8_t kIntroducers[] = {']', 'P', 'X', '^', '_'};
  KeyDecoder decoder;
  feed_inside(decoder, kEscape);
  feed_inside(decoder, kIntroducers[size % 5]);
  std::size_t contents = 0;
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint8_t byte = data[i];
    if (byte == kEscape || byte == kBell || byte == kCancel || byte == kSubstitute) continue;
    feed_inside(decoder, byte);
    ++contents;
  }
  if (size % 2 == 0 || contents == 0) {
    feed_end(decoder, kBell);
  } else {
    feed_inside(decoder, kEscape);
    feed_end(decoder, '\\');
  }
}

// The first three bytes, whatever they are, as an X10 mouse report.
void check_mouse_report(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return;
  KeyDecoder decoder;
  feed_inside(decoder, kEscape);
  feed_inside(decoder, '[');
  feed_inside(decoder, 'M');
  feed_inside(decoder, data[0]);
  feed_inside(decoder, data[1]);
  feed_end(decoder, data[2]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  KeyDecoder decoder;
  KeyPress key;
  for (std::size_t i = 0; i < size; ++i) {
    // A byte 0xFF in the input stands for a pause: the Esc timeout passes.
    if (data[i] == 0xFF && i + 1 < size && data[i + 1] == 0xFF) {
      if (decoder.settle(key)) check_key(key);
      if (decoder.pending()) std::abort();
      ++i;
      continue;
    }
    feed_checked(decoder, data[i]);
  }

  // Three CAN bytes end any string, report or sequence held, pause or not.
  KeyDecoder cancelled = decoder;
  for (int i = 0; i < 3; ++i) feed_checked(cancelled, kCancel);
  if (cancelled.pending() || cancelled.has_ready()) std::abort();

  if (decoder.settle(key)) check_key(key);
  while (decoder.take_ready(key)) check_key(key);
  if (decoder.pending()) std::abort();
  // Not stuck: a plain letter now is that letter.
  if (decoder.feed('a', key) != KeyDecoder::Result::kKey || key.character != 'a') {
    std::abort();
  }

  check_string(data, size);
  check_mouse_report(data, size);
  return 0;
}
