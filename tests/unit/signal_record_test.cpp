// The record the signal handlers write: what is recorded is taken once,
// in the layout of SignalSet, for every signal number the set holds.

#include "console/system/signal_record.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <vector>

namespace console {
namespace {

struct Case {
  const char* name;
  std::vector<int> recorded;
};

TEST(SignalRecord, TakesWhatWasRecordedOnce) {
  // clang-format off
  const Case cases[] = {
      {"nothing", {}},
      {"the lowest signal", {1}},
      {"an ending signal", {SIGTERM}},
      {"a stop and a continue", {SIGTSTP, SIGCONT}},
      {"the last of the low word and the first of the high one", {63, 64}},
      {"the real-time signals' ends", {SIGRTMIN, SIGRTMAX}},
      {"the highest signal a set holds", {127}},
      {"one signal recorded twice", {SIGWINCH, SIGWINCH}},
      {"both words at once", {SIGHUP, 31, 32, 65, 100, 127}},
  };
  // clang-format on
  take_recorded_signals();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SignalSet expected;
    for (const int n : c.recorded) {
      record_signal(n);
      expected.add(n);
    }
    EXPECT_EQ(take_recorded_signals(), expected);
    EXPECT_TRUE(take_recorded_signals().empty());
  }
}

TEST(SignalRecord, HoldsEverySignalNumberOfASet) {
  take_recorded_signals();
  for (int n = 1; n < 128; ++n) {
    record_signal(n);
    const SignalSet taken = take_recorded_signals();
    EXPECT_EQ(taken, SignalSet::of({n})) << "signal " << n;
  }
}

// What a real handler records, while the signal interrupts the program.
void record_in_handler(int signal_number) { record_signal(signal_number); }

TEST(SignalRecord, RecordsFromAHandler) {
  take_recorded_signals();
  struct sigaction action {};
  action.sa_handler = record_in_handler;
  sigemptyset(&action.sa_mask);
  struct sigaction old_usr1 {};
  struct sigaction old_usr2 {};
  ASSERT_EQ(sigaction(SIGUSR1, &action, &old_usr1), 0);
  ASSERT_EQ(sigaction(SIGUSR2, &action, &old_usr2), 0);
  ASSERT_EQ(raise(SIGUSR1), 0);
  ASSERT_EQ(raise(SIGUSR2), 0);
  ASSERT_EQ(raise(SIGUSR1), 0);
  EXPECT_EQ(take_recorded_signals(), SignalSet::of({SIGUSR1, SIGUSR2}));
  EXPECT_TRUE(take_recorded_signals().empty());
  ASSERT_EQ(sigaction(SIGUSR1, &old_usr1, nullptr), 0);
  ASSERT_EQ(sigaction(SIGUSR2, &old_usr2, nullptr), 0);
}

}  // namespace
}  // namespace console
