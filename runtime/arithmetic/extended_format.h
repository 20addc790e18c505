// The bit fields of the 80-bit extended format: sign, 15-bit biased
// exponent and 64-bit significand with its explicit leading bit; and the
// classes of a value read from them, the same for both forms of Extended.
#pragma once

#include <cstdint>
#include <cstring>

#include "runtime/arithmetic/arithmetic.h"

namespace runtime {

inline constexpr int kExtendedExponentBias = 16383;
inline constexpr int kExtendedMaxBiasedExponent = 0x7FFF;  // infinities and not-a-number

struct ExtendedFields {
  std::uint64_t significand = 0;    // bit 63 is the leading (integer) bit
  std::uint16_t sign_exponent = 0;  // bit 15 the sign, bits 0-14 the biased exponent

  bool negative() const { return (sign_exponent & 0x8000u) != 0; }
  int biased_exponent() const { return sign_exponent & 0x7FFF; }
};

#if BOBTALE_SOFTWARE_EXTENDED

inline ExtendedFields extended_fields(Extended x) {
  return ExtendedFields{x.significand(), x.sign_exponent()};
}

inline Extended extended_from_fields(ExtendedFields fields) {
  return Extended::from_fields(fields.significand, fields.sign_exponent);
}

#else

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

#endif

// The classes of a value, read from its fields.
inline bool is_finite(Extended x) {
  return extended_fields(x).biased_exponent() != kExtendedMaxBiasedExponent;
}
inline bool is_nan(Extended x) {
  const ExtendedFields fields = extended_fields(x);
  return fields.biased_exponent() == kExtendedMaxBiasedExponent && (fields.significand << 1) != 0;
}
// A normal value: neither zero nor subnormal, and finite.
inline bool is_normal(Extended x) {
  const ExtendedFields fields = extended_fields(x);
  return fields.biased_exponent() != 0 && fields.biased_exponent() != kExtendedMaxBiasedExponent;
}
inline bool sign_bit(Extended x) { return extended_fields(x).negative(); }
// |x|: the sign cleared, nothing rounded.
inline Extended absolute(Extended x) {
  ExtendedFields fields = extended_fields(x);
  fields.sign_exponent &= 0x7FFF;
  return extended_from_fields(fields);
}

}  // namespace runtime
