// The three lengths of the antenna for typed frequencies: the worked
// values, the shown texts, the overflow check points and the ties.
#include "app/antenna_dimensions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "console/numbers/number_display.h"
#include "console/numbers/number_syntax.h"
#include "runtime/arithmetic/arithmetic.h"
#include "runtime/arithmetic/run_time_error.h"
#include "tests/support/error_trap.h"
#include "tests/support/typed_frequency.h"

namespace {

using runtime::Single;

using test_support::typed_frequency;

// The text the result page shows for a length field: field / 100.
std::string shown(Single field_cm) {
  return std::string(console::format_number(runtime::divide(field_cm, 100)).view());
}

class AntennaDimensionsTest : public ::testing::Test {
 protected:
  test_support::ErrorTrap trap;
};

struct WorkedFrequency {
  const char* frequency;
  Single section_cm;
  Single vertical_cm;
  Single top_wire_cm;
};

TEST_F(AntennaDimensionsTest, WorkedFrequencies) {
  // clang-format off
  const WorkedFrequency rows[] = {
      {"1.85", 8143, 3951, 16285},  // the top wire is doubled before the section is rounded
      {"3.5", 4304, 2089, 8608},
      {"3.7", 4071, 1976, 8143},
      {"7.05", 2137, 1037, 4273},
      {"14.2", 1061, 515, 2122},
      {"1", 15064, 7310, 30128},
      {"100", 151, 73, 301},
      {"1000000", 0, 0, 0},
  };
  // clang-format on
  for (const WorkedFrequency& row : rows) {
    SCOPED_TRACE(row.frequency);
    const app::AntennaDimensions d = app::compute_dimensions(typed_frequency(row.frequency));
    EXPECT_EQ(d.section_cm, row.section_cm);
    EXPECT_EQ(d.vertical_cm, row.vertical_cm);
    EXPECT_EQ(d.top_wire_cm, row.top_wire_cm);
  }
}

struct ShownFrequency {
  const char* frequency;
  const char* section;
  const char* vertical;
  const char* top_wire;
};

TEST_F(AntennaDimensionsTest, ShownLengths) {
  // clang-format off
  const ShownFrequency rows[] = {
      {"3.7", " 40.71 ", " 19.76 ", " 81.43 "},
      {"1.85", " 81.43 ", " 39.51 ", " 162.85 "},
      {"1", " 150.64 ", " 73.1 ", " 301.28 "},
      {"100", " 1.51 ", " .73 ", " 3.01 "},
      {"1000000", " 0 ", " 0 ", " 0 "},
  };
  // clang-format on
  for (const ShownFrequency& row : rows) {
    SCOPED_TRACE(row.frequency);
    const app::AntennaDimensions d = app::compute_dimensions(typed_frequency(row.frequency));
    EXPECT_EQ(shown(d.section_cm), row.section);
    EXPECT_EQ(shown(d.vertical_cm), row.vertical);
    EXPECT_EQ(shown(d.top_wire_cm), row.top_wire);
  }
}

// A frequency far below 1 MHz gives lengths beyond 10^16 cm, shown in the
// exponent form with a computed power of ten.
TEST_F(AntennaDimensionsTest, TinyFrequencyShowsTheExponentForm) {
  const app::AntennaDimensions d = app::compute_dimensions(typed_frequency("1E-30"));
  EXPECT_EQ(shown(d.vertical_cm), " 7.310000031719031E+031 ");
}

struct OverflowFrequency {
  const char* frequency;
  std::uint32_t location;  // 0: no error
};

TEST_F(AntennaDimensionsTest, TooSmallFrequenciesOverflowAtTheirStore) {
  // clang-format off
  const OverflowFrequency rows[] = {
      {"1E-37", 229},  {"4.4E-37", 229},  // section
      {"4.5E-37", 263}, {"5E-37", 263},  {"8.8E-37", 263},  // top wire
      {"8.9E-37", 283}, {"1E-35", 283},  {"4.4E-35", 283},  // section_cm
      {"4.5E-35", 323}, {"5E-35", 323},  {"8.8E-35", 323},  // top_wire_cm
      {"8.9E-35", 0},   {"9E-35", 0},
  };
  // clang-format on
  for (const OverflowFrequency& row : rows) {
    SCOPED_TRACE(row.frequency);
    const Single frequency = typed_frequency(row.frequency);
    try {
      app::compute_dimensions(frequency);
      EXPECT_EQ(row.location, 0u) << "no run-time error";
    } catch (const test_support::RaisedRunTimeError& raised) {
      EXPECT_EQ(raised.number, 6);
      EXPECT_EQ(raised.location, row.location);
    }
    runtime::error_state() = runtime::ErrorState{};
  }
}

// Frequencies whose section is exactly 0.125 m or 0.375 m: 100 x section
// lies halfway between two whole centimetres and goes to the even one.
TEST_F(AntennaDimensionsTest, HalfCentimetresRoundToEven) {
  struct Row {
    const char* frequency;
    Single section_m;  // the stored section, checked first
    Single section_cm;
    Single top_wire_cm;
  };
  // clang-format off
  const Row rows[] = {
      {"1205.12", 0.125f, 12, 25},    // 12.5 to 12
      {"401.70667", 0.375f, 38, 75},  // 37.5 to 38
  };
  // clang-format on
  for (const Row& row : rows) {
    SCOPED_TRACE(row.frequency);
    const Single frequency = typed_frequency(row.frequency);
    ASSERT_EQ(runtime::store_single(runtime::divide(150.64, frequency)), row.section_m);
    const app::AntennaDimensions d = app::compute_dimensions(frequency);
    EXPECT_EQ(d.section_cm, row.section_cm);
    EXPECT_EQ(d.top_wire_cm, row.top_wire_cm);
  }
  EXPECT_EQ(runtime::round_to_integer(12.5L), 12);
  EXPECT_EQ(runtime::round_to_integer(13.5L), 14);
}

}  // namespace
