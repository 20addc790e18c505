#include "runtime/program.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "app/calculation_cycle.h"
#include "console/keys/keyboard.h"
#include "console/screen/drawn_terminal.h"
#include "console/screen/echoed_pages.h"
#include "console/screen/plain_pages.h"
#include "console/screen/screen_output.h"
#include "console/screen/text_screen.h"
#include "console/system/standard_error.h"
#include "console/system/standard_streams.h"
#include "console/system/terminal.h"
#include "console/system/terminal_signals.h"
#include "runtime/arithmetic/run_time_error.h"
#include "runtime/decisions/end_decision.h"
#include "runtime/decisions/error_report.h"
#include "runtime/decisions/exit_status.h"
#include "runtime/decisions/signal_policy.h"

namespace runtime {
namespace {

// How often a job in the background looks whether it has the terminal.
constexpr int kForegroundCheckMs = 100;

// What the memory check reserves at the start: the frame's own output
// buffers and a good margin for the rest.
constexpr std::size_t kMemoryProbe = 128 * 1024;

constexpr std::string_view kTooLittleMemory = "Program too big to fit in memory";

// A failed start-up check: its message, and nothing shown.
[[noreturn]] void fail_before_frame(std::string_view message) {
  EndInput input;
  input.cause = EndCause::kStartCheckFailed;
  input.shown = false;
  const EndDecision decision = decide_end(input);
  if (decision.tell_failure) {
    console::write_to_standard_error(console::real_system_calls(), message);
  }
  std::_Exit(decision.status);
}

// Whether TERM names a terminal that takes no control of its cursor at all.
bool terminal_is_dumb() {
  const char* term = std::getenv("TERM");
  return term != nullptr && std::strcmp(term, "dumb") == 0;
}

// Everything the process owns, alive from start to end: the screen, the
// terminal with its signals and keyboard, the output chosen at the start,
// and the cycle's state.
class Frame final : app::ResultPageWatcher {
 public:
  Frame();
  [[noreturn]] void run();

 private:
  // The one loop that puts the screen on the output: a write that a signal
  // stops is followed by acting on the signal and the next try.
  void flush();
  // The same for what the keys taken so far show, before the next is acted on.
  void show_keys();
  // Runs `write` until it is no longer stopped by a signal, acting on the
  // signals between tries; a failed write ends the program.
  template <typename Write>
  void write_through_signals(Write write);
  void result_page_waits() override;
  // Takes the signals that arrived, decides, and acts; never draws the
  // screen (a suspend writes only the hand-back).
  void act_on_signals();
  // Acts on the signal policy's answer to `arrived` where nothing but an
  // end, a stop or a continue can be acted on (a stop, a wait for the
  // foreground); whether the program stopped.
  bool act_on_ending_or_stop(const console::SignalSet& arrived);
  SignalState state();
  void suspend();
  // Hands the terminal back before a stop; the status of a write that failed.
  console::WriteStatus give_terminal_back();
  // Raw input (the modes taken afresh) once the job is in the foreground,
  // and the whole screen drawn anew at the next flush.
  void take_terminal();
  void wait_for_foreground();
  // The one resize-and-repaint: the terminal's size read afresh and the
  // whole screen drawn anew at the next flush.
  void draw_anew();
  // What a crash puts back: the modes saved last, the reset string while
  // drawn.
  void guard_crashes();
  [[noreturn]] void fail_start(std::string_view line);
  [[noreturn]] void end_after_write_failure(console::WriteStatus status);
  [[noreturn]] void end_after_io_error(const char* what, int error_number);
  // Keeps the line that the end writes on standard error.
  void report(const std::string& line);
  // The end, as decide_end says for `cause` and the signals that came with
  // it: the keys' terminal restored (first at an ending signal), the
  // output's hand-back, unused input handed back, the failure's line, and
  // the process ended with the status.
  [[noreturn]] void end(EndCause cause, console::WriteStatus write = console::WriteStatus::kWritten,
                        console::SignalSet signals = {});
  // Gives the keys' terminal its modes back; false when it refused.
  bool restore_modes(bool now);
  // What an end of input is: the end of a pipe, a hang-up, a read error.
  EndCause input_end_cause();

