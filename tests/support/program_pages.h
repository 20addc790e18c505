#pragma once

// What the program's two pages look like on the terminal, built from their
// fixed texts and rows, and the checks that compare a terminal against them.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "tests/support/pty_session.h"

namespace test_support {

// The frequency prompt: 56 bytes written from row 16, column 1; typing starts in column 57.
extern const std::string kFrequencyPromptText;
inline constexpr int kPromptRow = 16;
inline constexpr int kEntryColumn = 57;

// A whole screen: 25 rows as UTF-8, each at most 80 cells; missing cells are blanks.
using ScreenRows = std::vector<std::string>;

// The introduction page with `typed` echoed after the prompt (wrapping after column 80).
ScreenRows intro_page(std::string_view typed = {});

// The number texts of the three lengths as the result page prints them, e.g. " 81.43 ".
struct ResultTexts {
  std::string top_wire;
  std::string section;
  std::string vertical;
};

// The number texts of the result page for 3.7 MHz, as its picture shows them.
inline const ResultTexts kValuesFor3Point7Mhz = {" 81.43 ", " 40.71 ", " 19.76 "};

// The result page with the three value items at their places: the picture of the page for
// 3.7 MHz with its six value items replaced; every text must fit its row.
ScreenRows result_page(const ResultTexts& values);

// A whole screen as the plain pages write it: rows without trailing blanks,
// the blank rows at the end left out, then one empty line.
std::string plain_text(const ScreenRows& rows);

// Splits UTF-8 text into the characters of its cells.
std::vector<std::string> cells_of(std::string_view text);

// Lists the cells where the terminal differs from the expected rows; empty when none does.
std::string screen_differences(const PtySession& session, const ScreenRows& expected);

// Lists the cells of the page, as far as the terminal has room for them, that are not light
// grey (palette 7) on black (palette 0), plain.
std::string colour_differences(const PtySession& session);

// The terminal shows these rows exactly.
testing::AssertionResult shows(const PtySession& session, const ScreenRows& expected);

// The introduction page waits for the frequency with `typed` in the entry and the cursor shown
// after it.
bool at_prompt(const PtySession& session, std::string_view typed = {});

// Waits for the introduction page with an empty entry and the cursor shown in column 57.
testing::AssertionResult wait_for_prompt(PtySession& session);

// The result page is complete and waits for a key: row 22 drawn, the cursor hidden at row 23,
// column 1.
bool waiting_on_result_page(const PtySession& session);

// Waits for the result page for these values, waiting for its key.
testing::AssertionResult wait_for_result_page(PtySession& session, const ResultTexts& values);

// After the end: the terminal modes as at the start, the cursor shown, the colours reset,
// and the main screen (not the alternate one) showing.
testing::AssertionResult terminal_handed_back(const PtySession& session);

// Types "3.7" Enter and a blank in turns, without reading the terminal, until
// the program takes no more keys because a write of its waits for room (the
// pages, or the entry shown on the keys' terminal): `what` names that
// output in the failure.
testing::AssertionResult type_until_the_program_blocks(PtySession& session, const char* what);

// The row and column (1-based) where typing the n-th character of the entry (n from 1) lands.
struct Position {
  int row;
  int column;
};
Position entry_position(int n);

}  // namespace test_support
