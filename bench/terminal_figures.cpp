// The program's figures at the terminal: idle cost, bytes and write calls per
// page, response to Enter, start-up time and peak memory. Each figure is the
// median of several runs and is printed with its ratio to a reference
// measured in the same run: a goal, the page's minimum bytes, or `cat` of the
// program's own bytes for that page through the same pseudo-terminal.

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
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/pty_session.h"
#include "tests/support/page_pictures.h"

#ifndef BOBTALE_DEFAULT_BINARY
#define BOBTALE_DEFAULT_BINARY "bobtale"
#endif

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using e2e::PtySession;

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

const std::vector<std::string>& kIntroPage = test_support::kIntroPagePicture;
constexpr int kPromptRow = 16;
constexpr int kEntryColumn = 57;

const std::vector<std::string>& kResultPage37 = test_support::kResultPage37Picture;

// Whether the terminal shows exactly these rows.
bool shows_rows(const PtySession& session, const std::vector<std::string>& rows) {
  for (int row = 1; row <= static_cast<int>(rows.size()); ++row) {
    if (session.row_text(row) != rows[row - 1]) return false;
  }
  return true;
}

// The introduction page is complete: the prompt with `typed` after it and
// the cursor shown where the next key lands.
bool at_prompt(const PtySession& session, std::string_view typed = {}) {
  if (!session.cursor_visible() || session.cursor_row() != kPromptRow ||
      session.cursor_column() != kEntryColumn + static_cast<int>(typed.size())) {
    return false;
  }
  std::vector<std::string> rows = kIntroPage;
  if (!typed.empty()) rows[kPromptRow - 1].append(" ").append(typed);
  return shows_rows(session, rows);
}

// The 3.7 MHz result page is complete and waits for a key: every row drawn,
// the cursor hidden at row 23, column 1.
bool on_result_page(const PtySession& session) {
  return !session.cursor_visible() && session.cursor_row() == 23 && session.cursor_column() == 1 &&
         shows_rows(session, kResultPage37);
}

