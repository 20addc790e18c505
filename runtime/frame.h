// The frame of the calculator on the terminal: the process's screen,
// terminal, signals, keyboard and output, and the cycle run on them.
#pragma once

#include <string>
#include <string_view>

#include "app/calculation_cycle.h"
#include "console/base/signal_set.h"
#include "console/keys/keyboard.h"
#include "console/screen/drawn_terminal.h"
#include "console/screen/echoed_pages.h"
#include "console/screen/plain_pages.h"
#include "console/screen/screen_output.h"
#include "console/screen/text_screen.h"
#include "console/system/system_calls.h"
#include "console/system/terminal.h"
#include "console/system/terminal_signals.h"
#include "console/system/write_status.h"
#include "runtime/decisions/end_decision.h"
#include "runtime/decisions/exit_status.h"
#include "runtime/decisions/signal_policy.h"

namespace runtime {

// Everything the process owns, alive from start to end: the screen, the
// terminal with its signals and keyboard, the output chosen at the start,
// and the cycle's state. Its jobs are defined a file each: frame.cpp (the
// start on the terminal, the signals acted on, the stop and the continue)
// and frame_end.cpp (carrying out the end).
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

}  // namespace runtime
