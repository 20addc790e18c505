#include "app/antenna_dimensions.h"

#include <cstdint>

#include "app/check_points.h"
#include "runtime/arithmetic/run_time_error.h"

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
template <typename Operations>
Single whole_centimetres(Operations ops, Single metres) {
  return ops.store_single(ops.round_to_integer(ops.multiply(kCentimetresPerMetre, metres)));
}

// Stores the whole centimetres of a length, checked at `location`.
Single stored_centimetres(Single metres, std::uint32_t location) {
  const Single centimetres =
      runtime::run_step([&](auto ops) { return whole_centimetres(ops, metres); });
  runtime::check_arithmetic(location);
  return centimetres;
}

}  // namespace

AntennaDimensions compute_dimensions(Single frequency_mhz) {
  const Single section = runtime::run_step(
      [&](auto ops) { return ops.store_single(ops.divide(kSectionFactor, frequency_mhz)); });
  runtime::check_arithmetic(kSectionStored);
  const Single vertical = runtime::run_step(
      [&](auto ops) { return ops.store_single(ops.divide(kVerticalFactor, frequency_mhz)); });
  runtime::check_arithmetic(kVerticalStored);
  const Single top_wire = runtime::run_step(
      [&](auto ops) { return ops.store_single(ops.multiply(kSectionCount, section)); });
  runtime::check_arithmetic(kTopWireStored);

  AntennaDimensions dimensions;
  dimensions.section_m = section;
  dimensions.vertical_m = vertical;
  dimensions.top_wire_m = top_wire;
  dimensions.section_cm = stored_centimetres(section, kSectionCmStored);
  dimensions.vertical_cm = stored_centimetres(vertical, kVerticalCmStored);
  dimensions.top_wire_cm = stored_centimetres(top_wire, kTopWireCmStored);
  return dimensions;
}

}  // namespace app
