// The seam between the screen model and a real terminal: the renderer's
// bytes are fed to libvterm, whose screen must then equal the model.
#include "console/screen/screen_renderer.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "console/screen/code_page_437.h"
#include "console/screen/text_screen.h"
#include "tests/support/model_rows.h"

namespace {

using test_support::character_bytes;

using console::kCodePage437Glyphs;
using console::kScreenColumns;
using console::kScreenRows;
using console::ScreenRenderer;
using console::TextScreen;

// A libvterm terminal of a given size with its bells, lines scrolled off the
// top and cursor visibility recorded.
class Terminal {
 public:
  Terminal(int rows, int columns) : rows_(rows), columns_(columns), vt_(vterm_new(rows, columns)) {
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_set_callbacks(screen_, &kCallbacks, this);
    vterm_screen_reset(screen_, 1);
  }
  ~Terminal() { vterm_free(vt_); }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  void feed(const std::string& bytes) {
    if (!bytes.empty()) vterm_input_write(vt_, bytes.data(), bytes.size());
  }

  // The cell at (row, column), both counted from 1.
  VTermScreenCell cell(int row, int column) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
    return cell;
  }

  // The character a cell shows; an erased cell shows a blank.
  char32_t shown(int row, int column) const {
    const uint32_t c = cell(row, column).chars[0];
    return c == 0 ? U' ' : static_cast<char32_t>(c);
  }

  VTermPos cursor() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos;
  }

  int rows() const { return rows_; }
  int columns() const { return columns_; }
  bool cursor_visible() const { return cursor_visible_; }
  int bells() const { return bells_; }
  int lines_scrolled_off() const { return lines_scrolled_off_; }

 private:
  static int on_settermprop(VTermProp prop, VTermValue* value, void* user) {
    if (prop == VTERM_PROP_CURSORVISIBLE)
      static_cast<Terminal*>(user)->cursor_visible_ = value->boolean;
    return 1;
  }
  static int on_bell(void* user) {
    ++static_cast<Terminal*>(user)->bells_;
    return 1;
  }
  static int on_pushline(int, const VTermScreenCell*, void* user) {
    ++static_cast<Terminal*>(user)->lines_scrolled_off_;
    return 1;
  }
  static constexpr VTermScreenCallbacks kCallbacks = [] {
    VTermScreenCallbacks callbacks{};
    callbacks.settermprop = &on_settermprop;
    callbacks.bell = &on_bell;
    callbacks.sb_pushline = &on_pushline;
    return callbacks;
  }();

  int rows_;
  int columns_;
  VTerm* vt_;
  VTermScreen* screen_ = nullptr;
  bool cursor_visible_ = true;
  int bells_ = 0;
  int lines_scrolled_off_ = 0;
};

// Checks a stream of renderer output as a terminal of the given size would
// take it: only the sequences the renderer may use, every positioning inside
// the terminal, no glyph written while a wrap is pending (the renderer never
// relies on the terminal's own wrap), and no raw control byte but ESC and BEL.
class OutputChecker {
 public:
  OutputChecker(int rows, int columns) : rows_(rows), columns_(columns) {}

  // Checks the bytes of a render; `line_end_allowed` for those of the
  // hand-back, which may end with CR LF.
  void check(std::string_view bytes, bool line_end_allowed = false) {
    line_end_allowed_ = line_end_allowed;
    std::size_t i = 0;
    while (i < bytes.size()) {
      const auto byte = static_cast<unsigned char>(bytes[i]);
      if (byte == 0x1B) {
        i = check_sequence(bytes, i);
      } else if (byte == 0x07) {
        ++i;
      } else if (line_end_allowed_ && bytes.substr(i, 2) == "\r\n") {
        // The hand-back's new line, on the terminal's last row only.
        EXPECT_EQ(row_, rows_) << "a line end that does not need to scroll";
        column_ = 1;
        wrap_pending_ = false;
        i += 2;
      } else if (byte < 0x20 || byte == 0x7F) {
        ADD_FAILURE() << "raw control byte " << int(byte) << " at " << i;
        ++i;
      } else {
        i = check_glyph(bytes, i);
      }
    }
  }

 private:
  std::size_t check_sequence(std::string_view bytes, std::size_t start) {
    EXPECT_LT(start + 1, bytes.size());
    EXPECT_EQ(bytes[start + 1], '[') << "only CSI sequences are expected";
    std::size_t end = start + 2;
    while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7E)) ++end;
    if (end >= bytes.size()) {
      ADD_FAILURE() << "unfinished sequence";
      return bytes.size();
    }
    const std::string_view parameters = bytes.substr(start + 2, end - start - 2);
    const char final_byte = bytes[end];
    if (final_byte == 'H') {
      const auto separator = parameters.find(';');
      const std::string_view row_text = parameters.substr(0, separator);
      const std::string_view column_text = separator == std::string_view::npos
                                               ? std::string_view{}
                                               : parameters.substr(separator + 1);
      const int row = row_text.empty() ? 1 : std::stoi(std::string(row_text));
      const int column = column_text.empty() ? 1 : std::stoi(std::string(column_text));
      EXPECT_NE(row_text, "1") << "not the shortest positioning";
      EXPECT_NE(column_text, "1") << "not the shortest positioning";
      EXPECT_TRUE(row >= 1 && row <= rows_ && column >= 1 && column <= columns_)
          << "positioning outside the terminal: " << row << ";" << column;
      row_ = row;
      column_ = column;
      wrap_pending_ = false;
      positioned_ = true;
    } else if (final_byte == 'C') {
      const int count = parameters.empty() ? 1 : std::stoi(std::string(parameters));
      EXPECT_NE(parameters, "1") << "not the shortest forward move";
      EXPECT_TRUE(positioned_) << "forward move from an unknown position";
      EXPECT_FALSE(wrap_pending_) << "forward move while a wrap is pending";
      EXPECT_LE(column_ + count, columns_) << "forward move past the last column";
      column_ += count;
    } else if (final_byte == 'm') {
      EXPECT_TRUE(parameters == "0;37;40" || parameters == "0") << parameters;
    } else if (final_byte == 'l' || final_byte == 'h') {
      EXPECT_EQ(parameters, "?25");
    } else if (final_byte == 'J') {
      EXPECT_EQ(parameters, "2");
    } else if (final_byte == 'K') {
      EXPECT_EQ(parameters, "");
      EXPECT_FALSE(wrap_pending_) << "erase to line end while a wrap is pending";
    } else {
      ADD_FAILURE() << "unexpected sequence ending in " << final_byte;
    }
    return end + 1;
  }

  std::size_t check_glyph(std::string_view bytes, std::size_t start) {
    const auto lead = static_cast<unsigned char>(bytes[start]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : 3;
    EXPECT_TRUE(lead < 0x80 || (lead >= 0xC2 && lead <= 0xEF))
        << "bad UTF-8 lead byte " << int(lead);
    for (std::size_t k = 1; k < length; ++k) {
      if (start + k >= bytes.size()) {
        ADD_FAILURE() << "glyph cut short";
        return bytes.size();
      }
      EXPECT_EQ(static_cast<unsigned char>(bytes[start + k]) & 0xC0, 0x80);
    }
    EXPECT_TRUE(positioned_) << "glyph before any positioning";
    EXPECT_FALSE(wrap_pending_) << "glyph written after the last column of row " << row_;
    if (column_ == columns_) {
      wrap_pending_ = true;
    } else {
      ++column_;
    }
    return start + length;
  }

  int rows_;
  int columns_;
  bool line_end_allowed_ = false;
  int row_ = 1;
  int column_ = 1;
  bool wrap_pending_ = false;
  bool positioned_ = false;
};

