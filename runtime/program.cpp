#include "runtime/program.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "app/calculation_cycle.h"
#include "console/keyboard.h"
#include "console/plain_page.h"
#include "console/screen_renderer.h"
#include "console/terminal.h"
#include "console/terminal_signals.h"
#include "console/text_screen.h"
#include "runtime/error_report.h"
#include "runtime/run_time_error.h"

namespace runtime {
namespace {

// Room for the output of a whole page several times over, and for a page as
// plain text twice: reserved at start so that drawing never needs more memory.
constexpr std::size_t kOutputReserve = 64 * 1024;
constexpr std::size_t kPlainPageReserve = 8 * 1024;

// How often a job in the background looks whether it has the terminal.
constexpr int kForegroundCheckMs = 100;

// CAN: ends an escape sequence that a cut write left unfinished on the
// terminal (ECMA-48); a terminal ignores it anywhere else.
constexpr std::string_view kCancelSequence = "\x18";

// The hand-back when the terminal does not take output: whatever it has not
// transmitted is discarded first, then colours reset (SGR 0), the cursor
// shown (DECTCEM) and the prompt sent to a line of its own.
constexpr std::string_view kBlockedHandBack = "\x18\x1b[0m\x1b[?25h\r\n";

// Writes a line to standard error, retrying interruptions; a standard error
// that fails has nowhere left to report to.
void write_to_standard_error(std::string_view text) {
  while (!text.empty()) {
    const ssize_t count = ::write(STDERR_FILENO, text.data(), text.size());
    if (count > 0) {
      text.remove_prefix(static_cast<std::size_t>(count));
    } else if (count < 0 && errno != EINTR) {
      return;
    }
  }
}

// Whether a write failed for good (a cut write is no failure: it is drawn anew).
bool write_failed(console::WriteStatus status) {
  return status == console::WriteStatus::kBrokenPipe || status == console::WriteStatus::kFailed;
}

// Reports an I/O failure in one line, `bobtale: <what> error: <reason>`.
void report_io_error(const char* what, int error_number) {
  std::string line = "bobtale: ";
  line += what;
  line += " error: ";
  line += std::strerror(error_number);
  line += '\n';
  write_to_standard_error(line);
}

// Everything the process owns, alive from start to end.
struct Program final : app::ResultPageWatcher {
  console::TextScreen screen;
  console::ScreenRenderer renderer;
  console::Terminal terminal;
  console::TerminalSignals signals;
  console::TerminalKeyboard keyboard;
  app::CycleState cycle;
  std::string output;           // the bytes of one flush
  std::string plain_page;       // the screen as plain text
  std::string last_plain_page;  // the plain page written last
  bool plain = false;           // plain pages instead of drawing
  bool holds_terminal = false;  // in raw input (when the input is a terminal) and drawing
  bool output_cut = false;      // a write was cut short: the terminal may be inside a sequence
  bool output_dead = false;     // a write failed: nothing more is written

  Program()
      : keyboard(
            terminal, [this] { flush_screen(); }, [this] { act_on_signals(); }) {}

