// The decision on the signals that arrived, case by case: what arrived, in
// which state of the program, and what it does.

#include "runtime/decisions/signal_policy.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

namespace runtime {
namespace {

// Feeds sets of arrived signals and a state of the program to respond_to_signals and compares the
// response field by field. The table fixes the precedence: an ending signal goes before a stop, a
// continue cancels a stop that came with it, and a retake takes the place of a repaint. Once an
// end is under way, further signals change nothing.
struct Case {
  const char* name;
  std::vector<int> arrived;
  SignalState state;
  SignalResponse response;
};

constexpr console::OutputState kDrawn{console::OutputForm::kDrawn, false, false};
constexpr console::OutputState kPlain{console::OutputForm::kPlain, false, false};
constexpr console::OutputState kEchoed{console::OutputForm::kEchoed, false, false};
constexpr SignalState kDrawing{kDrawn, true, false};
constexpr SignalState kPlainFromPipe{kPlain, false, false};
constexpr SignalState kPlainFromTerminal{kEchoed, true, false};
// Keys from a terminal open only for reading: no entry is shown.
constexpr SignalState kPlainFromReadOnlyTerminal{kPlain, true, false};
constexpr SignalState kDrawnInBackground{kDrawn, false, false};
constexpr SignalState kEnding{kDrawn, true, true};

// What the end of an ending signal writes is the end's own decision.
SignalResponse end_with(int status) {
  SignalResponse response;
  response.end_status = status;
  return response;
}

// The pointer to member lets a row of the table name the one field it expects; the rest, the end
// status included, must stay at their defaults.
SignalResponse only(bool SignalResponse::*field) {
  SignalResponse response;
  response.*field = true;
  return response;
}

TEST(SignalPolicy, DecidesWhatArrivedInEachState) {
  // clang-format off
  const Case cases[] = {
      {"nothing", {}, kDrawing, {}},
      {"an ending signal ends with 128 + n", {SIGTERM}, kDrawing, end_with(143)},
      {"the lowest ending signal decides", {SIGUSR1, SIGHUP}, kDrawing, end_with(129)},
      {"an ending signal goes before a stop", {SIGTSTP, SIGINT}, kDrawing, end_with(130)},
      {"a real-time signal ends", {SIGRTMIN}, kDrawing, end_with(128 + SIGRTMIN)},
      {"plain pages end alike", {SIGTERM}, kPlainFromPipe, end_with(143)},
      {"a drawn job in the background ends", {SIGTERM}, kDrawnInBackground, end_with(143)},
      {"during an end nothing changes its status", {SIGTERM, SIGWINCH}, kEnding, {}},
      {"a stop suspends", {SIGTSTP}, kDrawing, only(&SignalResponse::suspend)},
      {"a stop suspends plain pages too", {SIGTSTP}, kPlainFromPipe,
       only(&SignalResponse::suspend)},
      {"a stop already continued takes the terminal again", {SIGTSTP, SIGCONT}, kDrawing,
       only(&SignalResponse::retake)},
      {"a continue takes the terminal again", {SIGCONT}, kDrawing, only(&SignalResponse::retake)},
      {"a continue takes raw input again for plain pages", {SIGCONT}, kPlainFromTerminal,
       only(&SignalResponse::retake)},
      {"a continue leaves pipes alone", {SIGCONT}, kPlainFromPipe, {}},
      {"a continue with a resize is one retake", {SIGCONT, SIGWINCH}, kDrawing,
       only(&SignalResponse::retake)},
      {"a resize repaints", {SIGWINCH}, kDrawing, only(&SignalResponse::repaint)},
      {"a resize gives the echoed entry its width", {SIGWINCH}, kPlainFromTerminal,
       only(&SignalResponse::repaint)},
      {"a resize leaves plain pages alone", {SIGWINCH}, kPlainFromReadOnlyTerminal, {}},
      {"a resize leaves plain pages from a pipe alone", {SIGWINCH}, kPlainFromPipe, {}},
      {"a resize in the background waits", {SIGWINCH}, kDrawnInBackground, {}},
      {"a signal of no concern changes nothing", {SIGCHLD}, kDrawing, {}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    console::SignalSet arrived;
    for (const int n : c.arrived) arrived.add(n);
    const SignalResponse response = respond_to_signals(arrived, c.state);
    EXPECT_EQ(response.end_status, c.response.end_status);
    EXPECT_EQ(response.suspend, c.response.suspend);
    EXPECT_EQ(response.retake, c.response.retake);
    EXPECT_EQ(response.repaint, c.response.repaint);
  }
}

}  // namespace
}  // namespace runtime