// The lines of the notice a terminal too small for the screen shows from
// row 1, or none when the terminal shows the screen: one of at least 80 x 24
// does, unless row 25 holds text or the cursor and the terminal has no row
// 25. The notice asks for 80 x 24, or 80 x 25 when row 25 is needed, names
// the terminal's size (columns x rows) and is broken at its blanks into
// lines that fit the width.
std::optional<std::vector<std::string>> expected_notice(const TextScreen& screen, int rows,
                                                        int columns) {
  int needed_rows = screen.cursor_row();
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      if (kCodePage437Glyphs[screen.cell(row, column).character] != U' ')
        needed_rows = std::max(needed_rows, row);
    }
  }
  if (columns >= 80 && rows >= std::max(needed_rows, 24)) return std::nullopt;
  const std::string text = "bobtale needs a terminal of 80 x " +
                           std::string(needed_rows == 25 ? "25" : "24") + "; this one is " +
                           std::to_string(columns) + " x " + std::to_string(rows) + ".";
  std::vector<std::string> lines{""};
  std::istringstream words(text);
  for (std::string word; words >> word;) {
    std::string& line = lines.back();
    if (line.empty()) {
      line = word;
    } else if (line.size() + 1 + word.size() <= static_cast<std::size_t>(columns)) {
      line += " " + word;
    } else {
      lines.push_back(word);
    }
    while (lines.back().size() > static_cast<std::size_t>(columns)) {
      const std::string rest = lines.back().substr(static_cast<std::size_t>(columns));
      lines.back().resize(static_cast<std::size_t>(columns));
      lines.push_back(rest);
    }
  }
  if (static_cast<int>(lines.size()) > rows) lines.resize(static_cast<std::size_t>(rows));
  return lines;
}

// Expects the terminal to show the model: every cell's character and
// colours (light grey on black, also outside the model on a larger
// terminal), the cursor's position and visibility, and one bell per beep.
// A terminal too small for the model shows the size notice instead, with
// the cursor mark hidden.
void expect_terminal_shows(const Terminal& terminal, const TextScreen& screen) {
  if (const auto notice = expected_notice(screen, terminal.rows(), terminal.columns())) {
    for (int row = 1; row <= terminal.rows(); ++row) {
      const std::string line = row <= static_cast<int>(notice->size()) ? (*notice)[row - 1] : "";
      for (int column = 1; column <= terminal.columns(); ++column) {
        const char32_t expected =
            column <= static_cast<int>(line.size()) ? char32_t(line[column - 1]) : U' ';
        const VTermScreenCell cell = terminal.cell(row, column);
        ASSERT_EQ(terminal.shown(row, column), expected) << "notice cell " << row << "," << column;
        ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&cell.fg) && cell.fg.indexed.idx == 7)
            << row << "," << column;
        ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&cell.bg) && cell.bg.indexed.idx == 0)
            << row << "," << column;
      }
    }
    EXPECT_FALSE(terminal.cursor_visible()) << "the cursor mark shown over the notice";
    EXPECT_EQ(terminal.bells(), static_cast<int>(screen.beep_count()));
    EXPECT_EQ(terminal.lines_scrolled_off(), 0) << "the terminal scrolled by itself";
    return;
  }
  for (int row = 1; row <= terminal.rows(); ++row) {
    for (int column = 1; column <= terminal.columns(); ++column) {
      const bool in_model = row <= kScreenRows && column <= kScreenColumns;
      const char32_t expected =
          in_model ? kCodePage437Glyphs[screen.cell(row, column).character] : U' ';
      const VTermScreenCell cell = terminal.cell(row, column);
      ASSERT_EQ(terminal.shown(row, column), expected) << "cell " << row << "," << column;
      ASSERT_EQ(cell.chars[1], 0u) << "cell " << row << "," << column;
      ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&cell.fg) && cell.fg.indexed.idx == 7)
          << row << "," << column;
      ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&cell.bg) && cell.bg.indexed.idx == 0)
          << row << "," << column;
    }
  }
  const bool cursor_on_terminal =
      screen.cursor_row() <= terminal.rows() && screen.cursor_column() <= terminal.columns();
  if (cursor_on_terminal) {
    EXPECT_EQ(terminal.cursor().row, screen.cursor_row() - 1);
    EXPECT_EQ(terminal.cursor().col, screen.cursor_column() - 1);
  }
  EXPECT_EQ(terminal.cursor_visible(), cursor_on_terminal && screen.is_cursor_visible());
  EXPECT_EQ(terminal.bells(), static_cast<int>(screen.beep_count()));
  EXPECT_EQ(terminal.lines_scrolled_off(), 0) << "the terminal scrolled by itself";
}

// A terminal, the renderer for it and the checker of its byte stream.
class Seam {
 public:
  Seam(int rows, int columns) : terminal_(rows, columns), checker_(rows, columns) {
    renderer_.set_terminal_size(rows, columns);
  }

  // Renders the model, checks the bytes and feeds them to the terminal;
  // returns the bytes.
  std::string render(const TextScreen& screen) {
    std::string out;
    renderer_.render(screen, out);
    checker_.check(out);
    terminal_.feed(out);
    return out;
  }

  std::string finish(const TextScreen& screen) {
    std::string out;
    renderer_.finish(screen, out);
    checker_.check(out, true);
    terminal_.feed(out);
    return out;
  }

  ScreenRenderer& renderer() { return renderer_; }
  Terminal& terminal() { return terminal_; }

 private:
  Terminal terminal_;
  ScreenRenderer renderer_;
  OutputChecker checker_;
};

// `count` bytes "ABC...ZABC...".
std::string letters(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += static_cast<char>('A' + i % 26);
  return text;
}

