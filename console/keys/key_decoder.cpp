#include "console/keys/key_decoder.h"

#include <cstddef>

#include "console/screen/code_page_437.h"

namespace console {
namespace {

constexpr std::uint8_t kEscape = 0x1B;
constexpr std::uint8_t kBell = 0x07;              // BEL: ends a string (xterm's form, for OSC)
constexpr std::uint8_t kCancel = 0x18;            // CAN: aborts a string
constexpr std::uint8_t kSubstitute = 0x1A;        // SUB: aborts a string
constexpr std::uint8_t kStringTerminator = '\\';  // ESC and a backslash: ST, the end of a string

// Modifier keys, as the bits of a decoded sequence.
constexpr std::uint8_t kShift = 1;
constexpr std::uint8_t kAlt = 2;
constexpr std::uint8_t kCtrl = 4;

// The keys without a character that terminals report by escape sequences.
// clang-format off
enum class NamedKey : std::uint8_t {
  kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10, kF11, kF12,
  kHome, kUp, kPageUp, kLeft, kRight, kEnd, kDown, kPageDown, kInsert, kDelete,
  kBackTab,
};
// clang-format on

// PC extended key codes of a named key, alone and with each modifier.
struct ExtendedCodes {
  NamedKey key;
  std::uint8_t plain, shift, ctrl, alt;
};

// One row per key, in the order of NamedKey. Shift with a cursor or
// editing key gives the plain code.
// clang-format off
constexpr ExtendedCodes kExtendedCodes[] = {
    {NamedKey::kF1, 59, 84, 94, 104},        // F1
    {NamedKey::kF2, 60, 85, 95, 105},        // F2
    {NamedKey::kF3, 61, 86, 96, 106},        // F3
    {NamedKey::kF4, 62, 87, 97, 107},        // F4
    {NamedKey::kF5, 63, 88, 98, 108},        // F5
    {NamedKey::kF6, 64, 89, 99, 109},        // F6
    {NamedKey::kF7, 65, 90, 100, 110},       // F7
    {NamedKey::kF8, 66, 91, 101, 111},       // F8
    {NamedKey::kF9, 67, 92, 102, 112},       // F9
    {NamedKey::kF10, 68, 93, 103, 113},      // F10
    {NamedKey::kF11, 133, 135, 137, 139},    // F11
    {NamedKey::kF12, 134, 136, 138, 140},    // F12
    {NamedKey::kHome, 71, 71, 119, 151},     // Home
    {NamedKey::kUp, 72, 72, 141, 152},       // Up arrow
    {NamedKey::kPageUp, 73, 73, 132, 153},  // Page Up
    {NamedKey::kLeft, 75, 75, 115, 155},     // Left arrow
    {NamedKey::kRight, 77, 77, 116, 157},    // Right arrow
    {NamedKey::kEnd, 79, 79, 117, 159},      // End
    {NamedKey::kDown, 80, 80, 145, 160},     // Down arrow
    {NamedKey::kPageDown, 81, 81, 118, 161},  // Page Down
    {NamedKey::kInsert, 82, 82, 146, 162},   // Insert
    {NamedKey::kDelete, 83, 83, 147, 163},      // Delete
    {NamedKey::kBackTab, 15, 15, 15, 15},   // Shift+Tab
};
// clang-format on

// The strings a terminal sends, by the byte after ESC that opens them. Each
// is consumed to BEL or ST (ESC \) as one event that is no key. Their 8-bit
// C1 introducers (0x90, 0x98, 0x9D, 0x9E, 0x9F) are not read as strings:
// those bytes are UTF-8 continuation bytes.
// clang-format off
constexpr std::uint8_t kStringIntroducers[] = {
    ']',  // OSC, operating system command: colour and title replies (ESC ] 11;rgb:... BEL)
    'P',  // DCS, device control string: status and version replies (ESC P 1 $ r ... ST)
    'X',  // SOS, start of string
    '^',  // PM, privacy message
    '_',  // APC, application program command: graphics replies (ESC _ G ... ST)
};
// clang-format on

// A sequence ending in a letter: ESC [ or ESC O, optional "1;modifier", the
// letter (xterm, VTE, tmux, screen, rxvt, the Linux console).
struct LetterKey {
  char final_byte;
  NamedKey key;
  std::uint8_t modifiers;  // held by the form itself
};

// clang-format off
constexpr LetterKey kLetterKeys[] = {
    {'A', NamedKey::kUp, 0},        // Up arrow
    {'B', NamedKey::kDown, 0},      // Down arrow
    {'C', NamedKey::kRight, 0},     // Right arrow
    {'D', NamedKey::kLeft, 0},      // Left arrow
    {'H', NamedKey::kHome, 0},      // Home
    {'F', NamedKey::kEnd, 0},       // End
    {'P', NamedKey::kF1, 0},        // F1
    {'Q', NamedKey::kF2, 0},        // F2
    {'R', NamedKey::kF3, 0},        // F3
    {'S', NamedKey::kF4, 0},        // F4
    {'Z', NamedKey::kBackTab, 0},  // Shift+Tab (ESC [ Z)
};
// clang-format on

// rxvt's lower-case arrow letters: ESC [ a for Shift, ESC O a for Ctrl.
// clang-format off
constexpr LetterKey kRxvtCsiArrows[] = {
    {'a', NamedKey::kUp, kShift},     // Shift+Up
    {'b', NamedKey::kDown, kShift},   // Shift+Down
    {'c', NamedKey::kRight, kShift},  // Shift+Right
    {'d', NamedKey::kLeft, kShift},   // Shift+Left
};
// clang-format on
constexpr LetterKey kRxvtSs3Arrows[] = {
    {'a', NamedKey::kUp, kCtrl},     // Ctrl+Up
    {'b', NamedKey::kDown, kCtrl},   // Ctrl+Down
    {'c', NamedKey::kRight, kCtrl},  // Ctrl+Right
    {'d', NamedKey::kLeft, kCtrl},   // Ctrl+Left
};

// A sequence ending in "~" (or rxvt's "$", "^", "@"): ESC [ number, optional
// ";modifier", the final byte.
struct NumberKey {
  int number;
  NamedKey key;
  std::uint8_t modifiers;  // held by the number itself
};

// clang-format off
constexpr NumberKey kNumberKeys[] = {
    {1, NamedKey::kHome, 0},        // Home (Linux console, screen, tmux)
    {2, NamedKey::kInsert, 0},      // Insert
    {3, NamedKey::kDelete, 0},         // Delete
    {4, NamedKey::kEnd, 0},         // End (Linux console, screen, tmux)
    {5, NamedKey::kPageUp, 0},     // Page Up
    {6, NamedKey::kPageDown, 0},   // Page Down
    {7, NamedKey::kHome, 0},        // Home (rxvt)
    {8, NamedKey::kEnd, 0},         // End (rxvt)
    {11, NamedKey::kF1, 0},         // F1 (rxvt, PuTTY)
    {12, NamedKey::kF2, 0},         // F2 (rxvt, PuTTY)
    {13, NamedKey::kF3, 0},         // F3 (rxvt, PuTTY)
    {14, NamedKey::kF4, 0},         // F4 (rxvt, PuTTY)
    {15, NamedKey::kF5, 0},         // F5
    {17, NamedKey::kF6, 0},         // F6
    {18, NamedKey::kF7, 0},         // F7
    {19, NamedKey::kF8, 0},         // F8
    {20, NamedKey::kF9, 0},         // F9
    {21, NamedKey::kF10, 0},        // F10
    {23, NamedKey::kF11, 0},        // F11 (also Shift+F1 on rxvt and the Linux console)
    {24, NamedKey::kF12, 0},        // F12 (also Shift+F2 on rxvt and the Linux console)
    {25, NamedKey::kF3, kShift},    // Shift+F3 (F13 of rxvt and the Linux console)
    {26, NamedKey::kF4, kShift},    // Shift+F4 (F14)
    {28, NamedKey::kF5, kShift},    // Shift+F5 (F15)
    {29, NamedKey::kF6, kShift},    // Shift+F6 (F16)
    {31, NamedKey::kF7, kShift},    // Shift+F7 (F17)
    {32, NamedKey::kF8, kShift},    // Shift+F8 (F18)
    {33, NamedKey::kF9, kShift},    // Shift+F9 (F19)
    {34, NamedKey::kF10, kShift},   // Shift+F10 (F20)
};
// clang-format on

// The Linux console's F1 to F5: ESC [ [ letter.
// clang-format off
constexpr LetterKey kLinuxFunctionKeys[] = {
    {'A', NamedKey::kF1, 0},  // F1
    {'B', NamedKey::kF2, 0},  // F2
    {'C', NamedKey::kF3, 0},  // F3
    {'D', NamedKey::kF4, 0},  // F4
    {'E', NamedKey::kF5, 0},  // F5
};
// clang-format on

// The numeric keypad in application mode: ESC O letter, a character key.
struct KeypadKey {
  char final_byte;
  std::uint8_t character;
};

// clang-format off
constexpr KeypadKey kKeypadKeys[] = {
    {'M', 13},   // keypad Enter
    {'I', 9},    // keypad Tab
    {'X', '='},  // keypad =
    {'j', '*'},  // keypad *
    {'k', '+'},  // keypad +
    {'l', ','},  // keypad ,
    {'m', '-'},  // keypad -
    {'n', '.'},  // keypad .
    {'o', '/'},  // keypad /
    {'p', '0'},  // keypad 0
    {'q', '1'},  // keypad 1
    {'r', '2'},  // keypad 2
    {'s', '3'},  // keypad 3
    {'t', '4'},  // keypad 4
    {'u', '5'},  // keypad 5
    {'v', '6'},  // keypad 6
    {'w', '7'},  // keypad 7
    {'x', '8'},  // keypad 8
    {'y', '9'},  // keypad 9
};
// clang-format on

// Alt with a key that has a character: ESC, then the key's byte. Letters are
// listed in lower case and match either case.
struct AltKey {
  std::uint8_t byte;
  std::uint8_t code;
};

// clang-format off
constexpr AltKey kAltKeys[] = {
    {'q', 16},   // Alt+Q
    {'w', 17},   // Alt+W
    {'e', 18},   // Alt+E
    {'r', 19},   // Alt+R
    {'t', 20},   // Alt+T
    {'y', 21},   // Alt+Y
    {'u', 22},   // Alt+U
    {'i', 23},   // Alt+I
    {'o', 24},   // Alt+O
    {'p', 25},   // Alt+P
    {'a', 30},   // Alt+A
    {'s', 31},   // Alt+S
    {'d', 32},   // Alt+D
    {'f', 33},   // Alt+F
    {'g', 34},   // Alt+G
    {'h', 35},   // Alt+H
    {'j', 36},   // Alt+J
    {'k', 37},   // Alt+K
    {'l', 38},   // Alt+L
    {'z', 44},   // Alt+Z
    {'x', 45},   // Alt+X
    {'c', 46},   // Alt+C
    {'v', 47},   // Alt+V
    {'b', 48},   // Alt+B
    {'n', 49},   // Alt+N
    {'m', 50},   // Alt+M
    {'1', 120},  // Alt+1
    {'2', 121},  // Alt+2
    {'3', 122},  // Alt+3
    {'4', 123},  // Alt+4
    {'5', 124},  // Alt+5
    {'6', 125},  // Alt+6
    {'7', 126},  // Alt+7
    {'8', 127},  // Alt+8
    {'9', 128},  // Alt+9
    {'0', 129},  // Alt+0
    {'-', 130},  // Alt+-
    {'=', 131},  // Alt+=
    {127, 14},   // Alt+Backspace (DEL)
    {8, 14},     // Alt+Backspace (terminals that send Ctrl+H)
    {13, 28},    // Alt+Enter
    {27, 1},     // Alt+Esc
    {'[', 26},   // Alt+[
    {']', 27},   // Alt+]
    {';', 39},   // Alt+;
    {'\'', 40},  // Alt+'
    {'`', 41},   // Alt+`
    {'\\', 43},  // Alt+backslash
    {',', 51},   // Alt+,
    {'.', 52},   // Alt+.
    {'/', 53},   // Alt+/
};
// clang-format on

// Returns the extended key press of a named key with the modifiers held:
// Alt before Ctrl before Shift, as the PC keyboard ranks them.
KeyPress extended_key(NamedKey key, std::uint8_t modifiers) {
  const ExtendedCodes& codes = kExtendedCodes[static_cast<std::size_t>(key)];
  std::uint8_t code = codes.plain;
  if (modifiers & kAlt) {
    code = codes.alt;
  } else if (modifiers & kCtrl) {
    code = codes.ctrl;
  } else if (modifiers & kShift) {
    code = codes.shift;
  }
  return KeyPress{0, code};
}

// Returns the key press of one byte below 128 typed alone: the character
// itself, Backspace (8) for DEL, and the extended code 3 for NUL (Ctrl+@).
KeyPress byte_key(std::uint8_t byte) {
  if (byte == 0) return KeyPress{0, 3};
  if (byte == 127) return KeyPress{8, 0};
  return KeyPress{byte, 0};
}

// Returns the Alt key code of a byte below 128, or 0 when Alt with it has
// none.
std::uint8_t alt_code(std::uint8_t byte) {
  const std::uint8_t lower =
      (byte >= 'A' && byte <= 'Z') ? static_cast<std::uint8_t>(byte + 32) : byte;
  for (const AltKey& row : kAltKeys) {
    if (row.byte == lower) return row.code;
  }
  return 0;
}

// Returns the key press of Alt with a byte below 128; Alt with a key that
// has no Alt code gives the key alone.
KeyPress alt_key(std::uint8_t byte) {
  const std::uint8_t code = alt_code(byte);
  return code != 0 ? KeyPress{0, code} : byte_key(byte);
}

// Returns the modifier bits of an xterm modifier parameter (1 + Shift 1,
// Alt 2, Ctrl 4, Meta 8); Meta counts as Alt, higher bits are dropped.
std::uint8_t modifier_bits(int parameter) {
  if (parameter < 2) return 0;
  const int bits = parameter - 1;
  std::uint8_t modifiers = 0;
  if (bits & 1) modifiers |= kShift;
  if (bits & 2) modifiers |= kAlt;
  if (bits & 4) modifiers |= kCtrl;
  if (bits & 8) modifiers |= kAlt;
  return modifiers;
}

// Finds the row of a final byte in a table of letter keys.
template <std::size_t N>
const LetterKey* find_letter(const LetterKey (&table)[N], std::uint8_t final_byte) {
  for (const LetterKey& row : table) {
    if (static_cast<std::uint8_t>(row.final_byte) == final_byte) return &row;
  }
  return nullptr;
}

// Finds the row of a number in the "~" table.
const NumberKey* find_number(int number) {
  for (const NumberKey& row : kNumberKeys) {
    if (row.number == number) return &row;
  }
  return nullptr;
}

// Finds the character of an application-keypad final byte, or 0.
std::uint8_t keypad_character(std::uint8_t final_byte) {
  for (const KeypadKey& row : kKeypadKeys) {
    if (static_cast<std::uint8_t>(row.final_byte) == final_byte) return row.character;
  }
  return 0;
}

// Turns a key reported by its Unicode code point and modifiers (xterm's
// modifyOtherKeys and the CSI u form) into a key press; false for a
// character outside code page 437.
bool code_point_key(int code_point, std::uint8_t modifiers, KeyPress& out) {
  if (code_point < 0x80) {
    auto byte = static_cast<std::uint8_t>(code_point);
    if ((modifiers & kAlt) && alt_code(byte) != 0) {
      out = KeyPress{0, alt_code(byte)};
      return true;
    }
    if (byte == 9 && (modifiers & kShift)) {
      out = extended_key(NamedKey::kBackTab, 0);
      return true;
    }
    const bool letter = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z');
    if (letter && (modifiers & kCtrl)) {
      byte = static_cast<std::uint8_t>(byte & 0x1F);
    } else if (byte >= 'a' && byte <= 'z' && (modifiers & kShift)) {
      byte = static_cast<std::uint8_t>(byte - 32);
    }
    out = byte_key(byte);
    return true;
  }
  const int code = code_page_437_from_unicode(static_cast<char32_t>(code_point));
  if (code < 0) return false;
  out = KeyPress{static_cast<std::uint8_t>(code), 0};
  return true;
}

bool is_string_introducer(std::uint8_t byte) {
  for (const std::uint8_t introducer : kStringIntroducers) {
    if (introducer == byte) return true;
  }
  return false;
}

bool is_final_byte(std::uint8_t byte) { return byte >= 0x40 && byte <= 0x7E; }

bool is_continuation_byte(std::uint8_t byte) { return (byte & 0xC0) == 0x80; }

// The lead byte of a two-byte UTF-8 character (U+0080 to U+07FF).
bool is_two_byte_lead(std::uint8_t byte) { return byte >= 0xC2 && byte <= 0xDF; }

// A byte that cannot stand inside an escape sequence: a control byte, DEL or
// a byte above 127. It ends the sequence and is read afresh.
bool breaks_sequence(std::uint8_t byte) { return byte < 0x20 || byte >= 0x7F; }

}  // namespace

KeyDecoder::Result KeyDecoder::feed(std::uint8_t byte, KeyPress& out) {
  began_ = false;
  switch (state_) {
    case State::kGround: return feed_ground(byte, out);
    case State::kUtf8: return feed_utf8(byte, out);
    case State::kEscape: return feed_escape(byte, out);
    case State::kEscapeEscape: return feed_escape_escape(byte, out);
    case State::kCsi:
    case State::kSs3: return feed_sequence(byte, out);
    case State::kLinuxFkey: return feed_linux_fkey(byte, out);
    case State::kDiscard: return feed_discard(byte, out);
    case State::kTextString: return feed_string(byte, out);
    case State::kStringEscape: return feed_string_escape(byte, out);
    case State::kX10Mouse: return feed_x10_mouse(byte, out);
  }
  return Result::kNothing;
}

bool KeyDecoder::settle(KeyPress& out) {
  bool delivered = false;
  if (state_ == State::kEscape) {
    out = KeyPress{27, 0};  // a lone Esc
    delivered = true;
  } else if (state_ == State::kEscapeEscape) {
    out = KeyPress{0, alt_code(27)};  // Alt+Esc
    delivered = true;
  } else if ((state_ == State::kCsi || state_ == State::kSs3) && sequence_length_ == 0 &&
             !sequence_alt_) {
    out = KeyPress{0, alt_code(state_ == State::kCsi ? '[' : 'O')};  // Alt+[ or Alt+O
    delivered = true;
  } else if (state_ == State::kTextString && string_length_ == 0) {
    out = introducer_key();  // Alt+], Alt+P, Alt+X, Alt+^ or Alt+_
    delivered = true;
  } else if (state_ == State::kStringEscape) {
    out = KeyPress{27, 0};  // the pause is no ST: the string is dropped, its ESC a lone Esc
    delivered = true;
  }
  state_ = State::kGround;
  return delivered;
}

bool KeyDecoder::take_ready(KeyPress& out) {
  if (!ready_) return false;
  out = *ready_;
  ready_.reset();
  return true;
}

// Reads a byte between keys: ESC starts a sequence, a byte below 128 is a
// key, a UTF-8 lead byte starts a character, any other byte is dropped.
KeyDecoder::Result KeyDecoder::feed_ground(std::uint8_t byte, KeyPress& out) {
  if (byte == kEscape) {
    state_ = State::kEscape;
    began_ = true;
    return Result::kNeedMore;
  }
  if (byte < 0x80) {
    out = byte_key(byte);
    return Result::kKey;
  }
  if (byte >= 0xC2 && byte <= 0xDF) {
    start_utf8(1, byte & 0x1F);
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    start_utf8(2, byte & 0x0F);
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    start_utf8(3, byte & 0x07);
  } else {
    return Result::kNothing;  // a stray continuation byte or a byte UTF-8 never uses
  }
  return Result::kNeedMore;
}

void KeyDecoder::start_utf8(int continuation_bytes, char32_t lead_bits) {
  state_ = State::kUtf8;
  began_ = true;
  code_point_ = lead_bits;
  continuation_left_ = continuation_bytes;
  utf8_length_ = continuation_bytes + 1;
}

// Reads a continuation byte of a UTF-8 character and delivers the finished
// character as its code page 437 code. Overlong forms, surrogates and
// characters the code page lacks are dropped; a byte that is no continuation
// drops the broken character and is read afresh.
KeyDecoder::Result KeyDecoder::feed_utf8(std::uint8_t byte, KeyPress& out) {
  if ((byte & 0xC0) != 0x80) {
    state_ = State::kGround;
    return feed_ground(byte, out);
  }
  code_point_ = (code_point_ << 6) | (byte & 0x3F);
  if (--continuation_left_ > 0) return Result::kNeedMore;
  state_ = State::kGround;
  static constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code_point_ < kShortest[utf8_length_] || code_point_ > 0x10FFFF ||
      (code_point_ >= 0xD800 && code_point_ <= 0xDFFF)) {
    return Result::kNothing;
  }
  const int code = code_page_437_from_unicode(code_point_);
  if (code < 0) return Result::kNothing;
  out = KeyPress{static_cast<std::uint8_t>(code), 0};
  return Result::kKey;
}

