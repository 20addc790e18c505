/*
 * Builds the screens the program is expected to show and compares them, cell by cell, with what a
 * PtySession has on its terminal. The introduction page starts from a stored picture and gets the
 * typed text laid over it, while the result page is drawn piece by piece on a grid. Both end as
 * rows of UTF-8 text, which the comparison splits into cells again. The waiting functions poll
 * such a comparison together with the cursor state, since output arrives in parts, and add the
 * differences when the wait fails. Rows and columns count from 1, as on a terminal.
 */
#include "tests/e2e/program_pages.h"

#include "tests/support/page_pictures.h"

#include <sstream>
#include <stdexcept>

namespace e2e {
namespace {

constexpr int screen_rows = 25;
constexpr int screen_columns = 80;

std::string blanks(int count) { return std::string(static_cast<size_t>(count), ' '); }

// Takes a string rather than a char because a line-drawing character is several bytes: 26 pieces
// of "─" are 78 bytes but 26 cells.
std::string repeated(std::string_view piece, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += piece;
  return out;
}

const std::string title_text = blanks(24) + "The BOBTALE CURTAIN antenna.";

// A screen under construction: one UTF-8 character per cell.
class CellGrid {
 public:
  // Each cell is a string, not a char, so that a multi-byte character still takes one column.
  CellGrid() : cells_(screen_rows, std::vector<std::string>(screen_columns, " ")) {}

  // Writes text from (row, column) on; it must end in that row.
  void put(int row, int column, std::string_view text) {
    std::vector<std::string> characters = cells_of(text);
    // Text from column 1 may have 80 characters; from column 2 the same text gives 1 + 80 = 81 and
    // throws. The test comes before the first write, so a rejected text changes nothing. The row
    // is not tested: callers must keep to 1 to 25.
    if (column - 1 + static_cast<int>(characters.size()) > screen_columns) {
      throw std::logic_error("expected text runs past column 80 of row " + std::to_string(row));
    }
    // Blanks in the text are written like other characters, so a later put wipes what it covers.
    // The order of calls therefore matters.
    for (const std::string& character : characters) cells_[row - 1][column++ - 1] = character;
  }

  ScreenRows rows() const {
    ScreenRows out;
    for (const auto& row : cells_) {
      std::string text;
      for (const std::string& character : row) text += character;
      out.push_back(text);
    }
    return out;
  }

