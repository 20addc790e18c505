// The end, case by case: what ended the program, the signals taken with it,
// the output's state and the foreground, and what the end does.

#include "runtime/decisions/end_decision.h"

#include <gtest/gtest.h>
#include <signal.h>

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

struct Case {
  const char* name;
  EndCause cause;
  std::vector<int> signals;
  OutputState output;
  Where where;
  EndDecision decision;
  WriteStatus write = WriteStatus::kFailed;
};

// The end of a normal or failed end: the output written whole, the modes
// after it.
constexpr EndDecision whole(int status, bool tell = false, bool now = false) {
  return EndDecision{status, tell, EndWrite::kWhole, false, now};
}

// The end of an ending signal: the modes first and at once, the output as
// `how` says.
constexpr EndDecision signalled(int status, EndWrite how) {
  return EndDecision{status, false, how, true, true};
}

TEST(EndDecision, DecidesEveryEnd) {
  const EndDecision drawn_nothing_now{0, false, EndWrite::kNothing, false, true};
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
      {"a hang-up's SIGHUP decides the end of input", EndCause::kInputEnded, {SIGHUP}, kDrawn,
       Where::kForeground, signalled(129, EndWrite::kWithinEndTime)},
      {"a hang-up's SIGHUP decides a read error, untold", EndCause::kIoError, {SIGHUP}, kEchoed,
       Where::kForeground, signalled(129, EndWrite::kWithinEndTime)},
      {"a signal that came with a failed write decides", EndCause::kWriteFailed, {SIGINT},
       kPlain, Where::kForeground, signalled(130, EndWrite::kWithinEndTime),
       WriteStatus::kFailed},
      {"Q decides over a signal that came with it", EndCause::kQuitKey, {SIGTERM}, kDrawn,
       Where::kForeground, whole(0)},
      {"a run-time error decides over a signal", EndCause::kRunTimeError, {SIGINT}, kPlain,
       Where::kForeground, whole(1)},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EndInput input;
    input.cause = c.cause;
    input.write = c.write;
    for (const int n : c.signals) input.signals.add(n);
    input.output = c.output;
    input.foreground = c.where != Where::kBackground;
    input.shown = c.where != Where::kNeverShown;
    const EndDecision decision = decide_end(input);
    EXPECT_EQ(decision.status, c.decision.status);
    EXPECT_EQ(decision.tell_failure, c.decision.tell_failure);
    EXPECT_EQ(decision.write, c.decision.write);
    EXPECT_EQ(decision.restore_first, c.decision.restore_first);
    EXPECT_EQ(decision.restore_now, c.decision.restore_now);
  }
}

TEST(EndDecision, AFailedHandBackOrRestoreDecidesOnlyAnEndThatWasNoFailure) {
  struct Settle {
    int status;
    WriteStatus hand_back;
    bool restored;
    int settled;
  };
  // clang-format off
  const Settle cases[] = {
      {0, WriteStatus::kWritten, true, 0},
      {0, WriteStatus::kInterrupted, true, 0},
      {0, WriteStatus::kBrokenPipe, true, 141},
      {0, WriteStatus::kHungUp, true, 129},
      {0, WriteStatus::kFailed, true, 1},
      {0, WriteStatus::kWritten, false, 1},
      {0, WriteStatus::kBrokenPipe, false, 141},
      {1, WriteStatus::kBrokenPipe, true, 1},
      {143, WriteStatus::kFailed, false, 143},
      {129, WriteStatus::kWritten, false, 129},
  };
  // clang-format on
  for (const Settle& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.status << " " << static_cast<int>(c.hand_back) << " " << c.restored);
    EXPECT_EQ(settle_end_status(c.status, c.hand_back, c.restored), c.settled);
  }
}

}  // namespace
}  // namespace runtime
