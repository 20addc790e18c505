// The frame's end: the failure that ends it kept and told, the end decided
// and carried out.
#include <signal.h>

#include <cstdlib>
#include <string>

#include "console/system/standard_error.h"
#include "runtime/frame.h"

namespace runtime {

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

}  // namespace runtime