// Reads the byte after ESC: "[" and "O" start a sequence, "]", "P", "X", "^"
// and "_" a string, a second ESC may start rxvt's Alt form, any other byte is
// Alt with that key. Alt with a character above 127 gives the character alone.
KeyDecoder::Result KeyDecoder::feed_escape(std::uint8_t byte, KeyPress& out) {
  if (is_string_introducer(byte)) {
    start_string(byte, false);
    return Result::kNeedMore;
  }
  if (byte == '[') {
    start_sequence(State::kCsi, false);
    return Result::kNeedMore;
  }
  if (byte == 'O') {
    start_sequence(State::kSs3, false);
    return Result::kNeedMore;
  }
  if (byte == kEscape) {
    state_ = State::kEscapeEscape;
    return Result::kNeedMore;
  }
  state_ = State::kGround;
  if (byte >= 0x80) return feed_ground(byte, out);
  out = alt_key(byte);
  return Result::kKey;
}

// Reads the byte after ESC ESC: "[" or "O" is a sequence with Alt held
// (rxvt); a string introducer completes Alt+Esc and starts a string (a reply
// that came just after the Esc key); any other byte completes Alt+Esc and is
// read afresh as the next key.
KeyDecoder::Result KeyDecoder::feed_escape_escape(std::uint8_t byte, KeyPress& out) {
  if (is_string_introducer(byte)) {
    start_string(byte, true);
    began_ = true;  // the string is no part of the Esc key
    out = KeyPress{0, alt_code(kEscape)};
    return Result::kKey;
  }
  if (byte == '[') {
    start_sequence(State::kCsi, true);
    return Result::kNeedMore;
  }
  if (byte == 'O') {
    start_sequence(State::kSs3, true);
    return Result::kNeedMore;
  }
  state_ = State::kGround;
  out = KeyPress{0, alt_code(kEscape)};
  KeyPress next;
  if (feed_ground(byte, next) == Result::kKey) ready_ = next;
  return Result::kKey;
}

