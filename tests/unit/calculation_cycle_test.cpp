// The calculation cycle driven by typed-ahead keys on the screen model: the
// tests on the frequency, the decision on the key, and the run-time errors.
#include "app/calculation_cycle.h"

#include <gtest/gtest.h>

#include <string>

#include "app/check_points.h"
#include "tests/support/error_trap.h"
#include "tests/support/model_rows.h"
#include "tests/support/page_pictures.h"
#include "tests/support/scripted_keys.h"

namespace {

using app::CycleEnd;
using test_support::ScriptedKeys;
using test_support::shown_row;

using test_support::kIntroPagePicture;
using test_support::kResultPage37Picture;

// Row 16 of the introduction page up to the entry: the prompt and its blank.
const std::string kPromptRow = kIntroPagePicture[15] + " ";

struct Cycle : ::testing::Test {
  test_support::ErrorTrap trap;
  CycleEnd run(ScriptedKeys& keys) { return app::run_calculation_cycle(screen, keys, state); }
  console::TextScreen screen;
  app::CycleState state;
};

TEST_F(Cycle, ThreePointSevenShowsTheResultAndQEnds) {
  for (const char* quit : {"q", "Q"}) {
    ScriptedKeys keys(std::string("3.7\r") + quit);
    EXPECT_EQ(run(keys), CycleEnd::kQuitKey) << quit;
    for (int row = 1; row <= 25; ++row) {
      EXPECT_EQ(shown_row(screen, row), kResultPage37Picture[static_cast<std::size_t>(row - 1)])
          << "row " << row;
    }
    EXPECT_EQ(screen.cursor_row(), 23);
    EXPECT_EQ(screen.cursor_column(), 1);
    EXPECT_EQ(state.key, quit);
    EXPECT_EQ(keys.remaining(), 0u);
  }
}

TEST_F(Cycle, ANegativeFrequencyEndsWithoutAResultPage) {
  for (const char* typed : {"-3.7\r", "&HFFFF\r", "-1E-40\r"}) {
    ScriptedKeys keys(typed);
    EXPECT_EQ(run(keys), CycleEnd::kNegativeFrequency) << typed;
    std::string line = typed;
    line.pop_back();
    EXPECT_EQ(shown_row(screen, 16), kPromptRow + line);
    EXPECT_EQ(screen.cursor_row(), 17);
    EXPECT_EQ(screen.cursor_column(), 1);
  }
}

TEST_F(Cycle, ZeroAndTextThatIsNoNumberRedrawTheIntroduction) {
  for (const char* typed : {"0\r", "\r", "   \r", "MHz\r", "-0\r", "1E-46\r", "1E307\r"}) {
    ScriptedKeys keys(std::string(typed) + "-1\r");
    EXPECT_EQ(run(keys), CycleEnd::kNegativeFrequency) << typed;
    // The page was cleared and drawn again: only the second line is on it.
    EXPECT_EQ(shown_row(screen, 16), kPromptRow + "-1") << typed;
    EXPECT_EQ(shown_row(screen, 2), kIntroPagePicture[1]);
    EXPECT_EQ(shown_row(screen, 17), "");
  }
}

TEST_F(Cycle, EveryOtherKeyOnTheResultPageStartsANewPass) {
  // clang-format off
  const console::KeyPress other_keys[] = {
      {'x', 0}, {13, 0}, {27, 0}, {' ', 0}, {3, 0},  // x, Enter, Esc, space, Ctrl+C
      {0, 59},  {0, 72}, {0, 16}, {0, 134},          // F1, Up, Alt+Q, F12
  };
  // clang-format on
  for (const console::KeyPress key : other_keys) {
    ScriptedKeys keys("3.7\r");
    if (key.character != 0) {
      keys.type(std::string(1, static_cast<char>(key.character)));
    } else {
      keys.press_extended(key.key_code);
    }
    keys.type("-1\r");
    EXPECT_EQ(run(keys), CycleEnd::kNegativeFrequency)
        << int(key.character) << "/" << int(key.key_code);
    EXPECT_EQ(shown_row(screen, 16), kPromptRow + "-1");
  }
}

TEST_F(Cycle, KeysTypedWhileAPageIsDrawnAreTakenInOrderWithoutWaiting) {
  ScriptedKeys keys("3.7\rx1\rQ");
  EXPECT_EQ(run(keys), CycleEnd::kQuitKey);
  EXPECT_EQ(keys.waits(), 0);
  // The second pass computed 1 MHz.
  EXPECT_EQ(shown_row(screen, 3), "                                301.28 m.");
}

TEST_F(Cycle, TheResultPageWaitsForAKeyWhenNoneIsTyped) {
  ScriptedKeys keys("3.7\r");
  EXPECT_THROW(run(keys), test_support::KeysExhausted);
  EXPECT_EQ(keys.waits(), 1);
  EXPECT_EQ(shown_row(screen, 22), kResultPage37Picture[21]);
}

struct FaultCase {
  const char* typed;
  std::uint32_t location;
};

TEST_F(Cycle, FrequenciesBeyondTheSingleRangeEndWithError6AtTheirCheckPoint) {
  using namespace app::check_points;
  // clang-format off
  const FaultCase cases[] = {
      {"1E39\r", kFrequencyStored}, {"-1E39\r", kFrequencyStored},
      {"3.41E38\r", kFrequencyStored}, {"1E306\r", kFrequencyStored},
      {"1E-37\r", kSectionStored}, {"5E-37\r", kTopWireStored},
      {"1E-35\r", kSectionCmStored}, {"5E-35\r", kTopWireCmStored},
  };
  // clang-format on
  for (const FaultCase& c : cases) {
    ScriptedKeys keys(c.typed);
    try {
      run(keys);
      ADD_FAILURE() << c.typed << " did not end with a run-time error";
    } catch (const test_support::RaisedRunTimeError& end) {
      EXPECT_EQ(end.number, 6) << c.typed;
      EXPECT_EQ(end.location, c.location) << c.typed;
    }
  }
}

// Counts the result pages that waited for their answer.
struct PageCounter final : app::ResultPageWatcher {
  void result_page_waits() override { ++pages; }
  int pages = 0;
};

TEST_F(Cycle, TheEndOfInputEndsTheCycleAtItsNextWaitForAKey) {
  struct Case {
    const char* typed;
    console::InputEnd end;
    int result_pages;   // that waited for their answer
    int last_page_row;  // the row of the cursor at the end
  };
  // clang-format off
  const Case cases[] = {
      {"", console::InputEnd::kEnded, 0, 16},
      {"3.7\r", console::InputEnd::kEnded, 1, 23},
      {"3.7", console::InputEnd::kEnded, 1, 23},  // the unfinished entry is entered
      {"3.7", console::InputEnd::kHangUp, 0, 16},   // a lost input enters nothing
      {"3.7\r 7\r", console::InputEnd::kEnded, 2, 23},
      {"3.7\rx0\r", console::InputEnd::kEnded, 1, 16},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    ScriptedKeys keys(c.typed);
    keys.end_input(c.end);
    PageCounter counter;
    EXPECT_EQ(app::run_calculation_cycle(screen, keys, state, &counter), CycleEnd::kInputEnded);
    EXPECT_EQ(counter.pages, c.result_pages);
    EXPECT_EQ(screen.cursor_row(), c.last_page_row);
  }
}

TEST_F(Cycle, ASmallFrequencyThatFitsShowsItsResult) {
  ScriptedKeys keys("9E-35\rq");
  EXPECT_EQ(run(keys), CycleEnd::kQuitKey);
  EXPECT_EQ(shown_row(screen, 1), kResultPage37Picture[0]);
}

}  // namespace
