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

// From 10 to below this many centimetres a length is a whole number whose
// metres the page shows with every digit and without an exponent: they are
// written from the whole number, as format_number shows their extended
// quotient (which lies far closer to the two-decimal value than half a unit
// of the 16th digit).
constexpr std::uint32_t kDirectCentimetres = 1u << 24;

// Appends the metres of a whole number of centimetres as the page shows
// them: no leading zero, no trailing zero after the point, no point without
// a digit after it; 0 for none.
void append_whole_centimetres(std::uint32_t centimetres, std::string& out) {
  char text[16];
  char* end = text + sizeof text;
  char* start = end;
  const std::uint32_t hundredths = centimetres % 100;
  if (hundredths != 0) {
    if (hundredths % 10 != 0) *--start = static_cast<char>('0' + hundredths % 10);
    *--start = static_cast<char>('0' + hundredths / 10);
    *--start = '.';
  }
  std::uint32_t whole = centimetres / 100;
  if (whole == 0 && hundredths == 0) *--start = '0';
  for (; whole != 0; whole /= 10) *--start = static_cast<char>('0' + whole % 10);
  out.append(start, end);
}

}  // namespace

bool append_length_directly(Single centimetres, std::string& out) {
  if (!(centimetres >= 0 && centimetres < static_cast<Single>(kDirectCentimetres))) return false;
  const auto whole = static_cast<std::uint32_t>(centimetres);
  // Below 10 cm, but for none, the page shows the metres in the exponent form.
  if (static_cast<Single>(whole) != centimetres || (whole > 0 && whole < 10)) return false;
  append_whole_centimetres(whole, out);
  return true;
}

namespace {

// Appends the digits of a length as the page shows them: its display text
// without the sign position and the trailing blank.
void append_length(Single centimetres, std::uint32_t display_location, std::string& out) {
  if (append_length_directly(centimetres, out)) return;
  const console::NumberText shown = number_text(shown_metres(centimetres), display_location);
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
