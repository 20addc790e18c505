#include "console/numbers/number_syntax.h"

#include <cstdint>

#include "console/numbers/power_of_ten.h"

namespace console {

using runtime::Extended;

namespace {

constexpr int kMaxMantissaDigits = 18;
constexpr int kMaxEffectiveExponent = 306;
// Exponent digits beyond this value cannot make an effective exponent in
// range; the accumulation stops growing there.
constexpr int kExponentCeiling = 100000;
constexpr std::uint32_t kLargestRadixValue = 65535;
constexpr std::uint32_t kSignBitValue = 32768;

constexpr ParsedNumber kInvalid{};

bool is_decimal_digit(char c) { return c >= '0' && c <= '9'; }

// Returns the value of c as a digit of the radix, or -1 when it is none.
int radix_digit(char c, int radix) {
  int value = -1;
  if (c >= '0' && c <= '9') {
    value = c - '0';
  } else if (c >= 'A' && c <= 'F') {
    value = c - 'A' + 10;
  } else if (c >= 'a' && c <= 'f') {
    value = c - 'a' + 10;
  }
  return value < radix ? value : -1;
}

// Returns the radix that the letter after "&" selects, or 0 when the byte
// is no radix letter (then the form is octal and the byte a digit candidate).
int radix_of_letter(char c) {
  switch (c) {
    case 'B':
    case 'b': return 2;
    case 'H':
    case 'h': return 16;
    case 'O':
    case 'o':
    case 'Q':
    case 'q': return 8;
    default: return 0;
  }
}

// Parses the radix form "&" [letter] digits as a 16-bit two's-complement
// integer.
ParsedNumber parse_radix_form(const char* text, std::size_t length) {
  std::size_t position = 1;
  int radix = 8;
  if (position < length && radix_of_letter(text[position]) != 0) {
    radix = radix_of_letter(text[position]);
    ++position;
  }
  std::uint32_t accumulated = 0;
  const std::size_t first_digit = position;
  for (; position < length; ++position) {
    const int digit = radix_digit(text[position], radix);
    if (digit < 0) break;
    accumulated =
        accumulated * static_cast<std::uint32_t>(radix) + static_cast<std::uint32_t>(digit);
    if (accumulated > kLargestRadixValue) return kInvalid;
  }
  if (position == first_digit) return kInvalid;
  const int pattern = static_cast<int>(accumulated);
  const int value = accumulated >= kSignBitValue ? pattern - 65536 : pattern;
  return ParsedNumber{static_cast<Extended>(value), position};
}

// Parses the decimal form: sign, mantissa of at most 18 digits with one
// point, exponent; the value is the exact integer mantissa scaled once by a
// power of ten.
ParsedNumber parse_decimal_form(const char* text, std::size_t length) {
  std::size_t position = 0;
  bool negative = false;
  if (position < length && (text[position] == '+' || text[position] == '-')) {
    negative = text[position] == '-';
    ++position;
  }

  std::uint64_t mantissa = 0;
  int digit_count = 0;
  int fraction_digits = 0;
  bool seen_point = false;
  for (; position < length; ++position) {
    const char c = text[position];
    if (is_decimal_digit(c)) {
      if (digit_count < kMaxMantissaDigits)
        mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
      ++digit_count;
      if (seen_point) ++fraction_digits;
    } else if (c == '.' && !seen_point) {
      seen_point = true;
    } else {
      break;
    }
  }
  if (digit_count == 0 || digit_count > kMaxMantissaDigits) return kInvalid;

  int exponent = 0;
  if (position < length && (text[position] == 'E' || text[position] == 'e' ||
                            text[position] == 'D' || text[position] == 'd')) {
    ++position;
    bool exponent_negative = false;
    if (position < length && (text[position] == '+' || text[position] == '-')) {
      exponent_negative = text[position] == '-';
      ++position;
    }
    const std::size_t first_digit = position;
    for (; position < length && is_decimal_digit(text[position]); ++position) {
      if (exponent < kExponentCeiling) exponent = exponent * 10 + (text[position] - '0');
    }
    if (position == first_digit) return kInvalid;  // a letter without digits
    if (exponent_negative) exponent = -exponent;
  }

  const int effective = exponent - fraction_digits;
  if (effective < -kMaxEffectiveExponent || effective > kMaxEffectiveExponent) return kInvalid;

  const Extended whole = static_cast<Extended>(mantissa);  // exact: below 10^18
  const Extended magnitude =
      effective >= 0 ? scale_by_power_of_ten(whole, effective) : whole / power_of_ten(-effective);
  return ParsedNumber{negative ? -magnitude : magnitude, position};
}

}  // namespace

ParsedNumber parse_number_text(const char* text, std::size_t length) {
  if (length == 0) return kInvalid;
  if (text[0] == '&') return parse_radix_form(text, length);
  return parse_decimal_form(text, length);
}

std::optional<WholeNumber> parse_whole_number_text(std::string_view text) {
  while (!text.empty() && is_entry_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_entry_blank(text.back())) text.remove_suffix(1);
  const ParsedNumber parsed = parse_number_text(text.data(), text.size());
  // Invalid text forms no bytes; a valid number forms at least one.
  if (parsed.length == 0 || parsed.length != text.size()) return std::nullopt;
  return WholeNumber{parsed.value, text};
}

}  // namespace console
