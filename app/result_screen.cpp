#include "app/result_screen.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string_view>

#include "app/check_points.h"
#include "app/checked_printing.h"
#include "app/intro_screen.h"
#include "runtime/arithmetic/arithmetic.h"
#include "runtime/arithmetic/run_time_error.h"

namespace app {
namespace {

using namespace check_points;
using namespace std::string_view_literals;

// The drawing, in code page 437: B3 vertical, B4 right tee, B8 down-double
// corner, BF/C0/D9/DA corners, C1/C2 tees, C3 left tee, C4 horizontal,
// C5 cross, DB full block.
constexpr std::string_view kTopWire =
    "       "
    "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC2\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF"sv;
constexpr std::string_view kVerticals =
    "       \xB3                          \xB3                          \xB3"sv;
// clang-format off
constexpr std::string_view kTuningRows[] = {
    // row 13
    "                                  \xC5 Variable condenser of minimum 6 mm."sv,
    // row 14
    "                                  \xB3\xDA\xC4\xC4\xC4\xB4\xC3\xC4\xC4\xC4\xBF"
    " plate-spacing. 50-200 pF."sv,
    // row 15
    "         Tap from 9 turns 90 mm.  \xC0\xB4        \xC3\xC4\xC4\xBF"
    "                       "sv,
    // row 16
    "         coil of 50 mm. length.    \xC0\xB8\xB8\xB8\xB8\xB8\xB8\xB8\xB8\xB4 \xC4\xC1\xC4"
    "                      "sv,
    // row 17
    "                                         \xB3 \xDA\xD9 GND                      "sv,
    // row 18
    "                                         \xC0=\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB"
    " 50 Ohm to TX/RX"sv,
    // row 19
    "                                                              "sv,
    // row 20
    "   The antenna is to be tuned for minimal SWR by the coil and condencer unit."sv,
};
// clang-format on
constexpr std::string_view kClosingLine =
    "Push Q to end, or any other button for a new calculation."sv;
constexpr std::string_view kUnitText = "m."sv;

static_assert(kTopWire.size() == 62 && kVerticals.size() == 62);
static_assert(kTuningRows[0].size() == 71 && kTuningRows[1].size() == 71);
static_assert(kTuningRows[2].size() == 71 && kTuningRows[3].size() == 71);
static_assert(kTuningRows[4].size() == 71 && kTuningRows[5].size() == 71);
static_assert(kTuningRows[6].size() == 62 && kTuningRows[7].size() == 77);
static_assert(kClosingLine.size() == 57);

// One length on the page: where it stands, which field it shows, and the
// check locations of its number display and of the whole item.
struct ValueItem {
  int row;
  int column;
  runtime::Single AntennaDimensions::*field_cm;
  std::uint32_t display_location;
  std::uint32_t item_location;
};

// The lengths above the top wire: the whole wire, then each section.
// clang-format off
constexpr ValueItem kTopValues[] = {
    {3, 32, &AntennaDimensions::top_wire_cm, kTopWireShown, kTopWireItem},
    {5, 18, &AntennaDimensions::section_cm, kLeftSectionShown, kLeftSectionItem},
    {5, 45, &AntennaDimensions::section_cm, kRightSectionShown, kRightSectionItem},
};
// clang-format on

// The vertical lengths: they overwrite blanks of row 10, one column right
// of each vertical, after the drawing.
// clang-format off
constexpr ValueItem kVerticalValues[] = {
    {10, 9, &AntennaDimensions::vertical_cm, kLeftVerticalShown, kLeftVerticalItem},
    {10, 36, &AntennaDimensions::vertical_cm, kMiddleVerticalShown, kMiddleVerticalItem},
    {10, 63, &AntennaDimensions::vertical_cm, kRightVerticalShown, kRightVerticalItem},
};
// clang-format on

// Prints one length in metres at its place: the value, its unit and the
// line end, then the check.
void print_value_item(console::TextScreen& screen, const AntennaDimensions& dimensions,
                      const ValueItem& item) {
  locate_cursor(screen, item.row, item.column);
  screen.print_text(shown_length_text(dimensions.*item.field_cm, item.display_location).view());
  screen.print_text(kUnitText);
  screen.end_line();
  runtime::check_arithmetic(item.item_location);
}

// The texts of the page that are the same on every page, each printed from
// its place and followed by a line end: the title (row 1), the drawing
// (rows 6 to 20) and the closing line (row 22).
struct FixedText {
  int row;
  int column;
  std::string_view text;
};
constexpr FixedText kTitle = {1, 1, kTitleText};
constexpr FixedText kDrawing[] = {
    {6, 1, kTopWire},        {7, 1, kVerticals},      {8, 1, kVerticals},
    {9, 1, kVerticals},      {10, 1, kVerticals},     {11, 1, kVerticals},
    {12, 1, kVerticals},     {13, 1, kTuningRows[0]}, {14, 1, kTuningRows[1]},
    {15, 1, kTuningRows[2]}, {16, 1, kTuningRows[3]}, {17, 1, kTuningRows[4]},
    {18, 1, kTuningRows[5]}, {19, 1, kTuningRows[6]}, {20, 1, kTuningRows[7]}};
constexpr FixedText kClosing = {22, 10, kClosingLine};

// Whether a fixed text ends before column 80: its line end is then the only
// move to the next row.
constexpr bool ends_within_its_row(const FixedText& fixed) {
  return fixed.column - 1 + static_cast<int>(fixed.text.size()) < console::kScreenColumns;
}
static_assert(ends_within_its_row(kTitle) && ends_within_its_row(kClosing) &&
              std::all_of(std::begin(kDrawing), std::end(kDrawing), ends_within_its_row));

// The fixed texts printed once, on a screen of their own; every page takes
// their cells from it and prints only its lengths. No text reaches beyond
// its row, so its cells are those from its column on, as many as its bytes.
const console::TextScreen& fixed_texts() {
  static const console::TextScreen page = [] {
    console::TextScreen screen;
    const auto print = [&](const FixedText& fixed) {
      locate_cursor(screen, fixed.row, fixed.column);
      screen.print_text(fixed.text);
      screen.end_line();
    };
    print(kTitle);
    for (const FixedText& fixed : kDrawing) print(fixed);
    print(kClosing);
    return screen;
  }();
  return page;
}

// Puts a fixed text on the screen as printing it there does, and leaves the
// output position where its line end leaves it.
void show_fixed_text(console::TextScreen& screen, const FixedText& fixed) {
  const int last_column = fixed.column + static_cast<int>(fixed.text.size()) - 1;
  screen.copy_cells(fixed_texts(), fixed.row, fixed.column, last_column);
  locate_cursor(screen, fixed.row + 1, 1);
}

}  // namespace

runtime::Extended shown_metres(runtime::Single centimetres) {
  return runtime::divide(centimetres, 100);
}

console::NumberText shown_length_text(runtime::Single centimetres, std::uint32_t display_location) {
  // The whole number read from the Single's fields: no conversion, so no
  // switch of a rounding mode where the unit of Single is the x87 one.
  const auto bits = std::bit_cast<std::uint32_t>(centimetres);
  constexpr int kFractionBits = std::numeric_limits<runtime::Single>::digits - 1;  // 23
  constexpr int kBias = std::numeric_limits<runtime::Single>::max_exponent - 1;    // 127
  const int power = static_cast<int>(bits >> kFractionBits & 0xFF) - kBias;
  const std::uint32_t significand = (bits & ((1u << kFractionBits) - 1)) | 1u << kFractionBits;
  if ((bits & 0x7FFFFFFFu) == 0) return console::format_hundredths(0);  // either zero
  // Positive, from 1 to below 2^24 (= kHundredthsLimit), without a fraction.
  static_assert(console::kHundredthsLimit == 1u << (kFractionBits + 1));
  if ((bits >> 31) == 0 && power >= 0 && power <= kFractionBits &&
      (significand & ((1u << (kFractionBits - power)) - 1)) == 0) {
    return console::format_hundredths(significand >> (kFractionBits - power));
  }
  return number_text(shown_metres(centimetres), display_location);
}

void show_result_screen(console::TextScreen& screen, const AntennaDimensions& dimensions) {
  show_fixed_text(screen, kTitle);
  for (const ValueItem& item : kTopValues) print_value_item(screen, dimensions, item);
  for (const FixedText& fixed : kDrawing) show_fixed_text(screen, fixed);
  for (const ValueItem& item : kVerticalValues) print_value_item(screen, dimensions, item);
  show_fixed_text(screen, kClosing);
}

}  // namespace app
