#include "app/frequency_answers.h"

#include <cstdint>
#include <limits>

#include "app/check_points.h"
#include "app/checked_printing.h"
#include "app/result_screen.h"
#include "console/numbers/number_syntax.h"
#include "console/screen/plain_page.h"
#include "runtime/arithmetic/run_time_error.h"

namespace app {
namespace {

using runtime::Extended;
using runtime::Single;

// Half the smallest subnormal Single, 2^-150: a value up to it is stored as
// zero (at exactly 2^-150 the tie goes to the even zero), a value above it as
// 2^-149 at least.
const Extended kLargestStoredAsZero =
    static_cast<Extended>(std::numeric_limits<Single>::denorm_min()) / 2;

// Appends the digits of a length as the page shows them: its display text
// without the sign position and the trailing blank.
void append_length(Single centimetres, std::uint32_t display_location, std::string& out) {
  const console::NumberText shown = shown_length_text(centimetres, display_location);
  std::string_view text = shown.view();
  if (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  if (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  out += text;
}

}  // namespace

std::optional<FrequencyText> read_frequency_text(std::string_view text) {
  if (text.size() > kLongestFrequencyText) return std::nullopt;
  const std::optional<console::WholeNumber> number = console::parse_whole_number_text(text);
  if (!number || !(number->value > kLargestStoredAsZero)) return std::nullopt;
  return FrequencyText{number->text, number->value};
}

AntennaDimensions compute_frequency(Extended value) {
  const Single frequency_mhz = runtime::run_step([&](auto ops) { return ops.store_single(value); });
  runtime::check_arithmetic(check_points::kFrequencyStored);
  return compute_dimensions(frequency_mhz);
}

void write_result_page(console::TextScreen& screen, const AntennaDimensions& dimensions,
                       std::string& out) {
  screen.clear_screen();
  show_result_screen(screen, dimensions);
  console::write_plain_page(screen, out);
}

void append_table_line(std::string_view frequency_text, const AntennaDimensions& dimensions,
                       std::string& out) {
  out += frequency_text;
  out += '\t';
  append_length(dimensions.top_wire_cm, check_points::kTopWireShown, out);
  out += '\t';
  append_length(dimensions.section_cm, check_points::kLeftSectionShown, out);
  out += '\t';
  append_length(dimensions.vertical_cm, check_points::kLeftVerticalShown, out);
  out += '\n';
}

}  // namespace app
