#include "runtime/frame.h"

#include <cstdlib>
#include <cstring>

#include "console/system/standard_error.h"
#include "runtime/arithmetic/run_time_error.h"
#include "runtime/decisions/error_report.h"
#include "runtime/start_up_checks.h"

namespace runtime {
namespace {

// How often a job in the background looks whether it has the terminal.
constexpr int kForegroundCheckMs = 100;

// Whether TERM names a terminal that takes no control of its cursor at all.
bool terminal_is_dumb() {
  const char* term = std::getenv("TERM");
  return term != nullptr && std::strcmp(term, "dumb") == 0;
}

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

}  // namespace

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
  signals_.set_crash_restore(terminal_.input_fd(), terminal_.saved_input_modes(),
                             reset_fd >= 0 ? reset_fd : output_->crash_line_fd(), reset_fd >= 0);
}

void Frame::fail_start(std::string_view line) { fail_start_check(line); }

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

}  // namespace runtime
