#include "console/screen/code_page_437.h"

namespace console {

int code_page_437_from_unicode(char32_t character) {
  if (character >= 0x20 && character < 0x7F) return static_cast<int>(character);
  if (character == U'\u00A0') return 0xFF;
  if (character < 0x80) return -1;
  for (int code = 0x80; code < 0xFF; ++code) {
    if (kCodePage437Glyphs[code] == character) return code;
  }
  return -1;
}

int encode_glyph_utf8(std::uint8_t code, char* out) {
  const char32_t c = kCodePage437Glyphs[code];
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<char>(0xC0 | (c >> 6));
    out[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  out[0] = static_cast<char>(0xE0 | (c >> 12));
  out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  out[2] = static_cast<char>(0x80 | (c & 0x3F));
  return 3;
}

const std::array<Utf8Glyph, 256>& utf8_glyphs() {
  static const std::array<Utf8Glyph, 256> table = [] {
    std::array<Utf8Glyph, 256> built{};
    for (int code = 0; code < 256; ++code) {
      built[code].length = encode_glyph_utf8(static_cast<std::uint8_t>(code), built[code].bytes);
    }
    return built;
  }();
  return table;
}

}  // namespace console
