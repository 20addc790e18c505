// The reference peer of the terminal figures: ncurses drawing the program's
// pages from their pictures with mvaddstr and refresh, one page per key, in
// the order the figures measure:
//   a cleared screen, (key) the 3.7 MHz result page, (key) the introduction
//   page with "3.7" typed, (key) the result page again, (key) a fresh
//   introduction page, (key) the end.
// Run in the benchmark's pseudo-terminal with TERM=xterm-256color.

#include <curses.h>

#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/page_pictures.h"

namespace {

constexpr int kPromptRow = 16;
constexpr int kEntryColumn = 57;

// Draws a page on an erased window with the cursor at (row, column),
// shown or hidden, and waits for a key.
void draw_page(const std::vector<std::string>& rows, int row, int column, bool cursor_shown) {
  erase();
  for (std::size_t r = 0; r < rows.size(); ++r) mvaddstr(static_cast<int>(r), 0, rows[r].c_str());
  move(row - 1, column - 1);
  curs_set(cursor_shown ? 1 : 0);
  refresh();
  getch();
}

}  // namespace

int main() {
  std::setlocale(LC_ALL, "");
  if (initscr() == nullptr) {
    std::fprintf(stderr, "ncurses_pages: initscr failed\n");
    return 1;
  }
  cbreak();
  noecho();
  nonl();
  // Light grey on black, as the program draws.
  start_color();
  init_pair(1, COLOR_WHITE, COLOR_BLACK);
  bkgdset(COLOR_PAIR(1));

  clear();
  curs_set(0);
  refresh();
  getch();

  const std::vector<std::string>& result = test_support::kResultPage37Picture;
  std::vector<std::string> typed = test_support::kIntroPagePicture;
  typed[kPromptRow - 1] += " 3.7";
  draw_page(result, 23, 1, false);
  draw_page(typed, kPromptRow, kEntryColumn + 3, true);
  draw_page(result, 23, 1, false);
  draw_page(test_support::kIntroPagePicture, kPromptRow, kEntryColumn, true);
  endwin();
  return 0;
}
