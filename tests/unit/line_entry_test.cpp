// The line entry on the 80 x 25 model: where the typed text lands, the
// editing keys, the cursor mark, and taking the number from the line.
#include "console/keys/line_entry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "app/intro_screen.h"
#include "tests/support/case_names.h"
#include "tests/support/extended_values.h"
#include "tests/support/model_rows.h"
#include "tests/support/scripted_keys.h"

namespace {

using console::EntryLine;
using console::KeyPress;
using console::TextScreen;
using test_support::ScriptedKeys;

using test_support::row_text;

// Keys that also record whether the cursor mark was shown at each key taken.
class WatchedKeys : public ScriptedKeys {
 public:
  // The screen is held by reference, so it must outlive these keys. The fixture's screen does, as
  // each test makes its keys locally.
  WatchedKeys(const TextScreen& screen, std::string_view text)
      : ScriptedKeys(text), screen_(screen) {}
  // The mark is sampled before the base class hands over the key, so a request made after the
  // script has run out is recorded too, even if the base call throws.
  std::optional<KeyPress> take_key() override {
    visible_at_each_key.push_back(screen_.is_cursor_visible());
    return ScriptedKeys::take_key();
  }
  std::vector<bool> visible_at_each_key;

 private:
  const TextScreen& screen_;
};

// The frequency entry as the program makes it: prompt at row 16, column 1.
struct FrequencyEntry : ::testing::Test {
  // A failed ASSERT here is fatal, so the test body is skipped rather than run from a wrong start
  // position.
  void SetUp() override { ASSERT_TRUE(screen.locate_cursor(16, 1)); }
  void enter(ScriptedKeys& keys) {
    console::read_entry_line(screen, keys, line, app::kFrequencyPrompt);
  }
  TextScreen screen;
  EntryLine line;
};

TEST_F(FrequencyEntry, The25thCharacterWrapsAndBackspaceErasesIt) {
  // The prompt takes 56 columns, so 24 characters fill columns 57 to 80 of row 16 and the b lands
  // at row 17, column 1. The backspace takes back only the b, leaving 24 in the line and the
  // cursor on row 17.
  ScriptedKeys keys(std::string(24, 'a') + "b\b");
  // The script ends inside the entry, so the screen shows that moment.
  EXPECT_THROW(enter(keys), test_support::KeysExhausted);
  EXPECT_EQ(screen.cell(16, 80).character, 'a');
  EXPECT_EQ(screen.cell(17, 1).character, ' ');
  EXPECT_EQ(screen.cursor_row(), 17);
  EXPECT_EQ(screen.cursor_column(), 1);
  EXPECT_EQ(line.length, 24);
}

TEST_F(FrequencyEntry, ASecondBackspaceErasesColumn80OfTheRowAbove) {
  // The first backspace removes the 25th character from row 17, column 1. The second has to step
  // back over the row edge to column 80 of row 16, so 25 - 2 = 23 characters remain.
  ScriptedKeys keys(std::string(25, 'a') + "\b\b");
  EXPECT_THROW(enter(keys), test_support::KeysExhausted);
  EXPECT_EQ(screen.cell(16, 80).character, ' ');
  EXPECT_EQ(screen.cell(16, 79).character, 'a');
  EXPECT_EQ(screen.cursor_row(), 16);
  EXPECT_EQ(screen.cursor_column(), 80);
  EXPECT_EQ(line.length, 23);
}

TEST_F(FrequencyEntry, TheLineHoldsAtMost255Characters) {
  // The 8 is the 256th character and must be dropped without ending the entry, as the Enter after
  // it still has to be taken.
  ScriptedKeys keys(std::string(255, '7') + "8\r");
  enter(keys);
  EXPECT_EQ(line.length, 255);
  EXPECT_EQ(line.view(), std::string(255, '7'));
  EXPECT_EQ(row_text(screen, 16).substr(56), std::string(24, '7'));
  EXPECT_EQ(row_text(screen, 17), std::string(80, '7'));
  EXPECT_EQ(row_text(screen, 18), std::string(80, '7'));
  // The 255 digits spread as 24 on row 16, 80 each on rows 17 and 18, and the remaining 71 here. A
  // stored or shown 8 would appear in column 72.
  EXPECT_EQ(row_text(screen, 19), std::string(71, '7') + std::string(9, ' '));
  // Enter then moves to the row below.
  EXPECT_EQ(screen.cursor_row(), 20);
  EXPECT_EQ(screen.cursor_column(), 1);
}

TEST_F(FrequencyEntry, EscErasesTheWholeLineAndTheEntryGoesOn) {
  ScriptedKeys keys("123\x1b");
  EXPECT_THROW(enter(keys), test_support::KeysExhausted);
  EXPECT_EQ(line.length, 0);
  EXPECT_EQ(screen.cursor_row(), 16);
  EXPECT_EQ(screen.cursor_column(), 57);
  EXPECT_EQ(row_text(screen, 16).substr(56), std::string(24, ' '));

  // The exception cut the first entry off before its Enter, so the complete run gets a fresh
  // screen. The line is shared and already empty.
  TextScreen again;
  ASSERT_TRUE(again.locate_cursor(16, 1));
  // The literal is split because a hex escape takes in every hex digit that follows: written as
  // one, the 4 would become part of the escape.
  ScriptedKeys typed(
      "123\x1b"
      "4\r");
  console::read_entry_line(again, typed, line, app::kFrequencyPrompt);
  EXPECT_EQ(line.view(), "4");
  EXPECT_EQ(console::next_entry_number(line), 4.0L);
}

TEST_F(FrequencyEntry, EnterAfterAFullRowLeavesTheNextRowEmpty) {
  // The 24th digit fills column 80 and the cursor wraps to row 17 at once. Enter then moves on
  // from there to row 18, so row 17 stays blank.
  ScriptedKeys keys(std::string(24, '1') + "\r");
  enter(keys);
  EXPECT_EQ(row_text(screen, 17), std::string(80, ' '));
  EXPECT_EQ(screen.cursor_row(), 18);
  EXPECT_EQ(screen.cursor_column(), 1);
}

TEST_F(FrequencyEntry, PromptStandsOnRow16AndTypingStartsInColumn57) {
  ScriptedKeys keys("3.7\r");
  enter(keys);
  // The widths add up to the whole row: 20 blanks, 36 characters of question with its trailing
  // blank, 3 typed and 21 blanks make 80.
  EXPECT_EQ(row_text(screen, 16), std::string(20, ' ') + "What frequensy in MHz do you want ? 3.7" +
                                      std::string(21, ' '));
  EXPECT_EQ(screen.cursor_row(), 17);
  EXPECT_EQ(screen.cursor_column(), 1);
}

TEST_F(FrequencyEntry, CursorIsShownDuringTheEntryOnlyAndRestoredAfterwards) {
  WatchedKeys keys(screen, "12\r");
  enter(keys);
  // Without this check an empty record would let the loop below pass without testing anything.
  ASSERT_FALSE(keys.visible_at_each_key.empty());
  for (bool visible : keys.visible_at_each_key) EXPECT_TRUE(visible);
  EXPECT_FALSE(screen.is_cursor_visible());

  // A mark that was shown before the entry stays shown after it.
  screen.set_cursor_visible(true);
  // A lone Enter is enough here, since only the state of the mark after the entry matters.
  ScriptedKeys more("\r");
  enter(more);
  EXPECT_TRUE(screen.is_cursor_visible());
}

TEST_F(FrequencyEntry, LeftArrowErasesLikeBackspace) {
  // The line goes from 12 to 1 on the left arrow, then to 15. The 5 takes the column the 2 was
  // erased from, so the column after it is blank.
  ScriptedKeys keys("12");
  keys.press_extended(console::kKeyCodeLeft);
  keys.type("5\r");
  enter(keys);
  EXPECT_EQ(line.view(), "15");
  EXPECT_EQ(row_text(screen, 16).substr(56, 3), "15 ");
}

TEST_F(FrequencyEntry, EditingKeysOnAnEmptyLineDoNothing) {
  ScriptedKeys keys("\b\x1b");
  keys.press_extended(console::kKeyCodeLeft);
  keys.type("\r");
  enter(keys);
  EXPECT_EQ(line.length, 0);
  // The erasing keys must stop at the start of the typed text, or they would eat into the prompt's
  // 56 columns.
  EXPECT_EQ(row_text(screen, 16).substr(0, 56), app::kFrequencyPrompt);
  EXPECT_EQ(row_text(screen, 15), std::string(80, ' '));
}

TEST_F(FrequencyEntry, IgnoredKeysAreNeitherStoredNorShown) {
  ScriptedKeys keys;
  keys.type("1");
  // Tab, Ctrl+J, Ctrl+C, Ctrl+Backspace, Ctrl+A, bytes above 126.
  keys.type(std::string_view("\t\n\x03\x7f\x01\x80\xb3\xff", 8));
  keys.press_extended(console::kKeyCodeRight);
  keys.press_extended(console::kKeyCodeUp);
  // Extended keys are given by key code with no character, so none of them may reach the line as
  // text.
  keys.press_extended(59);  // F1
  keys.press_extended(83);  // Delete
  keys.press_extended(16);  // Alt+Q
  keys.type("2\r");
  enter(keys);
  EXPECT_EQ(line.view(), "12");
  // The 2 stands directly after the 1, which shows that the ignored keys did not move the cursor
  // either.
  EXPECT_EQ(row_text(screen, 16).substr(56), "12" + std::string(22, ' '));
}

TEST(EntryPrompt, IsWrittenWithoutTheFitRuleFromWhereverTheCursorStands) {
  TextScreen screen;
  ASSERT_TRUE(screen.locate_cursor(24, 70));
  EntryLine line;
  ScriptedKeys keys("\r");
  console::read_entry_line(screen, keys, line, app::kFrequencyPrompt);
  // 11 bytes on row 24, then a wrap that scrolls, then Enter's line end that
  // scrolls again: they are on rows 22 and 23 now.
  EXPECT_EQ(row_text(screen, 22).substr(69), std::string(11, ' '));
  // Columns 70 to 80 took the first 11 of the prompt's 56 bytes, so the other 45 start in column 1
  // of the next row.
  EXPECT_EQ(row_text(screen, 23).substr(0, 45), app::kFrequencyPrompt.substr(11));
  EXPECT_EQ(row_text(screen, 24), std::string(80, ' '));
  EXPECT_EQ(screen.cursor_row(), 24);
  EXPECT_EQ(screen.cursor_column(), 1);
}

TEST(EntryAtTheEndOfInput, EntersTypedTextOnlyWhenTheInputEndedInOrder) {
  struct Case {
    // The row with three backspaces erases all it typed, so it must count as an empty line and not
    // as an entry.
    const char* typed;
    console::InputEnd end;
    bool entered;
    int cursor_row;  // 17 when the line was ended, 16 when not
  };
  // clang-format off
  const Case cases[] = {
      {"3.7", console::InputEnd::kEnded, true, 17},
      {"", console::InputEnd::kEnded, false, 16},
      {"3.7\x08\x08\x08", console::InputEnd::kEnded, false, 16},
      {"3.7", console::InputEnd::kHangUp, false, 16},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    TextScreen screen;
    ASSERT_TRUE(screen.locate_cursor(16, 1));
    EntryLine line;
    std::string typed = c.typed;
    ScriptedKeys keys(typed);
    keys.end_input(c.end);
    EXPECT_EQ(console::read_entry_line(screen, keys, line, app::kFrequencyPrompt), c.entered);
    // Text entered by the end of the input also ends its line as Enter would, while a refused
    // entry leaves the cursor on the prompt's row.
    EXPECT_EQ(screen.cursor_row(), c.cursor_row);
    EXPECT_FALSE(screen.is_cursor_visible());
  }
}

struct NumberFromLine {
  const char* typed;
  const char* value;  // decimal, rounded once to 64 bits
};

class NextEntryNumber : public ::testing::TestWithParam<NumberFromLine> {};

TEST_P(NextEntryNumber, TakesTheNumberAfterBlanks) {
  const NumberFromLine& c = GetParam();
  EntryLine line;
  const std::string typed = c.typed;
  typed.copy(line.text, typed.size());
  line.length = static_cast<int>(typed.size());
  const runtime::Extended value = console::next_entry_number(line);
  EXPECT_EQ(value, test_support::extended_of_text(c.value)) << '"' << c.typed << '"';
  EXPECT_FALSE(runtime::sign_bit(value)) << '"' << c.typed << '"';
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    TypedLines, NextEntryNumber,
    ::testing::Values(NumberFromLine{"", "0"}, NumberFromLine{"      ", "0"}, NumberFromLine{"7", "7"},
                      NumberFromLine{"   7", "7"}, NumberFromLine{"\t\n7", "7"},
                      NumberFromLine{"7 MHz", "7"}, NumberFromLine{"7MHz", "7"},
                      NumberFromLine{"7DM", "0"}, NumberFromLine{"MHz 7", "0"}, NumberFromLine{"1,5", "1"},
                      NumberFromLine{"1 ,  5", "1"}, NumberFromLine{"1.2.3", "1.2"},
                      NumberFromLine{".5", "0.5"}, NumberFromLine{"5.", "5"}),
    test_support::named_by(&NumberFromLine::typed));
// clang-format on

}  // namespace