void KeyDecoder::start_sequence(State state, bool alt) {
  state_ = state;
  sequence_alt_ = alt;
  sequence_length_ = 0;
  parameters_ = {};
  parameter_count_ = 0;
  in_sub_parameter_ = false;
  unreadable_ = false;
}

// Reads a byte of a CSI (ESC [) or SS3 (ESC O) sequence: parameter digits and
// separators, then the final byte that names the key.
KeyDecoder::Result KeyDecoder::feed_sequence(std::uint8_t byte, KeyPress& out) {
  const bool csi = state_ == State::kCsi;
  if (breaks_sequence(byte) || (!csi && byte < 0x30)) return abort_sequence(byte, out);
  if (++sequence_length_ > kMaxSequenceLength) {
    state_ = State::kDiscard;
    return feed_discard(byte, out);
  }
  if (csi && sequence_length_ == 1 && byte == '[') {
    state_ = State::kLinuxFkey;
    return Result::kNeedMore;
  }
  if (csi && sequence_length_ == 1 && byte == 'M') {
    // X10 mouse report: ESC [ M and three items; with parameters
    // ("ESC [ 1 ; 5 M") M is an ordinary final byte.
    state_ = State::kX10Mouse;
    mouse_items_left_ = kX10MouseItems;
    mouse_lead_byte_ = false;
    return Result::kNeedMore;
  }
  if (byte >= '0' && byte <= '9') {
    if (in_sub_parameter_) return Result::kNeedMore;
    if (parameter_count_ == 0) parameter_count_ = 1;
    int& parameter = parameters_[static_cast<std::size_t>(parameter_count_ - 1)];
    parameter = parameter * 10 + (byte - '0');
    if (parameter > 0xFFFF) {
      parameter = 0xFFFF;
      unreadable_ = true;
    }
    return Result::kNeedMore;
  }
  if (byte == ';') {
    in_sub_parameter_ = false;
    if (parameter_count_ == 0) parameter_count_ = 1;
    if (parameter_count_ == static_cast<int>(parameters_.size())) {
      unreadable_ = true;  // more parameters than any key sequence has
    } else {
      parameters_[static_cast<std::size_t>(parameter_count_++)] = 0;
    }
    return Result::kNeedMore;
  }
  if (byte == ':') {
    in_sub_parameter_ = true;  // sub-parameters (alternate keys) are not used
    return Result::kNeedMore;
  }
  if (byte >= 0x3C && byte <= 0x3F) {
    unreadable_ = true;  // private marker: a report (mouse, focus), not a key
    return Result::kNeedMore;
  }
  if (csi && byte == '$' && is_rxvt_shift_form()) {
    state_ = State::kGround;
    return finish_sequence(byte, true, out);  // rxvt's Shift suffix ends the sequence
  }
  if (byte < 0x40) {
    // Intermediate byte (0x20 to 0x2F, "$" of DECRPM's "CSI ? 2004 ; 2 $ y"
    // included): no key sequence has one; the final byte still ends it.
    unreadable_ = true;
    return Result::kNeedMore;
  }
  state_ = State::kGround;
  return finish_sequence(byte, csi, out);
}