// Turns a UTF-8 literal into code page 437 bytes, for page texts.
std::string code_page_text(std::string_view utf8) {
  std::string text;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    char32_t c = lead;
    std::size_t length = 1;
    if (lead >= 0xE0) {
      c = lead & 0x0F;
      length = 3;
    } else if (lead >= 0xC0) {
      c = lead & 0x1F;
      length = 2;
    }
    for (std::size_t k = 1; k < length; ++k)
      c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    const int code = console::code_page_437_from_unicode(c);
    EXPECT_GE(code, 0) << "not in the code page: U+" << std::hex << static_cast<unsigned>(c);
    text += static_cast<char>(code);
    i += length;
  }
  return text;
}

// Draws the result page for 3.7 MHz the way the page is built: each row
// printed from column 1 and ended, the values placed afterwards.
void draw_result_page(TextScreen& screen) {
  const std::string side(26, ' ');
  // clang-format off
  const std::vector<std::pair<int, std::string>> lines = {
      {1, std::string(24, ' ') + "The BOBTALE CURTAIN antenna."},
      {6, "       ┌──────────────────────────┬──────────────────────────┐"},
      {7, "       │" + side + "│" + side + "│"},
      {8, "       │" + side + "│" + side + "│"},
      {9, "       │" + side + "│" + side + "│"},
      {10, "       │" + side + "│" + side + "│"},
      {11, "       │" + side + "│" + side + "│"},
      {12, "       │" + side + "│" + side + "│"},
      {13, std::string(34, ' ') + "┼ Variable condenser of minimum 6 mm."},
      {14, std::string(34, ' ') + "│┌───┤├───┐ plate-spacing. 50-200 pF."},
      {15, "         Tap from 9 turns 90 mm.  └┤        ├──┐" + std::string(23, ' ')},
      {16, "         coil of 50 mm. length.    └╕╕╕╕╕╕╕╕┤ ─┴─" + std::string(22, ' ')},
      {17, std::string(41, ' ') + "│ ┌┘ GND" + std::string(22, ' ')},
      {18, std::string(41, ' ') + "└=████████████ 50 Ohm to TX/RX"},
      {19, std::string(62, ' ')},
      {20, "   The antenna is to be tuned for minimal SWR by the coil and condencer unit."},
  };
  // clang-format on
  const struct {
    int row, column;
    const char* text;
  } values[] = {{3, 32, " 81.43 "}, {5, 18, " 40.71 "},  {5, 45, " 40.71 "},
                {10, 9, " 19.76 "}, {10, 36, " 19.76 "}, {10, 63, " 19.76 "}};
  screen.clear_screen();
  for (const auto& [row, text] : lines) {
    ASSERT_TRUE(screen.locate_cursor(row, 1));
    screen.print_text(code_page_text(text));
    screen.end_line();
  }
  for (const auto& value : values) {
    ASSERT_TRUE(screen.locate_cursor(value.row, value.column));
    screen.print_text(value.text);
    screen.print_text("m.");
    screen.end_line();
  }
  ASSERT_TRUE(screen.locate_cursor(22, 10));
  screen.print_text("Push Q to end, or any other button for a new calculation.");
  screen.end_line();
}

// The length of the shortest positioning "ESC[r;cH" with parameters of 1
// left out.
std::size_t shortest_positioning_length(int row, int column) {
  std::size_t length = 3;
  if (row > 1) length += std::to_string(row).size();
  if (column > 1) length += 1 + std::to_string(column).size();
  return length;
}

// What drawing a page must cost at least: per row with text, one positioning
// and the UTF-8 glyphs from its first to its last non-blank cell.
std::size_t page_text_cost(const TextScreen& screen) {
  std::size_t cost = 0;
  char glyph[3];
  for (int row = 1; row <= kScreenRows; ++row) {
    int first = 0;
    int last = 0;
    for (int column = 1; column <= kScreenColumns; ++column) {
      if (kCodePage437Glyphs[screen.cell(row, column).character] != U' ') {
        if (first == 0) first = column;
        last = column;
      }
    }
    if (first == 0) continue;
    cost += shortest_positioning_length(row, first);
    for (int column = first; column <= last; ++column) {
      cost += static_cast<std::size_t>(
          console::encode_glyph_utf8(screen.cell(row, column).character, glyph));
    }
  }
  return cost;
}

TEST(ScreenRendererSeam, FirstRenderTakesTheTerminalOver) {
  TextScreen screen;
  screen.take_over(7, 3);
  Seam seam(kScreenRows, kScreenColumns);
  seam.terminal().feed("old \x1b[1;33;44mcontent\x1b[10;10Hhere");
  const std::string out = seam.render(screen);
  EXPECT_EQ(out, "\x1b[?25l\x1b[0;37;40m\x1b[2J\x1b[7;3H");
  expect_terminal_shows(seam.terminal(), screen);
}

TEST(ScreenRendererSeam, SuccessiveChangesKeepTheTerminalEqualToTheModel) {
  TextScreen screen;
  Seam seam(kScreenRows, kScreenColumns);
  // clang-format off
  const std::vector<std::pair<const char*, std::function<void()>>> steps = {
      {"page", [&] { draw_result_page(screen); }},
      {"all character codes", [&] {
         screen.locate_cursor(2, 1);
         screen.write_text(character_bytes());
       }},
      {"control bytes", [&] { screen.write_text("a\tb\x1c\x1c" "c\x1d\x1d\x1e" "d\x1f" "e\x0b" "f\a\a\n\rg"); }},
      {"cursor shown", [&] { screen.set_cursor_visible(true); }},
      {"cursor moved", [&] { screen.locate_cursor(12, 40); }},
      {"echo", [&] { screen.write_text("3.7"); }},
      {"erase echo", [&] { screen.write_text("\x1d\x1d\x1d   \x1d\x1d\x1d"); }},
      {"cursor row 1", [&] { screen.locate_cursor(1, 17); }},
      {"cursor hidden", [&] { screen.set_cursor_visible(false); }},
      {"scroll", [&] {
         screen.locate_cursor(24, 1);
         screen.end_line();
       }},
      {"row 25", [&] {
         screen.locate_cursor(25, 1);
         screen.write_text(letters(79));
       }},
      {"last cell", [&] { screen.write_text("Z"); }},
      {"long write at the bottom", [&] { screen.write_text(letters(255)); }},
      {"clear", [&] { screen.clear_screen(); }},
      {"form feed and text", [&] { screen.write_text("x\fHello\r\nWorld"); }},
      {"page again", [&] { draw_result_page(screen); }},
      {"scroll the page away", [&] {
         for (int i = 0; i < 30; ++i) screen.end_line();
       }},
      {"full rows", [&] {
         screen.locate_cursor(1, 1);
         for (int row = 1; row <= 24; ++row) screen.write_text(letters(80));
       }},
      {"blank tails", [&] {
         screen.locate_cursor(3, 1);
         screen.write_text("ab" + std::string(78, ' '));
         screen.locate_cursor(4, 77);
         screen.write_text("    ");
       }},
  };
  // clang-format on
  for (const auto& [name, step] : steps) {
    SCOPED_TRACE(name);
    step();
    seam.render(screen);
    expect_terminal_shows(seam.terminal(), screen);
    EXPECT_EQ(seam.render(screen), "") << "a second render must append nothing";
  }
  seam.finish(screen);
  EXPECT_TRUE(seam.terminal().cursor_visible());
  EXPECT_EQ(seam.terminal().cursor().row, screen.cursor_row() - 1);
  EXPECT_EQ(seam.terminal().cursor().col, screen.cursor_column() - 1);
}

