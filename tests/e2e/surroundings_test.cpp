// What the surroundings can do to the program: signals from outside, a
// hang-up, a resize, a huge paste, random bytes, and input from a pipe.
// Whatever happens, the process ends or goes on as stated and the terminal
// is left in the modes it had.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "tests/support/case_names.h"
#include "tests/support/page_pictures.h"
#include "tests/support/program_pages.h"
#include "tests/support/pty_session.h"

namespace test_support {
namespace {

std::string binary() { return std::getenv("BOBTALE_BINARY"); }

// Row `row` of the result page for 3.7 MHz as a terminal shows it.
const std::string& result_row(int row) {
  return test_support::kResultPage37Picture[static_cast<size_t>(row - 1)];
}

void expect_modes_restored(const PtySession& session) {
  const std::optional<termios> now = session.termios_now();
  ASSERT_TRUE(now.has_value());
  EXPECT_EQ(termios_differences(session.initial_termios(), *now), "");
}

struct SignalCase {
  const char* name;
  int signal;
  bool at_result_page;  // else at the entry
};

class EndingSignal : public testing::TestWithParam<SignalCase> {};

TEST_P(EndingSignal, RestoresTheTerminalAndEndsWith128PlusTheSignal) {
  const SignalCase& c = GetParam();
  PtySession session;
  ASSERT_TRUE(wait_for_prompt(session));
  if (c.at_result_page) {
    session.type("3.7\r");
    ASSERT_TRUE(wait_for_result_page(session, kValuesFor3Point7Mhz));
  } else {
    session.type("12");
    ASSERT_TRUE(session.wait_until("the typed digits", [&] { return at_prompt(session, "12"); }));
  }
  session.send_signal(c.signal);
  EXPECT_EQ(session.wait_exit(), ExitStatus::exited(128 + c.signal));
  expect_modes_restored(session);
  EXPECT_TRUE(session.cursor_visible());
  EXPECT_TRUE(terminal_handed_back(session));  // the colours reset too
  // The page stays on the screen.
  EXPECT_EQ(session.row_text(16), c.at_result_page ? result_row(16) : intro_page("12")[15]);
  EXPECT_TRUE(
      shows(session, c.at_result_page ? result_page(kValuesFor3Point7Mhz) : intro_page("12")));
}

// The signals whose default action ends the process, where the platform has
// them.
const SignalCase kEndingSignalCases[] = {
    SignalCase{"TermAtResult", SIGTERM, true},
    SignalCase{"HupAtEntry", SIGHUP, false},
    SignalCase{"IntAtEntry", SIGINT, false},
    SignalCase{"QuitAtResult", SIGQUIT, true},
    // Every other signal whose default action ends a process.
    SignalCase{"Usr1AtResult", SIGUSR1, true},
    SignalCase{"Usr2AtEntry", SIGUSR2, false},
    SignalCase{"AlrmAtResult", SIGALRM, true},
    SignalCase{"XcpuAtResult", SIGXCPU, true},
    SignalCase{"XfszAtResult", SIGXFSZ, true},
    SignalCase{"VtalrmAtResult", SIGVTALRM, true},
    SignalCase{"ProfAtResult", SIGPROF, true},
    SignalCase{"PwrAtResult", SIGPWR, true},
    SignalCase{"SysAtResult", SIGSYS, true},
    SignalCase{"TrapAtEntry", SIGTRAP, false},
#ifdef SIGSTKFLT  // not on every architecture
    SignalCase{"StkfltAtResult", SIGSTKFLT, true},
#endif
    SignalCase{"IoAtResult", SIGIO, true},
    SignalCase{"PipeAtResult", SIGPIPE, true},
    SignalCase{"RtminAtResult", SIGRTMIN, true},
    SignalCase{"RtmaxMinusOneAtResult", SIGRTMAX - 1, true},
    SignalCase{"RtmaxAtEntry", SIGRTMAX, false},
};

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignal, testing::ValuesIn(kEndingSignalCases),
                         test_support::named_by(&SignalCase::name));

TEST(HangUp, ClosingTheTerminalWhileTheProgramWaitsEndsIt) {
  for (bool at_result : {false, true}) {
    PtySession session;
    ASSERT_TRUE(wait_for_prompt(session));
    if (at_result) {
      session.type("3.7\r");
      ASSERT_TRUE(wait_for_result_page(session, kValuesFor3Point7Mhz));
    }
    session.close_master();
    const ExitStatus status = session.wait_exit();
    // The hang-up signal or the end of input, whichever the program sees
    // first: either way it is the hang-up, and it ends at once.
    EXPECT_EQ(status, ExitStatus::exited(128 + SIGHUP)) << (at_result ? "result" : "entry");
  }
}

TEST(Suspend, TstpThenContRepaintsThePageAndKeysStillWork) {
  PtySession session;
  ASSERT_TRUE(wait_for_prompt(session));
  session.type("3.7\r");
  ASSERT_TRUE(wait_for_result_page(session, kValuesFor3Point7Mhz));
  session.send_signal(SIGTSTP);
  // On suspending, the terminal is handed back: the cursor is shown and the
  // modes are those of before.
  ASSERT_TRUE(
      session.wait_until("the cursor shown on suspend", [&] { return session.cursor_visible(); }));
  ASSERT_TRUE(session.wait_until("the terminal modes handed back", [&] {
    const auto now = session.termios_now();
    return now && termios_differences(session.initial_termios(), *now).empty();
  }));
  // Another program draws on the terminal meanwhile.
  session.scribble("\x1b[2J\x1b[1;1Hsomething else");
  session.send_signal(SIGCONT);
  ASSERT_TRUE(wait_for_result_page(session, kValuesFor3Point7Mhz));
  EXPECT_EQ(session.row_text(1), result_row(1));
  session.type("q");
  EXPECT_EQ(session.wait_exit(), ExitStatus::exited(0));
  expect_modes_restored(session);
}

TEST(Resize, ASmallerTerminalShowsTheSizeNoticeAndTheFullSizeShowsThePageAgain) {
  PtySession session;
  ASSERT_TRUE(wait_for_prompt(session));
  session.type("3.7\r");
  ASSERT_TRUE(wait_for_result_page(session, kValuesFor3Point7Mhz));

  session.resize(20, 60);
  ASSERT_TRUE(session.wait_until("the size notice", [&] {
    return session.row_text(1) == "bobtale needs a terminal of 80 x 24; this one is 60 x 20.";
  }));
  // Nothing of the page is left, nothing wrapped and nothing scrolled.
  for (int row = 2; row <= 20; ++row) EXPECT_EQ(session.row_text(row), "") << "row " << row;
  EXPECT_FALSE(session.cursor_visible());

  session.resize(25, 80);
  ASSERT_TRUE(wait_for_result_page(session, kValuesFor3Point7Mhz)) << "the whole page again";
  session.type("Q");
  EXPECT_EQ(session.wait_exit(), ExitStatus::exited(0));
  expect_modes_restored(session);
}

TEST(HostileInput, AHugePasteKeepsTheFirst255CharactersAndStaysResponsive) {
  PtySession session;
  ASSERT_TRUE(wait_for_prompt(session));
  session.type(std::string(100000, '1'));
  ASSERT_TRUE(session.wait_until(
      "the line full at row 19, column 71",
      [&] {
        return session.row_text(19) == std::string(71, '1') && session.cursor_row() == 19 &&
               session.cursor_column() == 72;
      },
      30s));
  EXPECT_EQ(session.row_text(18), std::string(80, '1'));
  // 255 digits are no number: the introduction comes again, and answers.
  session.type("\r");
  ASSERT_TRUE(wait_for_prompt(session));
  EXPECT_EQ(session.row_text(17), "");
  session.type("-1\r");
  EXPECT_EQ(session.wait_exit(), ExitStatus::exited(0));
  expect_modes_restored(session);
}

TEST(HostileInput, RandomBytesNeverCrashOrPutARawControlByteOnTheTerminal) {
  std::mt19937 random(20261222);
  PtySession session;
  ASSERT_TRUE(wait_for_prompt(session));
  for (int burst = 0; burst < 20; ++burst) {
    std::string bytes(200, '\0');
    for (char& b : bytes) b = static_cast<char>(random() & 0xFF);
    // Keep the program in the dialogue: no Enter inside the noise.
    for (char& b : bytes) {
      if (b == '\r') b = 'x';
    }
    session.type(bytes);
    session.type("\x1b\x1b");
  }
  // Whatever the noise left, the dialogue answers again: an Esc empties the
  // line and a digit then shows. (Noise can swallow an Esc, or an Esc pending
  // from the noise can make the digit an Alt key; so try a few times.)
  bool answering = false;
  for (int attempt = 0; attempt < 5 && !answering; ++attempt) {
    session.type("\x1b");
    if (!session.wait_until(
            "the line emptied by Esc", [&] { return at_prompt(session); }, 2s)) {
      continue;
    }
    session.type("5");
    answering = session.wait_until(
        "the digit shown", [&] { return at_prompt(session, "5"); }, 2s);
  }
  ASSERT_TRUE(answering);
  // The Esc that empties the shown digit has certainly been taken as Esc.
  session.type("\x1b");
  ASSERT_TRUE(session.wait_until("the line emptied by Esc", [&] { return at_prompt(session); }));
  session.type("-1\r");
  EXPECT_EQ(session.wait_exit(), ExitStatus::exited(0));
  for (unsigned char byte : session.output_bytes()) {
    EXPECT_TRUE(byte >= 0x20 || byte == 0x1b || byte == 0x07) << "raw control byte " << int(byte);
    if (byte < 0x20 && byte != 0x1b && byte != 0x07) break;
  }
  expect_modes_restored(session);
}

TEST(PipeInput, KeysFromAPipeDrawThePagesAndEnd) {
  PtySession session(std::vector<std::string>{
      "/bin/sh", "-c", "printf '3.7\\nq' | \"$0\"; echo \" status=$?\"", binary()});
  ASSERT_TRUE(session.wait_until("the status line", [&] {
    return session.row_text(23).find("status=0") != std::string::npos;
  }));
  EXPECT_EQ(session.row_text(3), result_row(3));
  EXPECT_EQ(session.row_text(22), result_row(22));
  EXPECT_EQ(session.wait_exit(), ExitStatus::exited(0));
  expect_modes_restored(session);
}

TEST(PipeInput, TheEndOfThePipeEndsTheProgramWhereverItWaits) {
  for (const char* keys : {"", "3.", "3.7\\n"}) {
    const std::string script = std::string("printf '") + keys + "' | \"$0\"; echo \" status=$?\"";
    PtySession session(std::vector<std::string>{"/bin/sh", "-c", script, binary()});
    EXPECT_TRUE(session.wait_until("the status line", [&] {
      for (int row = 1; row <= 25; ++row) {
        if (session.row_text(row).find("status=0") != std::string::npos) return true;
      }
      return false;
    })) << keys;
    EXPECT_EQ(session.wait_exit(), ExitStatus::exited(0));
  }
}

TEST(PipeOutput, OutputThatIsNoTerminalIsWrittenAllTheSame) {
  const std::string command = "printf '3.7\\nq' | \"" + binary() + "\" > /dev/null; echo $?";
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char buffer[64] = {};
  const std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, pipe);
  ::pclose(pipe);
  EXPECT_EQ(std::string(buffer, n), "0\n");

  const std::string capture = "printf '3.7\\nq' | \"" + binary() + "\"";
  FILE* out = ::popen(capture.c_str(), "r");
  ASSERT_NE(out, nullptr);
  std::string bytes;
  char chunk[4096];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, out)) > 0) bytes.append(chunk, got);
  EXPECT_EQ(::pclose(out), 0);
  EXPECT_NE(bytes.find("81.43"), std::string::npos);
  EXPECT_NE(bytes.find("┌──"), std::string::npos);
}

}  // namespace
}  // namespace test_support
