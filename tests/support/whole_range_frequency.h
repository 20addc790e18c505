// Frequency texts spread over the whole range the table answers, from
// lengths that round to zero to the largest a Single holds, typed with 1 to
// 8 digits: the same seeded texts for every table test that walks the range.
#pragma once

#include <random>
#include <string>

namespace test_support {

// The next text of the walk: d.ddddddd E-34 to E6 (1E-34 to 9.9E6 MHz).
inline std::string whole_range_frequency_text(std::mt19937_64& random) {
  const int count = 1 + static_cast<int>(random() % 8);
  std::string digits(1, static_cast<char>('1' + random() % 9));
  for (int i = 1; i < count; ++i) digits += static_cast<char>('0' + random() % 10);
  const int exponent = -34 + static_cast<int>(random() % 41);
  std::string text = digits.substr(0, 1);
  text += '.';
  text += digits.substr(1);
  text += 'E';
  text += std::to_string(exponent);
  return text;
}

}  // namespace test_support
