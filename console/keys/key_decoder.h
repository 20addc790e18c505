// The key decoder: turns the bytes a terminal sends into key presses. It is
// fed one byte at a time and knows nothing of descriptors or time; the
// keyboard layer reads the bytes and calls settle after a pause: the short
// Esc timeout after a lone ESC, a long one once a sequence, string, report
// or character has begun (awaits_rest).
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "console/base/key_press.h"

namespace console {

class KeyDecoder {
 public:
  // What a byte did.
  enum class Result {
    kKey,       // a key press is complete (in `out`)
    kNeedMore,  // the byte began or continued a key whose rest is still to come
    kNothing,   // the byte was consumed and ends no key (dropped input, unknown
                // sequence, a terminal's string or report)
  };

  // Feeds one byte. Every byte is consumed; a key press is delivered at the
  // byte that completes it.
  Result feed(std::uint8_t byte, KeyPress& out);

  // Resolves the partial input held after a pause with no further byte: a
  // lone ESC becomes the Esc key, ESC ESC Alt+Esc, ESC [ and ESC O Alt+[ and
  // Alt+O, a string introducer with nothing after it (ESC ], ESC P, ESC X,
  // ESC ^, ESC _) Alt with its byte, an ESC inside a string the Esc key; a
  // broken sequence, character, string or mouse report is dropped. Returns
  // whether a key press resulted; afterwards nothing is pending.
  bool settle(KeyPress& out);

  // Whether part of a key is held, waiting for more bytes or for settle.
  bool pending() const { return state_ != State::kGround; }

  // Whether what is held is a begun sequence, string, report or character,
  // whose rest a terminal sends at once and is worth a long wait; false for
  // a lone ESC (or ESC ESC), which the short pause tells from a sequence.
  bool awaits_rest() const {
    return pending() && state_ != State::kEscape && state_ != State::kEscapeEscape;
  }

  // Whether the last byte fed began the key now held: its first byte (an
  // ESC, a UTF-8 lead byte), also one read afresh after a broken sequence,
  // or an ESC that ended a string. The keyboard counts a key's one deadline
  // from there.
  bool began_key() const { return began_ && pending(); }

  // Takes a second key press completed by the last byte fed (ESC ESC followed
  // by a byte that starts no sequence gives Alt+Esc and that byte's key).
  bool take_ready(KeyPress& out);
  bool has_ready() const { return ready_.has_value(); }

  // The longest escape sequence kept apart; longer ones are consumed to
  // their final byte and dropped.
  static constexpr int kMaxSequenceLength = 32;

  // Where the count of a string's bytes (OSC, DCS, SOS, PM, APC) stops, so
  // that it never overflows: the count only tells whether a string has any
  // byte, and a string of any length is consumed to its terminator. No byte
  // of a string is kept, so the decoder's size never depends on its input.
  static constexpr int kMaxStringLength = 4096;

  // The items of an X10 mouse report after ESC [ M: button, column, row.
  static constexpr int kX10MouseItems = 3;

 private:
  enum class State {
    kGround,        // between keys
    kUtf8,          // inside a UTF-8 character
    kEscape,        // after ESC
    kEscapeEscape,  // after ESC ESC
    kCsi,           // after ESC [
    kSs3,           // after ESC O
    kLinuxFkey,     // after ESC [ [ (the Linux console's F1 to F5)
    kDiscard,       // inside an over-long or unreadable sequence, up to its final byte
    kTextString,    // inside an OSC, DCS, SOS, PM or APC string, up to its terminator
    kStringEscape,  // after ESC inside such a string: ST, or the start of a new key
    kX10Mouse,      // inside an X10 mouse report, after ESC [ M
  };

  Result feed_ground(std::uint8_t byte, KeyPress& out);
  Result feed_utf8(std::uint8_t byte, KeyPress& out);
  Result feed_escape(std::uint8_t byte, KeyPress& out);
  Result feed_escape_escape(std::uint8_t byte, KeyPress& out);
  Result feed_sequence(std::uint8_t byte, KeyPress& out);
  Result feed_linux_fkey(std::uint8_t byte, KeyPress& out);
  Result feed_discard(std::uint8_t byte, KeyPress& out);
  Result abort_sequence(std::uint8_t byte, KeyPress& out);
  Result feed_string(std::uint8_t byte, KeyPress& out);
  Result feed_string_escape(std::uint8_t byte, KeyPress& out);
  Result feed_x10_mouse(std::uint8_t byte, KeyPress& out);
  Result end_mouse_item();
  bool is_rxvt_shift_form() const;
  void start_string(std::uint8_t introducer, bool after_alt_esc);
  KeyPress introducer_key() const;
  Result finish_sequence(std::uint8_t final_byte, bool csi, KeyPress& out);
  void start_sequence(State state, bool alt);
  void start_utf8(int continuation_bytes, char32_t lead_bits);

  State state_ = State::kGround;
  bool began_ = false;  // the last byte fed began the key held (see began_key)
  std::optional<KeyPress> ready_;

  // The sequence being read: ESC [ or ESC O, then parameters and a final byte.
  bool sequence_alt_ = false;  // ESC ESC [ / ESC ESC O: Alt held (rxvt)
  int sequence_length_ = 0;    // bytes after ESC [ or ESC O
  std::array<int, 4> parameters_{};
  int parameter_count_ = 0;  // parameters begun, up to the array's size
  bool in_sub_parameter_ = false;
  bool unreadable_ = false;  // private marker, intermediate byte or too many parameters

  // The string being read: only its introducer and a count, never its bytes.
  std::uint8_t string_introducer_ = 0;  // the byte after ESC: ] P X ^ _
  bool string_after_alt_esc_ = false;   // ESC ESC introducer: Alt+Esc delivered already
  int string_length_ = 0;  // bytes after the introducer, counted up to kMaxStringLength

  // The X10 mouse report being read.
  int mouse_items_left_ = 0;
  bool mouse_lead_byte_ = false;  // a coordinate's byte that may begin a UTF-8 character

  // The UTF-8 character being read.
  char32_t code_point_ = 0;
  int continuation_left_ = 0;
  int utf8_length_ = 0;
};

}  // namespace console
