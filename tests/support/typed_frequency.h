// The frequency as the calculation cycle holds it after the entry.
#pragma once

#include <string_view>

#include "console/numbers/number_syntax.h"
#include "runtime/arithmetic/arithmetic.h"
#include "runtime/arithmetic/run_time_error.h"

namespace test_support {

// The typed text parsed and stored to Single, with the store's overflow check
// at the check point of the entry (175).
inline runtime::Single typed_frequency(std::string_view text) {
  const runtime::Single frequency =
      runtime::store_single(console::parse_number_text(text.data(), text.size()).value);
  runtime::check_arithmetic(175);
  return frequency;
}

}  // namespace test_support
