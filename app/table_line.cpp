#include "app/table_line.h"

#include <cstdint>

#include "app/check_points.h"
#include "app/feet_length.h"
#include "app/result_screen.h"
#include "runtime/arithmetic/arithmetic.h"

namespace app {
namespace {

using runtime::Single;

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

void append_feet_table_line(std::string_view frequency_text, const AntennaDimensions& dimensions,
                            std::string& out) {
  out += frequency_text;
  out += '\t';
  append_feet(dimensions.top_wire_m, out);
  out += '\t';
  append_feet(dimensions.section_m, out);
  out += '\t';
  append_feet(dimensions.vertical_m, out);
  out += '\n';
}

}  // namespace app