  console::SystemCalls& calls_;
  console::TextScreen screen_;
  console::Terminal terminal_;
  // What asking once whether input and output are terminals found, before
  // the keyboard is built on the answer: 0, or the errno of a descriptor
  // that cannot tell.
  int identify_errno_;
  console::TerminalSignals signals_;
  console::TerminalKeyboard keyboard_;
  console::DrawnTerminal drawn_;
  console::PlainPages plain_;
  console::EchoedPages echoed_;
  console::ScreenOutput* output_ = &drawn_;
  app::CycleState cycle_;
  bool holds_terminal_ = false;
  std::string report_;    // the failure the end tells on standard error
  bool started_ = false;  // the terminal was taken at the start
  bool ending_ = false;
  int end_status_ = kExitFailure;  // the status the end decided
};

Frame::Frame()
    : calls_(console::real_system_calls()),
      terminal_(calls_),
      identify_errno_(terminal_.identify()),
      signals_(calls_),
      keyboard_(
          terminal_, [this] { flush(); }, [this] { act_on_signals(); }, [this] { show_keys(); }),
      drawn_(terminal_),
      plain_(terminal_),
      echoed_(terminal_, terminal_is_dumb() ? console::EchoedPages::Erasing::kFreshLine
                                            : console::EchoedPages::Erasing::kBackspace) {
  report_.reserve(256);
}

template <typename Write>
void Frame::write_through_signals(Write write) {
  for (;;) {
    const console::WriteStatus status = write();
    if (status == console::WriteStatus::kWritten) return;
    if (status != console::WriteStatus::kInterrupted) end_after_write_failure(status);
    act_on_signals();
  }
}

void Frame::flush() {
  write_through_signals([this] { return output_->flush(screen_); });
}

void Frame::show_keys() {
  write_through_signals([this] { return output_->key_taken(screen_); });
}

void Frame::result_page_waits() {
  output_->result_page_waits(screen_);
  flush();
}

SignalState Frame::state() { return SignalState{output_->state(), holds_terminal_, ending_}; }

void Frame::act_on_signals() {
  const console::SignalSet arrived = terminal_.take_signals();
  if (arrived.empty()) return;
  const SignalResponse response = respond_to_signals(arrived, state());
  if (response.end_status != 0) end(EndCause::kSignal, console::WriteStatus::kWritten, arrived);
  if (response.suspend) {
    suspend();
  } else if (response.retake) {
    // Continued after a stop that was not ours: the terminal may show
    // anything and be in any mode.
    wait_for_foreground();
    // Keys from a pipe have no modes to take: the pages are drawn anew.
    if (terminal_.input_is_terminal() && !terminal_.take_input_afresh())
      end_after_io_error("terminal modes", terminal_.last_error());
    guard_crashes();
    draw_anew();
  } else if (response.repaint) {
    draw_anew();
  }
}

bool Frame::act_on_ending_or_stop(const console::SignalSet& arrived) {
  const SignalResponse response = respond_to_signals(arrived, state());
  if (response.end_status != 0) end(EndCause::kSignal, console::WriteStatus::kWritten, arrived);
  if (!response.suspend) return false;
  signals_.stop_process();
  return true;
}

console::WriteStatus Frame::give_terminal_back() {
  if (!holds_terminal_) return console::WriteStatus::kWritten;
  // The output's part: drawn, the hand-back; plain pages go on after the
  // stop; echoed pages end the entry's line.
  console::WriteStatus status = output_->hand_back_before_stop(screen_);
  // An ending signal while the hand-back was blocked ends the program.
  if (status == console::WriteStatus::kInterrupted) act_on_signals();
  holds_terminal_ = false;
  signals_.set_crash_restore(-1, nullptr, -1, false);
  // The modes without waiting for output that does not drain.
  const console::OutputState output = output_->state();
  if (!restore_modes(output.blocked || output.entry_blocked)) {
    end_after_io_error("terminal modes", terminal_.last_error());
  }
  return status;
}

bool Frame::restore_modes(bool now) {
  return now ? keyboard_.close_keyboard_now() : keyboard_.close_keyboard();
}

// Suspend: the terminal handed back as at the end, the process stopped; on
// continuing, an ending signal sent meanwhile (kill: SIGTERM, then SIGCONT)
// is acted on first, and the terminal is taken again once the job is in the
// foreground, with the shell's modes taken afresh and the page repainted.
void Frame::suspend() {
  const console::WriteStatus status = give_terminal_back();
  const bool failed =
      status != console::WriteStatus::kWritten && status != console::WriteStatus::kInterrupted;
  if (output_->dead() || failed) end_after_write_failure(status);
  signals_.stop_process();
  act_on_ending_or_stop(terminal_.take_signals());
  take_terminal();
}

// Waits, touching neither the terminal's modes nor its input, until the job
// is in the terminal's foreground: a job in the background would be stopped
// by either. Ending signals end the program meanwhile. A shell that brings a
// running job to the foreground sends it no signal, so the foreground is
// looked at again every kForegroundCheckMs.
void Frame::wait_for_foreground() {
  while (!terminal_.in_foreground()) {
    if (!terminal_.wait_for_events(kForegroundCheckMs)) {
      end_after_io_error("read", terminal_.last_error());
    }
    act_on_ending_or_stop(terminal_.take_signals());
  }
}

void Frame::take_terminal() {
  wait_for_foreground();
  if (!keyboard_.open_keyboard() && terminal_.input_is_terminal()) {
    const int error = terminal_.last_error();
    // At the start a failed start-up check; later an I/O error. Either way
    // the terminal is as the program found it.
    if (!started_) fail_start(console::error_line("terminal modes", error));
    end_after_io_error("terminal modes", error);
  }
  // Plain pages from a pipe take no terminal at all.
  holds_terminal_ = terminal_.input_is_terminal() || output_->crash_reset_fd() >= 0;
  guard_crashes();
  draw_anew();
}

void Frame::draw_anew() { output_->terminal_changed(terminal_.window_size()); }

void Frame::guard_crashes() {
  const int reset_fd = output_->crash_reset_fd();
  signals_.set_crash_restore(terminal_.input_fd(), terminal_.saved_input_modes(), reset_fd,
                             reset_fd >= 0);
}

void Frame::fail_start(std::string_view line) { fail_before_frame(line); }

void Frame::end_after_write_failure(console::WriteStatus status) {
  if (exit_status_of_write(status) == kExitFailure) {
    report(console::error_line("write", terminal_.last_error()));
  }
  // A signal that came with the failure (a hang-up's SIGHUP) decides it.
  end(EndCause::kWriteFailed, status, terminal_.take_signals());
}

void Frame::end_after_io_error(const char* what, int error_number) {
  // A terminal that has hung up refuses its modes, reads and waits: that is
  // its hang-up, whatever became of SIGHUP (caught, ignored or blocked).
  if (terminal_.input_hung_up()) {
    end(EndCause::kHangUp, console::WriteStatus::kWritten, terminal_.take_signals());
  }
  report(console::error_line(what, error_number));
  end(EndCause::kIoError, console::WriteStatus::kWritten, terminal_.take_signals());
}

void Frame::report(const std::string& line) {
  // The first failure is the one told.
  if (report_.empty()) report_ = line;
}

void Frame::end(EndCause cause, console::WriteStatus write, console::SignalSet signals) {
  EndInput input;
  input.cause = cause;
  input.write = write;
  input.signals = signals;
  input.output = output_->state();
  input.foreground = terminal_.in_foreground();
  input.shown = started_;
  if (ending_) input.ending_status = end_status_;
  const EndDecision decision = decide_end(input);
  if (decision.at_once) std::_Exit(decision.status);
  ending_ = true;
  end_status_ = decision.status;
  // A failure told before the end is told only when it decides the end.
  if (!decision.tell_failure) report_.clear();
  if (decision.write == console::EndWrite::kWithinEndTime ||
      decision.write == console::EndWrite::kDiscardFirst) {
    terminal_.limit_end_time(kEndingSignalWriteMs);
  }
  if (!input.foreground) {
    // The terminal is the shell's now: its modes are restored without a
    // stop.
    sigset_t tty_output;
    sigemptyset(&tty_output);
    sigaddset(&tty_output, SIGTTOU);
    calls_.sigprocmask(SIG_BLOCK, &tty_output, nullptr);
  }
  HandBack hand_back;
  int modes_error = 0;
  const auto restore = [&] {
    hand_back.modes_restored = restore_modes(decision.restore_now);
    modes_error = terminal_.last_error();
  };
  if (decision.restore_first) restore();
  hand_back.write = output_->hand_back(screen_, decision.write);
  const int write_error = terminal_.last_error();
  if (!decision.restore_first) restore();
  signals_.set_crash_restore(-1, nullptr, -1, false);
  hand_back.keys_hung_up = terminal_.input_is_terminal() && terminal_.input_hung_up();
  hand_back.signals = terminal_.take_signals();
  const EndSettlement settled = settle_end(decision, hand_back);
  if (settled.tell_modes_failure) report(console::error_line("terminal modes", modes_error));
  if (settled.tell_write_failure) report(console::error_line("write", write_error));
  // Told after the hand-back, so that the line stands below the page.
  console::write_to_standard_error(calls_, report_);
  std::_Exit(settled.status);
}

// What an end of input is: the end of a pipe is a normal end, a terminal's
// is its hang-up, a read error is reported.
EndCause Frame::input_end_cause() {
  switch (keyboard_.input_end()) {
    case console::InputEnd::kHangUp: return EndCause::kHangUp;
    case console::InputEnd::kReadError:
      if (terminal_.input_hung_up()) return EndCause::kHangUp;
      report(console::error_line("read", terminal_.last_error()));
      return EndCause::kIoError;
    case console::InputEnd::kOpen:
    case console::InputEnd::kEnded: break;
  }
  return EndCause::kInputEnded;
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

// Whether the pages are written as plain text: the output is no terminal,
// or the terminal says it cannot be drawn on.
bool wants_plain_pages(const console::Terminal& terminal) {
  return !terminal.output_is_terminal() || terminal_is_dumb();
}

// The terminal that shows the entry of plain pages: keys typed on a
// terminal are seen there, on the output when it is that (dumb) terminal,
// else through the input's own descriptor when it is open for writing (the
// very terminal the keys come from; /dev/tty may name another, and would be
// one more descriptor). -1 for none: keys from a pipe, or a read-only input.
// 0, or the errno of an input that cannot tell.
int find_echo_terminal(console::Terminal& terminal, int& fd) {
  fd = -1;
  if (!terminal.input_is_terminal()) return 0;
  if (terminal.output_is_terminal()) {
    fd = terminal.output_fd();
    return 0;
  }
  bool writable = false;
  if (const int error = terminal.input_open_for_writing(writable)) return error;
  if (writable) fd = terminal.input_fd();
  return 0;
}

void Frame::run() {
  if (identify_errno_ != 0) fail_start(console::error_line("terminal", identify_errno_));
  if (wants_plain_pages(terminal_)) {
    int echo_fd = -1;
    if (const int error = find_echo_terminal(terminal_, echo_fd)) {
      fail_start(console::error_line("terminal", error));
    }
    terminal_.set_echo_fd(echo_fd);
    output_ = echo_fd >= 0 ? static_cast<console::ScreenOutput*>(&echoed_) : &plain_;
  }
  set_error_end(&throw_run_time_error);
  // Handlers first: a signal from now on restores the terminal.
  if (const int error = signals_.install()) {
    fail_start(console::error_line("signal pipe", error));
  }
  terminal_.watch_events(signals_.events_fd());
  // Any position serves: the first output is a cleared screen.
  screen_.take_over(1, 1);
  take_terminal();
  started_ = true;
  EndCause cause = EndCause::kQuitKey;
  try {
    switch (app::run_calculation_cycle(screen_, keyboard_, cycle_, this)) {
      case app::CycleEnd::kQuitKey: break;
      case app::CycleEnd::kNegativeFrequency: cause = EndCause::kNegativeFrequency; break;
      case app::CycleEnd::kInputEnded: cause = input_end_cause(); break;
    }
  } catch (const RaisedRunTimeError& error) {
    write_error_report(screen_, error.number, error.location);
    cause = EndCause::kRunTimeError;
  }
  // A signal that came with the end (the hang-up's SIGHUP) decides it.
  end(cause, console::WriteStatus::kWritten, terminal_.take_signals());
}

// Reserves the program's state; nullptr when the memory cannot be had.
// Nothing here may throw: where memory is short, even an exception cannot
// be had.
Frame* reserve_frame() {
  alignas(Frame) static unsigned char storage[sizeof(Frame)];
  try {
    return new (storage) Frame();
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

void check_memory(std::size_t bytes) {
  void* probe = std::malloc(bytes);
  if (probe == nullptr) fail_before_frame(kTooLittleMemory);
  std::free(probe);
}

void start_program() {
  // First of all, so that no descriptor of the program's own lands on 0, 1 or 2.
  const console::StandardDescriptors found = console::reopen_closed_standard_descriptors();
  if (const char* message = check_operating_system()) fail_before_frame(message);
  check_memory(kMemoryProbe);
  Frame* frame = reserve_frame();
  if (frame == nullptr) fail_before_frame(kTooLittleMemory);
  if (const char* message = check_numeric_coprocessor()) fail_before_frame(message);
  if (const char* message = console::check_standard_streams(found)) fail_before_frame(message);
  frame->run();
}

}  // namespace runtime
