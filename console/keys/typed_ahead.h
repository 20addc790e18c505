// Keys typed before the program took the terminal. The terminal took them in
// under the modes then in force, whose input translations changed some of
// their bytes: under ICRNL the Enter key's CR was queued as LF. The bytes
// queued when raw input begins are read back as they were typed; bytes that
// come later, in raw input, are read as they come.
#pragma once

#include <termios.h>

#include <cstddef>
#include <cstdint>

namespace console {

// Returns the byte a key sent, from the byte the terminal queued for it
// under the input modes `input_flags` (a termios c_iflag): a line end turned
// back into the one typed. Every other byte is queued as typed.
std::uint8_t byte_as_typed(std::uint8_t queued, tcflag_t input_flags);

// The bytes that were queued on the terminal when raw input began, still to
// be read, and the input modes they were queued under.
class TypedAhead {
 public:
  TypedAhead() = default;
  TypedAhead(tcflag_t input_flags, std::size_t queued_bytes)
      : input_flags_(input_flags), bytes_left_(queued_bytes) {}

  // Returns the next byte read from the terminal as typed: one of the queued
  // bytes translated back, a byte after them as it is.
  std::uint8_t as_typed(std::uint8_t byte);

  std::size_t bytes_left() const { return bytes_left_; }

 private:
  tcflag_t input_flags_ = 0;
  std::size_t bytes_left_ = 0;
};

}  // namespace console