// Random scripts of every screen operation, rendered now after one
// operation, now after several; the terminal must follow the model.
void run_random_script(int rows, int columns, unsigned seed) {
  SCOPED_TRACE(::testing::Message() << rows << "x" << columns << " seed " << seed);
  std::mt19937 random(seed);
  auto pick = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  TextScreen screen;
  Seam seam(rows, columns);
  const std::string all_bytes = [] {
    std::string bytes;
    for (int code = 0; code < 256; ++code) {
      if (code != 12) bytes += static_cast<char>(code);  // a clear comes on its own
    }
    return bytes;
  }();
  for (int step = 0; step < 400; ++step) {
    const int operations = pick(1, 4);
    for (int k = 0; k < operations; ++k) {
      switch (pick(0, 9)) {
        case 0:
        case 1: {
          std::string text;
          const int length = pick(0, 120);
          for (int i = 0; i < length; ++i)
            text += static_cast<char>(pick(0, 9) == 0 ? all_bytes[pick(0, 254)] : pick('a', 'z'));
          screen.write_text(text);
          break;
        }
        case 2:
          screen.print_text(std::string(static_cast<std::size_t>(pick(0, 90)),
                                        static_cast<char>(pick(0x20, 0xFF))));
          break;
        case 3:
        case 4: screen.locate_cursor(pick(1, 25), pick(1, 80)); break;
        case 5: screen.end_line(); break;
        case 6: screen.set_cursor_visible(pick(0, 1) == 1); break;
        case 7:
          if (pick(0, 9) == 0) screen.clear_screen();
          break;
        case 8: screen.write_text(std::string(static_cast<std::size_t>(pick(1, 80)), ' ')); break;
        default: screen.write_text(std::string(1, "\a\t\n\v\r\x1c\x1d\x1e\x1f"[pick(0, 8)])); break;
      }
    }
    seam.render(screen);
    expect_terminal_shows(seam.terminal(), screen);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

TEST(ScreenRendererSeam, RandomScriptsOnTheFullTerminal) {
  for (unsigned seed : {1u, 2u, 3u}) run_random_script(kScreenRows, kScreenColumns, seed);
}

TEST(ScreenRendererSeam, RandomScriptsOnSmallerAndLargerTerminals) {
  run_random_script(20, 60, 4);
  run_random_script(24, 80, 5);
  run_random_script(25, 79, 6);
  run_random_script(30, 100, 7);
}

TEST(ScreenRendererSeam, SmallerTerminalGetsOnlyItsArea) {
  TextScreen screen;
  Seam seam(20, 60);
  draw_result_page(screen);
  seam.render(screen);
  expect_terminal_shows(seam.terminal(), screen);
  // Text in the hidden columns and rows, and the last cells of the smaller
  // terminal.
  screen.locate_cursor(20, 55);
  screen.write_text(letters(30));
  screen.locate_cursor(25, 75);
  screen.write_text(letters(6));  // wraps from row 25 and scrolls
  screen.locate_cursor(22, 70);
  screen.set_cursor_visible(true);
  seam.render(screen);
  expect_terminal_shows(seam.terminal(), screen);
  EXPECT_FALSE(seam.terminal().cursor_visible()) << "the cursor stands outside the terminal";
}

TEST(ScreenRendererSeam, ResizeRepaintsFromTheModel) {
  TextScreen screen;
  draw_result_page(screen);
  Seam seam(20, 60);
  seam.render(screen);
  seam.renderer().set_terminal_size(25, 80);
  Terminal larger(25, 80);
  std::string out;
  seam.renderer().render(screen, out);
  OutputChecker(25, 80).check(out);
  larger.feed(out);
  expect_terminal_shows(larger, screen);
}

TEST(ScreenRendererSeam, InvalidateRepaintsEverything) {
  TextScreen screen;
  draw_result_page(screen);
  Seam seam(kScreenRows, kScreenColumns);
  seam.render(screen);
  seam.terminal().feed("\x1b[0m\x1b[2J\x1b[5;5Hgarbage\x1b[?25h");  // what a shell might leave
  seam.renderer().invalidate();
  seam.render(screen);
  expect_terminal_shows(seam.terminal(), screen);
}

TEST(ScreenRendererSeam, FullPageCostsLittleMoreThanItsText) {
  TextScreen screen;
  Seam seam(kScreenRows, kScreenColumns);
  seam.render(screen);
  draw_result_page(screen);
  const std::string page = seam.render(screen);
  expect_terminal_shows(seam.terminal(), screen);
  const std::size_t text_cost = page_text_cost(screen);
  EXPECT_LE(static_cast<double>(page.size()), 1.15 * static_cast<double>(text_cost))
      << page.size() << " bytes for " << text_cost;

  // A page of full rows.
  screen.clear_screen();
  for (int row = 1; row <= 24; ++row) screen.write_text(letters(80));
  const std::string full = seam.render(screen);
  expect_terminal_shows(seam.terminal(), screen);
  EXPECT_LE(static_cast<double>(full.size()), 1.15 * static_cast<double>(page_text_cost(screen)))
      << full.size() << " bytes for " << page_text_cost(screen);
}

// Writes a random page on a blank model: lines of glyphs and blanks at
// random places, the cursor anywhere, shown or hidden.
void write_random_page(TextScreen& screen, std::mt19937& random) {
  auto pick = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  const int lines = pick(1, 30);
  for (int line = 0; line < lines; ++line) {
    screen.locate_cursor(pick(1, kScreenRows), pick(1, kScreenColumns));
    std::string text;
    const int length = pick(1, 90);
    for (int i = 0; i < length; ++i) {
      const int kind = pick(0, 9);
      text += static_cast<char>(kind < 3 ? ' ' : kind < 8 ? pick('a', 'z') : pick(0x80, 0xFE));
    }
    screen.write_text(text);
  }
  screen.locate_cursor(pick(1, kScreenRows), pick(1, kScreenColumns));
  screen.set_cursor_visible(pick(0, 1) == 1);
}

// Changes a few cells of a page: glyphs written, cells blanked, the cursor
// moved.
void change_a_few_cells(TextScreen& screen, std::mt19937& random) {
  auto pick = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  const int changes = pick(0, 6);
  for (int change = 0; change < changes; ++change) {
    screen.locate_cursor(pick(1, kScreenRows), pick(1, kScreenColumns - 10));
    screen.write_text(pick(0, 1) == 0 ? std::string(static_cast<std::size_t>(pick(1, 10)), ' ')
                                      : letters(pick(1, 10)));
  }
  screen.locate_cursor(pick(1, kScreenRows), pick(1, kScreenColumns));
}

// The bounds the renderer weighs against erasing hold for the bytes really
// drawn: over random pages and their changes, small and whole, drawing the
// change without erasing takes at least the close bound, and the close
// bound at least the quick one, but for the move into the row of the
// terminal's cursor.
TEST(ScreenRendererSeam, BoundsOfAChangeHoldForTheBytesReallyDrawn) {
  std::mt19937 random(26);
  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE(round);
    TextScreen shown;
    write_random_page(shown, random);
    TextScreen changed = shown;
    if (round % 2 == 0) {
      change_a_few_cells(changed, random);
    } else {
      changed = TextScreen();
      write_random_page(changed, random);
    }
    Seam seam(kScreenRows, kScreenColumns);
    seam.render(shown);
    const ScreenRenderer::ChangeBounds bounds = seam.renderer().change_bounds(changed);
    // Neither model was cleared: the change is drawn without erasing.
    std::string drawn = seam.render(changed);
    expect_terminal_shows(seam.terminal(), changed);
    for (const std::string_view mark : {"\x1b[?25l", "\x1b[?25h"}) {
      for (auto at = drawn.find(mark); at != std::string::npos; at = drawn.find(mark))
        drawn.erase(at, mark.size());
    }
    bool cursor_row_changed = false;
    for (int column = 1; column <= kScreenColumns; ++column) {
      cursor_row_changed = cursor_row_changed || shown.cell(shown.cursor_row(), column) !=
                                                     changed.cell(shown.cursor_row(), column);
    }
    const std::size_t cursor_row_move = cursor_row_changed ? shortest_positioning_length(1, 1) : 0;
    EXPECT_LE(bounds.close, drawn.size());
    EXPECT_LE(bounds.quick, drawn.size() + cursor_row_move);
    EXPECT_LE(bounds.quick, bounds.close + cursor_row_move) << "the close bound is the closer";
    if (::testing::Test::HasFailure()) return;
  }
}

TEST(ScreenRendererSeam, FinishResetsColoursAndShowsTheCursor) {
  TextScreen screen;
  Seam seam(kScreenRows, kScreenColumns);
  seam.render(screen);
  screen.locate_cursor(23, 1);
  seam.render(screen);
  EXPECT_EQ(seam.finish(screen), "\x1b[0m\x1b[23H\x1b[?25h");
  EXPECT_TRUE(seam.terminal().cursor_visible());
  EXPECT_EQ(seam.terminal().cursor().row, 22);
  EXPECT_EQ(seam.terminal().cursor().col, 0);
}

// The hand-back from a drawn model whose output position is at (row,
// column) on a terminal of the given size: the exact bytes, where the cursor
// stands afterwards and how many rows the terminal scrolled.
struct HandBackCase {
  const char* name;
  int terminal_rows;
  int row;
  int column;
  std::string expected;
  int end_row;
  int scrolled;
  bool in_place;  // the cursor already where the hand-back puts it
};

void PrintTo(const HandBackCase& c, std::ostream* os) { *os << c.name; }

class RendererHandBackTest : public ::testing::TestWithParam<HandBackCase> {};

TEST_P(RendererHandBackTest, LeavesTheCursorInColumnOneOfAFreshRow) {
  const HandBackCase& c = GetParam();
  TextScreen screen;
  Seam seam(c.terminal_rows, kScreenColumns);
  screen.clear_screen();
  screen.locate_cursor(10, 1);
  screen.write_text("page text");
  screen.locate_cursor(c.row, c.column);
  seam.render(screen);
  EXPECT_EQ(seam.finish(screen), c.expected);
  EXPECT_TRUE(seam.terminal().cursor_visible());
  EXPECT_EQ(seam.terminal().cursor().row + 1, c.end_row);
  EXPECT_EQ(seam.terminal().cursor().col + 1, 1);
  EXPECT_EQ(seam.terminal().lines_scrolled_off(), c.scrolled);
  // The page itself is unchanged (scrolled up by as many rows).
  EXPECT_EQ(seam.terminal().shown(10 - c.scrolled, 1), U'p');
  EXPECT_EQ(seam.terminal().shown(10 - c.scrolled, 9), U't');

  // A hand-back that cannot draw (a crash's) from the same page, a line end
  // only while the cursor is not in place, leaves the cursor there too.
  Seam crashed(c.terminal_rows, kScreenColumns);
  crashed.render(screen);
  const bool in_place = crashed.renderer().cursor_at_hand_back(screen);
  EXPECT_EQ(in_place, c.in_place);
  if (!in_place) crashed.terminal().feed("\r\n");
  EXPECT_EQ(crashed.terminal().cursor().row + 1, c.end_row);
  EXPECT_EQ(crashed.terminal().cursor().col + 1, 1);
  EXPECT_EQ(crashed.terminal().lines_scrolled_off(), c.scrolled);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, RendererHandBackTest,
    ::testing::Values(
        // After Q: already in column 1 of row 23.
        HandBackCase{"InColumnOneStays", 25, 23, 1, "\x1b[0m\x1b[23H\x1b[?25h", 23, 0, true},
        // After the report line on row 18, which leaves the cursor in column 26.
        HandBackCase{"AfterTheReportLineToTheNextRow", 25, 18, 26, "\x1b[0m\x1b[19H\x1b[?25h", 19, 0, false},
        HandBackCase{"LastModelRowOnALargerTerminal", 30, 25, 10, "\x1b[0m\x1b[26H\x1b[?25h", 26, 0, false},
        // The next row is off the terminal: a line end scrolls one row.
        HandBackCase{"LastRowScrollsOnce", 25, 25, 10, "\x1b[0m\x1b[25H\r\n\x1b[?25h", 25, 1, false},
        HandBackCase{"LastRowOfAShorterTerminal", 24, 24, 5, "\x1b[0m\x1b[24H\r\n\x1b[?25h", 24, 1, false}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// The notice on terminals smaller than 80 x 24 under the 3.7 MHz result
// page, and the page itself on 80 x 24.
struct SizeCase {
  int rows;
  int columns;
  std::vector<std::string> notice;  // empty: the page is shown
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.columns << "x" << c.rows; }

class RendererSizeTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(RendererSizeTest, ShowsTheNoticeUntilTheTerminalFitsThePage) {
  const SizeCase& c = GetParam();
  TextScreen screen;
  draw_result_page(screen);
  screen.locate_cursor(23, 1);
  Seam seam(c.rows, c.columns);
  seam.render(screen);
  expect_terminal_shows(seam.terminal(), screen);
  EXPECT_EQ(seam.renderer().showing_size_notice(), !c.notice.empty());
  for (int row = 1; row <= static_cast<int>(c.notice.size()); ++row) {
    std::string shown;
    for (int column = 1; column <= c.columns; ++column)
      shown += static_cast<char>(seam.terminal().shown(row, column));
    EXPECT_EQ(shown.substr(0, shown.find_last_not_of(' ') + 1), c.notice[row - 1]) << "row " << row;
  }
  if (c.notice.empty()) return;

  // Keys keep changing the model meanwhile; the notice stays, untouched.
  screen.locate_cursor(16, 57);
  screen.write_text("3.7");
  screen.locate_cursor(23, 1);
  screen.set_cursor_visible(true);
  EXPECT_EQ(seam.render(screen), "");
  expect_terminal_shows(seam.terminal(), screen);

  // Growing to 80 x 24 brings the page back, as the model shows it now.
  Terminal larger(24, 80);
  seam.renderer().set_terminal_size(24, 80);
  std::string out;
  seam.renderer().render(screen, out);
  OutputChecker(24, 80).check(out);
  larger.feed(out);
  expect_terminal_shows(larger, screen);
  EXPECT_FALSE(seam.renderer().showing_size_notice());
  EXPECT_TRUE(larger.cursor_visible());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Sizes, RendererSizeTest,
    ::testing::Values(
        SizeCase{20, 60, {"bobtale needs a terminal of 80 x 24; this one is 60 x 20."}},
        SizeCase{24, 40, {"bobtale needs a terminal of 80 x 24;", "this one is 40 x 24."}},
        SizeCase{5, 12, {"bobtale", "needs a", "terminal of", "80 x 24;", "this one is"}},
        SizeCase{3, 5, {"bobta", "le", "needs"}},
        SizeCase{22, 80, {"bobtale needs a terminal of 80 x 24; this one is 80 x 22."}},
        SizeCase{24, 76, {"bobtale needs a terminal of 80 x 24; this one is 76 x 24."}},
        // One row or one column short: the notice, though every non-blank
        // cell and the cursor would fit.
        SizeCase{24, 79, {"bobtale needs a terminal of 80 x 24; this one is 79 x 24."}},
        SizeCase{23, 80, {"bobtale needs a terminal of 80 x 24; this one is 80 x 23."}},
        SizeCase{23, 77, {"bobtale needs a terminal of 80 x 24; this one is 77 x 23."}},
        // Just large enough.
        SizeCase{24, 80, {}}),
    [](const auto& info) {
      return "Terminal" + std::to_string(info.param.columns) + "x" + std::to_string(info.param.rows);
    });
// clang-format on

// The text of row `row` of a terminal, trailing blanks removed.
std::string terminal_row(const Terminal& terminal, int row) {
  std::string text;
  for (int column = 1; column <= terminal.columns(); ++column)
    text += static_cast<char>(terminal.shown(row, column));
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

// From the first render on, whatever the screen holds: the screen as taken
// over (nothing drawn yet), then the cleared screen with the cursor shown.
TEST(ScreenRendererSeam, SmallTerminalShowsTheNoticeFromTheStart) {
  const struct {
    int rows, columns;
    const char* notice;
  } cases[] = {{24, 79, "bobtale needs a terminal of 80 x 24; this one is 79 x 24."},
               {23, 80, "bobtale needs a terminal of 80 x 24; this one is 80 x 23."},
               {20, 60, "bobtale needs a terminal of 80 x 24; this one is 60 x 20."},
               {24, 80, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.columns << "x" << c.rows);
    TextScreen screen;
    screen.take_over(1, 1);
    Seam seam(c.rows, c.columns);
    seam.render(screen);
    expect_terminal_shows(seam.terminal(), screen);
    screen.clear_screen();
    screen.set_cursor_visible(true);
    seam.render(screen);
    expect_terminal_shows(seam.terminal(), screen);
    EXPECT_EQ(seam.renderer().showing_size_notice(), c.notice != nullptr);
    EXPECT_EQ(terminal_row(seam.terminal(), 1), c.notice != nullptr ? c.notice : "");
  }
}

// Each resize below 80 x 24 brings the notice, each one that makes room the
// page as the model shows it then.
TEST(ScreenRendererSeam, EveryResizeShowsTheNoticeOrThePage) {
  TextScreen screen;
  draw_result_page(screen);
  screen.locate_cursor(23, 1);
  ScreenRenderer renderer;
  const struct {
    int rows, columns;
    bool notice;
  } sizes[] = {{25, 80, false}, {24, 79, true},   {24, 80, false}, {23, 80, true},
               {23, 79, true},  {30, 100, false}, {20, 60, true},  {25, 80, false}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(::testing::Message() << size.columns << "x" << size.rows);
    Terminal terminal(size.rows, size.columns);
    renderer.set_terminal_size(size.rows, size.columns);
    std::string out;
    renderer.render(screen, out);
    OutputChecker(size.rows, size.columns).check(out);
    terminal.feed(out);
    expect_terminal_shows(terminal, screen);
    EXPECT_EQ(renderer.showing_size_notice(), size.notice);
    EXPECT_EQ(terminal_row(terminal, 1).starts_with("bobtale needs"), size.notice);
    screen.locate_cursor(16, 57);
    screen.write_text(std::to_string(size.rows));  // a key typed meanwhile
    screen.locate_cursor(23, 1);
  }
}

TEST(ScreenRendererSeam, NoticeAsksForRow25WhenItHoldsText) {
  TextScreen screen;
  Seam seam(24, 80);
  screen.locate_cursor(25, 1);
  screen.write_text("bottom");
  screen.locate_cursor(1, 1);
  seam.render(screen);
  expect_terminal_shows(seam.terminal(), screen);
  std::string row_one;
  for (int column = 1; column <= 80; ++column)
    row_one += static_cast<char>(seam.terminal().shown(1, column));
  EXPECT_EQ(row_one.substr(0, row_one.find_last_not_of(" ") + 1),
            "bobtale needs a terminal of 80 x 25; this one is 80 x 24.");
}

TEST(ScreenRendererSeam, FinishOverTheNoticeLeavesItWithTheCursorBelow) {
  TextScreen screen;
  draw_result_page(screen);
  Seam seam(24, 40);
  seam.render(screen);
  // Where the notice leaves the cursor is not known: a crash ends the line.
  EXPECT_FALSE(seam.renderer().cursor_at_hand_back(screen));
  EXPECT_EQ(seam.finish(screen), "\x1b[0m\x1b[3H\x1b[?25h");
  EXPECT_TRUE(seam.terminal().cursor_visible());
  EXPECT_EQ(seam.terminal().cursor().row, 2);
  EXPECT_EQ(seam.terminal().cursor().col, 0);
  EXPECT_EQ(seam.terminal().shown(2, 1), U't');

  // A notice that fills the terminal: the line end scrolls once.
  Seam tiny(3, 5);
  tiny.render(screen);
  EXPECT_EQ(tiny.finish(screen), "\x1b[0m\x1b[3H\r\n\x1b[?25h");
  EXPECT_EQ(tiny.terminal().lines_scrolled_off(), 1);
  EXPECT_EQ(tiny.terminal().cursor().row, 2);
  EXPECT_EQ(tiny.terminal().cursor().col, 0);
}

// After a glyph in the terminal's last column a wrap is pending, and where
// the next glyph lands depends on the terminal: the renderer places the
// cursor again before it writes. Two renders in a row, the first ending
// with the cursor in that column: the terminal must show the model after
// each.
struct LastColumnCase {
  const char* name;
  int terminal_columns;
  std::function<void(TextScreen&)> first;
  std::function<void(TextScreen&)> second;
};

void PrintTo(const LastColumnCase& c, std::ostream* os) { *os << c.name; }

class RendererLastColumnTest : public ::testing::TestWithParam<LastColumnCase> {};

TEST_P(RendererLastColumnTest, TheCursorIsPlacedAgainAfterAGlyphThere) {
  const LastColumnCase& c = GetParam();
  TextScreen screen;
  Seam seam(kScreenRows, c.terminal_columns);
  screen.clear_screen();
  screen.locate_cursor(5, 80);
  screen.write_text("X");
  seam.render(screen);
  c.first(screen);
  seam.render(screen);
  expect_terminal_shows(seam.terminal(), screen);
  c.second(screen);
  seam.render(screen);
  expect_terminal_shows(seam.terminal(), screen);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, RendererLastColumnTest,
    ::testing::Values(
        // A Y over the X, the cursor left on it; then a Z typed there.
        LastColumnCase{"GlyphThenAnotherOverIt", kScreenColumns,
                       [](TextScreen& s) { s.locate_cursor(5, 80); s.write_text("Y"); s.locate_cursor(5, 80); },
                       [](TextScreen& s) { s.write_text("Z"); }},
        // The line entry erasing the character of column 80 from the next
        // row (GS, blank, GS), then typing another.
        LastColumnCase{"EchoErasedThenTypedAgain", kScreenColumns,
                       [](TextScreen& s) { s.set_cursor_visible(true); s.write_text("\x1d \x1d"); },
                       [](TextScreen& s) { s.write_text("7"); }},
        // On a wider terminal column 80 is no last column: no wrap pends.
        LastColumnCase{"WiderTerminalKeepsTheCursor", 100,
                       [](TextScreen& s) { s.locate_cursor(5, 80); s.write_text("Y"); s.locate_cursor(5, 80); },
                       [](TextScreen& s) { s.write_text("Z"); }}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// Exact output of small changes, from a cleared, drawn model with the
// cursor hidden at row 1, column 1.
struct DeltaCase {
  const char* name;
  std::function<void(TextScreen&)> before;  // drawn first, its bytes dropped
  std::function<void(TextScreen&)> change;
  std::string expected;
};

void PrintTo(const DeltaCase& c, std::ostream* os) { *os << c.name; }

class RendererDeltaTest : public ::testing::TestWithParam<DeltaCase> {};

TEST_P(RendererDeltaTest, WritesOnlyWhatChanged) {
  const DeltaCase& c = GetParam();
  TextScreen screen;
  Seam seam(kScreenRows, kScreenColumns);
  screen.clear_screen();
  seam.render(screen);
  if (c.before) {
    c.before(screen);
    seam.render(screen);
  }
  c.change(screen);
  EXPECT_EQ(seam.render(screen), c.expected);
  expect_terminal_shows(seam.terminal(), screen);
}

void no_change(TextScreen&) {}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, RendererDeltaTest,
    ::testing::Values(
        DeltaCase{"NothingChanged", nullptr, no_change, ""},
        DeltaCase{"SameCharacterOverItself", [](TextScreen& s) { s.write_text("q"); },
                  [](TextScreen& s) { s.locate_cursor(1, 1); s.write_text("q"); s.locate_cursor(1, 2); }, ""},
        DeltaCase{"CursorMoveWhileHidden", nullptr, [](TextScreen& s) { s.locate_cursor(10, 20); }, "\x1b[10;20H"},
        DeltaCase{"CursorToColumnOne", nullptr, [](TextScreen& s) { s.locate_cursor(10, 1); }, "\x1b[10H"},
        // From column 1, four columns forward (CUF, 4 bytes) beat ESC[;5H.
        DeltaCase{"CursorOnRowOne", nullptr, [](TextScreen& s) { s.locate_cursor(1, 5); }, "\x1b[4C"},
        DeltaCase{"FarAlongRowOneForward", nullptr, [](TextScreen& s) { s.locate_cursor(1, 50); }, "\x1b[49C"},
        DeltaCase{"CursorShownOnly", nullptr, [](TextScreen& s) { s.set_cursor_visible(true); }, "\x1b[?25h"},
        DeltaCase{"CursorMoveWhileShown", [](TextScreen& s) { s.set_cursor_visible(true); },
                  [](TextScreen& s) { s.locate_cursor(3, 5); }, "\x1b[3;5H"},
        DeltaCase{"EchoAtTheShownCursor", [](TextScreen& s) { s.set_cursor_visible(true); s.locate_cursor(3, 5); },
                  [](TextScreen& s) { s.write_text("X"); }, "X"},
        // A typed character is its glyph alone, at most 3 bytes of UTF-8.
        DeltaCase{"TypedAccentAtTheShownCursor", [](TextScreen& s) { s.set_cursor_visible(true); s.locate_cursor(16, 57); },
                  [](TextScreen& s) { s.write_text("\x82"); }, "\xC3\xA9"},
        DeltaCase{"TypedBoxGlyphAtTheShownCursor", [](TextScreen& s) { s.set_cursor_visible(true); s.locate_cursor(16, 57); },
                  [](TextScreen& s) { s.write_text("\xC4"); }, "\xE2\x94\x80"},
        // The cursor then moves to the next row: the mark is hidden meanwhile.
        DeltaCase{"EchoInTheLastColumnHidesTheMark",
                  [](TextScreen& s) { s.set_cursor_visible(true); s.locate_cursor(5, 80); },
                  [](TextScreen& s) { s.write_text("X"); }, "\x1b[?25lX\x1b[6H\x1b[?25h"},
        // One move to where the cursor is wanted, then an erase: no hiding.
        DeltaCase{"EraseBehindTheShownCursorMovesOnce",
                  [](TextScreen& s) { s.set_cursor_visible(true); s.locate_cursor(3, 5); s.write_text("X"); },
                  [](TextScreen& s) { s.write_text("\x1d \x1d"); }, "\x1b[3;5H\x1b[K"},
        DeltaCase{"DrawingElsewhereHidesTheShownMark",
                  [](TextScreen& s) { s.set_cursor_visible(true); s.locate_cursor(3, 5); },
                  [](TextScreen& s) { s.locate_cursor(10, 10); s.write_text("Q"); s.locate_cursor(3, 5); },
                  "\x1b[?25l\x1b[10;10HQ\x1b[3;5H\x1b[?25h"},
        DeltaCase{"BeepOnly", nullptr, [](TextScreen& s) { s.write_text("\a\a"); }, "\a\a"},
        DeltaCase{"OneCharacterAway", nullptr, [](TextScreen& s) { s.locate_cursor(3, 5); s.write_text("X"); },
                  "\x1b[3;5HX"},
        DeltaCase{"BoxDrawingAsUtf8", nullptr, [](TextScreen& s) { s.write_text("\xC4\xB3"); },
                  "\xE2\x94\x80\xE2\x94\x82"},
        DeltaCase{"BlankLikeCodesNeedNoRedraw", nullptr,
                  [](TextScreen& s) { s.locate_cursor(2, 2); s.write_text(std::string("\x00\xFF ", 3)); },
                  "\x1b[2;5H"},
        DeltaCase{"SymbolsOfControlCodes", nullptr, [](TextScreen& s) { s.write_text("\x01\x08\x1b\x7f"); },
                  "\xE2\x98\xBA\xE2\x97\x98\xE2\x86\x90\xE2\x8C\x82"},
        DeltaCase{"ShortGapWrittenThrough", nullptr,
                  [](TextScreen& s) { s.locate_cursor(2, 10); s.write_text("a"); s.locate_cursor(2, 13); s.write_text("b"); },
                  "\x1b[2;10Ha  b"},
        DeltaCase{"LongGapPositioned", nullptr,
                  [](TextScreen& s) { s.locate_cursor(2, 10); s.write_text("a"); s.locate_cursor(2, 50); s.write_text("b"); },
                  "\x1b[2;10Ha\x1b[39Cb"},
        // Unchanged cells crossed forward: nine ASCII cells (9 bytes) by
        // ESC[9C, two box cells (6 bytes) by ESC[2C, one (3 bytes) by ESC[C.
        DeltaCase{"UnchangedTextCrossedForward", [](TextScreen& s) { s.locate_cursor(2, 1); s.write_text(letters(20)); },
                  [](TextScreen& s) { s.locate_cursor(2, 2); s.write_text("x"); s.locate_cursor(2, 12); s.write_text("y"); },
                  "\x1b[2;2Hx\x1b[9Cy"},
        DeltaCase{"UnchangedBoxCellsCrossedForward",
                  [](TextScreen& s) { s.locate_cursor(2, 1); s.write_text("\xC4\xC4\xC4\xC4\xC4\xC4"); },
                  [](TextScreen& s) { s.locate_cursor(2, 1); s.write_text("x"); s.locate_cursor(2, 4); s.write_text("y"); s.locate_cursor(2, 6); s.write_text("z"); },
                  "\x1b[2Hx\x1b[2Cy\x1b[Cz"},
        DeltaCase{"BlankRunInsideARowCrossedForward", nullptr,
                  [](TextScreen& s) { s.locate_cursor(15, 10); s.write_text("a        b"); },
                  "\x1b[15;10Ha\x1b[8Cb"},
        DeltaCase{"ColumnEightyThenNextRow", nullptr, [](TextScreen& s) { s.locate_cursor(5, 80); s.write_text("AB"); },
                  "\x1b[5;80HA\x1b[6HB"},
        DeltaCase{"LastCellOfTheScreen", nullptr, [](TextScreen& s) { s.locate_cursor(25, 80); s.write_text("Z"); },
                  "\x1b[25;80HZ\x1b[24H"},
        DeltaCase{"BlankTailErased", [](TextScreen& s) { s.locate_cursor(3, 1); s.write_text(letters(80)); },
                  [](TextScreen& s) { s.locate_cursor(3, 1); s.write_text("ab" + std::string(78, ' ')); },
                  "\x1b[3Hab\x1b[K\x1b[4H"},
        DeltaCase{"ShortBlankTailWritten", [](TextScreen& s) { s.locate_cursor(3, 1); s.write_text("abcdefgh"); },
                  [](TextScreen& s) { s.locate_cursor(3, 6); s.write_text("   "); }, "\x1b[3;6H   "},
        DeltaCase{"BlankTailBeforeTheCursorWritten",
                  [](TextScreen& s) { s.locate_cursor(3, 1); s.write_text("abcdefghijkl"); },
                  [](TextScreen& s) { s.locate_cursor(3, 6); s.write_text("       "); }, "\x1b[3;6H       "},
        DeltaCase{"BlankTailWithCursorElsewhereErased",
                  [](TextScreen& s) { s.locate_cursor(3, 1); s.write_text("abcdefghijkl"); },
                  [](TextScreen& s) { s.locate_cursor(3, 6); s.write_text("       "); s.locate_cursor(9, 1); },
                  "\x1b[3;6H\x1b[K\x1b[9H"},
        DeltaCase{"ClearErasesInOneStep",
                  [](TextScreen& s) { for (int row = 1; row <= 3; ++row) { s.locate_cursor(row * 5, 1); s.write_text("hello"); } },
                  [](TextScreen& s) { s.clear_screen(); }, "\x1b[2J\x1b[H"},
        // The page drawn again with one cell changed: only that cell.
        DeltaCase{"PageDrawnAgainWithOneChangeChangesThatCell",
                  [](TextScreen& s) { for (int row = 1; row <= 3; ++row) { s.locate_cursor(row * 5, 1); s.write_text("hello"); } },
                  [](TextScreen& s) {
                    s.clear_screen();
                    int row = 5;
                    for (const char* text : {"hello", "hallo", "hello"}) {
                      s.locate_cursor(row, 1);
                      s.write_text(text);
                      row += 5;
                    }
                  },
                  "\x1b[10;2Ha\x1b[15;6H"},
        DeltaCase{"ScrollRedrawsTheMovedRows",
                  [](TextScreen& s) { s.locate_cursor(24, 1); s.write_text("x"); s.locate_cursor(24, 1); },
                  [](TextScreen& s) { s.end_line(); }, "\x1b[23Hx\x1b[24H\x1b[K"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

}  // namespace