// The least a terminal program can write for a page: each row's text from its
// first to its last non-blank cell as UTF-8, and one cursor placement
// ESC[row;colH to the first of them.
std::size_t minimum_page_bytes(const std::vector<std::string>& rows) {
  std::size_t total = 0;
  for (int row = 1; row <= static_cast<int>(rows.size()); ++row) {
    const std::string& text = rows[row - 1];
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) continue;
    const std::size_t last = text.find_last_not_of(' ');
    total += last + 1 - first;
    // Leading blanks are ASCII, so the first non-blank cell is at column first + 1.
    total += ("\x1b[" + std::to_string(row) + ";" + std::to_string(first + 1) + "H").size();
  }
  return total;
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
  session.wait_until("the end of the output", [] { return false; }, kDeadline);
  const auto end = Clock::now() + kDeadline;
  for (;;) {
    siginfo_t info{};
    rusage usage{};
    const long r = syscall(SYS_waitid, P_PID, session.pid(), &info, WEXITED | WNOWAIT | WNOHANG, &usage);
    if (r == 0 && info.si_pid == session.pid()) {
      session.wait_exit();
      return usage;
    }
    if (r < 0 && errno != EINTR) throw std::runtime_error(std::string("waitid: ") + std::strerror(errno));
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

// What one session of the program through intro, a zero entry, 3.7 MHz and q
// gave.
struct ProgramRun {
  double start_up_us = 0;          // exec to the complete introduction page
  std::string start_up_bytes;      // the bytes of that page
  std::size_t intro_bytes = 0;     // "0" Enter to the complete introduction page
  long intro_writes = 0;
  std::size_t result_bytes = 0;    // Enter to the complete 3.7 MHz result page
  long result_writes = 0;
  std::string result_page_bytes;
  double response_us = 0;          // Enter written to the result page read back
  long peak_rss_kb = 0;
};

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

  session.type("3.7");
  await(session, "the entry of 3.7", [&] { return at_prompt(session, "3.7"); });
  std::this_thread::sleep_for(kSettle);
  mark = session.output_bytes().size();
  writes = write_calls(session.pid());
  const auto enter = Clock::now();
  session.type("\r");
  await(session, "the result page", [&] { return on_result_page(session); });
  run.response_us = microseconds(Clock::now() - enter);
  run.result_page_bytes = session.output_bytes().substr(mark);
  run.result_bytes = run.result_page_bytes.size();
  run.result_writes = write_calls(session.pid()) - writes;

  session.type("q");
  run.peak_rss_kb = wait_for_end(session).ru_maxrss;
  return run;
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

// Prints one figure: the median value, and the median of the ratios of each
// run's value to the reference measured in that same run.
void print_figure(const std::string& name, const std::vector<double>& values,
                  const std::vector<double>& references, const char* unit, int decimals,
                  const std::string& reference_name, const char* goal) {
  std::vector<double> ratios;
  for (std::size_t i = 0; i < values.size(); ++i) ratios.push_back(values[i] / references[i]);
  std::printf("%s: %.*f %s (%.3f x of %s, %.*f %s) [goal: %s]\n", name.c_str(), decimals,
              median(values), unit, median(ratios), reference_name.c_str(), decimals,
              median(references), unit, goal);
}

int run_figures() {
  if (std::getenv("BOBTALE_BINARY") == nullptr) setenv("BOBTALE_BINARY", BOBTALE_DEFAULT_BINARY, 1);
  // A child that dies must not end the benchmark through a write to its terminal.
  signal(SIGPIPE, SIG_IGN);
  TempDirectory directory;

  std::vector<double> start_up, cat_start_up, response, cat_response;
  std::vector<double> rss, cat_rss;
  std::vector<double> intro_bytes, result_bytes, intro_writes, result_writes;
  for (int run = 0; run < kTimedRuns; ++run) {
    const ProgramRun program = run_program();
    const std::string start_file =
        directory.file_with("start-" + std::to_string(run), program.start_up_bytes);
    const CatStartUp cat = run_cat_start_up(start_file);
    const double cat_us = run_cat_response(directory, program.result_page_bytes, run);

    start_up.push_back(program.start_up_us);
    cat_start_up.push_back(cat.start_up_us);
    response.push_back(program.response_us);
    cat_response.push_back(cat_us);
    rss.push_back(static_cast<double>(program.peak_rss_kb));
    cat_rss.push_back(static_cast<double>(cat.peak_rss_kb));
    intro_bytes.push_back(static_cast<double>(program.intro_bytes));
    result_bytes.push_back(static_cast<double>(program.result_bytes));
    intro_writes.push_back(static_cast<double>(program.intro_writes));
    result_writes.push_back(static_cast<double>(program.result_writes));
  }

  const double intro_minimum = static_cast<double>(minimum_page_bytes(kIntroPage));
  const double result_minimum = static_cast<double>(minimum_page_bytes(kResultPage37));
  auto same = [](double value) { return std::vector<double>(kTimedRuns, value); };

  std::printf("Terminal figures: median of %d runs (idle: %d runs); absolute values vary with\n"
              "the machine, the ratios count.\n",
              kTimedRuns, kIdleRuns);
  print_figure("bytes, \"0\" Enter to the introduction page", intro_bytes, same(intro_minimum),
               "bytes", 0, "the page's minimum", "<= 1.15 x");
  print_figure("bytes, Enter to the 3.7 MHz result page", result_bytes, same(result_minimum),
               "bytes", 0, "the page's minimum", "<= 1.15 x");
  print_figure("write calls, \"0\" Enter to the introduction page", intro_writes, same(1),
               "writes", 0, "its flush points", "1 per flush point");
  print_figure("write calls, Enter to the 3.7 MHz result page", result_writes, same(1), "writes",
               0, "its flush points", "1 per flush point");
  print_figure("response, Enter to the complete 3.7 MHz result page", response, cat_response,
               "us", 0, "cat of the same bytes", "<= 1.5 x");
  print_figure("start-up, exec to the complete introduction page", start_up, cat_start_up, "us",
               0, "cat of the same bytes", "<= 2 x");
  print_figure("peak resident memory (ru_maxrss)", rss, cat_rss, "KiB", 0, "cat", "<= 2 x");
  std::fflush(stdout);

  const std::vector<IdleRun> idle = run_idle(kIdleRuns);
  std::vector<double> entry_ms, result_ms;
  for (const IdleRun& run : idle) {
    entry_ms.push_back(run.entry_ms);
    result_ms.push_back(run.result_ms);
  }
  const std::vector<double> goal(idle.size(), 1.0);
  print_figure("idle CPU, entry waiting 10 s for a key", entry_ms, goal, "ms", 4,
               "the 1 ms goal", "< 1 ms, limit 0");
  print_figure("idle CPU, result page waiting 10 s for a key", result_ms, goal, "ms", 4,
               "the 1 ms goal", "< 1 ms, limit 0");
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
