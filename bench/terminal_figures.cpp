// The program's figures at the terminal: idle cost, bytes and write calls per
// page, response to Enter, start-up time and peak memory. Each figure is the
// median of several runs and is printed with its ratio to a reference
// measured in the same run: a goal, the shortest byte stream for the same
// change of screen, ncurses drawing the same pages in the same kind of
// pseudo-terminal, or `cat` of the program's own bytes for that page.

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/antenna_dimensions.h"
#include "app/result_screen.h"
#include "console/screen/screen_renderer.h"
#include "console/screen/text_screen.h"
#include "runtime/arithmetic/arithmetic.h"
#include "tests/support/program_pages.h"
#include "tests/support/pty_session.h"

#ifndef BOBTALE_DEFAULT_BINARY
#define BOBTALE_DEFAULT_BINARY "bobtale"
#endif
#ifndef BOBTALE_NCURSES_PAGES
#define BOBTALE_NCURSES_PAGES "bobtale_ncurses_pages"
#endif
#ifndef BOBTALE_LAUNCH
#define BOBTALE_LAUNCH "bobtale_launch"
#endif
// The program in the other link form of the C++ run-time, and the names of
// both forms for the figures.
#ifndef BOBTALE_OTHER_RUNTIME_BINARY
#define BOBTALE_OTHER_RUNTIME_BINARY "bobtale_other_runtime"
#endif
#ifndef BOBTALE_RUNTIME_FORM
#define BOBTALE_RUNTIME_FORM "C++ run-time linked in"
#endif
#ifndef BOBTALE_OTHER_RUNTIME_FORM
#define BOBTALE_OTHER_RUNTIME_FORM "C++ run-time shared"
#endif

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using test_support::PtySession;

// Runs of the timed figures and of the idle figures.
constexpr int kTimedRuns = 21;
constexpr int kIdleRuns = 5;
// How long the program is left waiting for a key in the idle figures.
constexpr auto kIdleWait = 10s;
// A pause before a timed key or a CPU reading, so that the program (or cat)
// has gone to sleep in its wait and the measurement starts from the same
// idle state on both sides.
constexpr auto kSettle = 30ms;
constexpr auto kDeadline = 10s;

// ---------------------------------------------------------------------------
// The pages as the operator sees them, rows 1 to 25, blanks at the row ends
// left out.

using test_support::at_prompt;
using test_support::kEntryColumn;
using test_support::kPromptRow;

// The 3.7 MHz result page.
const test_support::ScreenRows& result_page_37() {
  static const test_support::ScreenRows page =
      test_support::result_page(test_support::kValuesFor3Point7Mhz);
  return page;
}

// The 3.7 MHz result page is complete and waits for a key: every row drawn,
// the cursor hidden at row 23, column 1.
bool on_result_page(const PtySession& session) {
  return test_support::waiting_on_result_page(session) &&
         test_support::screen_differences(session, result_page_37()).empty();
}

// ---------------------------------------------------------------------------
// The shortest byte stream for a change of screen, found by a search of its
// own over what an xterm-compatible terminal offers every program: glyphs in
// UTF-8 (blanks included), CUP ESC[r;cH and CUF ESC[nC in their shortest
// forms (parameters of 1 left out), EL ESC[K, ED ESC[2J, and DECTCEM when
// the cursor's visibility changes; the colours already set. No REP (not
// every terminal has it), no CR, LF or CUB; after a glyph in the last column
// the cursor's position is unknown, as a pending wrap leaves it.

// A screen as the text of its 25 x 80 cells in UTF-8.
using Cells = std::vector<std::vector<std::string>>;

constexpr int kRows = 25;
constexpr int kColumns = 80;

Cells cells_of(const std::vector<std::string>& rows) {
  Cells cells(kRows, std::vector<std::string>(kColumns, " "));
  for (int row = 0; row < kRows && row < static_cast<int>(rows.size()); ++row) {
    std::vector<std::string> row_cells = test_support::cells_of(rows[row]);
    row_cells.resize(kColumns, " ");
    cells[row] = row_cells;
  }
  return cells;
}

struct CursorState {
  int row;
  int column;
  bool shown;
};

int digits_of(int n) { return static_cast<int>(std::to_string(n).size()); }
int cup_bytes(int row, int column) {
  return 3 + (row > 1 ? digits_of(row) : 0) + (column > 1 ? 1 + digits_of(column) : 0);
}
int cuf_bytes(int count) { return 3 + (count > 1 ? digits_of(count) : 0); }

constexpr int kUnreachable = 1 << 28;

