// The terminal layer over the fake system calls: writes, reads, waits,
// modes and the window size.

#include "console/system/terminal.h"

#include <gtest/gtest.h>
#include <pty.h>

#include <bit>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "console/system/standard_error.h"
#include "console/system/standard_streams.h"
#include "console/system/terminal_signals.h"
#include "tests/unit/fake_system_calls.h"

namespace console {
namespace {

using fakes::FakeSystemCalls;

// Drives Terminal, TerminalSignals and the check of the standard descriptors over FakeSystemCalls.
// A test first sets the fake's fields to script short writes, interruptions, errors or arrivals,
// then makes the call, then reads back the output, the modes and the log of calls. FakeTerminal
// joins one fake to one Terminal for the tests that need no special lifetime. A single test uses a
// real pseudo-terminal instead, for the window size the kernel reports.
struct FakeTerminal {
  FakeSystemCalls calls;
  // Declared after calls, as it is built on it. Members are destroyed in reverse order, so the
  // fake is still there when the destructor puts the modes back.
  Terminal terminal{calls, FakeSystemCalls::kInput, FakeSystemCalls::kOutput};
};

// Writes `bytes` to the output under WriteRule::kCutAtSignal, as the drawn
// screen's flush does.
WriteStatus write_cut_at_signal(Terminal& terminal, std::string_view bytes) {
  return terminal.write_output(bytes, WriteRule::kCutAtSignal);
}

TEST(Terminal, WriteAllGoesOnAfterShortWritesAndInterruptions) {
  FakeTerminal f;
  f.calls.write_limits = {3, 1, 2};
  f.calls.write_eintr = 2;
  const std::string frame = "\x1b[1;1H\x1b[37;40mThe BOBTALE CURTAIN antenna.";
  EXPECT_EQ(write_cut_at_signal(f.terminal, frame), WriteStatus::kWritten);
  EXPECT_EQ(f.calls.output, frame);
}

TEST(Terminal, WriteAllWaitsForRoomWhenTheOutputIsFull) {
  FakeTerminal f;
  f.calls.write_eagain = 2;  // the output was made non-blocking elsewhere
  EXPECT_EQ(write_cut_at_signal(f.terminal, "abc"), WriteStatus::kWritten);
  EXPECT_EQ(f.calls.output, "abc");
  // One wait for room before each attempt.
  EXPECT_EQ(f.calls.count("poll -1"), 3u);
}

TEST(Terminal, WriteAllReportsAFailedOutputWithItsError) {
  struct Case {
    int write_error;  // 0: the write takes nothing
    WriteStatus status;
    int last_error;
    int signal = 0;  // arriving during the write that fails
  };
  // A signal that came with the failure is no part of it: the terminal
  // reports the failure, and the end weighs the signal, which stays pending.
  // clang-format off
  const Case cases[] = {
      {0, WriteStatus::kFailed, EIO},
      {EIO, WriteStatus::kFailed, EIO},
      {ENOSPC, WriteStatus::kFailed, ENOSPC},
      {EPIPE, WriteStatus::kBrokenPipe, EPIPE},
      {EIO, WriteStatus::kFailed, EIO, SIGHUP},
      {EPIPE, WriteStatus::kBrokenPipe, EPIPE, SIGTERM},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.write_error << " " << c.signal);
    FakeTerminal f;
    f.calls.write_error = c.write_error;
    if (c.write_error == 0) f.calls.write_limits = {0};
    if (c.signal != 0) f.calls.signal_at_write = {{1, c.signal}};
    EXPECT_EQ(write_cut_at_signal(f.terminal, "abc"), c.status);
    EXPECT_EQ(f.terminal.last_error(), c.last_error);
    if (c.signal != 0) {
      EXPECT_TRUE(f.terminal.take_signals().contains(c.signal));
    }
    EXPECT_EQ(write_cut_at_signal(f.terminal, ""), WriteStatus::kWritten);
  }
}

TEST(Terminal, TheKeysTerminalIsWrittenToOnlyWhenItsInputIsOpenForWriting) {
  // The returned error and the answer are separate: a read-only terminal and an input that is no
  // terminal both give false with error 0, and only a failed F_GETFL gives an error.
  struct Case {
    const char* name;
    bool input_is_terminal;
    int access;   // F_GETFL's access mode of the input
    bool closed;  // the input's F_GETFL fails (EBADF)
    int error;    // what the question returns
    bool writable;
  };
  // clang-format off
  const Case cases[] = {
      {"read and write",     true,  O_RDWR,   false, 0,     true},
      {"write only",         true,  O_WRONLY, false, 0,     true},
      {"read only",          true,  O_RDONLY, false, 0,     false},
      {"no terminal",        false, O_RDWR,   false, 0,     false},
      {"cannot tell",        true,  O_RDWR,   true,  EBADF, false},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeTerminal f;
    f.calls.input_is_terminal = c.input_is_terminal;
    f.calls.access_modes[FakeSystemCalls::kInput] = c.access;
    if (c.closed) f.calls.closed_fds.insert(FakeSystemCalls::kInput);
    f.calls.fcntl_eintr = 1;  // retried
    // Starts as the opposite of the expected answer, so a call that leaves it untouched fails the
    // test, the one that ends in EBADF included.
    bool writable = !c.writable;
    EXPECT_EQ(f.terminal.input_open_for_writing(writable), c.error);
    EXPECT_EQ(writable, c.writable);
  }
}

TEST(Terminal, TheEntrysTerminalTakesItsOwnWritesAndFailures) {
  FakeTerminal f;
  f.terminal.set_echo_fd(FakeSystemCalls::kInput);
  f.calls.write_limits = {2};
  f.calls.write_eintr = 1;
  std::string_view rest = "3.7";
  EXPECT_EQ(f.terminal.write_echo(rest, WriteRule::kWholeUntilEnding), WriteStatus::kWritten);
  EXPECT_EQ(f.calls.written[FakeSystemCalls::kInput], "3.7");
  EXPECT_EQ(f.calls.output, "");
  // A hung-up terminal is told as such, though the output is no terminal.
  f.calls.output_is_terminal = false;
  f.calls.hung_up = true;
  f.calls.fd_write_error[FakeSystemCalls::kInput] = EIO;
  rest = "8";
  EXPECT_EQ(f.terminal.write_echo(rest, WriteRule::kWholeUntilEnding), WriteStatus::kHungUp);
  EXPECT_EQ(f.terminal.last_error(), EIO);
}

TEST(Terminal, AWriteWithinTheEndsTimeWaitsForNoOutputAndNoSignalStopsIt) {
  FakeTerminal f;
  const std::string text(1300, 'x');
  // Taken: written whole through a signal, in pieces that never block.
  f.calls.signal_at_write = {{1, SIGTERM}};
  f.terminal.limit_end_time(0);
  std::string_view rest = text;
  EXPECT_EQ(f.terminal.write_output(rest, WriteRule::kWithinEndTime), WriteStatus::kWritten);
  EXPECT_EQ(f.calls.output, text);
  EXPECT_EQ(f.calls.writes, 3);
  // Not taken: the rest is left at once, nothing waited for.
  f.calls.output_blocked = true;
  rest = text;
  EXPECT_EQ(f.terminal.write_output(rest, WriteRule::kWithinEndTime), WriteStatus::kInterrupted);
  EXPECT_EQ(rest.size(), text.size());
  EXPECT_EQ(f.calls.count("poll -1"), 0u);
}

TEST(Terminal, WriteAllStopsWhenAnEventComesFirst) {
  FakeTerminal f;
  f.terminal.watch_events(FakeSystemCalls::kEvents);
  f.calls.event_pipe = "\x0f";
  f.calls.write_limits = {2};
  EXPECT_EQ(write_cut_at_signal(f.terminal, "abcdef"), WriteStatus::kInterrupted);
  EXPECT_EQ(f.calls.output, "");
  EXPECT_TRUE(f.terminal.take_events());
}

TEST(Terminal, BlockReadsHandUnusedBytesBackToASeekableInput) {
  for (const bool seekable : {true, false}) {
    SCOPED_TRACE(seekable);
    FakeTerminal f;
    f.calls.input_is_terminal = false;
    f.calls.seekable = seekable;
    f.terminal.read_input_in_blocks();
    f.calls.type("3.7\nq rest");
    std::uint8_t byte = 0;
    for (const char expected : std::string("3.7\nq")) {
      ASSERT_EQ(f.terminal.read_byte(byte, 0), ReadStatus::kByte);
      EXPECT_EQ(byte, expected);
    }
    EXPECT_EQ(f.calls.count("read"), 1u);  // one block for all of it
    f.terminal.give_back_unread_input();
    EXPECT_EQ(f.calls.count("lseek -5"), 1u);  // " rest" goes back
    f.terminal.give_back_unread_input();
    EXPECT_EQ(f.calls.count("lseek -5"), 1u);  // asked once
    if (seekable) continue;
    // A pipe keeps them: they are the next bytes read (as after a stop, when
    // the keyboard has given the input back and takes it again).
    for (const char expected : std::string(" rest")) {
      ASSERT_EQ(f.terminal.read_byte(byte, 0), ReadStatus::kByte);
      EXPECT_EQ(byte, expected);
    }
    EXPECT_EQ(f.calls.count("read"), 1u);
  }
}

TEST(Terminal, TheForegroundDecidesWhetherTheTerminalMayBeTaken) {
  FakeTerminal f;
  // 1 and -1 both count as the foreground; only 0 keeps the terminal from being taken.
  for (const int foreground : {1, -1}) {
    f.calls.foreground = foreground;
    EXPECT_TRUE(f.terminal.in_foreground());
  }
  f.calls.foreground = 0;
  EXPECT_FALSE(f.terminal.in_foreground());
  f.calls.input_is_terminal = false;  // a pipe is never in anyone's background
  EXPECT_TRUE(f.terminal.in_foreground());
}

TEST(Terminal, ReadByteReadsOneByteAtATime) {
  FakeTerminal f;
  f.calls.type("xy");
  std::uint8_t byte = 0;
  ASSERT_EQ(f.terminal.read_byte(byte, 0), ReadStatus::kByte);
  EXPECT_EQ(byte, 'x');
  // Without block reads nothing is taken ahead, so the "y" stays in the input for whoever reads
  // next.
  EXPECT_EQ(f.calls.unread(), "y");
}

TEST(Terminal, ReadByteTimesOutAfterAPause) {
  FakeTerminal f;
  f.calls.arrivals = {FakeSystemCalls::pause(), FakeSystemCalls::bytes("z")};
  std::uint8_t byte = 0;
  // The waits of 50 and of 0 both end without a byte and leave the "z" to come; -1 waits without a
  // limit and gets it.
  EXPECT_EQ(f.terminal.read_byte(byte, 50), ReadStatus::kTimedOut);
  EXPECT_EQ(f.terminal.read_byte(byte, 0), ReadStatus::kTimedOut);
  ASSERT_EQ(f.terminal.read_byte(byte, -1), ReadStatus::kByte);
  EXPECT_EQ(byte, 'z');
}

TEST(Terminal, ReadByteRetriesEintrAndEndsOnEndOfFileOrError) {
  struct Case {
    const char* name;
    int read_error;
    bool hung_up;
    ReadStatus status;
    InputEnd end;  // a terminal's end of file is its hang-up
  };
  // Each case first reads a good byte through one interrupted poll and one interrupted read, and
  // only then meets its end of input.
  for (const Case c : {Case{"end of file", 0, true, ReadStatus::kEnded, InputEnd::kHangUp},
                       Case{"EIO", EIO, false, ReadStatus::kEnded, InputEnd::kReadError},
                       Case{"EBADF", EBADF, false, ReadStatus::kEnded, InputEnd::kReadError}}) {
    FakeTerminal f;
    f.calls.type("q");
    f.calls.poll_eintr = 1;
    f.calls.read_eintr = 1;
    std::uint8_t byte = 0;
    ASSERT_EQ(f.terminal.read_byte(byte, -1), ReadStatus::kByte) << c.name;
    EXPECT_EQ(byte, 'q');
    f.calls.read_error = c.read_error;
    f.calls.hung_up = c.hung_up;
    // A byte is waiting in the error cases, so the wait finds input and it is the read that fails.
    if (c.read_error != 0) f.calls.type("r");
    EXPECT_EQ(f.terminal.read_byte(byte, -1), c.status) << c.name;
    EXPECT_EQ(f.terminal.input_end(), c.end) << c.name;
    // An end of file is no failed call and leaves no errno to compare.
    if (c.read_error != 0) {
      EXPECT_EQ(f.terminal.last_error(), c.read_error);
    }
  }
}

TEST(Terminal, EventsEndAWaitAndAreTakenOnce) {
  FakeTerminal f;
  f.terminal.watch_events(FakeSystemCalls::kEvents);
  f.calls.arrivals = {FakeSystemCalls::event(28), FakeSystemCalls::event(18)};
  EXPECT_EQ(f.terminal.wait_for_input(-1), InputStatus::kEvents);
  // Nothing has been taken since the first wait, and waiting again still answers kEvents. A single
  // take then clears all of it.
  EXPECT_EQ(f.terminal.wait_for_input(-1), InputStatus::kEvents);
  EXPECT_TRUE(f.terminal.has_events());
  EXPECT_TRUE(f.terminal.take_events());
  EXPECT_FALSE(f.terminal.has_events());
  EXPECT_FALSE(f.terminal.take_events());
}

TEST(Terminal, RawInputIsNotTriedOnAPipe) {
  FakeTerminal f;
  f.calls.input_is_terminal = false;
  EXPECT_FALSE(f.terminal.input_is_terminal());
  EXPECT_FALSE(f.terminal.enter_raw_input());
  EXPECT_FALSE(f.terminal.in_raw_input());
  // The modes are not even asked for, as a pipe has none.
  EXPECT_EQ(f.calls.count("tcgetattr"), 0u);
  EXPECT_EQ(f.calls.count("tcsetattr"), 0u);
}

TEST(Terminal, RawInputIsNotEnteredWhenTheModesCannotBeRead) {
  FakeTerminal f;
  f.calls.tcgetattr_error = EIO;
  // Without the old modes there would be nothing to go back to, so the switch is not made, and the
  // restore below has nothing to do.
  EXPECT_FALSE(f.terminal.enter_raw_input());
  EXPECT_EQ(f.calls.count("tcsetattr"), 0u);
  f.terminal.restore_input_modes();
  EXPECT_EQ(f.calls.count("tcsetattr"), 0u);
}

TEST(Terminal, RawInputKeepsOutputProcessingAndRestoresExactly) {
  FakeTerminal f;
  f.calls.tcsetattr_eintr = 1;  // the drain before the switch is interrupted once
  const termios before = f.calls.modes;
  ASSERT_TRUE(f.terminal.enter_raw_input());
  EXPECT_TRUE(f.terminal.in_raw_input());
  const termios raw = f.calls.modes;
  // With these off, keys arrive one by one and unechoed, and Ctrl-C comes as a byte instead of
  // raising a signal.
  EXPECT_EQ(raw.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
  // IXON off lets Ctrl-S and Ctrl-Q through as keys, and ICRNL off keeps Enter a carriage return.
  EXPECT_EQ(raw.c_iflag & (IXON | ICRNL | ISTRIP | INLCR | IGNCR | BRKINT), 0u);
  // Output processing stays, so a line feed written while the input is raw is treated as before.
  EXPECT_EQ(raw.c_oflag, before.c_oflag);
  EXPECT_EQ(raw.c_cflag, before.c_cflag);
  EXPECT_EQ(raw.c_lflag & ECHOE, before.c_lflag & ECHOE);  // flags not named stay
  // A read returns as soon as one byte is there, with no timer of its own; time limits are left to
  // the wait before it.
  EXPECT_EQ(raw.c_cc[VMIN], 1);
  EXPECT_EQ(raw.c_cc[VTIME], 0);
  ASSERT_NE(f.terminal.saved_input_modes(), nullptr);
  EXPECT_EQ(std::memcmp(f.terminal.saved_input_modes(), &before, sizeof before), 0);

  EXPECT_TRUE(f.terminal.enter_raw_input());  // already raw: the saved modes stay the first ones
  // Saving again here would store the raw modes as the ones to restore.
  EXPECT_EQ(std::memcmp(f.terminal.saved_input_modes(), &before, sizeof before), 0);

  f.terminal.restore_input_modes();
  f.terminal.restore_input_modes();
  EXPECT_FALSE(f.terminal.in_raw_input());
  EXPECT_EQ(std::memcmp(&f.calls.modes, &before, sizeof before), 0);
  // One switch in and one out: the second enter, the second restore and the interrupted try add
  // none. TCSADRAIN lets pending output go first and, unlike TCSAFLUSH, keeps keys typed ahead.
  EXPECT_EQ(f.calls.set_actions, (std::vector<int>{TCSADRAIN, TCSADRAIN}));
}

TEST(Terminal, RawInputIsEnteredAfreshAfterARestore) {
  FakeTerminal f;
  ASSERT_TRUE(f.terminal.enter_raw_input());
  f.terminal.restore_input_modes();
  // The second enter must save these modes anew; going back to those of the first would undo the
  // change.
  f.calls.modes.c_lflag &= ~static_cast<tcflag_t>(ECHOE);  // the shell changed the modes meanwhile
  const termios changed = f.calls.modes;
  ASSERT_TRUE(f.terminal.enter_raw_input());
  f.terminal.restore_input_modes();
  EXPECT_EQ(std::memcmp(&f.calls.modes, &changed, sizeof changed), 0);
}

TEST(Terminal, TheDestructorRestoresTheModes) {
  FakeSystemCalls calls;
  const termios before = calls.modes;
  {
    // The inner block ends the terminal's life while the fake lives on, so its modes can be looked
    // at afterwards.
    Terminal terminal(calls, FakeSystemCalls::kInput, FakeSystemCalls::kOutput);
    ASSERT_TRUE(terminal.enter_raw_input());
  }
  EXPECT_EQ(std::memcmp(&calls.modes, &before, sizeof before), 0);
}

TEST(Terminal, WindowSizeFallsBackTo25By80) {
  FakeTerminal f;
  EXPECT_EQ(f.terminal.window_size(), (TerminalSize{25, 80}));
  f.calls.has_window = true;
  // A size of 0 by 0 is a successful answer, yet it is treated like none at all.
  f.calls.window.ws_row = 0;  // a terminal that reports no size
  f.calls.window.ws_col = 0;
  EXPECT_EQ(f.terminal.window_size(), (TerminalSize{25, 80}));
  f.calls.window.ws_row = 24;
  f.calls.window.ws_col = 132;
  // A real size is passed on as it is, with 132 columns not cut down to 80.
  EXPECT_EQ(f.terminal.window_size(), (TerminalSize{24, 132}));
}

TEST(TerminalOnAPty, ReportsTheWindowSize) {
  int master = -1;
  int slave = -1;
  winsize size{};
  size.ws_row = 43;
  size.ws_col = 101;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
  {
    // The terminal's scope ends before the descriptors are closed, so its destructor still finds
    // them open.
    Terminal terminal(real_system_calls(), slave, slave);
    EXPECT_TRUE(terminal.input_is_terminal());
    EXPECT_TRUE(terminal.output_is_terminal());
    EXPECT_EQ(terminal.window_size(), (TerminalSize{43, 101}));
  }
  ::close(master);
  ::close(slave);
}

}  // namespace
}  // namespace console