// Whether a "$" now is rxvt's Shift suffix, the last byte of its key: after
// one plain parameter that names a key ("ESC [ 2 $", Shift+Insert). After a
// private marker, more parameters or none, "$" is an intermediate byte of
// some report, which goes on to its final byte.
bool KeyDecoder::is_rxvt_shift_form() const {
  return !unreadable_ && !in_sub_parameter_ && parameter_count_ == 1 &&
         find_number(parameters_[0]) != nullptr;
}

// Ends a sequence at a byte that cannot be in it. ESC [ or ESC O with nothing
// after them was Alt+[ or Alt+O; anything longer is dropped. The byte is then
// read afresh.
KeyDecoder::Result KeyDecoder::abort_sequence(std::uint8_t byte, KeyPress& out) {
  const bool alt_key_typed = sequence_length_ == 0 && !sequence_alt_;
  const std::uint8_t introducer = state_ == State::kCsi ? '[' : 'O';
  state_ = State::kGround;
  if (!alt_key_typed) return feed_ground(byte, out);
  out = KeyPress{0, alt_code(introducer)};
  KeyPress next;
  if (feed_ground(byte, next) == Result::kKey) ready_ = next;
  return Result::kKey;
}

// Reads the letter of the Linux console's ESC [ [ form.
KeyDecoder::Result KeyDecoder::feed_linux_fkey(std::uint8_t byte, KeyPress& out) {
  state_ = State::kGround;
  if (breaks_sequence(byte)) return feed_ground(byte, out);
  const LetterKey* row = find_letter(kLinuxFunctionKeys, byte);
  if (row == nullptr) return Result::kNothing;
  out = extended_key(row->key, sequence_alt_ ? kAlt : 0);
  return Result::kKey;
}

