// Any typed line parses without reading past its end, to a number whose byte
// count lies within the text; invalid text is +0.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "console/numbers/number_syntax.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An exact-size copy, so that a read past the end is caught.
  std::unique_ptr<char[]> text(new char[size]);
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>(data[i]);
  const console::ParsedNumber number = console::parse_number_text(text.get(), size);
  if (number.length > size) std::abort();
  if (!std::isfinite(number.value)) std::abort();
  if (number.length == 0 && (number.value != 0 || std::signbit(number.value))) std::abort();
  return 0;
}
