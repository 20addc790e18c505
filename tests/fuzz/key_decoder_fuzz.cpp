// Any byte stream decodes to valid key presses only, every byte is taken,
// and the decoder never sticks: after a pause it reads the next key afresh,
// and three CAN bytes end whatever it holds without a pause. The same bytes
// as the contents of a terminal's string, or as an X10 mouse report, are no
// key at all, and the decoder is between keys after the terminator; so is a
// control sequence with a private marker, read to its final byte.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "console/keys/key_decoder.h"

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

// The first bytes as an X10 mouse report: the button byte, whatever it is,
// then two coordinates, each one byte that begins no two-byte UTF-8
// character, or such a character whole (the UTF-8 form, mode 1005) with its
// continuation byte made from the next byte.
void check_mouse_report(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return;
  std::vector<std::uint8_t> report = {kEscape, '[', 'M', data[0]};
  std::size_t next = 1;
  for (int coordinate = 0; coordinate < 2; ++coordinate) {
    const std::uint8_t byte = data[next++];
    if (byte >= 0xC2 && byte <= 0xDF) {
      report.push_back(byte);
      report.push_back(static_cast<std::uint8_t>(0x80 | (data[next++] & 0x3F)));
    } else {
      report.push_back(byte);
    }
  }
  KeyDecoder decoder;
  for (std::size_t i = 0; i + 1 < report.size(); ++i) feed_inside(decoder, report[i]);
  feed_end(decoder, report.back());
}

// The bytes as the parameter and intermediate bytes of a control sequence
// (ESC [, bytes 0x20 to 0x3F, a final byte): a report with a private marker
// or an intermediate byte is read to its final byte and is no key, whatever
// the bytes.
void check_report(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return;
  KeyDecoder decoder;
  feed_inside(decoder, kEscape);
  feed_inside(decoder, '[');
  // A private marker first, as in "ESC [ ? 2004 ; 2 $ y".
  feed_inside(decoder, static_cast<std::uint8_t>(0x3C + data[0] % 4));
  const std::size_t body = std::min<std::size_t>(size, KeyDecoder::kMaxSequenceLength - 2);
  for (std::size_t i = 1; i < body; ++i) {
    feed_inside(decoder, static_cast<std::uint8_t>(0x20 + data[i] % 0x20));
  }
  feed_end(decoder, static_cast<std::uint8_t>(0x40 + data[size - 1] % 0x3F));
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
  check_report(data, size);
  return 0;
}