// Consumes an over-long sequence up to its final byte.
KeyDecoder::Result KeyDecoder::feed_discard(std::uint8_t byte, KeyPress& out) {
  if (breaks_sequence(byte)) {
    state_ = State::kGround;
    return feed_ground(byte, out);
  }
  if (is_final_byte(byte)) {
    state_ = State::kGround;
    return Result::kNothing;
  }
  return Result::kNeedMore;
}

void KeyDecoder::start_string(std::uint8_t introducer, bool after_alt_esc) {
  state_ = State::kTextString;
  string_introducer_ = introducer;
  string_after_alt_esc_ = after_alt_esc;
  string_length_ = 0;
}

// Returns the key that a string introducer with nothing after it was typed
// as: Alt with its byte, or the byte alone after Alt+Esc.
KeyPress KeyDecoder::introducer_key() const {
  return string_after_alt_esc_ ? byte_key(string_introducer_) : alt_key(string_introducer_);
}

// Reads a byte of an OSC, DCS, SOS, PM or APC string: BEL ends it, CAN and
// SUB abort it (ECMA-48), ESC may begin ST; every other byte, whatever its
// value, is part of the string and counted, not kept. An ESC right after the
// introducer was no string: the introducer was Alt with its key, and the ESC
// starts the next key, as after ESC [.
KeyDecoder::Result KeyDecoder::feed_string(std::uint8_t byte, KeyPress& out) {
  if (byte == kBell || byte == kCancel || byte == kSubstitute) {
    state_ = State::kGround;
    return Result::kNothing;
  }
  if (byte == kEscape && string_length_ == 0) {
    out = introducer_key();
    state_ = State::kEscape;
    began_ = true;
    return Result::kKey;
  }
  if (byte == kEscape) {
    state_ = State::kStringEscape;
    return Result::kNeedMore;
  }
  if (string_length_ < kMaxStringLength) ++string_length_;
  return Result::kNeedMore;
}

