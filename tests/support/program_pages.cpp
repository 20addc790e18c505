#include "tests/support/program_pages.h"

#include <algorithm>
#include <chrono>
#include <sstream>
#include <stdexcept>

#include "tests/support/page_pictures.h"

namespace test_support {
namespace {

constexpr int kPictureRows = 25;
constexpr int kPictureColumns = 80;

std::string blanks(int count) { return std::string(static_cast<size_t>(count), ' '); }

// The cells of a row of a picture, blanks up to column 80.
std::vector<std::string> row_cells(const std::string& row) {
  // Splitting comes before padding because a box-drawing character is three bytes but one cell.
  // The resize also cuts a row longer than 80 cells.
  std::vector<std::string> cells = cells_of(row);
  cells.resize(kPictureColumns, " ");
  return cells;
}

std::string joined(const std::vector<std::string>& cells) {
  std::string text;
  for (const std::string& cell : cells) text += cell;
  return text;
}

std::string cell_name(const std::string& text) { return text == " " ? "blank" : "'" + text + "'"; }

}  // namespace

const std::string kFrequencyPromptText = blanks(20) + "What frequensy in MHz do you want ? ";

std::string plain_text(const ScreenRows& rows) {
  std::vector<std::string> lines;
  for (std::string row : rows) {
    // For a row of blanks the search gives npos, and npos + 1 wraps to 0, so the whole row is
    // erased.
    row.erase(row.find_last_not_of(' ') + 1);
    lines.push_back(row);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text + "\n";
}

std::vector<std::string> cells_of(std::string_view text) {
  std::vector<std::string> out;
  for (size_t i = 0; i < text.size();) {
    unsigned char lead = static_cast<unsigned char>(text[i]);
    // The lead byte gives the length of the character: 0xE2, which begins a box-drawing line,
    // gives 3. The text must be valid UTF-8 and start at a character boundary.
    size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    out.emplace_back(text.substr(i, length));
    i += length;
  }
  return out;
}

// Counts cells from column 1 of the prompt row, with n starting at 1, and wraps at the right edge:
// offset 79 is column 80, offset 80 is column 1 of the next row.
Position entry_position(int n) {
  int offset = (kEntryColumn - 1) + (n - 1);
  return {kPromptRow + offset / kPictureColumns, offset % kPictureColumns + 1};
}

ScreenRows intro_page(std::string_view typed) {
  ScreenRows rows = test_support::kIntroPagePicture;
  for (size_t i = 0; i < typed.size(); ++i) {
    const Position at = entry_position(static_cast<int>(i) + 1);
    std::string& row = rows[static_cast<size_t>(at.row - 1)];
    // Rows of the picture hold ASCII only up to the entry, so a byte is a cell.
    row.resize(static_cast<size_t>(at.column - 1), ' ');
    // The resize has restored the blank that the picture leaves off after the question mark, so
    // the appended byte lands exactly in at.column.
    row += typed[i];
  }
  return rows;
}

ScreenRows result_page(const ResultTexts& values) {
  // The six value items of the 3.7 MHz picture, each a number text followed by "m.".
  struct Item {
    // Row and column count from 1, and columns count cells, not bytes. The column is that of the
    // blank before the number.
    int row;
    int column;
    std::string_view in_picture;
    const std::string& value;
  };
  // clang-format off
  const Item items[] = {
      {3, 32, " 81.43 m.", values.top_wire},  {5, 18, " 40.71 m.", values.section},
      {5, 45, " 40.71 m.", values.section},   {10, 9, " 19.76 m.", values.vertical},
      {10, 36, " 19.76 m.", values.vertical}, {10, 63, " 19.76 m.", values.vertical},
  };
  // clang-format on
  ScreenRows rows = test_support::kResultPage37Picture;
  for (const Item& item : items) {
    // The row is read back from rows each time, so that a later item in the same row keeps the
    // values already put in.
    std::vector<std::string> cells = row_cells(rows[static_cast<size_t>(item.row - 1)]);
    const auto first = cells.begin() + (item.column - 1);
    const auto old_width = static_cast<std::ptrdiff_t>(cells_of(item.in_picture).size());
    // Guards the table above against a changed picture: a moved item throws here instead of giving
    // a wrong expected page.
    if (joined({first, first + old_width}) != item.in_picture) {
      throw std::logic_error("the picture has no value item at row " + std::to_string(item.row));
    }
    // A shorter value would otherwise leave a tail: " 8.14 m." has 8 cells, the old item 9, and
    // its last point would stay.
    std::fill_n(first, old_width, std::string(" "));
    // Only "m." is added, so the value brings its own blanks: " 81.43 " gives " 81.43 m." as in
    // the picture.
    const std::vector<std::string> text = cells_of(item.value + "m.");
    if (item.column - 1 + static_cast<int>(text.size()) > kPictureColumns) {
      throw std::logic_error("expected text runs past column 80 of row " +
                             std::to_string(item.row));
    }
    std::copy(text.begin(), text.end(), first);
    rows[static_cast<size_t>(item.row - 1)] = joined(cells);
  }
  return rows;
}

// Rows missing from the expected page count as blank, and rows past 25 are ignored.
std::string screen_differences(const PtySession& session, const ScreenRows& expected) {
  std::ostringstream out;
  int count = 0;
  for (int row = 1; row <= kPictureRows; ++row) {
    std::vector<std::string> want = row <= static_cast<int>(expected.size())
                                        ? cells_of(expected[row - 1])
                                        : std::vector<std::string>{};
    want.resize(kPictureColumns, " ");
    for (int column = 1; column <= kPictureColumns; ++column) {
      std::string got = session.cell(row, column).text;
      if (got == want[column - 1]) continue;
      // Counting goes on after the twentieth difference, so that the closing line gives the full
      // total.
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
  // The cells of the page that the terminal has room for.
  const int rows = std::min(kPictureRows, session.rows());
  const int columns = std::min(kPictureColumns, session.columns());
  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= columns; ++column) {
      TerminalCell cell = session.cell(row, column);
      // The colours must have been set explicitly: a cell with colour -1, which
      // terminal_handed_back takes as reset, is reported.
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

// Looks at the screen once, without waiting for output still to come.
testing::AssertionResult shows(const PtySession& session, const ScreenRows& expected) {
  std::string differences = screen_differences(session, expected);
  if (differences.empty()) return testing::AssertionSuccess();
  return testing::AssertionFailure() << differences << session.screen_dump();
}

bool at_prompt(const PtySession& session, std::string_view typed) {
  // The cursor belongs one cell past the entry: after "3.7" it is at entry position 4.
  Position cursor = entry_position(static_cast<int>(typed.size()) + 1);
  return session.cursor_visible() && session.cursor_row() == cursor.row &&
         session.cursor_column() == cursor.column &&
         screen_differences(session, intro_page(typed)).empty();
}

testing::AssertionResult wait_for_prompt(PtySession& session) {
  testing::AssertionResult result = session.wait_until(
      "the introduction page asking for the frequency", [&] { return at_prompt(session); });
  // If only the cursor is wrong, no cell differs and this adds nothing.
  if (!result) result << screen_differences(session, intro_page());
  return result;
}

// Row 22 holds no calculated value, so this test works for any frequency; the values are left to
// wait_for_result_page.
bool waiting_on_result_page(const PtySession& session) {
  return session.row_text(22) == test_support::kResultPage37Picture[21] &&
         !session.cursor_visible() && session.cursor_row() == 23 && session.cursor_column() == 1;
}

testing::AssertionResult wait_for_result_page(PtySession& session, const ResultTexts& values) {
  // Built once before the wait, so a value too long for its row throws at once.
  ScreenRows expected = result_page(values);
  testing::AssertionResult result = session.wait_until("the result page waiting for a key", [&] {
    return waiting_on_result_page(session) && screen_differences(session, expected).empty();
  });
  if (!result) result << screen_differences(session, expected);
  return result;
}

testing::AssertionResult terminal_handed_back(const PtySession& session) {
  // Faults are gathered rather than returned at the first, so one failure tells everything that
  // was left changed.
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

testing::AssertionResult type_until_the_program_blocks(PtySession& session, const char* what) {
  for (int round = 0; round < 20000; ++round) {
    session.type_unread(round % 2 == 0 ? "3.7\r" : " ");
    session.wait_exit_unread(std::chrono::milliseconds(1));
    if (round % 64 == 63) {
      session.wait_exit_unread(std::chrono::milliseconds(100));
      if (session.unread_input_bytes() > 0) return testing::AssertionSuccess();
    }
  }
  return testing::AssertionFailure() << what << " never blocked";
}

}  // namespace test_support
