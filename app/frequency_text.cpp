#include "app/frequency_text.h"

#include <limits>

#include "console/numbers/number_syntax.h"

namespace app {
namespace {

using runtime::Extended;
using runtime::Single;

// Half the smallest subnormal Single, 2^-150: a value up to it is stored as
// zero (at exactly 2^-150 the tie goes to the even zero), a value above it as
// 2^-149 at least.
const Extended kLargestStoredAsZero =
    static_cast<Extended>(std::numeric_limits<Single>::denorm_min()) / 2;

}  // namespace

std::optional<FrequencyText> read_frequency_text(std::string_view text) {
  if (text.size() > kLongestFrequencyText) return std::nullopt;
  const std::optional<console::WholeNumber> number = console::parse_whole_number_text(text);
  if (!number || !(number->value > kLargestStoredAsZero)) return std::nullopt;
  return FrequencyText{number->text, number->value};
}

}  // namespace app