  void flush_screen();
  void result_page_waits() override;
  void act_on_signals();
  void act_on_ending_signal(const console::SignalSet& arrived);
  void suspend();
  void take_terminal();
  void wait_for_foreground();
  console::WriteStatus hand_back_terminal();
  console::WriteStatus write_plain_page_if_changed();
  console::WriteStatus write_plain_page();
  int write_failure_status(console::WriteStatus status);
  [[noreturn]] void end_after_write_failure(console::WriteStatus status);
  [[noreturn]] void end_program(int exit_status);
};

// The one program; also reached from the run-time error end, which has no
// other way to it.
Program* program = nullptr;

// Puts everything the model shows and the terminal does not yet on the
// terminal, in one write. A write cut short by a signal leaves the terminal
// unknown: the signal is acted on and the screen drawn anew in full.
void Program::flush_screen() {
  while (!plain && holds_terminal && !output_dead) {
    output.clear();
    if (output_cut) output += kCancelSequence;
    renderer.render(screen, output);
    if (output.empty()) return;
    const console::WriteStatus status = terminal.write_all(output);
    if (status == console::WriteStatus::kWritten) {
      output_cut = false;
      return;
    }
    if (write_failed(status)) end_after_write_failure(status);
    output_cut = true;
    renderer.invalidate();
    terminal.take_events();
    act_on_signals();
  }
}

// A plain page each time the result page waits, whatever it shows.
void Program::result_page_waits() {
  if (!plain) return;
  const console::WriteStatus status = write_plain_page();
  if (write_failed(status)) end_after_write_failure(status);
}

// Writes the screen as a plain page. A signal that cuts the page short is
// acted on at the next wait.
console::WriteStatus Program::write_plain_page() {
  if (output_dead) return console::WriteStatus::kWritten;
  console::write_plain_page(screen, plain_page);
  const console::WriteStatus status = terminal.write_all(plain_page);
  last_plain_page.swap(plain_page);
  return status;
}

console::WriteStatus Program::write_plain_page_if_changed() {
  console::write_plain_page(screen, plain_page);
  if (plain_page == last_plain_page) return console::WriteStatus::kWritten;
  return write_plain_page();
}

// The signals of the surroundings, acted on between keys and whenever a
// write was cut short by one. An ending signal goes first.
void Program::act_on_signals() {
  const console::SignalSet arrived = signals.take_arrived();
  act_on_ending_signal(arrived);
  if (arrived.contains(SIGTSTP)) {
    suspend();
  } else if (arrived.contains(SIGCONT)) {
    // Continued after a stop that was not ours: the terminal may show
    // anything and be in any mode.
    wait_for_foreground();
    terminal.restore_input_modes();
    holds_terminal = false;
    take_terminal();
  } else if (arrived.contains(SIGWINCH) && holds_terminal && !plain) {
    const console::WindowSize size = terminal.window_size();
    renderer.set_terminal_size(size.rows, size.columns);
    renderer.invalidate();
    flush_screen();
  }
}

void Program::act_on_ending_signal(const console::SignalSet& arrived) {
  if (const int ending = arrived.first_ending()) end_program(128 + ending);
}

// Suspend: the terminal handed back as at the end, the process stopped; on
// continuing, an ending signal sent meanwhile (kill: SIGTERM, then SIGCONT)
// is acted on first, and the terminal is taken again once the job is in the
// foreground, with the shell's modes taken afresh and the page repainted.
void Program::suspend() {
  const console::WriteStatus status = hand_back_terminal();
  if (write_failed(status)) end_after_write_failure(status);
  signals.stop_process();
  terminal.take_events();
  act_on_ending_signal(signals.take_arrived());
  take_terminal();
}

// Waits, touching neither the terminal's modes nor its input, until the job
// is in the terminal's foreground: a job in the background would be stopped
// by either. Ending signals end the program meanwhile. A shell that brings a
// running job to the foreground sends it no signal, so the foreground is
// looked at again every kForegroundCheckMs.
void Program::wait_for_foreground() {
  while (!terminal.in_foreground()) {
    terminal.wait_for_events(kForegroundCheckMs);
    terminal.take_events();
    const console::SignalSet arrived = signals.take_arrived();
    act_on_ending_signal(arrived);
    if (arrived.contains(SIGTSTP)) signals.stop_process();
  }
}

// Input in raw mode (the modes taken afresh) and the whole screen drawn
// anew from the model, once the job is in the foreground.
void Program::take_terminal() {
  wait_for_foreground();
  keyboard.open_keyboard();
  console::TerminalSignals::set_crash_restore(STDIN_FILENO, terminal.saved_input_modes());
  holds_terminal = true;
  if (plain) return;
  const console::WindowSize size = terminal.window_size();
  renderer.set_terminal_size(size.rows, size.columns);
  renderer.invalidate();
  flush_screen();
}

// Gives the terminal back as the program found it: what is pending drawn,
// colours reset, the cursor shown on a line of its own, the input modes
// restored. An output that takes nothing more is not waited for: what it
// has not transmitted is discarded, so that the reset goes through at once.
console::WriteStatus Program::hand_back_terminal() {
  if (!holds_terminal) return console::WriteStatus::kWritten;
  holds_terminal = false;
  console::TerminalSignals::set_crash_restore(STDIN_FILENO, nullptr);
  if (plain || output_dead) {
    keyboard.close_keyboard();
    return console::WriteStatus::kWritten;
  }
  if (terminal.output_ready()) {
    output.clear();
    if (output_cut) output += kCancelSequence;
    renderer.finish(screen, output);
    const console::WriteStatus status = terminal.write_all(output);
    if (status != console::WriteStatus::kInterrupted) {
      output_cut = false;
      keyboard.close_keyboard();
      return status;
    }
  }
  terminal.discard_output();
  const console::WriteStatus status = terminal.write_all(kBlockedHandBack);
  output_cut = status != console::WriteStatus::kWritten;
  renderer.invalidate();
  keyboard.close_keyboard_now();
  return status == console::WriteStatus::kInterrupted ? console::WriteStatus::kWritten : status;
}

// Returns the exit status after a failed write, reporting it: quietly 141
// for a broken pipe, as a process killed by SIGPIPE ends, else a line on
// standard error and 1. Nothing more is written afterwards.
int Program::write_failure_status(console::WriteStatus status) {
  output_dead = true;
  if (status == console::WriteStatus::kBrokenPipe) return kExitBrokenPipe;
  report_io_error("write", terminal.last_error());
  return kExitFailure;
}

void Program::end_after_write_failure(console::WriteStatus status) {
  end_program(write_failure_status(status));
}

// The end: the last plain page, or the terminal handed back (the last page
// stays, the cursor shown on a line of its own, the modes restored), unused
// input handed back, and the process ended with `exit_status`.
void Program::end_program(int exit_status) {
  console::WriteStatus status = console::WriteStatus::kWritten;
  if (plain) status = write_plain_page_if_changed();
  if (terminal.in_foreground()) {
    const console::WriteStatus hand_back = hand_back_terminal();
    if (status == console::WriteStatus::kWritten) status = hand_back;
  } else {
    // Stopped and sent to the background, then ended: the terminal is the
    // shell's now; its modes are restored without a stop, nothing is drawn.
    sigset_t tty_output;
    sigemptyset(&tty_output);
    sigaddset(&tty_output, SIGTTOU);
    ::sigprocmask(SIG_BLOCK, &tty_output, nullptr);
    keyboard.close_keyboard_now();
  }
  keyboard.close_keyboard();
  // A failed hand-back decides the status only of an end that was no
  // failure already (a hung-up terminal takes no output either).
  if (write_failed(status) && exit_status == kExitNormal)
    exit_status = write_failure_status(status);
  std::_Exit(exit_status);
}

// The start-up checks, in order; each returns its message when it fails.
const char* check_operating_system() {
  utsname name{};
  if (uname(&name) != 0) return nullptr;
  const int major = std::atoi(name.release);
  return major < 2 ? "Requires DOS #2.XX/3.XX" : nullptr;
}

// The program computes in its arithmetic mode on any machine, so the
// coprocessor check has nothing to demand.
const char* check_numeric_coprocessor() { return nullptr; }

[[noreturn]] void fail_start(std::string_view message) {
  write_to_standard_error(message);
  std::_Exit(kExitFailure);
}

// Reserves the program's state and its output buffers; nullptr when the
// memory cannot be had. Nothing here may throw: where memory is short, even
// an exception cannot be had.
Program* reserve_program() {
  static Program instance;  // allocates nothing
  void* probe = std::malloc(kOutputReserve + 2 * kPlainPageReserve + 3);
  if (probe == nullptr) return nullptr;
  std::free(probe);
  try {
    instance.output.reserve(kOutputReserve);
    instance.plain_page.reserve(kPlainPageReserve);
    instance.last_plain_page.reserve(kPlainPageReserve);
  } catch (...) {
    return nullptr;
  }
  return &instance;
}

// Whether the pages are written as plain text: the output is no terminal,
// or the terminal says it cannot be drawn on.
bool wants_plain_pages(const console::Terminal& terminal) {
  const char* term = std::getenv("TERM");
  return !terminal.output_is_terminal() || (term != nullptr && std::strcmp(term, "dumb") == 0);
}

// The end of a run-time error: the report line, then the program's end.
[[noreturn]] void report_and_end(std::uint16_t number, std::uint32_t location) {
  write_error_report(program->screen, number, location);
  program->end_program(kExitFailure);
}

// The status of an end of input: the end of a pipe is a normal end, a
// terminal's is its hang-up, a read error is reported.
int input_end_status(const console::TerminalKeyboard& keyboard, const console::Terminal& terminal) {
  switch (keyboard.input_end_cause()) {
    case console::InputEndCause::kHangUp: return kExitHangUp;
    case console::InputEndCause::kReadError:
      report_io_error("read", terminal.last_error());
      return kExitFailure;
    case console::InputEndCause::kNone:
    case console::InputEndCause::kEndOfPipe: break;
  }
  return kExitNormal;
}

}  // namespace

void start_program() {
  // First of all, so that no descriptor of the program's own lands on 0, 1 or 2.
  const console::StandardDescriptors found = console::reopen_closed_standard_descriptors();
  if (const char* message = check_operating_system()) fail_start(message);
  program = reserve_program();
  if (program == nullptr) fail_start("Program too big to fit in memory");
  if (const char* message = check_numeric_coprocessor()) fail_start(message);
  if (const char* message = console::check_standard_streams(found)) fail_start(message);

  Program& p = *program;
  p.plain = wants_plain_pages(p.terminal);
  set_error_end(&report_and_end);
  // Handlers first: a signal from now on restores the terminal.
  const int events = p.signals.install();
  if (events < 0) {
    report_io_error("signal pipe", errno);
    std::_Exit(kExitFailure);
  }
  p.terminal.watch_events(events);
  // Any position serves: the first output is a cleared screen.
  p.screen.take_over(1, 1);
  p.take_terminal();
  switch (app::run_calculation_cycle(p.screen, p.keyboard, p.cycle, &p)) {
    case app::CycleEnd::kQuitKey:
    case app::CycleEnd::kNegativeFrequency: p.end_program(kExitNormal);
    case app::CycleEnd::kInputEnded: p.end_program(input_end_status(p.keyboard, p.terminal));
  }
  p.end_program(kExitNormal);
}

}  // namespace runtime
