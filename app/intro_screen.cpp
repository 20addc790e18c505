/*
 * Writes the introduction page from top to bottom using line ends alone, with no cursor placement,
 * so each row depends on the ones before it. The screen must be cleared first, and one line end
 * more or less shifts everything below, including the prompt that the calculation cycle prints
 * afterwards.
 */
#include "app/intro_screen.h"

namespace app {
namespace {

constexpr std::string_view kDescriptionLine1 =
    "     This antenna is producing a broadside, bidirectional pattern and a low";
constexpr std::string_view kDescriptionLine2 =
    "     angle radiation. The antenna is excelent for 40 - 80 meter DX'ing.";
constexpr std::string_view kGainLine =
    "              The antenna is suppose to have a Gain of appr. 6 dB.";
constexpr std::string_view kWarningLine =
    "         !!!WARNING!!! Be very careful with the HF-burning !!!WARNING!!!";

// The sizes include the leading blanks that position each text: 24 blanks and 28 characters make
// the title's 52. The prompt's 56 puts typing at column 57.
static_assert(kTitleText.size() == 52);
static_assert(kDescriptionLine1.size() == 75);
static_assert(kDescriptionLine2.size() == 71);
static_assert(kGainLine.size() == 66);
static_assert(kWarningLine.size() == 72);
static_assert(kFrequencyPrompt.size() == 56);

// Prints one text item and ends its line.
void print_line(console::TextScreen& screen, std::string_view text) {
  screen.print_text(text);
  screen.end_line();
}

void end_lines(console::TextScreen& screen, int count) {
  for (int i = 0; i < count; ++i) screen.end_line();
}

}  // namespace

void show_intro_screen(console::TextScreen& screen) {
  end_lines(screen, 1);                   // row 1 empty
  print_line(screen, kTitleText);         // row 2
  end_lines(screen, 2);                   // rows 3 and 4 empty
  print_line(screen, kDescriptionLine1);  // row 5
  print_line(screen, kDescriptionLine2);  // row 6
  end_lines(screen, 1);                   // row 7 empty
  print_line(screen, kGainLine);          // row 8
  end_lines(screen, 2);                   // rows 9 and 10 empty
  print_line(screen, kWarningLine);       // row 11
  // Four line ends move from row 12 to row 16.
  end_lines(screen, 4);                   // rows 12 to 15 empty
}

}  // namespace app
