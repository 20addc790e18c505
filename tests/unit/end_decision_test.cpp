// The end, case by case: what ended the program, the signals taken with it,
// the output's state and the foreground, and what the end does.

#include "runtime/decisions/end_decision.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <optional>
#include <vector>

namespace runtime {
namespace {

using console::EndWrite;
using console::OutputForm;
using console::OutputState;
using console::WriteStatus;

constexpr OutputState kDrawn{OutputForm::kDrawn, false, false};
constexpr OutputState kDrawnBlocked{OutputForm::kDrawn, true, false};
constexpr OutputState kPlain{OutputForm::kPlain, false, false};
constexpr OutputState kPlainBlocked{OutputForm::kPlain, true, false};
constexpr OutputState kEchoed{OutputForm::kEchoed, false, false};
constexpr OutputState kEchoedEntryBlocked{OutputForm::kEchoed, false, true};
constexpr OutputState kEchoedBothBlocked{OutputForm::kEchoed, true, true};

enum class Where { kForeground, kBackground, kNeverShown };

// What carrying out the end found: the hand-back's write, the modes, the
// keys' terminal, the signals that came meanwhile.
struct Carried {
  WriteStatus write = WriteStatus::kWritten;
  bool restored = true;
  bool keys_hung_up = false;
  std::vector<int> signals = {};
};

// The status the end settles on, and its further lines.
struct Settled {
  int status;
  bool tell_modes = false;
  bool tell_write = false;
};

struct Case {
  const char* name;
  EndCause cause;
  std::vector<int> signals;
  OutputState output;
  Where where;
  EndDecision decision;
  WriteStatus write = WriteStatus::kFailed;
  EndForm form = EndForm::kCalculator;
  std::optional<int> ending_status = std::nullopt;
  Carried carried = {};
  // Unless given: the decision's status, no further line.
  std::optional<Settled> settled = std::nullopt;
};

// The end of a normal or failed end: the output written whole, the modes
// after it.
constexpr EndDecision whole(int status, bool tell = false, bool now = false) {
  return EndDecision{status, tell, EndWrite::kWhole, false, now, false};
}

// The end of an ending signal: the modes first and at once, the output as
// `how` says.
constexpr EndDecision signalled(int status, EndWrite how) {
  return EndDecision{status, false, how, true, true, false};
}

// An end inside the end: at once, with the status decided first.
constexpr EndDecision at_once(int status) {
  return EndDecision{status, false, EndWrite::kNothing, false, false, true};
}

constexpr EndForm kScript = EndForm::kScript;
constexpr EndForm kCalculator = EndForm::kCalculator;

// Every end of every form, and what carrying it out settles on.
TEST(EndDecision, DecidesEveryEnd) {
  const EndDecision drawn_nothing_now{0, false, EndWrite::kNothing, false, true, false};
  const EndDecision told_nothing_shown{1, true, EndWrite::kNothing, false, false, false};
  constexpr WriteStatus kWritten = WriteStatus::kWritten;
  // clang-format off
  const Case cases[] = {
      {"Q", EndCause::kQuitKey, {}, kDrawn, Where::kForeground, whole(0)},
      {"a negative line", EndCause::kNegativeFrequency, {}, kPlain, Where::kForeground, whole(0)},
      {"the end of a pipe", EndCause::kInputEnded, {}, kEchoed, Where::kForeground, whole(0)},
      {"a hang-up", EndCause::kHangUp, {}, kDrawn, Where::kForeground, whole(129)},
      {"a run-time error is told on the screen", EndCause::kRunTimeError, {}, kDrawn,
       Where::kForeground, whole(1)},
      {"an I/O error is told", EndCause::kIoError, {}, kPlain, Where::kForeground,
       whole(1, true)},
      {"a broken pipe, quietly", EndCause::kWriteFailed, {}, kPlain, Where::kForeground,
       whole(141), WriteStatus::kBrokenPipe},
      {"a hung-up terminal's write, quietly", EndCause::kWriteFailed, {}, kDrawn,
       Where::kForeground, whole(129), WriteStatus::kHungUp},
      {"a failed write is told", EndCause::kWriteFailed, {}, kPlain, Where::kForeground,
       whole(1, true), WriteStatus::kFailed},
      {"a blocked drawn terminal is restored at once", EndCause::kQuitKey, {}, kDrawnBlocked,
       Where::kForeground, whole(0, false, true)},
      {"a blocked entry terminal is restored at once", EndCause::kQuitKey, {},
       kEchoedEntryBlocked, Where::kForeground, whole(0, false, true)},
      {"a blocked pipe is waited for at a normal end", EndCause::kInputEnded, {}, kPlainBlocked,
       Where::kForeground, whole(0)},
      {"a drawn job in the background draws nothing", EndCause::kQuitKey, {}, kDrawn,
       Where::kBackground, drawn_nothing_now},
      {"plain pages are written in the background", EndCause::kInputEnded, {}, kPlain,
       Where::kBackground, whole(0, false, true)},
      {"a signal of no concern changes nothing", EndCause::kQuitKey, {SIGWINCH, SIGCONT}, kDrawn,
       Where::kForeground, whole(0)},
      {"a failed start-up check is told, nothing shown", EndCause::kStartCheckFailed, {},
       kDrawn, Where::kNeverShown, told_nothing_shown},
      // Ending signals.
      {"SIGTERM, drawn", EndCause::kSignal, {SIGTERM}, kDrawn, Where::kForeground,
       signalled(143, EndWrite::kWithinEndTime)},
      {"SIGTERM, drawn and blocked: discarded", EndCause::kSignal, {SIGTERM}, kDrawnBlocked,
       Where::kForeground, signalled(143, EndWrite::kDiscardFirst)},
      {"SIGINT, plain and blocked: as far as it takes", EndCause::kSignal, {SIGINT},
       kPlainBlocked, Where::kForeground, signalled(130, EndWrite::kWithinEndTime)},
      {"SIGHUP, plain", EndCause::kSignal, {SIGHUP}, kPlain, Where::kForeground,
       signalled(129, EndWrite::kWithinEndTime)},
      {"SIGTERM, the echoed entry blocked", EndCause::kSignal, {SIGTERM}, kEchoedEntryBlocked,
       Where::kForeground, signalled(143, EndWrite::kWithinEndTime)},
      {"SIGTERM, echoed and both blocked", EndCause::kSignal, {SIGTERM}, kEchoedBothBlocked,
       Where::kForeground, signalled(143, EndWrite::kWithinEndTime)},
      {"the lowest ending signal decides", EndCause::kSignal, {SIGUSR1, SIGHUP}, kDrawn,
       Where::kForeground, signalled(129, EndWrite::kWithinEndTime)},
      {"SIGTERM, drawn in the background: nothing drawn", EndCause::kSignal, {SIGTERM}, kDrawn,
       Where::kBackground, signalled(143, EndWrite::kNothing)},
      {"SIGTERM, plain in the background", EndCause::kSignal, {SIGTERM}, kPlain,
       Where::kBackground, signalled(143, EndWrite::kWithinEndTime)},
      {"SIGTERM before the terminal was taken", EndCause::kSignal, {SIGTERM}, kDrawn,
       Where::kNeverShown, signalled(143, EndWrite::kNothing)},
      // A signal taken with another end: it decides an end of input or a
      // failure (it may be their cause), never an end by a key, a negative
      // line or a run-time error.
      {"a hang-up's SIGHUP decides the end of input", EndCause::kInputEnded, {SIGHUP}, kDrawn,
       Where::kForeground, signalled(129, EndWrite::kWithinEndTime)},
      {"SIGTERM with the end of a pipe decides", EndCause::kInputEnded, {SIGTERM}, kPlain,
       Where::kForeground, signalled(143, EndWrite::kWithinEndTime)},
      {"a hang-up's SIGHUP decides a read error, untold", EndCause::kIoError, {SIGHUP}, kEchoed,
       Where::kForeground, signalled(129, EndWrite::kWithinEndTime)},
      {"a signal that came with a failed write decides", EndCause::kWriteFailed, {SIGINT},
       kPlain, Where::kForeground, signalled(130, EndWrite::kWithinEndTime),
       WriteStatus::kFailed},
      {"Q decides over a signal that came with it", EndCause::kQuitKey, {SIGTERM}, kDrawn,
       Where::kForeground, whole(0)},
      {"a negative line decides over a signal, drawn", EndCause::kNegativeFrequency, {SIGTERM},
       kDrawn, Where::kForeground, whole(0)},
      {"a negative line decides over a signal, plain", EndCause::kNegativeFrequency,
       {SIGTERM, SIGHUP}, kPlain, Where::kForeground, whole(0)},
      {"a run-time error decides over a signal", EndCause::kRunTimeError, {SIGINT}, kPlain,
       Where::kForeground, whole(1)},
      // The frame's own choices, once the end is carried out.
      {"an end inside the end keeps the first status", EndCause::kIoError, {SIGTERM}, kDrawn,
       Where::kForeground, at_once(143), WriteStatus::kFailed, kCalculator, 143},
      {"an end inside a normal end keeps 0", EndCause::kWriteFailed, {}, kPlain,
       Where::kForeground, at_once(0), WriteStatus::kFailed, kCalculator, 0},
      {"a failed hand-back decides a normal end, told", EndCause::kQuitKey, {}, kDrawn,
       Where::kForeground, whole(0), kWritten, kCalculator, std::nullopt,
       {WriteStatus::kFailed}, Settled{1, false, true}},
      {"a broken pipe at the hand-back, quietly", EndCause::kInputEnded, {}, kPlain,
       Where::kForeground, whole(0), kWritten, kCalculator, std::nullopt,
       {WriteStatus::kBrokenPipe}, Settled{141}},
      {"a hand-back that the end's time cut is no failure", EndCause::kQuitKey, {}, kDrawn,
       Where::kForeground, whole(0), kWritten, kCalculator, std::nullopt,
       {WriteStatus::kInterrupted}, Settled{0}},
      {"a signal that came with a failed hand-back decides it", EndCause::kQuitKey, {}, kDrawn,
       Where::kForeground, whole(0), kWritten, kCalculator, std::nullopt,
       {WriteStatus::kFailed, true, false, {SIGHUP}}, Settled{129}},
      {"a failed hand-back leaves a failure's status", EndCause::kRunTimeError, {}, kPlain,
       Where::kForeground, whole(1), kWritten, kCalculator, std::nullopt,
       {WriteStatus::kBrokenPipe}, Settled{1}},
      {"a failed restore is told and fails a normal end", EndCause::kQuitKey, {}, kDrawn,
       Where::kForeground, whole(0), kWritten, kCalculator, std::nullopt,
       {kWritten, false}, Settled{1, true}},
      {"a failed restore is told, the signal's status stays", EndCause::kSignal, {SIGTERM},
       kDrawn, Where::kForeground, signalled(143, EndWrite::kWithinEndTime), kWritten,
       kCalculator, std::nullopt, {WriteStatus::kFailed, false}, Settled{143, true}},
      {"a failed restore on a hung-up terminal is no failure", EndCause::kHangUp, {}, kDrawn,
       Where::kForeground, whole(129), kWritten, kCalculator, std::nullopt,
       {WriteStatus::kHungUp, false, true}, Settled{129}},
      {"a failed restore on a hung-up terminal, after Q", EndCause::kQuitKey, {}, kEchoed,
       Where::kForeground, whole(0), kWritten, kCalculator, std::nullopt,
       {kWritten, false, true}, Settled{0}},
      {"a failed restore before a broken pipe: both fail, the pipe's status", EndCause::kQuitKey,
       {}, kDrawn, Where::kForeground, whole(0), kWritten, kCalculator, std::nullopt,
       {WriteStatus::kBrokenPipe, false}, Settled{141, true}},
      // The script forms: their answers written first, then their line.
      {"a script's refused line is told", EndCause::kRefusedLine, {}, kPlain, Where::kForeground,
       whole(1, true), kWritten, kScript},
      {"a script's refused argument is a usage error", EndCause::kRefusedArgument, {}, kPlain,
       Where::kForeground, whole(2, true), kWritten, kScript},
      {"a script's run-time error is told in its line", EndCause::kRunTimeError, {}, kPlain,
       Where::kForeground, whole(1, true), kWritten, kScript},
      {"a script's read error is told", EndCause::kIoError, {}, kPlain, Where::kForeground,
       whole(1, true), kWritten, kScript},
      {"a script's hung-up terminal, quietly", EndCause::kHangUp, {}, kPlain, Where::kForeground,
       whole(129), kWritten, kScript},
      {"a script's descriptor check is told, nothing shown", EndCause::kStartCheckFailed, {},
       kPlain, Where::kNeverShown, told_nothing_shown, WriteStatus::kWritten, kScript},
      {"a script's broken pipe, quietly", EndCause::kWriteFailed, {}, kPlain, Where::kForeground,
       whole(141), WriteStatus::kBrokenPipe, kScript},
      {"a script's hung-up output, quietly", EndCause::kWriteFailed, {}, kPlain,
       Where::kForeground, whole(129), WriteStatus::kHungUp, kScript},
      {"a script's failed write is told", EndCause::kWriteFailed, {}, kPlain, Where::kForeground,
       whole(1, true), WriteStatus::kFailed, kScript},
      {"a script's table read to its end", EndCause::kInputEnded, {}, kPlain, Where::kForeground,
       whole(0), kWritten, kScript},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EndInput input;
    input.cause = c.cause;
    input.form = c.form;
    input.write = c.write;
    for (const int n : c.signals) input.signals.add(n);
    input.output = c.output;
    input.foreground = c.where != Where::kBackground;
    input.shown = c.where != Where::kNeverShown;
    input.ending_status = c.ending_status;
    const EndDecision decision = decide_end(input);
    EXPECT_EQ(decision.status, c.decision.status);
    EXPECT_EQ(decision.tell_failure, c.decision.tell_failure);
    EXPECT_EQ(decision.write, c.decision.write);
    EXPECT_EQ(decision.restore_first, c.decision.restore_first);
    EXPECT_EQ(decision.restore_now, c.decision.restore_now);
    EXPECT_EQ(decision.at_once, c.decision.at_once);
    if (decision.at_once) continue;
    HandBack hand_back;
    hand_back.write = c.carried.write;
    hand_back.modes_restored = c.carried.restored;
    hand_back.keys_hung_up = c.carried.keys_hung_up;
    for (const int n : c.carried.signals) hand_back.signals.add(n);
    const Settled expected = c.settled.value_or(Settled{c.decision.status});
    const EndSettlement settled = settle_end(decision, hand_back);
    EXPECT_EQ(settled.status, expected.status);
    EXPECT_EQ(settled.tell_modes_failure, expected.tell_modes);
    EXPECT_EQ(settled.tell_write_failure, expected.tell_write);
  }
}

}  // namespace
}  // namespace runtime
