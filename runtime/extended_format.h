// The bit fields of the 80-bit extended format: sign, 15-bit biased
// exponent and 64-bit significand with its explicit leading bit.
#pragma once

#include <cstdint>
#include <cstring>

#include "runtime/arithmetic.h"

namespace runtime {

inline constexpr int kExtendedExponentBias = 16383;
inline constexpr int kExtendedMaxBiasedExponent = 0x7FFF;  // infinities and not-a-number

struct ExtendedFields {
  std::uint64_t significand = 0;    // bit 63 is the leading (integer) bit
  std::uint16_t sign_exponent = 0;  // bit 15 the sign, bits 0-14 the biased exponent

  bool negative() const { return (sign_exponent & 0x8000u) != 0; }
  int biased_exponent() const { return sign_exponent & 0x7FFF; }
};

// Returns the fields of x as stored (x86 little-endian layout).
inline ExtendedFields extended_fields(Extended x) {
  unsigned char bytes[sizeof(Extended)];
  std::memcpy(bytes, &x, sizeof x);
  ExtendedFields fields;
  std::memcpy(&fields.significand, bytes, 8);
  std::memcpy(&fields.sign_exponent, bytes + 8, 2);
  return fields;
}

// Returns the value with the given fields.
inline Extended extended_from_fields(ExtendedFields fields) {
  unsigned char bytes[sizeof(Extended)] = {};
  std::memcpy(bytes, &fields.significand, 8);
  std::memcpy(bytes + 8, &fields.sign_exponent, 2);
  Extended x;
  std::memcpy(&x, bytes, sizeof x);
  return x;
}

}  // namespace runtime