 private:
  std::vector<std::vector<std::string>> cells_;
};

std::string cell_name(const std::string& text) { return text == " " ? "blank" : "'" + text + "'"; }

}  // namespace

// 20 blanks and 36 characters, the last a blank, fill columns 1 to 56, so the entry starts in
// column 57.
const std::string frequency_prompt = blanks(20) + "What frequensy in MHz do you want ? ";

std::vector<std::string> cells_of(std::string_view text) {
  std::vector<std::string> out;
  for (size_t i = 0; i < text.size();) {
    unsigned char lead = static_cast<unsigned char>(text[i]);
    // The lead byte tells the length of a UTF-8 character: "│" starts with 0xE2, so it takes 3
    // bytes. The text must be valid UTF-8, and each code point counts as one cell, so double-width
    // or combining characters would shift the columns.
    size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    out.emplace_back(text.substr(i, length));
    i += length;
  }
  return out;
}

Position entry_position(int n) {
  // Counts cells from the start of the prompt row, from 0. With the entry at row 16, column 57, n
  // = 25 gives 56 + 24 = 80, so row 17, column 1; n = 255 gives 310, so row 19, column 71.
  int offset = (entry_column - 1) + (n - 1);
  return {prompt_row + offset / screen_columns, offset % screen_columns + 1};
}

ScreenRows intro_page(std::string_view typed) {
  ScreenRows rows = test_support::kIntroPagePicture;
  for (size_t i = 0; i < typed.size(); ++i) {
    const Position at = entry_position(static_cast<int>(i) + 1);
    std::string& row = rows[static_cast<size_t>(at.row - 1)];
    // Rows of the picture hold ASCII only up to the entry, so a byte is a cell.
    row.resize(static_cast<size_t>(at.column - 1), ' ');
    row += typed[i];
  }
  return rows;
}

ScreenRows result_page(const ResultTexts& values) {
  // Three lines with gaps of 26 make 55 cells, columns 8 to 62, matching the corners and the
  // junction of row 6. Widths here and there must change together.
  const std::string vertical_lines = "│" + blanks(26) + "│" + blanks(26) + "│";
  CellGrid grid;
  grid.put(1, 1, title_text);
  // The values bring their own blanks, as in " 162.85 ", so only the unit is added.
  grid.put(3, 32, values.top_wire + "m.");
  grid.put(5, 18, values.section + "m.");
  grid.put(5, 45, values.section + "m.");
  grid.put(6, 1, blanks(7) + "┌" + repeated("─", 26) + "┬" + repeated("─", 26) + "┐");
  for (int row = 7; row <= 12; ++row) grid.put(row, 1, blanks(7) + vertical_lines);
  grid.put(13, 1, blanks(34) + "┼ Variable condenser of minimum 6 mm.");
  grid.put(14, 1, blanks(34) + "│┌───┤├───┐ plate-spacing. 50-200 pF.");
  grid.put(15, 1, blanks(9) + "Tap from 9 turns 90 mm.  └┤        ├──┐");
  grid.put(16, 1, blanks(9) + "coil of 50 mm. length.    └╕╕╕╕╕╕╕╕┤ ─┴─");
  grid.put(17, 1, blanks(41) + "│ ┌┘ GND");
  grid.put(18, 1, blanks(41) + "└=████████████ 50 Ohm to TX/RX");
  grid.put(
      20, 1,
      blanks(3) + "The antenna is to be tuned for minimal SWR by the coil and condencer unit.");
  // Must follow the loop over rows 7 to 12, whose blanks would wipe these texts. Columns 9, 36 and
  // 63 are the cells just right of the three vertical lines in columns 8, 35 and 62.
  grid.put(10, 9, values.vertical + "m.");
  grid.put(10, 36, values.vertical + "m.");
  grid.put(10, 63, values.vertical + "m.");
  grid.put(22, 10, "Push Q to end, or any other button for a new calculation.");
  return grid.rows();
}

std::string screen_differences(const PtySession& session, const ScreenRows& expected) {
  std::ostringstream out;
  int count = 0;
  for (int row = 1; row <= screen_rows; ++row) {
    std::vector<std::string> want = row <= static_cast<int>(expected.size())
                                        ? cells_of(expected[row - 1])
                                        : std::vector<std::string>{};
    // Missing rows and short rows count as blank, so stray characters there are still reported.
    // Anything beyond column 80 is cut off and not compared.
    want.resize(screen_columns, " ");
    for (int column = 1; column <= screen_columns; ++column) {
      std::string got = session.cell(row, column).text;
      if (got == want[column - 1]) continue;
      // Counting goes on past the 20 cells that are printed, so the closing line can give the full
      // number. An empty result means the screens agree.
      if (++count <= 20) {
        out << "row " << row << " column " << column << ": expected " << cell_name(want[column - 1])
            << ", got " << cell_name(got) << "\n";
      }
    }
  }
  if (count > 20) out << "... " << count << " cells differ in all\n";
  return out.str();
}

std::string colour_differences(const PtySession& session) {
  std::ostringstream out;
  int count = 0;
  for (int row = 1; row <= screen_rows; ++row) {
    for (int column = 1; column <= screen_columns; ++column) {
      TerminalCell cell = session.cell(row, column);
      // The colours must have been set explicitly: a cell with the reset value -1, which
      // terminal_handed_back expects of the pen, is reported here.
      if (cell.fg == 7 && cell.bg == 0 && !cell.bold && !cell.reverse && !cell.blink &&
          !cell.underline)
        continue;
      if (++count <= 10) {
        out << "row " << row << " column " << column << ": fg " << cell.fg << " bg " << cell.bg
            << (cell.bold ? " bold" : "") << (cell.reverse ? " reverse" : "")
            << (cell.blink ? " blink" : "") << (cell.underline ? " underline" : "") << "\n";
      }
    }
  }
  if (count > 10) out << "... " << count << " cells are not light grey on black\n";
  return out.str();
}

testing::AssertionResult shows(const PtySession& session, const ScreenRows& expected) {
  std::string differences = screen_differences(session, expected);
  if (differences.empty()) return testing::AssertionSuccess();
  return testing::AssertionFailure() << differences << session.screen_dump();
}

bool at_prompt(const PtySession& session, std::string_view typed) {
  // The cursor stands one cell after the last typed character. For typed blanks it is the only
  // evidence that they arrived, since the cells look the same as before.
  Position cursor = entry_position(static_cast<int>(typed.size()) + 1);
  return session.cursor_visible() && session.cursor_row() == cursor.row &&
         session.cursor_column() == cursor.column &&
         screen_differences(session, intro_page(typed)).empty();
}

testing::AssertionResult wait_for_prompt(PtySession& session) {
  testing::AssertionResult result = session.wait_until(
      "the introduction page asking for the frequency", [&] { return at_prompt(session); });
  if (!result) result << screen_differences(session, intro_page());
  return result;
}

bool waiting_on_result_page(const PtySession& session) {
  // Says nothing about the values shown; callers that care about them compare the screen as well.
  // The hidden cursor at the start of row 23 marks the program as waiting for a key.
  return session.row_text(22) ==
             blanks(9) + "Push Q to end, or any other button for a new calculation." &&
         !session.cursor_visible() && session.cursor_row() == 23 && session.cursor_column() == 1;
}

testing::AssertionResult wait_for_result_page(PtySession& session, const ResultTexts& values) {
  // Built once outside the condition, which may run many times during the wait.
  ScreenRows expected = result_page(values);
  testing::AssertionResult result = session.wait_until("the result page waiting for a key", [&] {
    return waiting_on_result_page(session) && screen_differences(session, expected).empty();
  });
  if (!result) result << screen_differences(session, expected);
  return result;
}

testing::AssertionResult terminal_handed_back(const PtySession& session) {
  // Faults are gathered rather than returned at the first, so one failure reports modes, cursor,
  // colours and screen together.
  std::string faults;
  std::optional<termios> now = session.termios_now();
  if (!now) {
    faults += "the terminal modes cannot be read\n";
  } else {
    std::string differences = termios_differences(session.initial_termios(), *now);
    if (!differences.empty())
      faults += "the terminal modes differ from those at the start:\n" + differences;
  }
  if (!session.cursor_visible()) faults += "the cursor is hidden\n";
  TerminalCell pen = session.pen();
  if (pen.fg != -1 || pen.bg != -1 || pen.bold || pen.reverse || pen.blink || pen.underline) {
    faults += "the colours are not reset: fg " + std::to_string(pen.fg) + " bg " +
              std::to_string(pen.bg) + "\n";
  }
  if (session.alternate_screen()) faults += "the alternate screen is still showing\n";
  if (faults.empty()) return testing::AssertionSuccess();
  return testing::AssertionFailure() << faults << session.screen_dump();
}

}  // namespace e2e
