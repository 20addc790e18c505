// The two outputs over the fake system calls: a write that a signal
// interrupts, an output that takes nothing, and the hand-back at the end.

#include "console/screen_output.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "console/plain_page.h"
#include "console/text_screen.h"
#include "tests/unit/fake_system_calls.h"

namespace console {
namespace {

using fakes::FakeSystemCalls;

constexpr std::string_view kBlockedHandBack = "\x18\x1b[0m\x1b[?25h\r\n";

struct Outputs {
  Outputs() {
    terminal.watch_events(FakeSystemCalls::kEvents);
    screen.take_over(1, 1);
    screen.clear_screen();
    screen.print_text("The BOBTALE CURTAIN antenna.");
    screen.end_line();
  }
  FakeSystemCalls calls;
  Terminal terminal{calls, FakeSystemCalls::kInput, FakeSystemCalls::kOutput};
  TextScreen screen;
};

bool ends_with(const std::string& text, std::string_view end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(DrawnTerminal, AWriteCutBySignalIsDrawnAnewAfterACancel) {
  Outputs f;
  DrawnTerminal drawn(f.terminal);
  f.calls.write_limits = {10};
  f.calls.signal_at_write = {{1, SIGWINCH}};
  EXPECT_EQ(drawn.flush(f.screen), WriteStatus::kInterrupted);
  EXPECT_EQ(f.calls.output.size(), 10u);  // cut inside the page
  EXPECT_TRUE(f.terminal.take_signals().contains(SIGWINCH));
  const std::size_t before = f.calls.output.size();
  EXPECT_EQ(drawn.flush(f.screen), WriteStatus::kWritten);
  const std::string again = f.calls.output.substr(before);
  ASSERT_FALSE(again.empty());
  EXPECT_EQ(again[0], '\x18');                          // the cut sequence ended first
  EXPECT_NE(again.find("\x1b[2J"), std::string::npos);  // then everything anew
  EXPECT_NE(again.find("The BOBTALE CURTAIN antenna."), std::string::npos);
  EXPECT_EQ(drawn.flush(f.screen), WriteStatus::kWritten);
  EXPECT_EQ(f.calls.output.size(), before + again.size());  // nothing left to draw
}

TEST(DrawnTerminal, ASignalRecordedBeforeTheWriteStopsItWithoutAByteWritten) {
  Outputs f;
  DrawnTerminal drawn(f.terminal);
  f.calls.recorded.add(SIGWINCH);  // recorded, its pipe byte not read yet
  EXPECT_EQ(drawn.flush(f.screen), WriteStatus::kInterrupted);
  EXPECT_EQ(f.calls.output, "");
  f.terminal.take_signals();
  EXPECT_EQ(drawn.flush(f.screen), WriteStatus::kWritten);
  EXPECT_EQ(f.calls.output.find('\x18'), std::string::npos);  // nothing was cut
}

TEST(DrawnTerminal, TheHandBackGoesOnThroughSignals) {
  Outputs f;
  DrawnTerminal drawn(f.terminal);
  ASSERT_EQ(drawn.flush(f.screen), WriteStatus::kWritten);
  f.calls.write_limits = {3, 3, 3};
  f.calls.signal_at_write = {{f.calls.writes + 1, SIGWINCH}, {f.calls.writes + 2, SIGTERM}};
  const std::size_t before = f.calls.output.size();
  EXPECT_EQ(drawn.hand_back(f.screen, false), WriteStatus::kWritten);
  const std::string hand_back = f.calls.output.substr(before);
  EXPECT_NE(hand_back.find("\x1b[0m"), std::string::npos) << hand_back;
  EXPECT_TRUE(ends_with(hand_back, "\x1b[?25h")) << hand_back;
  EXPECT_EQ(f.calls.count("tcflush"), 0u);  // the terminal took everything
}

TEST(DrawnTerminal, AnEndingSignalWhileTheTerminalTakesNothingDiscardsThenHandsBack) {
  struct Case {
    const char* name;
    bool ending_signal;  // the end is that of an ending signal already taken
  };
  for (const Case c : {Case{"signal during the hand-back", false}, Case{"end of a signal", true}}) {
    SCOPED_TRACE(c.name);
    Outputs f;
    DrawnTerminal drawn(f.terminal);
    ASSERT_EQ(drawn.flush(f.screen), WriteStatus::kWritten);
    f.screen.print_text("more");
    f.calls.output_blocked = true;
    if (!c.ending_signal) f.calls.arrivals = {FakeSystemCalls::signal(SIGTERM)};
    const std::size_t before = f.calls.output.size();
    EXPECT_EQ(drawn.hand_back(f.screen, c.ending_signal), WriteStatus::kWritten);
    EXPECT_EQ(f.calls.count("tcflush"), 1u);
    EXPECT_EQ(f.calls.output.substr(before), kBlockedHandBack);
  }
}

TEST(PlainPages, APageIsNeverCutByAHarmlessSignal) {
  Outputs f;
  PlainPages plain(f.terminal);
  std::string page;
  write_plain_page(f.screen, page);
  f.calls.write_limits = {5, 7};
  f.calls.signal_at_write = {{1, SIGWINCH}, {2, SIGCONT}};
  plain.result_page_waits(f.screen);
  EXPECT_EQ(plain.flush(f.screen), WriteStatus::kWritten);
  EXPECT_EQ(f.calls.output, page);
  EXPECT_EQ(f.calls.output.find('\x1b'), std::string::npos);
}

TEST(PlainPages, AnEndingSignalStopsAPageThatGoesOnWithTheRestAfterwards) {
  Outputs f;
  PlainPages plain(f.terminal);
  std::string page;
  write_plain_page(f.screen, page);
  f.calls.write_limits = {5};
  f.calls.signal_at_write = {{1, SIGTERM}};
  plain.result_page_waits(f.screen);
  EXPECT_EQ(plain.flush(f.screen), WriteStatus::kInterrupted);
  EXPECT_EQ(f.calls.output, page.substr(0, 5));
  f.terminal.take_signals();
  EXPECT_EQ(plain.flush(f.screen), WriteStatus::kWritten);
  EXPECT_EQ(f.calls.output, page);
  // The end writes the screen once more only when it changed.
  EXPECT_EQ(plain.hand_back(f.screen, false), WriteStatus::kWritten);
  EXPECT_EQ(f.calls.output, page);
  f.screen.print_text("Error");
  EXPECT_EQ(plain.hand_back(f.screen, false), WriteStatus::kWritten);
  std::string last;
  write_plain_page(f.screen, last);
  EXPECT_EQ(f.calls.output, page + last);
}

TEST(PlainPages, TheEndOfAnEndingSignalLeavesAnOutputThatTakesNothing) {
  Outputs f;
  PlainPages plain(f.terminal);
  f.calls.output_blocked = true;
  EXPECT_EQ(plain.hand_back(f.screen, true), WriteStatus::kInterrupted);
  EXPECT_EQ(f.calls.output, "");
  EXPECT_EQ(f.calls.count("tcflush"), 0u);  // a pipe is never discarded
}

TEST(Outputs, AFailedWriteLeavesTheOutputDead) {
  for (const bool drawn_output : {true, false}) {
    SCOPED_TRACE(drawn_output);
    Outputs f;
    DrawnTerminal drawn(f.terminal);
    PlainPages plain(f.terminal);
    ScreenOutput& output = drawn_output ? static_cast<ScreenOutput&>(drawn) : plain;
    f.calls.write_error = ENOSPC;
    output.result_page_waits(f.screen);
    EXPECT_EQ(output.flush(f.screen), WriteStatus::kFailed);
    EXPECT_TRUE(output.dead());
    f.calls.write_error = 0;
    EXPECT_EQ(output.hand_back(f.screen, false), WriteStatus::kWritten);
    EXPECT_EQ(f.calls.output, "");
  }
}

}  // namespace
}  // namespace console