// The fewest bytes that bring one row from `from` to `to`, the cursor
// starting in column `start` of the row (0: elsewhere) and ending in column
// `end` (0: anywhere). A shortest path over (cells settled from the left,
// cursor column or 0 for unknown, whether the row's rest has been erased).
int row_bytes(int row, const std::vector<std::string>& from, const std::vector<std::string>& to,
              int start, int end) {
  const int width = kColumns;
  // bytes_to[c]: the glyph bytes of the wanted cells 1..c.
  std::vector<int> bytes_to(width + 1, 0);
  for (int c = 1; c <= width; ++c)
    bytes_to[c] = bytes_to[c - 1] + static_cast<int>(to[c - 1].size());
  // Moving over settled cells (they show the wanted glyphs) from p to j.
  auto move = [&](int p, int j) {
    if (p == j) return 0;
    int best = cup_bytes(row, j);
    if (p > 0 && p < j)
      best = std::min({best, cuf_bytes(j - p), bytes_to[j - 1] - bytes_to[p - 1]});
    return best;
  };
  // dist[k][p][erased]
  std::vector<std::array<std::array<int, 2>, kColumns + 2>> dist(width + 1);
  for (auto& per_column : dist)
    for (auto& pair : per_column) pair = {kUnreachable, kUnreachable};
  dist[0][start][0] = 0;
  for (int k = 0; k < width; ++k) {
    const int j = k + 1;
    for (int erased = 0; erased <= 1; ++erased) {
      for (int p = 0; p <= width + 1; ++p) {
        const int here = dist[k][p][erased];
        if (here >= kUnreachable) continue;
        const std::string& showing = erased ? std::string(" ") : from[j - 1];
        auto relax = [](int& slot, int value) { slot = std::min(slot, value); };
        if (showing == to[j - 1]) relax(dist[j][p][erased], here);
        relax(dist[j][j == width ? 0 : j + 1][erased],
              here + move(p, j) + static_cast<int>(to[j - 1].size()));
        if (!erased) relax(dist[k][j][1], here + move(p, j) + 3);
      }
    }
  }
  int best = kUnreachable;
  for (int p = 0; p <= width + 1; ++p) {
    for (int erased = 0; erased <= 1; ++erased) {
      if (dist[width][p][erased] >= kUnreachable) continue;
      best = std::min(best, dist[width][p][erased] + (end != 0 ? move(p, end) : 0));
    }
  }
  return best;
}

// The fewest bytes that change the terminal from one screen and cursor to
// another: with or without ED first; rows in any order, the cursor's
// starting row first when that helps and its final row last.
std::size_t shortest_stream(const Cells& from, CursorState from_cursor, const Cells& to,
                            CursorState to_cursor) {
  const Cells blank(kRows, std::vector<std::string>(kColumns, " "));
  int best = kUnreachable;
  for (bool erase : {false, true}) {
    const Cells& base = erase ? blank : from;
    std::vector<int> free_bytes(kRows + 1, 0);
    int changed_rows = 0;
    int total_free = erase ? 4 : 0;
    for (int row = 1; row <= kRows; ++row) {
      if (base[row - 1] == to[row - 1]) continue;
      ++changed_rows;
      free_bytes[row] = row_bytes(row, base[row - 1], to[row - 1], 0, 0);
      total_free += free_bytes[row];
    }
    const int sr = from_cursor.row;
    const int er = to_cursor.row;
    const bool start_row_changed = base[sr - 1] != to[sr - 1];
    const bool end_row_changed = base[er - 1] != to[er - 1];
    const int final_cup = cup_bytes(er, to_cursor.column);
    // A: every row from an unknown position, then CUP.
    best = std::min(best, total_free + final_cup);
    // B: the starting row first from its position, then CUP.
    const int start_gain =
        row_bytes(sr, base[sr - 1], to[sr - 1], from_cursor.column, 0) - free_bytes[sr];
    best = std::min(best, total_free + start_gain + final_cup);
    // C: the final row last, ending at the cursor.
    const int end_gain =
        row_bytes(er, base[er - 1], to[er - 1], 0, to_cursor.column) - free_bytes[er];
    best = std::min(best, total_free + end_gain);
    if (sr != er) {
      // D: both.
      best = std::min(best, total_free + start_gain + end_gain);
    } else if (changed_rows - (start_row_changed ? 1 : 0) == 0) {
      // E: only the cursor's row, from its position to its end.
      best = std::min(best, (erase ? 4 : 0) + row_bytes(sr, base[sr - 1], to[sr - 1],
                                                        from_cursor.column, to_cursor.column));
    }
    (void)end_row_changed;
  }
  if (from_cursor.shown != to_cursor.shown) best += 6;  // ESC[?25l or ESC[?25h
  return static_cast<std::size_t>(best);
}

