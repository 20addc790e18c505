#include "runtime/decisions/shown_input.h"

#include <cstdint>

namespace runtime {
namespace {

// The length of the well-formed UTF-8 character of two to four bytes at the
// start of `bytes` (no overlong form, no surrogate, at most U+10FFFF), or 0
// when it starts with none.
std::size_t utf8_character_length(std::string_view bytes) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
  const std::uint8_t lead = byte(0);
  std::size_t length = 0;
  std::uint8_t low = 0x80;  // the range of the second byte
  std::uint8_t high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // overlong below
    if (lead == 0xED) high = 0x9F;  // the surrogates above
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // overlong below
    if (lead == 0xF4) high = 0x8F;  // beyond U+10FFFF above
  } else {
    return 0;
  }
  if (bytes.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

// Whether the character of `length` bytes at the start of `bytes` is a C1
// control, U+0080 to U+009F (C2 80 to C2 9F): one character, but one that
// drives a terminal, so its bytes are shown escaped.
bool is_c1_control(std::string_view bytes, std::size_t length) {
  return length == 2 && static_cast<std::uint8_t>(bytes[0]) == 0xC2 &&
         static_cast<std::uint8_t>(bytes[1]) < 0xA0;
}

void append_escaped(std::uint8_t byte, std::string& out) {
  out += '\\';
  out += static_cast<char>('0' + (byte >> 6));
  out += static_cast<char>('0' + ((byte >> 3) & 7));
  out += static_cast<char>('0' + (byte & 7));
}

}  // namespace

std::string shown_input(std::string_view text) {
  std::string out;
  std::size_t shown = 0;
  std::size_t i = 0;
  for (; i < text.size() && shown < kShownCharacters; ++shown) {
    const auto byte = static_cast<std::uint8_t>(text[i]);
    if (byte == '\\' || byte == '\'') {
      out += '\\';
      out += static_cast<char>(byte);
      ++i;
    } else if (byte >= 0x20 && byte < 0x7F) {
      out += static_cast<char>(byte);
      ++i;
    } else if (const std::size_t length = utf8_character_length(text.substr(i))) {
      if (is_c1_control(text.substr(i), length)) {
        for (std::size_t k = 0; k < length; ++k) {
          append_escaped(static_cast<std::uint8_t>(text[i + k]), out);
        }
      } else {
        out += text.substr(i, length);
      }
      i += length;
    } else {
      append_escaped(byte, out);
      ++i;
    }
  }
  if (i < text.size()) out += "...";
  return out;
}

}  // namespace runtime
