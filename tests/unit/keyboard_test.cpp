// The terminal keyboard: key presses read from the terminal layer one key's
// bytes at a time, over the fake system calls and over a real pseudo-terminal
// and pipe.

#include "console/keys/keyboard.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "console/keys/key_polling.h"
#include "tests/unit/fake_system_calls.h"

namespace console {
namespace {

using fakes::FakeSystemCalls;

// A keyboard over the fake system calls, with callbacks that record.
struct FakeKeyboard {
  FakeKeyboard() { build(); }

  // Builds the keyboard afresh, after the fake has been set up.
  void build() {
    keyboard.reset();
    terminal.emplace(calls, FakeSystemCalls::kInput, FakeSystemCalls::kOutput);
    keyboard.emplace(
        *terminal, [this] { calls.log.push_back("before wait"); },
        [this] {
          // As the program does: the signals are taken and acted on.
          ++events;
          const SignalSet signals = terminal->take_signals();
          if (!signals.empty()) acted_at_ms.push_back(static_cast<int>(calls.elapsed.count()));
        },
        [this] { calls.log.push_back("before key"); });
  }

  FakeSystemCalls calls;
  std::optional<Terminal> terminal;
  std::optional<TerminalKeyboard> keyboard;
  int events = 0;                // how often the events reached the program
  std::vector<int> acted_at_ms;  // when signals were taken, on the fake's clock
};

TEST(TerminalKeyboard, TakesOnlyTheBytesOfOneKeyEachTime) {
  FakeKeyboard f;
  f.calls.type("ab\x1b[Aq");
  EXPECT_EQ(f.keyboard->take_key(), (KeyPress{'a', 0}));
  EXPECT_EQ(f.calls.unread(), "b\x1b[Aq");
  EXPECT_EQ(f.keyboard->take_key(), (KeyPress{'b', 0}));
  EXPECT_EQ(f.calls.unread(), "\x1b[Aq");
  EXPECT_EQ(f.keyboard->take_key(), (KeyPress{0, 72}));
  EXPECT_EQ(f.calls.unread(), "q");
  EXPECT_EQ(f.calls.count("read"), 5u);
}

TEST(TerminalKeyboard, ReturnsNothingAtOnceWhenNoByteWaits) {
  FakeKeyboard f;
  f.calls.arrivals.push_back(FakeSystemCalls::bytes("x"));  // arrives only on a wait
  for (int i = 0; i < 3; ++i) EXPECT_EQ(f.keyboard->take_key(), std::nullopt);
  EXPECT_EQ(f.calls.count("poll 0"), 3u);
  EXPECT_EQ(f.calls.count("read"), 0u);
  EXPECT_EQ(f.calls.count("before wait"), 0u);
  EXPECT_EQ(f.calls.arrivals.size(), 1u);
}

TEST(TerminalKeyboard, RetriesInterruptedPollsAndReads) {
  FakeKeyboard f;
  f.calls.type("x");
  f.calls.poll_eintr = 2;
  f.calls.read_eintr = 1;
  EXPECT_EQ(f.keyboard->take_key(), (KeyPress{'x', 0}));

  f.calls.poll_eintr = 3;
  f.calls.arrivals.push_back(FakeSystemCalls::bytes("y"));
  EXPECT_TRUE(f.keyboard->wait_for_key());
  EXPECT_EQ(f.keyboard->take_key(), (KeyPress{'y', 0}));
  EXPECT_EQ(f.keyboard->input_end(), InputEnd::kOpen);
}

TEST(TerminalKeyboard, ASequenceArrivingInPiecesIsOneKey) {
  FakeKeyboard f;
  f.calls.type("\x1bO");
  f.calls.arrivals.push_back(FakeSystemCalls::bytes("C"));
  EXPECT_EQ(f.keyboard->take_key(), (KeyPress{0, 77}));
  // The byte after ESC was there at once; the rest of the begun sequence
  // was waited for with the key's deadline, never without a limit.
  EXPECT_EQ(f.calls.count("poll " + std::to_string(TerminalKeyboard::kRestTimeoutMs)), 1u);
  EXPECT_EQ(f.calls.count("poll -1"), 0u);
  EXPECT_EQ(f.keyboard->take_key(), std::nullopt);
}

TEST(TerminalKeyboard, ALoneEscIsTheEscKeyAfterThePause) {
  FakeKeyboard f;
  f.calls.type("\x1b");
  f.calls.arrivals = {FakeSystemCalls::pause(), FakeSystemCalls::bytes("x")};
  EXPECT_EQ(f.keyboard->take_key(), (KeyPress{27, 0}));
  EXPECT_EQ(f.keyboard->take_key(), std::nullopt);
  f.keyboard->wait_for_key();
  EXPECT_EQ(f.keyboard->take_key(), (KeyPress{'x', 0}));  // a key of its own, not Alt+X
}

TEST(TerminalKeyboard, SkipsAnUnknownSequenceAndTakesTheKeyAfterIt) {
  FakeKeyboard f;
  f.calls.type("\x1b[99~q\xe2\x82\xacz");
  EXPECT_EQ(f.keyboard->take_key(), (KeyPress{'q', 0}));
  EXPECT_EQ(f.keyboard->take_key(), (KeyPress{'z', 0}));  // the euro sign is dropped
  EXPECT_EQ(f.keyboard->take_key(), std::nullopt);
}

TEST(TerminalKeyboard, AltEscThenALetterGivesBothKeys) {
  FakeKeyboard f;
  f.calls.type("\x1b\x1bxy");
  EXPECT_EQ(f.keyboard->take_key(), (KeyPress{0, 1}));
  EXPECT_EQ(f.keyboard->take_key(), (KeyPress{'x', 0}));
  EXPECT_EQ(f.calls.unread(), "y");
}

TEST(TerminalKeyboard, CallsBeforeWaitBeforeBlocking) {
  FakeKeyboard f;
  f.calls.arrivals.push_back(FakeSystemCalls::bytes("k"));
  f.keyboard->wait_for_key();
  const std::vector<std::string> expected = {"before wait", "poll -1"};
  EXPECT_EQ(f.calls.log, expected);
  EXPECT_EQ(f.calls.unread(), "k");  // the wait reads nothing
  EXPECT_EQ(f.keyboard->take_key(), (KeyPress{'k', 0}));
}

TEST(TerminalKeyboard, CallsBeforeKeyOnceForEachKeyHandedOutHoweverManyCameAtOnce) {
  FakeKeyboard f;
  f.calls.type("3\x1b[B7\r");
  const KeyPress expected[] = {{'3', 0}, {0, 80}, {'7', 0}, {'\r', 0}};
  for (const KeyPress key : expected) {
    f.calls.log.clear();
    EXPECT_EQ(f.keyboard->take_key(), key);
    // After the key's bytes are read, before the key is acted on.
    ASSERT_FALSE(f.calls.log.empty());
    EXPECT_EQ(f.calls.log.back(), "before key");
    EXPECT_EQ(f.calls.count("before key"), 1u);
  }
  f.calls.log.clear();
  EXPECT_EQ(f.keyboard->take_key(), std::nullopt);
  EXPECT_EQ(f.calls.count("before key"), 0u);  // no key, nothing to show
}

TEST(TerminalKeyboard, ReadKeyWaitsThroughTheKeyboard) {
  FakeKeyboard f;
  f.calls.arrivals = {FakeSystemCalls::bytes("\x1b["), FakeSystemCalls::bytes("B")};
  EXPECT_EQ(read_key(*f.keyboard), (KeyPress{0, 80}));
  // Before the wait for the key, and before the wait for its rest.
  EXPECT_EQ(f.calls.count("before wait"), 2u);
}

TEST(TerminalKeyboard, TheEndOfInputIsReportedAndTheInputNeverReadAgain) {
  struct Case {
    const char* name;
    bool terminal;
    int read_error;  // 0: end of file
    InputEnd end;
  };
  // clang-format off
  const Case cases[] = {
      {"pipe ends", false, 0, InputEnd::kEnded},
      {"terminal hangs up", true, 0, InputEnd::kHangUp},
      {"terminal read fails", true, EIO, InputEnd::kReadError},
      {"pipe read fails", false, EIO, InputEnd::kReadError},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeKeyboard f;
    f.calls.input_is_terminal = c.terminal;
    f.build();
    f.calls.hung_up = true;
    f.calls.read_error = c.read_error;
    if (c.read_error != 0) f.calls.type("z");
    EXPECT_EQ(f.keyboard->take_key(), std::nullopt);
    EXPECT_EQ(f.keyboard->input_end(), c.end);
    const std::size_t calls_so_far = f.calls.log.size();
    EXPECT_EQ(f.keyboard->take_key(), std::nullopt);
    EXPECT_FALSE(f.keyboard->wait_for_key());
    EXPECT_EQ(read_key(*f.keyboard), std::nullopt);
    EXPECT_EQ(f.calls.log.size(), calls_so_far);
  }
}

TEST(TerminalKeyboard, AHangUpDuringTheWaitEndsTheWait) {
  FakeKeyboard f;
  f.calls.arrivals.push_back(FakeSystemCalls::hang_up());
  EXPECT_EQ(read_key(*f.keyboard), std::nullopt);
  EXPECT_EQ(f.keyboard->input_end(), InputEnd::kHangUp);
}

TEST(TerminalKeyboard, TheKeyBeforeTheEndIsDeliveredFirst) {
  FakeKeyboard f;
  f.calls.type("\x1b");
  f.calls.hung_up = true;
  EXPECT_EQ(f.keyboard->take_key(), (KeyPress{27, 0}));
  EXPECT_EQ(f.keyboard->take_key(), std::nullopt);
  EXPECT_EQ(f.keyboard->input_end(), InputEnd::kHangUp);
}

TEST(TerminalKeyboard, PipeInputIsReadAsItComesWithLineFeedAsEnter) {
  FakeKeyboard f;
  f.calls.input_is_terminal = false;
  f.build();
  EXPECT_TRUE(f.keyboard->reads_no_terminal());
  EXPECT_FALSE(f.keyboard->open_keyboard());
  EXPECT_EQ(f.calls.count("tcsetattr"), 0u);
  // CR, LF and CR LF are one Enter each; LF CR is two.
  f.calls.type("7\n8\r\n9\r\r\n\n\r");
  std::string typed;
  while (const std::optional<KeyPress> key = f.keyboard->take_key()) {
    typed += static_cast<char>(key->character);
  }
  EXPECT_EQ(typed, "7\r8\r9\r\r\r\r");
  f.keyboard->close_keyboard();
  EXPECT_EQ(f.calls.count("tcsetattr"), 0u);
}

TEST(TerminalKeyboard, KeysReadInABlockStayThroughAStop) {
  // A stop gives the keyboard back; a pipe cannot take back the bytes read
  // and not used, so they are the keys after it. A file takes them back and
  // gives them again.
  for (const bool seekable : {false, true}) {
    SCOPED_TRACE(seekable ? "file" : "pipe");
    FakeKeyboard f;
    f.calls.input_is_terminal = false;
    f.calls.seekable = seekable;
    f.build();
    f.calls.type("37\n");
    EXPECT_EQ(f.keyboard->take_key(), (KeyPress{'3', 0}));
    f.keyboard->close_keyboard();
    // What the file gives again after its seek back.
    if (seekable) f.calls.type("7\n");
    EXPECT_FALSE(f.keyboard->open_keyboard());
    EXPECT_EQ(f.keyboard->take_key(), (KeyPress{'7', 0}));
    EXPECT_EQ(f.keyboard->take_key(), (KeyPress{'\r', 0}));
    EXPECT_EQ(f.keyboard->take_key(), std::nullopt);
  }
}

TEST(TerminalKeyboard, ALineFeedFromATerminalStaysCtrlJ) {
  FakeKeyboard f;
  f.calls.type("\n\r");
  EXPECT_EQ(f.keyboard->take_key(), (KeyPress{10, 0}));
  EXPECT_EQ(f.keyboard->take_key(), (KeyPress{13, 0}));
}

TEST(TerminalKeyboard, OpensInRawInputAndClosesToTheSavedModes) {
  FakeKeyboard f;
  const termios before = f.calls.modes;
  ASSERT_TRUE(f.keyboard->open_keyboard());
  const termios& raw = f.calls.modes;
  EXPECT_EQ(raw.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
  EXPECT_EQ(raw.c_iflag & (IXON | ICRNL), 0u);
  EXPECT_EQ(raw.c_oflag, before.c_oflag);
  EXPECT_EQ(raw.c_cc[VMIN], 1);
  EXPECT_EQ(raw.c_cc[VTIME], 0);
  f.keyboard->close_keyboard();
  f.keyboard->close_keyboard();  // a second close changes nothing
  EXPECT_EQ(std::memcmp(&f.calls.modes, &before, sizeof before), 0);
  EXPECT_EQ(f.calls.set_actions, (std::vector<int>{TCSADRAIN, TCSADRAIN}));
}

// The time limit of the last wait with one in the log: "poll 1000" gives 1000.
int last_time_limit(const std::vector<std::string>& log) {
  for (auto entry = log.rbegin(); entry != log.rend(); ++entry) {
    if (entry->rfind("poll ", 0) == 0 && *entry != "poll 0") return std::stoi(entry->substr(5));
  }
  return 0;
}

TEST(TerminalKeyboard, WaitsLongForTheRestOfABegunKeyAndDropsItIfItNeverComes) {
  struct Case {
    const char* name;
    std::string begun;                // bytes typed before a pause
    int timeout_ms;                   // the wait for the byte after them
    std::optional<KeyPress> settled;  // what they are after the pause
  };
  const int esc_pause = TerminalKeyboard::kEscapeTimeoutMs;
  const int rest = TerminalKeyboard::kRestTimeoutMs;
  // clang-format off
  const Case cases[] = {
      {"control sequence after its parameters", "\x1b[12;40", rest, std::nullopt},
      {"mode report after its intermediate byte", "\x1b[?2004;2$", rest, std::nullopt},
      {"OSC string", "\x1b]11;rgb:00", rest, std::nullopt},
      {"DCS string", "\x1bP1$r", rest, std::nullopt},
      {"mouse report", "\x1b[M ", rest, std::nullopt},
      {"UTF-8 character", "\xe2\x94", rest, std::nullopt},
      // A lone introducer is the Alt key it was typed as; an ESC in a string
      // that nothing ends is the Esc key.
      {"control sequence introducer alone", "\x1b[", rest, KeyPress{0, 26}},
      {"ESC inside a string", "\x1b]11;rgb:0000/0000/0000\x1b", rest, KeyPress{27, 0}},
      {"lone Esc", "\x1b", esc_pause, KeyPress{27, 0}},
      {"Esc Esc", "\x1b\x1b", esc_pause, KeyPress{0, 1}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeKeyboard f;
    // A slow line: the first bytes now, then a pause, then one more byte.
    f.calls.type("7" + c.begun);
    f.calls.arrivals = {FakeSystemCalls::pause(), FakeSystemCalls::bytes("8")};
    EXPECT_EQ(f.keyboard->take_key(), (KeyPress{'7', 0}));
    f.calls.log.clear();
    EXPECT_EQ(f.keyboard->take_key(), c.settled);
    EXPECT_EQ(last_time_limit(f.calls.log), c.timeout_ms);
    // The byte after the pause is a key of its own.
    EXPECT_TRUE(f.keyboard->wait_for_key());
    EXPECT_EQ(f.keyboard->take_key(), (KeyPress{'8', 0}));
  }
}

TEST(TerminalKeyboard, KeysQueuedBeforeRawInputAreReadAsTyped) {
  struct Case {
    const char* name;
    tcflag_t input_flags;  // the modes the keys were queued under
    std::string queued;    // what the terminal queued
    std::string typed;     // the keys read
  };
  // clang-format off
  const Case cases[] = {
      {"Enter queued as LF under ICRNL", ICRNL | IXON, "3.7\n", "3.7\r"},
      {"no translation", 0, "3.7\n\r", "3.7\n\r"},
      {"IGNCR keeps the LF of a CR LF Enter", IGNCR | ICRNL, "3.7\n", "3.7\r"},
      {"INLCR with ICRNL swaps CR and LF", INLCR | ICRNL, "3\r\n", "3\n\r"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeKeyboard f;
    f.calls.modes.c_iflag = c.input_flags;
    f.calls.type(c.queued);
    ASSERT_TRUE(f.keyboard->open_keyboard());
    // Typed after raw input began: read as it comes, a line feed is Ctrl+J.
    f.calls.type("\n\r");
    std::string read;
    while (const std::optional<KeyPress> key = f.keyboard->take_key()) {
      read += static_cast<char>(key->character);
    }
    EXPECT_EQ(read, c.typed + "\n\r");
  }
}

TEST(TerminalKeyboard, AnInputThatCannotTellItsQueueReadsEveryByteAsItComes) {
  FakeKeyboard f;
  f.calls.type("7\n");
  f.calls.queued_input_eintr = 2;  // retried
  ASSERT_TRUE(f.keyboard->open_keyboard());
  EXPECT_EQ(f.calls.count("queued input"), 3u);
  EXPECT_EQ(f.keyboard->take_key(), (KeyPress{'7', 0}));
  EXPECT_EQ(f.keyboard->take_key(), (KeyPress{'\r', 0}));
  f.keyboard->close_keyboard();

  FakeKeyboard hung_up;
  hung_up.calls.type("7\n");
  hung_up.calls.queued_input_error = EIO;
  ASSERT_TRUE(hung_up.keyboard->open_keyboard());
  EXPECT_EQ(hung_up.keyboard->take_key(), (KeyPress{'7', 0}));
  EXPECT_EQ(hung_up.keyboard->take_key(), (KeyPress{'\n', 0}));
}

TEST(TerminalKeyboard, EventsDuringAWaitReachTheProgramAndEndTheWait) {
  FakeKeyboard f;
  f.terminal->watch_events(FakeSystemCalls::kEvents);
  f.calls.arrivals.push_back(FakeSystemCalls::event(28));
  EXPECT_TRUE(f.keyboard->wait_for_key());
  EXPECT_EQ(f.events, 1);
  EXPECT_EQ(f.keyboard->take_key(), std::nullopt);
}

TEST(TerminalKeyboard, AnUnfinishedKeySettlesWithinOneDeadlineAndSignalsAreActedOnMeanwhile) {
  using Arrivals = std::deque<FakeSystemCalls::Arrival>;
  using A = FakeSystemCalls;
  struct Case {
    const char* name;
    bool terminal;                    // else a pipe, read in blocks
    std::string begun;                // there at once: the key's first bytes
    Arrivals arrivals;                // what comes while the key waits, and when
    std::optional<KeyPress> settled;  // what the key is
    int settled_at_ms;                // when take_key hands it out (or gives up)
    std::vector<int> acted_at_ms;     // when the signals were acted on
  };
  const int esc = TerminalKeyboard::kEscapeTimeoutMs;
  const int rest = TerminalKeyboard::kRestTimeoutMs;
  // clang-format off
  const Case cases[] = {
      {"a lone Esc through resizes", true, "\x1b",
       {A::later(20), A::signal(SIGWINCH), A::later(20), A::signal(SIGWINCH), A::later(20),
        A::signal(SIGWINCH), A::later(20), A::signal(SIGWINCH)},
       KeyPress{27, 0}, esc, {20, 40}},
      {"a lone Esc through continues from a pipe", false, "\x1b",
       {A::later(15), A::signal(SIGCONT), A::later(15), A::signal(SIGCONT), A::later(15),
        A::signal(SIGCONT), A::later(15), A::signal(SIGCONT)},
       KeyPress{27, 0}, esc, {15, 30, 45}},
      {"a UTF-8 lead byte through continues", true, "\xc3",
       {A::later(300), A::signal(SIGCONT), A::later(300), A::signal(SIGCONT), A::later(300),
        A::signal(SIGCONT), A::later(300), A::signal(SIGCONT)},
       std::nullopt, rest, {300, 600, 900}},
      {"a UTF-8 lead byte through resizes from a pipe", false, "\xe2\x94",
       {A::later(400), A::signal(SIGWINCH), A::later(400), A::signal(SIGWINCH), A::later(400),
        A::signal(SIGWINCH)},
       std::nullopt, rest, {400, 800}},
      // SIGTERM ends the program where it is acted on; here the key goes on.
      {"an ending signal is acted on at once", true, "\x1b[",
       {A::later(100), A::signal(SIGTERM), A::later(5000)}, KeyPress{0, 26}, rest, {100}},
      {"signals all at once", true, "\x1b[1",
       {A::signal(SIGWINCH), A::signal(SIGCONT), A::signal(SIGTERM), A::later(5000)},
       std::nullopt, rest, {0, 0, 0}},
      // The deadline runs from the first byte, not from each byte read.
      {"a sequence whose bytes come slowly", true, "\x1b",
       {A::later(30), A::bytes("["), A::later(470), A::bytes("1"), A::later(600),
        A::bytes("~")},
       std::nullopt, rest, {}},
      {"a sequence that comes whole within its deadline", true, "\x1b",
       {A::later(30), A::bytes("["), A::later(470), A::signal(SIGWINCH), A::later(400),
        A::bytes("1~")},
       KeyPress{0, 71}, 900, {500}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeKeyboard f;
    f.calls.input_is_terminal = c.terminal;
    f.build();
    f.terminal->watch_events(FakeSystemCalls::kEvents);
    f.calls.type(c.begun);
    f.calls.arrivals = c.arrivals;
    std::optional<KeyPress> key;
    EXPECT_NO_THROW(key = f.keyboard->take_key());  // the fake stops a busy wait so
    EXPECT_EQ(key, c.settled);
    EXPECT_EQ(f.calls.elapsed.count(), c.settled_at_ms);
    EXPECT_EQ(f.acted_at_ms, c.acted_at_ms);
    EXPECT_EQ(f.calls.count("poll -1"), 0u);
    // Every wait inside the key had the output shown before it.
    for (std::size_t i = 0; i < f.calls.log.size(); ++i) {
      const std::string& entry = f.calls.log[i];
      if (entry.rfind("poll ", 0) != 0 || entry == "poll 0") continue;
      ASSERT_GT(i, 0u);
      EXPECT_EQ(f.calls.log[i - 1], "before wait") << "before " << entry;
    }
  }
}

TEST(TerminalKeyboard, AStopLongerThanTheDeadlineSettlesTheKeyWithWhatIsQueued) {
  // Stopped inside a key: the rest typed meanwhile completes it at once
  // after the stop; a key whose rest never came is settled at once.
  struct Case {
    const char* name;
    std::string typed_meanwhile;
    std::optional<KeyPress> settled;
  };
  const Case cases[] = {
      {"the rest typed meanwhile", "A", KeyPress{0, 72}},
      {"nothing typed meanwhile", "", KeyPress{0, 26}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeKeyboard f;
    f.terminal->watch_events(FakeSystemCalls::kEvents);
    f.calls.type("\x1b[");
    f.calls.arrivals = {FakeSystemCalls::later(10), FakeSystemCalls::signal(SIGTSTP)};
    // The program acts on SIGTSTP by stopping: a minute passes.
    TerminalKeyboard keyboard(
        *f.terminal, nullptr,
        [&] {
          if (f.terminal->take_signals().contains(SIGTSTP)) {
            f.calls.elapsed += std::chrono::minutes(1);
            f.calls.type(c.typed_meanwhile);
          }
        },
        nullptr);
    std::optional<KeyPress> key;
    EXPECT_NO_THROW(key = keyboard.take_key());
    EXPECT_EQ(key, c.settled);
    EXPECT_EQ(f.calls.elapsed, std::chrono::milliseconds(10) + std::chrono::minutes(1));
  }
}

// Waits, with a deadline, until `fd` has a byte to read.
bool readable_within(int fd, int milliseconds) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, milliseconds) == 1 && (p.revents & POLLIN);
}

// A pseudo-terminal pair, closed at the end.
struct Pty {
  Pty() {
    EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0) << std::strerror(errno);
  }
  ~Pty() {
    if (master >= 0) ::close(master);
    if (slave >= 0) ::close(slave);
  }
  void type(std::string_view bytes) const {
    ASSERT_EQ(::write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  int master = -1;
  int slave = -1;
};

bool same_modes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

TEST(TerminalKeyboardOnAPty, EntersRawInputAndRestoresTheExactModes) {
  Pty pty;
  termios before{};
  ASSERT_EQ(tcgetattr(pty.slave, &before), 0);
  {
    Terminal terminal(real_system_calls(), pty.slave, pty.slave);
    TerminalKeyboard keyboard(terminal, nullptr);
    EXPECT_FALSE(keyboard.reads_no_terminal());
    ASSERT_TRUE(keyboard.open_keyboard());
    termios raw{};
    ASSERT_EQ(tcgetattr(pty.slave, &raw), 0);
    EXPECT_EQ(raw.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
    EXPECT_EQ(raw.c_iflag & (IXON | ICRNL), 0u);
    EXPECT_NE(raw.c_oflag & OPOST, 0u);
    EXPECT_EQ(raw.c_cc[VMIN], 1);
    EXPECT_EQ(raw.c_cc[VTIME], 0);
    keyboard.close_keyboard();
    termios after{};
    ASSERT_EQ(tcgetattr(pty.slave, &after), 0);
    EXPECT_TRUE(same_modes(before, after));
  }
  termios after_end{};
  ASSERT_EQ(tcgetattr(pty.slave, &after_end), 0);
  EXPECT_TRUE(same_modes(before, after_end));
}

TEST(TerminalKeyboardOnAPty, DecodesKeysAndLeavesTheRestForTheNextReader) {
  Pty pty;
  Terminal terminal(real_system_calls(), pty.slave, pty.slave);
  TerminalKeyboard keyboard(terminal, nullptr);
  ASSERT_TRUE(keyboard.open_keyboard());
  pty.type("\x03\x1b[Aq\r");
  ASSERT_TRUE(readable_within(pty.slave, 5000));
  EXPECT_EQ(keyboard.take_key(), (KeyPress{3, 0}));  // Ctrl+C is a key, not a signal
  EXPECT_EQ(keyboard.take_key(), (KeyPress{0, 72}));
  EXPECT_EQ(keyboard.take_key(), (KeyPress{'q', 0}));
  keyboard.close_keyboard();
  // The Enter typed after the last key taken is still there for the shell.
  ASSERT_TRUE(readable_within(pty.slave, 5000));
  char rest[8] = {};
  EXPECT_EQ(::read(pty.slave, rest, sizeof rest), 1);
  EXPECT_EQ(rest[0], '\r');
}

TEST(TerminalKeyboardOnAPty, KeysTypedInTheShellsModesAreReadAsTyped) {
  Pty pty;
  // The cooked modes of a shell: CR turned into LF, lines edited.
  termios cooked{};
  ASSERT_EQ(tcgetattr(pty.slave, &cooked), 0);
  cooked.c_iflag |= ICRNL;
  cooked.c_lflag |= ICANON;
  cooked.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  ASSERT_EQ(tcsetattr(pty.slave, TCSANOW, &cooked), 0);
  pty.type("3.7\r");
  ASSERT_TRUE(readable_within(pty.slave, 5000));  // the whole line is queued

  Terminal terminal(real_system_calls(), pty.slave, pty.slave);
  TerminalKeyboard keyboard(terminal, nullptr);
  ASSERT_TRUE(keyboard.open_keyboard());
  pty.type("\n4");  // typed in raw input
  std::string read;
  while (read.size() < 6) {
    const std::optional<KeyPress> key = read_key(keyboard);
    ASSERT_TRUE(key.has_value());
    read += static_cast<char>(key->character);
  }
  EXPECT_EQ(read, "3.7\r\n4");
  keyboard.close_keyboard();
}

TEST(TerminalKeyboardOnAPty, AHangUpEndsTheInput) {
  Pty pty;
  Terminal terminal(real_system_calls(), pty.slave, pty.slave);
  TerminalKeyboard keyboard(terminal, nullptr);
  ASSERT_TRUE(keyboard.open_keyboard());
  ::close(pty.master);
  pty.master = -1;
  keyboard.wait_for_key();  // returns at once: the hang-up is readable
  EXPECT_EQ(keyboard.take_key(), std::nullopt);
  EXPECT_EQ(keyboard.input_end(), InputEnd::kHangUp);
}

TEST(TerminalKeyboardOnAPipe, ReadsLinesAndEndsWithThePipe) {
  int ends_of_pipe[2];
  ASSERT_EQ(::pipe(ends_of_pipe), 0);
  ASSERT_EQ(::write(ends_of_pipe[1], "3.7\n", 4), 4);
  ::close(ends_of_pipe[1]);
  {
    Terminal terminal(real_system_calls(), ends_of_pipe[0], STDOUT_FILENO);
    TerminalKeyboard keyboard(terminal, nullptr);
    EXPECT_TRUE(keyboard.reads_no_terminal());
    EXPECT_FALSE(keyboard.open_keyboard());
    std::string typed;
    for (int i = 0; i < 4; ++i) {
      const std::optional<KeyPress> key = read_key(keyboard);
      ASSERT_TRUE(key.has_value());
      typed += static_cast<char>(key->character);
    }
    EXPECT_EQ(typed, "3.7\r");
    EXPECT_EQ(keyboard.input_end(), InputEnd::kOpen);
    EXPECT_EQ(keyboard.take_key(), std::nullopt);
    EXPECT_EQ(keyboard.input_end(), InputEnd::kEnded);
  }
  ::close(ends_of_pipe[0]);
}

}  // namespace
}  // namespace console
