#include "runtime/program.h"

#include <signal.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <new>
#include <string>
#include <string_view>

#include "app/calculation_cycle.h"
#include "console/keyboard.h"
#include "console/screen_renderer.h"
#include "console/terminal.h"
#include "console/terminal_signals.h"
#include "console/text_screen.h"
#include "runtime/arithmetic.h"
#include "runtime/run_time_error.h"

namespace runtime {
namespace {

// Room for the output of a whole page several times over: reserved at start
// so that drawing never needs more memory.
constexpr std::size_t kOutputReserve = 64 * 1024;

// Everything the process owns, alive from start to end.
struct Program {
  console::TextScreen screen;
  console::ScreenRenderer renderer;
  console::Terminal terminal;
  std::string output;
  console::TerminalKeyboard keyboard;
  console::TerminalSignals signals;
  app::CycleState cycle;
  bool screen_open = false;

  Program();
};

Program* program = nullptr;

// Puts everything the model shows and the terminal does not yet on the
// terminal, in one write.
void flush_screen() {
  Program& p = *program;
  p.output.clear();
  p.renderer.render(p.screen, p.output);
  if (!p.output.empty()) p.terminal.write_all(p.output);
}

void act_on_events(std::uint64_t events);

Program::Program()
    : keyboard(
          terminal, [] { flush_screen(); }, [] { end_program(kExitNormal); }, act_on_events) {}

// Input in raw mode again (modes taken afresh when `fresh_modes`), and the
// whole screen drawn anew from the model.
void resume_terminal(bool fresh_modes) {
  Program& p = *program;
  if (!fresh_modes) p.terminal.restore_input_modes();
  p.keyboard.open_keyboard();
  console::TerminalSignals::set_crash_restore(STDIN_FILENO, p.terminal.saved_input_modes());
  const console::WindowSize size = p.terminal.window_size();
  p.renderer.set_terminal_size(size.rows, size.columns);
  p.renderer.invalidate();
  flush_screen();
}

// Suspend: the terminal handed back as at the end, the process stopped; on
// continuing, the shell's modes are taken afresh and the page repainted.
void suspend() {
  Program& p = *program;
  flush_screen();
  p.output.clear();
  p.renderer.finish(p.screen, p.output);
  p.terminal.write_all(p.output);
  p.keyboard.close_keyboard();
  p.signals.stop_process();
  resume_terminal(true);
}

// The signals of the surroundings, acted on between keys.
void act_on_events(std::uint64_t events) {
  using console::signal_bit;
  for (int ending : {SIGHUP, SIGTERM, SIGINT, SIGQUIT}) {
    if (events & signal_bit(ending)) end_program(128 + ending);
  }
  if (events & signal_bit(SIGTSTP)) {
    suspend();
  } else if (events & signal_bit(SIGCONT)) {
    // Continued after a stop that was not ours: the terminal may show
    // anything and be in any mode.
    resume_terminal(false);
  } else if (events & signal_bit(SIGWINCH)) {
    const console::WindowSize size = program->terminal.window_size();
    program->renderer.set_terminal_size(size.rows, size.columns);
    program->renderer.invalidate();
    flush_screen();
  }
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

[[noreturn]] void fail_start(const char* message) {
  const std::string_view text(message);
  // Plain text, no line break before or after it: the screen is not taken.
  if (::write(STDERR_FILENO, text.data(), text.size()) < 0) {
  }
  std::_Exit(kExitFailure);
}

// Reserves the program's state; nullptr when the memory cannot be had.
Program* reserve_program() {
  try {
    static Program instance;
    instance.output.reserve(kOutputReserve);
    return &instance;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void open_text_screen() {
  Program& p = *program;
  // Any position serves: the first output is a cleared screen.
  p.screen.take_over(1, 1);
  const console::WindowSize size = p.terminal.window_size();
  p.renderer.set_terminal_size(size.rows, size.columns);
  p.renderer.invalidate();
  p.screen_open = true;
}

void close_text_screen() {
  Program& p = *program;
  if (!p.screen_open) return;
  p.screen_open = false;
  p.output.clear();
  p.renderer.finish(p.screen, p.output);
  p.terminal.write_all(p.output);
}

// Writes the report line on the screen and ends the program.
[[noreturn]] void report_and_end(std::uint16_t number, std::uint32_t location) {
  report_run_time_error(program->screen, number, location);
  end_program(kExitFailure);
}

}  // namespace

void start_program() {
  if (const char* message = check_operating_system()) fail_start(message);
  program = reserve_program();
  if (program == nullptr) fail_start("Program too big to fit in memory");
  if (const char* message = check_numeric_coprocessor()) fail_start(message);

  set_error_end(&report_and_end);
  // Handlers first: a signal from now on restores the terminal.
  program->terminal.watch_events(program->signals.install());
  open_text_screen();
  program->keyboard.open_keyboard();
  console::TerminalSignals::set_crash_restore(STDIN_FILENO, program->terminal.saved_input_modes());
  app::run_calculation_cycle(program->screen, program->keyboard, program->cycle);
  end_program(kExitNormal);
}

void reset_run_state() {
  set_arithmetic_mode();
  error_state() = ErrorState{};
}

void end_program(int exit_status) {
  if (program != nullptr) {
    close_text_screen();
    program->keyboard.close_keyboard();
  }
  std::_Exit(exit_status);
}

}  // namespace runtime