// The program (or cat) as the direct child of the benchmark, leading the
// terminal's session itself, so that its resource usage can be read at its end.
PtySession::Options direct_child() {
  PtySession::Options options;
  options.job_control = false;
  return options;
}

// ---------------------------------------------------------------------------
// Readings of a running child.

// The CPU time the process has used so far (user and system, all threads),
// in nanoseconds, from its CPU-time clock.
std::int64_t cpu_time_ns(pid_t pid) {
  clockid_t clock = 0;
  if (clock_getcpuclockid(pid, &clock) != 0) throw std::runtime_error("no CPU clock for the child");
  timespec now{};
  if (clock_gettime(clock, &now) != 0)
    throw std::runtime_error(std::string("clock_gettime: ") + std::strerror(errno));
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The number of write system calls the process has made so far (syscw of
// /proc/<pid>/io).
long write_calls(pid_t pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  std::string key;
  long value = 0;
  while (io >> key >> value) {
    if (key == "syscw:") return value;
  }
  throw std::runtime_error("cannot read /proc/" + std::to_string(pid) + "/io");
}

// Reads output until the child's output has ended, then takes its resource
// usage while it is a zombie (waitid with WNOWAIT, which leaves it for the
// session to reap) and reaps it.
rusage wait_for_end(PtySession& session) {
  session.wait_until(
      "the end of the output", [] { return false; }, kDeadline);
  const auto end = Clock::now() + kDeadline;
  for (;;) {
    siginfo_t info{};
    rusage usage{};
    const long r =
        syscall(SYS_waitid, P_PID, session.pid(), &info, WEXITED | WNOWAIT | WNOHANG, &usage);
    if (r == 0 && info.si_pid == session.pid()) {
      session.wait_exit();
      return usage;
    }
    if (r < 0 && errno != EINTR)
      throw std::runtime_error(std::string("waitid: ") + std::strerror(errno));
    if (Clock::now() >= end) throw std::runtime_error("the child does not end");
    std::this_thread::sleep_for(1ms);
  }
}

// Waits for a screen; a screen that does not come ends the benchmark.
void await(PtySession& session, const char* what, const std::function<bool()>& predicate) {
  testing::AssertionResult result = session.wait_until(what, predicate, kDeadline);
  if (!result) throw std::runtime_error(result.message());
}

double microseconds(Clock::duration d) {
  return std::chrono::duration<double, std::micro>(d).count();
}

// ---------------------------------------------------------------------------
// Files for cat.

class TempDirectory {
 public:
  TempDirectory() {
    std::string pattern = (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
    pattern += "/bobtale-bench-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr)
      throw std::runtime_error(std::string("mkdtemp: ") + std::strerror(errno));
    path_ = name.data();
  }
  ~TempDirectory() {
    for (const std::string& file : files_) unlink(file.c_str());
    rmdir(path_.c_str());
  }
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;

  // Writes a file with these bytes and returns its path.
  std::string file_with(const std::string& name, std::string_view bytes) {
    std::string file = path_ + "/" + name;
    std::ofstream out(file, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + file);
    files_.push_back(file);
    return file;
  }

  // Makes a named pipe and returns its path.
  std::string fifo(const std::string& name) {
    std::string file = path_ + "/" + name;
    if (mkfifo(file.c_str(), 0600) != 0)
      throw std::runtime_error(std::string("mkfifo: ") + std::strerror(errno));
    files_.push_back(file);
    return file;
  }

 private:
  std::string path_;
  std::vector<std::string> files_;
};

// Opens the writing end of a named pipe once its reader has opened it.
int open_fifo_writer(const std::string& fifo) {
  const auto end = Clock::now() + kDeadline;
  for (;;) {
    const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) return fd;
    if (errno != ENXIO && errno != EINTR)
      throw std::runtime_error(std::string("open fifo: ") + std::strerror(errno));
    if (Clock::now() >= end) throw std::runtime_error("cat does not open its pipe");
    std::this_thread::sleep_for(1ms);
  }
}

// ---------------------------------------------------------------------------
// One run of each kind.

// What one session of the program through intro, a zero entry, 3.7 MHz, a
// key on the result page and a negative frequency gave.
struct ProgramRun {
  double start_up_us = 0;       // exec to the complete introduction page
  std::string start_up_bytes;   // the bytes of that page
  std::size_t intro_bytes = 0;  // "0" Enter to the complete introduction page
  long intro_writes = 0;
  std::size_t typed_bytes = 0;   // the bytes of typing "3.7", one key at a time
  std::size_t result_bytes = 0;  // Enter to the complete 3.7 MHz result page
  long result_writes = 0;
  std::string result_page_bytes;
  double response_us = 0;             // Enter written to the result page read back
  std::size_t fresh_intro_bytes = 0;  // a key on the result page to a fresh introduction
  long peak_rss_kb = 0;
};

// Reads what is still on its way for a moment, so that a count of bytes
// includes everything written for the screen just seen.
void drain(PtySession& session) {
  session.wait_until([] { return false; }, kSettle);
}

ProgramRun run_program() {
  ProgramRun run;
  const auto started = Clock::now();
  PtySession session(direct_child());
  await(session, "the introduction page", [&] { return at_prompt(session); });
  run.start_up_us = microseconds(Clock::now() - started);
  run.start_up_bytes = session.output_bytes();

  session.type("0");
  await(session, "the entry of 0", [&] { return at_prompt(session, "0"); });
  std::size_t mark = session.output_bytes().size();
  long writes = write_calls(session.pid());
  session.type("\r");
  await(session, "the introduction page again", [&] { return at_prompt(session); });
  run.intro_bytes = session.output_bytes().size() - mark;
  run.intro_writes = write_calls(session.pid()) - writes;

  mark = session.output_bytes().size();
  std::string typed;
  for (char key : std::string("3.7")) {
    typed += key;
    session.type(std::string(1, key));
    await(session, "the entry", [&] { return at_prompt(session, typed); });
  }
  drain(session);
  run.typed_bytes = session.output_bytes().size() - mark;
  mark = session.output_bytes().size();
  writes = write_calls(session.pid());
  const auto enter = Clock::now();
  session.type("\r");
  await(session, "the result page", [&] { return on_result_page(session); });
  run.response_us = microseconds(Clock::now() - enter);
  drain(session);
  run.result_page_bytes = session.output_bytes().substr(mark);
  run.result_bytes = run.result_page_bytes.size();
  run.result_writes = write_calls(session.pid()) - writes;

  mark = session.output_bytes().size();
  session.type(" ");
  await(session, "a fresh introduction page", [&] { return at_prompt(session); });
  drain(session);
  run.fresh_intro_bytes = session.output_bytes().size() - mark;

  session.type("-1\r");
  run.peak_rss_kb = wait_for_end(session).ru_maxrss;
  return run;
}

// The bytes the renderer writes for the 3.7 MHz result page on a cleared
// terminal (colours set, cursor hidden in row 1, column 1): the program
// never shows that change of screen, so it is taken from its renderer.
std::size_t renderer_result_page_on_cleared_screen() {
  runtime::set_arithmetic_mode();
  console::TextScreen screen;
  console::ScreenRenderer renderer;
  std::string out;
  screen.clear_screen();
  renderer.render(screen, out);
  out.clear();
  app::show_result_screen(screen, app::compute_dimensions(3.7f));
  renderer.render(screen, out);
  return out.size();
}

// What ncurses drawing the same pages gave (see ncurses_pages.cpp).
struct NcursesRun {
  std::size_t cleared_to_result = 0;
  std::size_t typed_to_result = 0;
  std::size_t result_to_intro = 0;
  double response_us = 0;  // the key written to the result page read back
};

NcursesRun run_ncurses() {
  NcursesRun run;
  const char* binary = std::getenv("BOBTALE_NCURSES_PAGES");
  PtySession session(std::vector<std::string>{binary ? binary : BOBTALE_NCURSES_PAGES},
                     direct_child());
  await(session, "ncurses's cleared screen", [&] {
    return !session.output_bytes().empty() && !session.cursor_visible() &&
           session.row_text(1).empty();
  });
  drain(session);
  std::size_t mark = session.output_bytes().size();
  session.type(" ");
  await(session, "ncurses's result page", [&] { return on_result_page(session); });
  drain(session);
  run.cleared_to_result = session.output_bytes().size() - mark;

  session.type(" ");
  await(session, "ncurses's introduction with 3.7", [&] { return at_prompt(session, "3.7"); });
  drain(session);
  mark = session.output_bytes().size();
  const auto key = Clock::now();
  session.type(" ");
  await(session, "ncurses's result page again", [&] { return on_result_page(session); });
  run.response_us = microseconds(Clock::now() - key);
  drain(session);
  run.typed_to_result = session.output_bytes().size() - mark;

  mark = session.output_bytes().size();
  session.type(" ");
  await(session, "ncurses's fresh introduction", [&] { return at_prompt(session); });
  drain(session);
  run.result_to_intro = session.output_bytes().size() - mark;
  session.type(" ");
  wait_for_end(session);
  return run;
}

// What the small parent reported of one program: the time from its fork to
// the program's end and the program's peak resident memory.
struct LaunchRun {
  double us = 0;
  long peak_rss_kb = 0;
  std::string output;  // what the program wrote to the terminal
};

// Runs `argv` from the small parent in a pseudo-terminal, standard input
// at its end (/dev/null): the program draws its introduction, finds the end
// of input and ends.
LaunchRun run_launched(TempDirectory& directory, const std::vector<std::string>& argv, int run) {
  const std::string result = directory.file_with("launch-" + std::to_string(run), "");
  const char* launcher = std::getenv("BOBTALE_LAUNCH");
  std::vector<std::string> command = {launcher ? launcher : BOBTALE_LAUNCH, result, "/dev/null"};
  command.insert(command.end(), argv.begin(), argv.end());
  PtySession session(command, direct_child());
  wait_for_end(session);
  std::ifstream in(result);
  long long ns = 0;
  long rss = 0;
  int status = -1;
  if (!(in >> ns >> rss >> status)) throw std::runtime_error("the small parent gave no result");
  if (status != 0)
    throw std::runtime_error(argv[0] + " ended with status " + std::to_string(status));
  return {static_cast<double>(ns) / 1e3, rss, session.output_bytes()};
}

// What cat of the program's start-up bytes gave: the time from exec to the
// complete page, and cat's peak memory.
struct CatStartUp {
  double start_up_us = 0;
  long peak_rss_kb = 0;
};

CatStartUp run_cat_start_up(const std::string& file) {
  CatStartUp run;
  const auto started = Clock::now();
  PtySession session(std::vector<std::string>{"cat", file}, direct_child());
  await(session, "cat's introduction page", [&] { return at_prompt(session); });
  run.start_up_us = microseconds(Clock::now() - started);
  run.peak_rss_kb = wait_for_end(session).ru_maxrss;
  return run;
}

// The time from handing cat the result page's bytes (cat waits on a named
// pipe, as the program waits for Enter) to the complete page read back.
double run_cat_response(TempDirectory& directory, const std::string& bytes, int run) {
  const std::string fifo = directory.fifo("result-" + std::to_string(run));
  PtySession session(std::vector<std::string>{"cat", fifo}, direct_child());
  const int fd = open_fifo_writer(fifo);
  std::this_thread::sleep_for(kSettle);
  const auto handed = Clock::now();
  const ssize_t written = write(fd, bytes.data(), bytes.size());
  if (written != static_cast<ssize_t>(bytes.size())) {
    close(fd);
    throw std::runtime_error("short write to cat's pipe");
  }
  await(session, "cat's result page", [&] { return on_result_page(session); });
  const double us = microseconds(Clock::now() - handed);
  close(fd);
  wait_for_end(session);
  return us;
}

// CPU time the program used while the entry and the result page each waited.
struct IdleRun {
  double entry_ms = 0;
  double result_ms = 0;
};

// Runs the idle sessions side by side: they only wait, so they do not
// disturb each other, and the whole takes two waits.
std::vector<IdleRun> run_idle(int count) {
  std::vector<std::unique_ptr<PtySession>> sessions;
  for (int i = 0; i < count; ++i) sessions.push_back(std::make_unique<PtySession>(direct_child()));
  std::vector<IdleRun> runs(static_cast<std::size_t>(count));

  // Leaves every program waiting for kIdleWait and records its CPU time meanwhile.
  auto measure = [&](double IdleRun::*field) {
    std::this_thread::sleep_for(kSettle);
    std::vector<std::int64_t> before;
    std::vector<std::size_t> output_before;
    for (auto& session : sessions) {
      before.push_back(cpu_time_ns(session->pid()));
      output_before.push_back(session->output_bytes().size());
    }
    std::this_thread::sleep_for(kIdleWait);
    for (std::size_t i = 0; i < sessions.size(); ++i) {
      runs[i].*field = static_cast<double>(cpu_time_ns(sessions[i]->pid()) - before[i]) / 1e6;
      sessions[i]->wait_until([] { return false; }, 1ms);
      if (sessions[i]->output_bytes().size() != output_before[i])
        throw std::runtime_error("the program wrote while it waited for a key");
    }
  };

  for (auto& session : sessions)
    await(*session, "the introduction page", [&] { return at_prompt(*session); });
  measure(&IdleRun::entry_ms);
  for (auto& session : sessions) {
    session->type("3.7\r");
    await(*session, "the result page", [&] { return on_result_page(*session); });
  }
  measure(&IdleRun::result_ms);
  for (auto& session : sessions) {
    session->type("q");
    wait_for_end(*session);
  }
  return runs;
}

// ---------------------------------------------------------------------------
// Printing.

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// A goal of a figure: its text as printed, and the largest ratio of the
// value to its reference (as printed, to three decimals) that meets it, or
// the ratio it must stay below when `strict`.
struct Goal {
  std::string text;
  double bound;
  bool strict = false;
};

// Prints one figure: the median value, the median of the reference runs
// (measured in turns with the value's, in the same run), and the ratio of
// the two medians, the value over the reference as printed, then its goal
// and whether the figure met it; no goal for a figure without one.
void print_figure(const std::string& name, const std::vector<double>& values,
                  const std::vector<double>& references, const char* unit, int decimals,
                  const std::string& reference_name, const std::optional<Goal>& goal) {
  const double value = median(values);
  const double reference = median(references);
  const double ratio = std::round(value / reference * 1000) / 1000;
  std::string verdict = "a figure without a goal";
  if (goal) {
    const bool met = goal->strict ? ratio < goal->bound : ratio <= goal->bound;
    verdict = "goal: " + goal->text + (met ? ": met" : ": missed");
  }
  std::printf("%s: %.*f %s (%.3f x of %s, %.*f %s) [%s]\n", name.c_str(), decimals, value, unit,
              ratio, reference_name.c_str(), decimals, reference, unit, verdict.c_str());
}

// The goal "<= bound x".
Goal at_most(double bound) {
  char text[32];
  std::snprintf(text, sizeof text, "<= %g x", bound);
  return Goal{text, bound};
}

// The goal of a byte figure against ncurses: at most the ratio of the
// shortest stream for the same change of screen to ncurses's bytes (the
// median over the runs).
Goal shortest_ratio_goal(double shortest, const std::vector<double>& ncurses) {
  std::vector<double> ratios;
  for (const double bytes : ncurses) ratios.push_back(shortest / bytes);
  const double bound = std::round(median(ratios) * 1000) / 1000;
  char text[64];
  std::snprintf(text, sizeof text, "<= %.3f x, the shortest stream's", bound);
  return Goal{text, bound};
}

int run_figures() {
  if (std::getenv("BOBTALE_BINARY") == nullptr) setenv("BOBTALE_BINARY", BOBTALE_DEFAULT_BINARY, 1);
  const std::string binary = std::getenv("BOBTALE_BINARY");
  const char* other_binary_setting = std::getenv("BOBTALE_OTHER_RUNTIME_BINARY");
  const std::string other_binary =
      other_binary_setting ? other_binary_setting : BOBTALE_OTHER_RUNTIME_BINARY;
  // A child that dies must not end the benchmark through a write to its terminal.
  signal(SIGPIPE, SIG_IGN);
  TempDirectory directory;
  // BOBTALE_BENCH_RUNS sets fewer runs for a quick look.
  const int timed_runs = std::getenv("BOBTALE_BENCH_RUNS")
                             ? std::max(1, std::atoi(std::getenv("BOBTALE_BENCH_RUNS")))
                             : kTimedRuns;

  std::vector<double> start_up, cat_start_up, response, cat_response, ncurses_response;
  std::vector<double> launched, cat_launched, rss, cat_rss;
  std::vector<double> other_launched, other_cat_launched, other_rss, other_cat_rss;
  std::vector<double> less_launched, less_rss;
  std::vector<double> intro_bytes, result_bytes, fresh_intro_bytes, typed_bytes, intro_writes,
      result_writes;
  std::vector<double> ncurses_cleared, ncurses_typed, ncurses_fresh;
  std::string last_result_page_bytes;
  for (int run = 0; run < timed_runs; ++run) {
    // The response against cat as interleaved pairs: the two sessions one
    // right after the other, in turns the program first and cat first (with
    // the result page bytes of the run before), so that a drift of the
    // machine's state weighs on both alike.
    ProgramRun program;
    double cat_us = 0;
    if (run % 2 == 1) {
      cat_us = run_cat_response(directory, last_result_page_bytes, run);
      program = run_program();
    } else {
      program = run_program();
      cat_us = run_cat_response(directory, program.result_page_bytes, run);
    }
    last_result_page_bytes = program.result_page_bytes;
    const std::string start_file =
        directory.file_with("start-" + std::to_string(run), program.start_up_bytes);
    const CatStartUp cat = run_cat_start_up(start_file);
    const NcursesRun ncurses = run_ncurses();
    const LaunchRun ours = run_launched(directory, {binary}, run);
    const std::string launched_file =
        directory.file_with("launched-" + std::to_string(run), ours.output);
    const LaunchRun cat_run = run_launched(directory, {"cat", launched_file}, run);
    const LaunchRun other = run_launched(directory, {other_binary}, run);
    const LaunchRun other_cat = run_launched(directory, {"cat", launched_file}, run);
    // The shared form links what Debian's rules ask for: it is set beside a
    // hardened Debian program linked the same way.
    const LaunchRun less = run_launched(directory, {"less", "--version"}, run);

    start_up.push_back(program.start_up_us);
    cat_start_up.push_back(cat.start_up_us);
    response.push_back(program.response_us);
    cat_response.push_back(cat_us);
    ncurses_response.push_back(ncurses.response_us);
    launched.push_back(ours.us);
    cat_launched.push_back(cat_run.us);
    rss.push_back(static_cast<double>(ours.peak_rss_kb));
    cat_rss.push_back(static_cast<double>(cat_run.peak_rss_kb));
    other_launched.push_back(other.us);
    other_cat_launched.push_back(other_cat.us);
    other_rss.push_back(static_cast<double>(other.peak_rss_kb));
    other_cat_rss.push_back(static_cast<double>(other_cat.peak_rss_kb));
    less_launched.push_back(less.us);
    less_rss.push_back(static_cast<double>(less.peak_rss_kb));
    intro_bytes.push_back(static_cast<double>(program.intro_bytes));
    result_bytes.push_back(static_cast<double>(program.result_bytes));
    fresh_intro_bytes.push_back(static_cast<double>(program.fresh_intro_bytes));
    typed_bytes.push_back(static_cast<double>(program.typed_bytes) / 3);
    intro_writes.push_back(static_cast<double>(program.intro_writes));
    result_writes.push_back(static_cast<double>(program.result_writes));
    ncurses_cleared.push_back(static_cast<double>(ncurses.cleared_to_result));
    ncurses_typed.push_back(static_cast<double>(ncurses.typed_to_result));
    ncurses_fresh.push_back(static_cast<double>(ncurses.result_to_intro));
  }

  // The screens of the three changes, as the operator sees them.
  const Cells blank = cells_of({});
  const Cells intro = cells_of(test_support::intro_page());
  const Cells typed = cells_of(test_support::intro_page("3.7"));
  const Cells result = cells_of(result_page_37());
  const CursorState home_hidden{1, 1, false};
  const CursorState result_cursor{23, 1, false};
  const CursorState typed_cursor{kPromptRow, kEntryColumn + 3, true};
  const CursorState intro_cursor{kPromptRow, kEntryColumn, true};
  const double shortest_cleared =
      static_cast<double>(shortest_stream(blank, home_hidden, result, result_cursor));
  const double shortest_typed =
      static_cast<double>(shortest_stream(typed, typed_cursor, result, result_cursor));
  const double shortest_fresh =
      static_cast<double>(shortest_stream(result, result_cursor, intro, intro_cursor));
  const double renderer_cleared = static_cast<double>(renderer_result_page_on_cleared_screen());
  auto same = [timed_runs](double value) {
    return std::vector<double>(static_cast<std::size_t>(timed_runs), value);
  };

  std::printf(
      "Terminal figures: median of %d runs (idle: %d runs); absolute values vary with\n"
      "the machine, the ratios count.\n",
      timed_runs, kIdleRuns);
  print_figure("bytes, cleared screen to the 3.7 MHz result page (renderer)",
               same(renderer_cleared), same(shortest_cleared), "bytes", 0, "the shortest stream",
               at_most(1.01));
  print_figure("bytes, introduction with 3.7 typed to the result page", result_bytes,
               same(shortest_typed), "bytes", 0, "the shortest stream", at_most(1.01));
  print_figure("bytes, result page to a fresh introduction", fresh_intro_bytes,
               same(shortest_fresh), "bytes", 0, "the shortest stream", at_most(1.01));
  // Against ncurses the goal is the shortest stream's own ratio to ncurses
  // in the same run: no program can write fewer bytes than that.
  const Goal cleared_goal = shortest_ratio_goal(shortest_cleared, ncurses_cleared);
  const Goal typed_goal = shortest_ratio_goal(shortest_typed, ncurses_typed);
  const Goal fresh_goal = shortest_ratio_goal(shortest_fresh, ncurses_fresh);
  print_figure("bytes, cleared screen to the result page, against ncurses", same(renderer_cleared),
               ncurses_cleared, "bytes", 0, "ncurses", cleared_goal);
  print_figure("bytes, introduction with 3.7 typed to the result page, against ncurses",
               result_bytes, ncurses_typed, "bytes", 0, "ncurses", typed_goal);
  print_figure("bytes, result page to a fresh introduction, against ncurses", fresh_intro_bytes,
               ncurses_fresh, "bytes", 0, "ncurses", fresh_goal);
  print_figure("bytes per typed character in the entry", typed_bytes, same(3), "bytes", 1,
               "the 3 byte goal", at_most(1));
  const double shortest_zero = static_cast<double>(
      shortest_stream(cells_of(test_support::intro_page("0")),
                      CursorState{kPromptRow, kEntryColumn + 1, true}, intro, intro_cursor));
  print_figure("bytes, \"0\" Enter to the introduction page", intro_bytes, same(shortest_zero),
               "bytes", 0, "the shortest stream", at_most(1.01));
  print_figure("write calls, \"0\" Enter to the introduction page", intro_writes, same(1), "writes",
               0, "its flush points", Goal{"1 per flush point", 1});
  print_figure("write calls, Enter to the 3.7 MHz result page", result_writes, same(1), "writes", 0,
               "its flush points", Goal{"1 per flush point", 1});
  print_figure("response, Enter to the complete 3.7 MHz result page", response, ncurses_response,
               "us", 0, "ncurses drawing the same page", std::nullopt);
  print_figure("response, Enter to the complete 3.7 MHz result page (interleaved pairs)", response,
               cat_response, "us", 0, "cat of the same bytes", at_most(1.05));
  print_figure("start-up, exec to the complete introduction page (pty)", start_up, cat_start_up,
               "us", 0, "cat of the same bytes", at_most(1.0));
  // Each link form of the C++ run-time: the one linked in against cat, with
  // goals; the shared one (the Debian package's) against less --version,
  // without a goal.
  struct LinkForm {
    std::string name;
    bool shared;
    const std::vector<double>& launched;
    const std::vector<double>& cat_launched;
    const std::vector<double>& rss;
    const std::vector<double>& cat_rss;
  };
  const LinkForm forms[] = {
      {BOBTALE_RUNTIME_FORM, BOBTALE_RUNTIME_SHARED != 0, launched, cat_launched, rss, cat_rss},
      {BOBTALE_OTHER_RUNTIME_FORM, BOBTALE_RUNTIME_SHARED == 0, other_launched, other_cat_launched,
       other_rss, other_cat_rss},
  };
  for (const LinkForm& form : forms) {
    const std::string start_up_name =
        "start-up, fork to end from a small parent, input at its end (" + form.name + ")";
    const std::string memory_name =
        "peak resident memory (ru_maxrss, small parent) (" + form.name + ")";
    if (form.shared) {
      print_figure(start_up_name, form.launched, less_launched, "us", 0, "less --version",
                   std::nullopt);
      print_figure(memory_name, form.rss, less_rss, "KiB", 0, "less --version", std::nullopt);
    } else {
      print_figure(start_up_name, form.launched, form.cat_launched, "us", 0,
                   "cat of the same bytes", at_most(1.0));
      print_figure(memory_name, form.rss, form.cat_rss, "KiB", 0, "cat", at_most(1.1));
    }
  }
  std::fflush(stdout);

  const std::vector<IdleRun> idle = run_idle(kIdleRuns);
  std::vector<double> entry_ms, result_ms;
  for (const IdleRun& run : idle) {
    entry_ms.push_back(run.entry_ms);
    result_ms.push_back(run.result_ms);
  }
  const std::vector<double> goal(idle.size(), 1.0);
  print_figure("idle CPU, entry waiting 10 s for a key", entry_ms, goal, "ms", 4, "the 1 ms goal",
               Goal{"< 1 ms, limit 0", 1, true});
  print_figure("idle CPU, result page waiting 10 s for a key", result_ms, goal, "ms", 4,
               "the 1 ms goal", Goal{"< 1 ms, limit 0", 1, true});
  return 0;
}

}  // namespace
}  // namespace bench

int main() {
  try {
    return bench::run_figures();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "bobtale_terminal_figures: %s\n", error.what());
    return 1;
  }
}
