// The check points of the calculator: each is the number that the run-time
// error report prints after "pgm-ctr:", one per place where a pending
// arithmetic fault (or an error of the number display) is acted on. They grow
// in the order in which the program reaches them.
#pragma once

#include <cstdint>

namespace app::check_points {

// clang-format off
inline constexpr std::uint32_t kFrequencyStored     = 175;  // the entered frequency stored
inline constexpr std::uint32_t kZeroTested          = 187;  // after the test for zero
inline constexpr std::uint32_t kNegativeTested      = 204;  // after the test for a negative value
inline constexpr std::uint32_t kSectionStored       = 229;  // section length in metres stored
inline constexpr std::uint32_t kVerticalStored      = 246;  // vertical length in metres stored
inline constexpr std::uint32_t kTopWireStored       = 263;  // top wire length in metres stored
inline constexpr std::uint32_t kSectionCmStored     = 283;  // section_cm stored
inline constexpr std::uint32_t kVerticalCmStored    = 303;  // vertical_cm stored
inline constexpr std::uint32_t kTopWireCmStored     = 323;  // top_wire_cm stored
inline constexpr std::uint32_t kTopWireShown        = 357;  // row 3: the number of top_wire_cm
inline constexpr std::uint32_t kTopWireItem         = 368;  // row 3: after the whole item
inline constexpr std::uint32_t kLeftSectionShown    = 390;  // row 5, column 18: the number
inline constexpr std::uint32_t kLeftSectionItem     = 401;  // row 5, column 18: after the item
inline constexpr std::uint32_t kRightSectionShown   = 423;  // row 5, column 45: the number
inline constexpr std::uint32_t kRightSectionItem    = 434;  // row 5, column 45: after the item
inline constexpr std::uint32_t kLeftVerticalShown   = 741;  // row 10, column 9: the number
inline constexpr std::uint32_t kLeftVerticalItem    = 752;  // row 10, column 9: after the item
inline constexpr std::uint32_t kMiddleVerticalShown = 774;  // row 10, column 36: the number
inline constexpr std::uint32_t kMiddleVerticalItem  = 785;  // row 10, column 36: after the item
inline constexpr std::uint32_t kRightVerticalShown  = 807;  // row 10, column 63: the number
inline constexpr std::uint32_t kRightVerticalItem   = 818;  // row 10, column 63: after the item
// clang-format on

// A cursor placement out of range: every placement of the pages is fixed and
// in range, so this error has no place of its own.
inline constexpr std::uint32_t kNoLocation = 0;

}  // namespace app::check_points
