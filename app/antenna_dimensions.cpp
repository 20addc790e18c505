#include "app/antenna_dimensions.h"

#include <cstdint>

#include "app/check_points.h"
#include "runtime/run_time_error.h"

namespace app {

using namespace check_points;
using runtime::Extended;
using runtime::Single;

namespace {

// The factors in metres times MHz, used at double precision: rounding them
// to Single first would change some lengths.
constexpr double kSectionFactor = 150.64;
constexpr double kVerticalFactor = 73.1;
constexpr std::int16_t kSectionCount = 2;
constexpr std::int16_t kCentimetresPerMetre = 100;

// Returns a length in metres as whole centimetres: the extended product
// rounded to an integer (ties to even), then stored.
Single whole_centimetres(Single metres) {
  return runtime::store_single(
      runtime::round_to_integer(runtime::multiply(kCentimetresPerMetre, metres)));
}

}  // namespace

AntennaDimensions compute_dimensions(Single frequency_mhz) {
  const Single section = runtime::store_single(runtime::divide(kSectionFactor, frequency_mhz));
  runtime::check_arithmetic(kSectionStored);
  const Single vertical = runtime::store_single(runtime::divide(kVerticalFactor, frequency_mhz));
  runtime::check_arithmetic(kVerticalStored);
  const Single top_wire = runtime::store_single(runtime::multiply(kSectionCount, section));
  runtime::check_arithmetic(kTopWireStored);

  AntennaDimensions dimensions;
  dimensions.section_cm = whole_centimetres(section);
  runtime::check_arithmetic(kSectionCmStored);
  dimensions.vertical_cm = whole_centimetres(vertical);
  runtime::check_arithmetic(kVerticalCmStored);
  dimensions.top_wire_cm = whole_centimetres(top_wire);
  runtime::check_arithmetic(kTopWireCmStored);
  return dimensions;
}

}  // namespace app
