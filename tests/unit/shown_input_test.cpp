// Text quoted in a message: what is shown of it, byte for byte, and where a
// long text is cut.

#include "runtime/decisions/shown_input.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "tests/support/case_names.h"

namespace runtime {
namespace {

struct ShownCase {
  const char* name;
  std::string text;
  std::string shown;
};

void PrintTo(const ShownCase& c, std::ostream* out) { *out << c.name; }

class ShownInput : public testing::TestWithParam<ShownCase> {};

TEST_P(ShownInput, ShowsEveryByteVisiblyAndCutsALongText) {
  const ShownCase& c = GetParam();
  const std::string shown = shown_input(c.text);
  EXPECT_EQ(shown, c.shown);
  for (const char byte : shown) {
    const auto code = static_cast<unsigned char>(byte);
    EXPECT_TRUE(code >= 0x20 && code != 0x7F) << "a control byte shown raw: " << int{code};
  }
}

const std::string k40(40, '7');

// `text` `times` times over.
std::string repeated(std::string_view text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Table, ShownInput,
    testing::Values(
        ShownCase{"empty", "", ""},
        ShownCase{"printable ASCII as it is", "3,7 MHz ~!", "3,7 MHz ~!"},
        ShownCase{"the backslash and the quote escaped", "a\\b'c", "a\\\\b\\'c"},
        // Control bytes, DEL and NUL: three octal digits each.
        ShownCase{"an OSC string", "\x1b]2;x\x07", "\\033]2;x\\007"},
        ShownCase{"a line feed, a tab, DEL", "a\nb\tc\x7f", "a\\012b\\011c\\177"},
        ShownCase{"NUL", std::string("1\0" "2", 3), "1\\0002"},
        // Well-formed UTF-8 as it is, from two to four bytes, up to U+10FFFF.
        ShownCase{"UTF-8 characters", "\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\xbb \xf4\x8f\xbf\xbf",
                  "\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\xbb \xf4\x8f\xbf\xbf"},
        ShownCase{"U+00A0, the first after the C1 controls", "\xc2\xa0", "\xc2\xa0"},
        // The C1 controls (CSI here) and every byte of invalid UTF-8.
        ShownCase{"a C1 control", "\xc2\x9b" "2J", "\\302\\2332J"},
        ShownCase{"a lone continuation byte", "\x80", "\\200"},
        ShownCase{"a character cut short", "\xe2\x82", "\\342\\202"},
        ShownCase{"a character cut by a printable byte", "\xe2\x82x", "\\342\\202x"},
        ShownCase{"an overlong form", "\xc0\xaf \xe0\x80\xaf", "\\300\\257 \\340\\200\\257"},
        ShownCase{"a surrogate", "\xed\xa0\x80", "\\355\\240\\200"},
        ShownCase{"beyond U+10FFFF", "\xf4\x90\x80\x80", "\\364\\220\\200\\200"},
        ShownCase{"bytes that never start a character", "\xf5\xff", "\\365\\377"},
        // At most 40 characters, a character counted once however it is shown.
        ShownCase{"40 characters whole", k40, k40},
        ShownCase{"41 characters cut", k40 + "8", k40 + "..."},
        ShownCase{"a long text cut", std::string(10000000, '1'), std::string(40, '1') + "..."},
        ShownCase{"escapes counted as characters", std::string(39, '1') + "\x1b\x1b",
                  std::string(39, '1') + "\\033..."},
        ShownCase{"UTF-8 counted as characters", std::string(39, '1') + "\xc3\xa9\xc3\xa9",
                  std::string(39, '1') + "\xc3\xa9..."},
        ShownCase{"C1 controls counted as characters", std::string(39, '1') + "\xc2\x9b\xc2\x9b",
                  std::string(39, '1') + "\\302\\233..."},
        ShownCase{"40 C1 controls whole", repeated("\xc2\x9b", 40), repeated("\\302\\233", 40)},
        ShownCase{"41 C1 controls cut", repeated("\xc2\x85", 41),
                  repeated("\\302\\205", 40) + "..."}),
    test_support::named_by(&ShownCase::name));
// clang-format on

}  // namespace
}  // namespace runtime