// Reads the byte after ESC inside a string: a backslash completes ST and the
// string; any other byte means the string was cut off (a malformed ST), and
// the ESC is read afresh as the start of a new key.
KeyDecoder::Result KeyDecoder::feed_string_escape(std::uint8_t byte, KeyPress& out) {
  state_ = State::kGround;
  if (byte == kStringTerminator) return Result::kNothing;
  state_ = State::kEscape;
  began_ = true;  // the ESC begins a key of its own
  return feed_escape(byte, out);
}

// Reads a byte of an X10 mouse report: button, column and row, each 32 plus
// its value. The button is one byte, taken raw whatever it is. A coordinate
// is one raw byte too (a far column of the old form may be any byte), or in
// the UTF-8 form (mode 1005, columns and rows past 95) a two-byte UTF-8
// character, read whole: a lead byte followed by a continuation byte is one
// coordinate; followed by any other byte it was a coordinate of its own.
KeyDecoder::Result KeyDecoder::feed_x10_mouse(std::uint8_t byte, KeyPress& out) {
  const bool button = mouse_items_left_ == kX10MouseItems;
  if (mouse_lead_byte_) {
    mouse_lead_byte_ = false;
    if (is_continuation_byte(byte)) return end_mouse_item();
    // The lead byte was a raw coordinate: this byte is the next item, or the
    // first byte after the report.
    if (--mouse_items_left_ == 0) {
      state_ = State::kGround;
      return feed_ground(byte, out);
    }
  }
  if (!button && is_two_byte_lead(byte)) {
    mouse_lead_byte_ = true;
    return Result::kNeedMore;
  }
  return end_mouse_item();
}