namespace console {
namespace {

using fakes::FakeSystemCalls;

TEST(StandardDescriptors, ClosedOnesAreOpenedOnDevNullAndUnusableOnesFailTheStart) {
  struct Case {
    const char* name;
    std::set<int> closed;
    std::set<int> directories;
    std::map<int, int> access_modes;
    const char* message;  // nullptr: both serve
  };
  // clang-format off
  const Case cases[] = {
      {"all open", {}, {}, {}, nullptr},
      {"input closed", {0}, {}, {}, "bobtale: standard input is closed\n"},
      {"output closed", {1}, {}, {}, "bobtale: standard output is closed\n"},
      {"only standard error closed", {2}, {}, {}, nullptr},
      {"input a directory", {}, {0}, {}, "bobtale: standard input is a directory\n"},
      {"output a directory", {}, {1}, {}, "bobtale: standard output is a directory\n"},
      {"input write only", {}, {}, {{0, O_WRONLY}}, "bobtale: standard input is not open for reading\n"},
      {"output read only", {}, {}, {{1, O_RDONLY}}, "bobtale: standard output is not open for writing\n"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSystemCalls calls;
    calls.closed_fds = c.closed;
    calls.directories = c.directories;
    calls.access_modes = c.access_modes;
    calls.fcntl_eintr = 1;  // a signal at the first look changes nothing
    // The reopening comes first and notes which descriptors were closed. Afterwards they are open
    // on /dev/null, so only this record can lead to the message that one is closed.
    const StandardDescriptors found = reopen_closed_standard_descriptors(calls);
    EXPECT_TRUE(calls.closed_fds.empty());  // every one open now
    // Descriptors 0, 1 and 2 are meant to pass to programs started later, so a reopened one must
    // not close on exec.
    for (const int fd : c.closed) EXPECT_FALSE(calls.cloexec[fd]) << fd;
    const char* message = check_standard_streams(found, calls);
    // A closed standard error alone gives no message, since only input and output are required.
    if (c.message == nullptr) {
      EXPECT_EQ(message, nullptr);
    } else {
      EXPECT_STREQ(message, c.message);
    }
  }
}

TEST(TerminalSignals, InstallsEveryHandlerButThoseIgnoredAtStart) {
  FakeSystemCalls calls;
  // A handler put over SIG_IGN would undo the choice of whoever started the program.
  calls.handlers[SIGHUP] = SIG_IGN;  // nohup
  calls.handlers[SIGTSTP] = SIG_IGN;
  calls.pipe_eintr = 1;
  TerminalSignals signals(calls);
  ASSERT_EQ(signals.install(), 0);
  EXPECT_EQ(signals.events_fd(), FakeSystemCalls::kEvents);
  EXPECT_EQ(calls.handlers[SIGHUP], SIG_IGN);
  EXPECT_EQ(calls.handlers[SIGTSTP], SIG_IGN);
  for (const int n : {SIGTERM, SIGINT, SIGUSR1, SIGWINCH, SIGCONT, SIGRTMIN}) {
    // Neither the default nor ignored, so a handler has been installed, for the real-time signal
    // as well.
    EXPECT_NE(calls.handlers[n], SIG_DFL) << n;
    EXPECT_NE(calls.handlers[n], SIG_IGN) << n;
  }
  // A stop ignored at start stays ignored: no stop at all.
  signals.stop_process();
  EXPECT_EQ(calls.handlers[SIGTSTP], SIG_IGN);
}

// Every signal number has a bit of its own in the set's two words, and the
// words hold every number: a set taken apart into its words and made again
// holds exactly the signal it held.
TEST(SignalSet, EverySignalNumberRoundTripsThroughItsWords) {
  SignalSet all;
  for (int n = 1; n < 128; ++n) {
    const SignalSet one = SignalSet::of({n});
    const SignalSet again(one.low(), one.high());
    EXPECT_EQ(again, one) << n;
    for (int m = -1; m <= 128; ++m) EXPECT_EQ(again.contains(m), m == n) << n << " holds " << m;
    EXPECT_EQ(std::popcount(one.low()) + std::popcount(one.high()), 1) << n;
    EXPECT_TRUE((all & one).empty()) << n << " shares a bit with a lower number";
    all |= one;
  }
  EXPECT_EQ(std::popcount(all.low()) + std::popcount(all.high()), 127);
}

TEST(Terminal, SignalsRecordedAreTakenOnceAndEndAWait) {
  FakeSystemCalls calls;
  Terminal terminal(calls, FakeSystemCalls::kInput, FakeSystemCalls::kOutput);
  terminal.watch_events(FakeSystemCalls::kEvents);
  calls.arrivals = {FakeSystemCalls::signal(SIGWINCH)};
  EXPECT_EQ(terminal.wait_for_input(-1), InputStatus::kEvents);
  // Recorded before the next wait: it ends at once, without a poll.
  calls.recorded.add(SIGTERM);
  // The log has an entry for each poll, so an unchanged length shows that the second wait made
  // none.
  const std::size_t polls = calls.log.size();
  EXPECT_EQ(terminal.wait_for_input(-1), InputStatus::kEvents);
  EXPECT_EQ(calls.log.size(), polls);
  // One take brings both: the signal that ended the first wait and the one recorded after it.
  const SignalSet taken = terminal.take_signals();
  EXPECT_TRUE(taken.contains(SIGWINCH));
  EXPECT_TRUE(taken.contains(SIGTERM));
  EXPECT_TRUE(terminal.take_signals().empty());
  // A wake byte left behind would end a later wait with no signal to take.
  EXPECT_EQ(calls.event_pipe, "");  // their wake bytes read with them
}

}  // namespace
}  // namespace console
