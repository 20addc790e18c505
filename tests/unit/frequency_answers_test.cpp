// The answers of the script forms to one frequency: which texts are taken as
// a frequency, and that the table line shows exactly the lengths of the
// result page, checked against MPFR over the whole range of frequencies.

#include "app/frequency_answers.h"

#include <gtest/gtest.h>
#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "app/checked_printing.h"
#include "app/frequency_text.h"
#include "app/result_screen.h"
#include "app/table_line.h"
#include "console/numbers/number_syntax.h"
#include "console/screen/plain_page.h"
#include "console/screen/text_screen.h"
#include "runtime/arithmetic/arithmetic.h"
#include "tests/support/case_names.h"
#include "tests/support/error_trap.h"
#include "tests/support/mpfr_number.h"
#include "tests/support/power_of_ten_bound.h"
#include "tests/support/whole_range_frequency.h"

namespace app {
namespace {

using runtime::Extended;
using runtime::Single;
using test_support::MpfrNumber;

// --- read_frequency_text ----------------------------------------------------

struct TakenCase {
  const char* text;
  const char* number;  // the bytes kept as the frequency's text
  Extended value;
};

void PrintTo(const TakenCase& c, std::ostream* out) { *out << "'" << c.text << "'"; }

class TakenFrequency : public testing::TestWithParam<TakenCase> {};

TEST_P(TakenFrequency, KeepsTheNumberWithoutItsBlanksAndItsValue) {
  const TakenCase& c = GetParam();
  const std::optional<FrequencyText> frequency = read_frequency_text(c.text);
  ASSERT_TRUE(frequency.has_value());
  EXPECT_EQ(frequency->text, c.number);
  EXPECT_EQ(frequency->value, c.value);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Table, TakenFrequency,
    testing::Values(TakenCase{"7", "7", 7}, TakenCase{" 7", "7", 7}, TakenCase{"7 ", "7", 7},
                    TakenCase{"\t 2.5 \t", "2.5", 2.5L}, TakenCase{"\n25E-1\n", "25E-1", 2.5L},
                    TakenCase{"+5", "+5", 5}, TakenCase{"5.", "5.", 5}, TakenCase{".5", ".5", 0.5L},
                    TakenCase{"1d3", "1d3", 1000}, TakenCase{"&H1F", "&H1F", 31},
                    TakenCase{"&10", "&10", 8}, TakenCase{"&B101", "&B101", 5},
                    TakenCase{"34E17", "34E17", 3.4E18L}, TakenCase{"1E18", "1E18", 1E18L}),
    [](const testing::TestParamInfo<TakenCase>& info) {
      return test_support::row_name(info.index, info.param.text);
    });
// clang-format on

class RefusedText : public testing::TestWithParam<const char*> {};

TEST_P(RefusedText, IsNoFrequency) { EXPECT_FALSE(read_frequency_text(GetParam()).has_value()); }

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Table, RefusedText,
    testing::Values("", " ", "\t\n", "3,7", "7 MHz", "7MHz", "7DM", "1.2.3", "3.7 4", "3 .7",
                    "abc", "MHz 7", ".", "+", "-", "- 5", "--5", "1E", "1E-", "1E307", "&",
                    "&H", "&O8", "&H10000", "-&H10", "1234567890123456789", "3.7\r", "3.7\v",
                    "0", "-0", "0E5", "-1", "-3.7", "&HFFFF", "&H8000", "1E-46", "-1E-46"),
    [](const testing::TestParamInfo<const char*>& info) {
      return test_support::row_name(info.index, info.param);
    });
// clang-format on

// Near the smallest Single a text is taken exactly when it is not stored as
// zero: the store itself is the oracle.
TEST(ReadFrequencyText, TakesAValueExactlyWhenItsStoreIsAboveZero) {
  test_support::ErrorTrap trap;
  for (const char* text : {"7E-46", "7.006E-46", "7.00649E-46", "7.0064923E-46", "7.00650E-46",
                           "7.01E-46", "1E-45", "1.4E-45", "2.1E-45", "1E-44"}) {
    SCOPED_TRACE(text);
    const std::string_view view(text);
    const Extended value = console::parse_number_text(view.data(), view.size()).value;
    EXPECT_EQ(read_frequency_text(text).has_value(), runtime::store_single(value) > 0);
  }
  EXPECT_FALSE(read_frequency_text("7E-46").has_value());
  EXPECT_TRUE(read_frequency_text("7.01E-46").has_value());
}

// --- the table line against the page ----------------------------------------

// Returns the number texts in front of each " m." of the screen, in reading
// order, without their blanks: the lengths as the page shows them. The rows
// are read as one text, as an item that does not fit its row goes on at the
// start of the next (a long number, or the "m." after it).
std::vector<std::string> shown_lengths(const console::TextScreen& screen) {
  std::string text;
  for (int row = 1; row <= console::kScreenRows; ++row) {
    for (int column = 1; column <= console::kScreenColumns; ++column) {
      text += static_cast<char>(screen.cell(row, column).character);
    }
  }
  std::vector<std::string> lengths;
  for (std::size_t unit = text.find(" m."); unit != std::string::npos;
       unit = text.find(" m.", unit + 1)) {
    // A wrapped "m." may leave blank cells between the number and itself.
    const std::size_t end = text.find_last_not_of(' ', unit) + 1;
    const std::size_t start = text.rfind(' ', end - 1) + 1;
    lengths.push_back(text.substr(start, end - start));
  }
  return lengths;
}

std::vector<std::string> split_line(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (std::size_t tab = line.find('\t'); tab != std::string::npos; tab = line.find('\t', start)) {
    fields.push_back(line.substr(start, tab - start));
    start = tab + 1;
  }
  fields.push_back(line.substr(start, line.size() - 1 - start));  // without the line end
  return fields;
}

struct Tally {
  int frequencies = 0;
  int rounded_digits = 0;  // lengths whose exact value in metres has more than 16 digits
  int exponent_forms = 0;  // lengths shown with an exponent
};

// Checks a shown length against MPFR: it is the stored centimetres divided
// by 100, rounded to 16 significant digits.
void expect_rounded_length(const std::string& shown, Single centimetres, Tally& tally) {
  MpfrNumber exact(128);  // centimetres / 100 to 128 bits: far closer than the 16th digit
  mpfr_set_flt(exact, centimetres, MPFR_RNDN);
  mpfr_div_ui(exact, exact, 100, MPFR_RNDN);
  if (mpfr_zero_p(exact)) {
    EXPECT_EQ(shown, "0");
    return;
  }
  // The decimal of the exact quotient: with more than 16 digits the page
  // must round it.
  mpfr_exp_t exponent = 0;
  char* digits = mpfr_get_str(nullptr, &exponent, 10, 40, exact, MPFR_RNDN);
  std::string all(digits);
  mpfr_free_str(digits);
  all.erase(all.find_last_not_of('0') + 1);
  if (all.size() > 16) ++tally.rounded_digits;
  if (shown.find('E') != std::string::npos) ++tally.exponent_forms;

  // Built by appending, which GCC 12 at -O3 does not misread as an
  // overlapping copy.
  std::string text;
  if (!shown.empty() && shown[0] == '.') text += '0';
  text += shown;
  MpfrNumber value(128);
  ASSERT_EQ(mpfr_set_str(value, text.c_str(), 10, MPFR_RNDN), 0) << shown;
  std::size_t significant = 0;
  bool leading = true;
  for (const char c : shown.substr(0, shown.find('E'))) {
    if (c >= '1' && c <= '9') leading = false;
    if (c >= '0' && c <= '9' && !leading) ++significant;
  }
  EXPECT_LE(significant, 16u) << shown;
  // |shown - exact| at most half a unit of the 16th digit, with room for the
  // display's 64-bit quotient and scaling: a few units of roundoff, and the
  // error of a power of ten that is not exact (the power for 10^j, j = 15
  // minus the decimal exponent, the estimate of which may be one off).
  const int j = 15 - (static_cast<int>(exponent) - 1);
  const long double power_error =
      std::max({test_support::power_of_ten_bound(j - 1), test_support::power_of_ten_bound(j),
                test_support::power_of_ten_bound(j + 1)});
  MpfrNumber difference(128);
  mpfr_sub(difference, value, exact, MPFR_RNDN);
  mpfr_abs(difference, difference, MPFR_RNDN);
  MpfrNumber bound(128);
  mpfr_set_ui(bound, 10, MPFR_RNDN);
  mpfr_pow_si(bound, bound, static_cast<long>(exponent) - 16, MPFR_RNDN);
  mpfr_div_ui(bound, bound, 2, MPFR_RNDU);
  MpfrNumber slack(128);
  mpfr_abs(slack, exact, MPFR_RNDU);
  mpfr_mul_d(slack, slack,
             static_cast<double>((power_error + 4 * test_support::kUnitRoundoff) * (1 + 0x1p-40L)),
             MPFR_RNDU);
  mpfr_add(bound, bound, slack, MPFR_RNDU);
  EXPECT_LE(mpfr_cmp(difference, bound), 0) << shown << " for " << centimetres << " cm";
}

void expect_table_matches_page(const std::string& typed, Tally& tally) {
  SCOPED_TRACE(typed);
  ++tally.frequencies;
  const std::optional<FrequencyText> frequency = read_frequency_text(typed);
  ASSERT_TRUE(frequency.has_value());
  const AntennaDimensions dimensions = compute_frequency(frequency->value);
  std::string line;
  append_table_line(frequency->text, dimensions, line);
  console::TextScreen screen;
  std::string page;
  write_result_page(screen, dimensions, page);

  const std::vector<std::string> fields = split_line(line);
  const std::vector<std::string> shown = shown_lengths(screen);
  ASSERT_EQ(fields.size(), 4u) << line;
  ASSERT_EQ(shown.size(), 6u) << page;
  EXPECT_EQ(fields[0], frequency->text);
  // The page: the top wire, two sections, three verticals.
  EXPECT_EQ(fields[1], shown[0]);
  EXPECT_EQ(fields[2], shown[1]);
  EXPECT_EQ(fields[2], shown[2]);
  EXPECT_EQ(fields[3], shown[3]);
  EXPECT_EQ(fields[3], shown[4]);
  EXPECT_EQ(fields[3], shown[5]);
  expect_rounded_length(fields[1], dimensions.top_wire_cm, tally);
  expect_rounded_length(fields[2], dimensions.section_cm, tally);
  expect_rounded_length(fields[3], dimensions.vertical_cm, tally);
  // The page as written is the screen's plain page.
  std::string plain;
  console::write_plain_page(screen, plain);
  EXPECT_EQ(page, plain);
}

TEST(TableLine, ShowsTheLengthsOfThePageForWorkedAndEdgeFrequencies) {
  test_support::ErrorTrap trap;
  Tally tally;
  for (const char* text : {"1.85", "3.5", "3.7", "7.05", "14.2", "1", "100", "1000000", "1E7",
                           "0.001", "1E-12", "1E-20", "1E-30", "9E-35", "&H7FFF", " 3.7 "}) {
    expect_table_matches_page(text, tally);
  }
}

// Frequencies spread over the whole range, from lengths that round to zero
// to the largest that a Single holds, typed with 1 to 8 digits.
TEST(TableLine, ShowsTheLengthsOfThePageOverTheWholeRange) {
  test_support::ErrorTrap trap;
  std::mt19937_64 random(37);
  Tally tally;
  for (int round = 0; round < 3000; ++round) {
    const std::string typed = test_support::whole_range_frequency_text(random);
    expect_table_matches_page(typed, tally);
  }
  // The sample holds many lengths that the display must round to 16 digits,
  // and many in the exponent form.
  EXPECT_GT(tally.rounded_digits, 1000);
  EXPECT_GT(tally.exponent_forms, 1000);
  RecordProperty("rounded_digits", tally.rounded_digits);
}

// The text of a length is that of its extended quotient: written from the
// whole centimetres where they are a whole number below 2^24 (every one of
// them is checked against format_number in the number display's tests), and
// the quotient's own elsewhere.
TEST(ShownLengthText, IsTheTextOfTheQuotientOfEveryLength) {
  test_support::ErrorTrap trap;
  std::vector<runtime::Single> lengths = {
      0.0F,        -0.0F,       1.0F,        7.0F,  9.0F,  10.0F, 99.0F, 100.0F,
      16777215.0F, 16777216.0F, 16777218.0F, 1e30F, 12.5F, 0.5F,  -1.0F, 3e38F};
  std::mt19937 random(24);
  for (int i = 0; i < 100000; ++i) {
    lengths.push_back(static_cast<runtime::Single>(random() % (1u << 24)));
  }
  for (const runtime::Single length : lengths) {
    ASSERT_EQ(shown_length_text(length, 0).view(), number_text(shown_metres(length), 0).view())
        << length << " cm";
  }
}

// --- compute_frequency --------------------------------------------------------

struct ErrorCase {
  const char* text;
  std::uint32_t location;  // where the overflow is found
};

class FrequencyError : public testing::TestWithParam<ErrorCase> {};

TEST_P(FrequencyError, IsRaisedWhereTheTypedFrequencyRaisesIt) {
  test_support::ErrorTrap trap;
  const std::optional<FrequencyText> frequency = read_frequency_text(GetParam().text);
  ASSERT_TRUE(frequency.has_value());
  try {
    (void)compute_frequency(frequency->value);
    ADD_FAILURE() << "no run-time error";
  } catch (const test_support::RaisedRunTimeError& error) {
    EXPECT_EQ(error.number, runtime::kOverflow);
    EXPECT_EQ(error.location, GetParam().location);
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Table, FrequencyError,
    testing::Values(ErrorCase{"1E39", 175}, ErrorCase{"3.41E38", 175}, ErrorCase{"1E-37", 229},
                    ErrorCase{"5E-37", 263}, ErrorCase{"4E-35", 283}, ErrorCase{"8E-35", 323}),
    [](const testing::TestParamInfo<ErrorCase>& info) {
      return test_support::row_name(info.index, info.param.text);
    });
// clang-format on

}  // namespace
}  // namespace app