// Counts an item of a mouse report as read; the last one ends the report.
KeyDecoder::Result KeyDecoder::end_mouse_item() {
  if (--mouse_items_left_ > 0) return Result::kNeedMore;
  state_ = State::kGround;
  return Result::kNothing;
}

// Names the key of a complete sequence from its final byte and parameters;
// an unknown sequence gives nothing.
KeyDecoder::Result KeyDecoder::finish_sequence(std::uint8_t final_byte, bool csi, KeyPress& out) {
  if (unreadable_) return Result::kNothing;
  std::uint8_t modifiers = sequence_alt_ ? kAlt : 0;
  const int first = parameter_count_ >= 1 ? parameters_[0] : 0;
  const int second = parameter_count_ >= 2 ? parameters_[1] : 0;

  if (csi && (final_byte == '~' || final_byte == '$' || final_byte == '^' || final_byte == '@')) {
    modifiers |= modifier_bits(second);
    if (final_byte == '$') modifiers |= kShift;
    if (final_byte == '^') modifiers |= kCtrl;
    if (final_byte == '@') modifiers |= kShift | kCtrl;
    if (final_byte == '~' && first == 27 && parameter_count_ >= 3) {
      // xterm's modifyOtherKeys: ESC [ 27 ; modifier ; code point ~
      return code_point_key(parameters_[2], modifiers, out) ? Result::kKey : Result::kNothing;
    }
    const NumberKey* row = find_number(first);
    if (row == nullptr) return Result::kNothing;
    out = extended_key(row->key, modifiers | row->modifiers);
    return Result::kKey;
  }
  if (csi && final_byte == 'u') {
    // The CSI u form: ESC [ code point ; modifier u
    if (parameter_count_ == 0) return Result::kNothing;
    return code_point_key(first, modifiers | modifier_bits(second), out) ? Result::kKey
                                                                         : Result::kNothing;
  }

  // A cursor position report, "CSI row ; column R", is no key: F3 with
  // modifiers ("CSI 1 ; 5 R") has 1, or nothing, where a report has a row
  // past the first. The program asks for no report; one can only come from
  // elsewhere.
  if (csi && final_byte == 'R' && parameter_count_ >= 2 && first > 1) return Result::kNothing;

  // Letter forms: the modifier is the second parameter ("1;5A"), or the only
  // one in older forms ("ESC O 5 P").
  modifiers |= modifier_bits(parameter_count_ >= 2 ? second : first);
  if (const LetterKey* row = find_letter(kLetterKeys, final_byte)) {
    out = extended_key(row->key, modifiers | row->modifiers);
    return Result::kKey;
  }
  if (const LetterKey* row = find_letter(csi ? kRxvtCsiArrows : kRxvtSs3Arrows, final_byte)) {
    out = extended_key(row->key, modifiers | row->modifiers);
    return Result::kKey;
  }
  if (!csi) {
    if (const std::uint8_t character = keypad_character(final_byte)) {
      out = KeyPress{character, 0};
      return Result::kKey;
    }
  }
  return Result::kNothing;
}

}  // namespace console
