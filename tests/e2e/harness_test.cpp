// The pseudo-terminal fixture itself, checked against small shell scripts
// whose screens and ends are known, so that a failing end-to-end test points
// at the program and never at the fixture.

#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <string>
#include <vector>

#include "tests/support/case_names.h"
#include "tests/support/program_pages.h"
#include "tests/support/pty_session.h"

namespace test_support {
namespace {

using test_support::case_name;
using test_support::quoted;

// The script goes to the shell as a single argument, so any quoting in it is the shell's own. In
// these scripts `\\033` reaches the shell's printf as text and becomes ESC there, while `\xe2` is
// already a byte when the script is passed.
std::vector<std::string> shell(const std::string& script) { return {"/bin/sh", "-c", script}; }

// An empty `part` is found in any text, so a check for a named fault proves nothing when the name
// is empty. The parameterized tests below branch before they call this with such a field.
bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Finds the first row that reads exactly `text`; 0 when none does.
int row_reading(const PtySession& session, const std::string& text) {
  // Rows count from 1, which leaves 0 free to mean that no row matched.
  for (int row = 1; row <= session.rows(); ++row) {
    if (session.row_text(row) == text) return row;
  }
  return 0;
}

TEST(Harness, ShowsRowsBoxCharactersAndColours) {
  PtySession session(shell(
      "printf '\\033[37;40m\\033[2J\\033[1;1Habc\\033[3;5H\xe2\x94\x8c\xe2\x94\x80\xe2\x94\x90"
      "\\033[1m\\033[4;1HB\\033[0m\\033[5;1Hz'; read x"));
  // The z is drawn last, so once it shows, everything the script drew before it has been taken in
  // too. The closing `read x` keeps the shell alive while the cells are examined.
  ASSERT_TRUE(session.wait_until("row 5 to read z", [&] { return session.row_text(5) == "z"; }));

  EXPECT_EQ(session.row_text(1), "abc");
  // With `true` the row keeps its trailing blanks: 3 letters and 77 blanks make the 80 columns.
  // Without it they are cut off, as the line above shows.
  EXPECT_EQ(session.row_text(1, true), "abc" + std::string(77, ' '));
  EXPECT_EQ(session.row_text(2), "");
  EXPECT_EQ(session.row_text(3), "    \u250c\u2500\u2510");
  EXPECT_EQ(session.cell(3, 5).text, "\u250c");
  EXPECT_EQ(session.cell(3, 6).text, "\u2500");
  EXPECT_EQ(session.cell(3, 7).text, "\u2510");

  // Cells written and cells erased under SGR 37;40 report palette indexes 7 and 0.
  for (auto [row, column] : {std::pair{1, 1}, {3, 6}, {1, 80}, {25, 1}}) {
    // Of these cells, (1, 1) and (3, 6) were written, while (1, 80) and (25, 1) were only cleared
    // by the `\033[2J` that follows the colour change.
    TerminalCell cell = session.cell(row, column);
    EXPECT_EQ(cell.fg, 7) << "row " << row << " column " << column;
    EXPECT_EQ(cell.bg, 0) << "row " << row << " column " << column;
    EXPECT_FALSE(cell.bold) << "row " << row << " column " << column;
  }
  // SGR 1 came after 37;40 without a reset between them, so B is bold and keeps index 7. Bold is
  // reported apart from the colour and must not turn it into a bright palette entry.
  EXPECT_TRUE(session.cell(4, 1).bold);
  EXPECT_EQ(session.cell(4, 1).fg, 7);
  // After SGR 0 the default colours are not palette entries.
  EXPECT_EQ(session.cell(5, 1).text, "z");
  EXPECT_EQ(session.cell(5, 1).fg, -1);
  EXPECT_EQ(session.cell(5, 1).bg, -1);
  // The screen has 25 rows, so row 26 is the first one outside it. A wrong row number in a test
  // must throw instead of reading as a blank cell.
  EXPECT_THROW(session.cell(26, 1), std::out_of_range);
  // The pen after SGR 0 has the default colours again.
  EXPECT_EQ(session.pen().fg, -1);
  EXPECT_EQ(session.pen().bg, -1);
  EXPECT_FALSE(session.pen().bold);
}

TEST(Harness, ReportsThePen) {
  PtySession session(shell("printf '\\033[37;40;1;7m'; read x"));
  // The script prints no text, so the pen is the only thing to wait for. Reverse is the last of
  // the four attributes in the sequence, and the colours are expected unswapped although it is on.
  ASSERT_TRUE(session.wait_until("SGR 37;40;1;7 taken", [&] { return session.pen().reverse; }));
  EXPECT_EQ(session.pen().fg, 7);
  EXPECT_EQ(session.pen().bg, 0);
  EXPECT_TRUE(session.pen().bold);
}

TEST(Harness, TracksCursorPositionAndVisibility) {
  PtySession session(
      shell("printf '\\033[?25l\\033[7;9H'; read x; printf '\\033[?25h\\033[2;3H'; read y"));
  // All three conditions stand in one predicate because the hiding and the move are separate
  // sequences: the cursor can be hidden before it has reached row 7. The `read x` holds this state
  // until Enter is typed.
  ASSERT_TRUE(session.wait_until("the cursor hidden at row 7, column 9", [&] {
    return !session.cursor_visible() && session.cursor_row() == 7 && session.cursor_column() == 9;
  }));
  session.type("\r");
  ASSERT_TRUE(session.wait_until("the cursor shown at row 2, column 3", [&] {
    return session.cursor_visible() && session.cursor_row() == 2 && session.cursor_column() == 3;
  }));
}

TEST(Harness, TypedBytesReachTheProgram) {
  PtySession session(shell("read x; printf '<%s>' \"$x\"; read y"));
  session.type("hi\r");
  // The terminal's echo of the line and of its Enter fills row 1 and moves to row 2, where the
  // script's own output starts.
  ASSERT_TRUE(session.wait_until("the typed line echoed back",
                                 [&] { return contains(session.row_text(2), "<hi>"); }));
  EXPECT_EQ(session.row_text(1), "hi");  // the cooked terminal echoes what is typed
}

TEST(Harness, KeysTypedBeforeTheStartAreQueuedInTheCookedModes) {
  // Raw input taken at the start of the script: a line typed before it was
  // queued under ICRNL (Enter as LF), one typed after it comes as typed.
  for (const bool job_control : {true, false}) {
    SCOPED_TRACE(job_control ? "as a job" : "as the session leader");
    PtySession::Options options;
    options.job_control = job_control;
    options.typed_before_start = "ab\r";
    // The script takes exactly four bytes: three queued before the start and one typed later. It
    // has od spell them out, and `stty sane` brings the cooked modes back before the result is
    // printed.
    PtySession session(shell("stty raw -echo; x=$(dd bs=1 count=4 2>/dev/null | od -An -c); "
                             "stty sane; printf '<%s>' \"$x\"; read y"),
                       options);
    // The last Enter must wait until canonical mode is off. Typed earlier, it could still be
    // turned into LF, and the fourth byte would read \n instead of \r.
    ASSERT_TRUE(session.wait_until("the shell in raw input", [&] {
      const std::optional<termios> modes = session.termios_now();
      return modes && (modes->c_lflag & ICANON) == 0;
    }));
    session.type("\r");
    ASSERT_TRUE(session.wait_until(
        "the four bytes read", [&] { return row_reading(session, "<   a   b  \\n  \\r>") != 0; }));
  }
}

struct EndCase {
  const char* script;
  ExitStatus expected;
};

// GoogleTest finds PrintTo through the namespace of its argument type, so it has to stay in the
// same namespace as the struct.
void PrintTo(const EndCase& c, std::ostream* out) {
  *out << quoted(c.script) << " -> " << c.expected;
}

// Each case runs as a job of the session leader (true) and as the session leader itself.
class HarnessEnd : public testing::TestWithParam<std::tuple<EndCase, bool>> {};

TEST_P(HarnessEnd, ReportsHowTheChildEnded) {
  const auto& [end, job_control] = GetParam();
  // The size is spelled out only to reach the third field, `job_control`.
  PtySession session(shell(end.script), PtySession::Options{25, 80, job_control});
  EXPECT_EQ(session.wait_exit(), end.expected);
  // Waiting for the exit must also bring in the output up to its end. Tests such as
  // SetsTheEnvironmentAndTheSize depend on this when they read the screen straight after
  // wait_exit.
  EXPECT_TRUE(session.output_ended());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Endings, HarnessEnd,
    testing::Combine(testing::Values(EndCase{"exit 0", ExitStatus::exited(0)},
                                     EndCase{"exit 3", ExitStatus::exited(3)},
                                     EndCase{"kill -TERM $$", ExitStatus::signalled(SIGTERM)},
                                     EndCase{"kill -KILL $$", ExitStatus::signalled(SIGKILL)},
                                     EndCase{"exec /nonexistent/program", ExitStatus::exited(127)}),
                     testing::Bool()),
    [](const auto& info) {
      // Each script runs in both modes, so the suffix is what keeps the two test names distinct,
      // as GoogleTest requires.
      return case_name(std::get<0>(info.param).script) +
             (std::get<1>(info.param) ? "_AsAJob" : "_AsSessionLeader");
    });
// clang-format on

TEST(Harness, RunsTheProgramAsAJobInAGroupOfItsOwn) {
  // The bar marks the end of the number, so the wait cannot be satisfied by a pid that has arrived
  // only in part.
  PtySession session(shell("printf '%s|' $$; read x"));
  ASSERT_TRUE(
      session.wait_until("the shell's pid", [&] { return contains(session.row_text(1), "|"); }));
  EXPECT_EQ(session.row_text(1), std::to_string(session.pid()) + "|");
  EXPECT_EQ(getpgid(session.pid()), session.pid());
  EXPECT_NE(getsid(session.pid()), session.pid());  // a session leader stands above it
}

TEST(Harness, AStopSignalStopsTheJobAndContinueResumesIt) {
  // By default SIGTSTP does not stop a process in an orphaned process group. The test therefore
  // also depends on the job having a parent in another group of the same session.
  PtySession session(shell("printf ready; read x; printf ' done'"));
  ASSERT_TRUE(session.wait_until([&] { return session.row_text(1) == "ready"; }));
  session.send_signal(SIGTSTP);
  ASSERT_TRUE(
      session.wait_until("the job stopped", [&] { return process_state(session.pid()) == 'T'; }));
  session.send_signal(SIGCONT);
  // This would also hold for a process that is gone, since '?' is not 'T'. The exit status and the
  // " done" below show that the job really went on.
  ASSERT_TRUE(session.wait_until("the job running again",
                                 [&] { return process_state(session.pid()) != 'T'; }));
  session.type("\r");
  EXPECT_EQ(session.wait_exit(), ExitStatus::exited(0));
  EXPECT_TRUE(contains(session.screen_dump(), " done")) << session.screen_dump();
}

TEST(Harness, AProgramThatCannotStartEndsWithStatus127) {
  // The path is given directly, with no shell between. The message and the status 127 therefore
  // come from the fixture's attempt to start it, unlike the `exec` case above, where the shell
  // reports the failure.
  PtySession session(std::vector<std::string>{"/nonexistent/program"});
  EXPECT_EQ(session.wait_exit(), ExitStatus::exited(127));
  EXPECT_TRUE(contains(session.row_text(1), "cannot run /nonexistent/program"))
      << session.screen_dump();
}

TEST(Harness, WaitExitGivesUpAtItsDeadline) {
  PtySession session(shell("read x"));
  // Running out of time must leave the session usable: the second wait_exit still has to deliver
  // the real end.
  EXPECT_EQ(session.wait_exit(100ms), ExitStatus::still_running());
  session.send_signal(SIGTERM);
  EXPECT_EQ(session.wait_exit(), ExitStatus::signalled(SIGTERM));
}

TEST(Harness, CtrlCInterruptsInTheInitialCookedModes) {
  PtySession session(shell("printf ready; read x"));
  ASSERT_TRUE(session.wait_until([&] { return session.row_text(1) == "ready"; }));
  // In the cooked modes the terminal turns this byte into SIGINT for the foreground process group,
  // so the shell dies of it only if the job was placed in the foreground.
  session.type("\x03");
  EXPECT_EQ(session.wait_exit(), ExitStatus::signalled(SIGINT));
}

TEST(Harness, AFailedWaitShowsTheScreen) {
  PtySession session(shell("printf hello; read x"));
  ASSERT_TRUE(session.wait_until([&] { return session.row_text(1) == "hello"; }));
  // The condition can't come true and the shell is held by `read x`, so the 100 ms deadline ends
  // the wait. The message must name what was awaited and show the numbered screen rows.
  testing::AssertionResult result = session.wait_until(
      "something that never comes", [] { return false; }, 100ms);
  EXPECT_FALSE(result);
  EXPECT_TRUE(contains(result.message(), "something that never comes")) << result.message();
  EXPECT_TRUE(contains(result.message(), " 1 |hello")) << result.message();
}

TEST(Harness, AWaitEndsWhenTheOutputEnds) {
  PtySession session(shell("printf bye"));
  // The limit is far longer than the script needs, and the message must give the end of the output
  // as the reason, not the deadline.
  testing::AssertionResult result = session.wait_until(
      "something that never comes", [] { return false; }, 60s);
  EXPECT_FALSE(result);
  EXPECT_TRUE(contains(result.message(), "output ended")) << result.message();
  EXPECT_EQ(session.wait_exit(), ExitStatus::exited(0));
}

TEST(Harness, KeepsEveryByteReceived) {
  PtySession session(shell("printf 'a\\033[1mb'"));
  ASSERT_EQ(session.wait_exit(), ExitStatus::exited(0));
  // Escape sequences are kept as received, although the screen would show only "ab".
  EXPECT_EQ(session.output_bytes(), "a\x1b[1mb");
}

TEST(Harness, SetsTheEnvironmentAndTheSize) {
  PtySession session(shell("printf '%s|%s|%s|' \"$TERM\" \"$LANG\" \"$LC_ALL\"; stty size"));
  ASSERT_EQ(session.wait_exit(), ExitStatus::exited(0));
  // The bars keep the variables apart, so an empty one would show. `stty size` prints rows before
  // columns.
  EXPECT_EQ(session.row_text(1), "xterm-256color|C.UTF-8|C.UTF-8|25 80");
  EXPECT_EQ(session.rows(), 25);
  EXPECT_EQ(session.columns(), 80);
}

TEST(Harness, TakesAnotherSize) {
  PtySession session(shell("stty size"), PtySession::Options{24, 100});
  ASSERT_EQ(session.wait_exit(), ExitStatus::exited(0));
  EXPECT_EQ(session.row_text(1), "24 100");
  EXPECT_EQ(session.rows(), 24);
  EXPECT_EQ(session.columns(), 100);
}

TEST(Harness, ResizesBothSides) {
  PtySession session(shell("printf 'ready\\n'; read x; stty size; read y"));
  ASSERT_TRUE(session.wait_until([&] { return session.row_text(1) == "ready"; }));
  // The resize comes before the Enter that releases `read x`, so `stty size` runs only when the
  // new size is in place.
  session.resize(30, 100);
  EXPECT_EQ(session.rows(), 30);
  EXPECT_EQ(session.columns(), 100);
  session.type("\r");
  ASSERT_TRUE(session.wait_until("the new size reported",
                                 [&] { return row_reading(session, "30 100") != 0; }));
  EXPECT_EQ(session.cell(30, 100).text, " ");
  // The row written before the resize is widened with blanks: 5 letters and 95 blanks make 100
  // columns.
  EXPECT_EQ(session.row_text(1, true).size(), 5u + 95u);
}

TEST(Harness, TracksTheAlternateScreen) {
  // Mode 1049 switches to a cleared alternate screen but leaves the cursor column alone, hence the
  // `\033[H` before "alt". The echo of Enter lands on that screen, so "main" must come back
  // untouched.
  PtySession session(
      shell("printf 'main\\033[?1049h\\033[Halt'; read x; printf '\\033[?1049l'; read y"));
  ASSERT_TRUE(session.wait_until("the alternate screen", [&] {
    return session.alternate_screen() && session.row_text(1) == "alt";
  }));
  session.type("\r");
  ASSERT_TRUE(session.wait_until("the main screen back", [&] {
    return !session.alternate_screen() && session.row_text(1) == "main";
  }));
}

struct ModesCase {
  const char* script;
  bool restored;
  const char* differing_field;  // a field named in the differences when not restored
};

void PrintTo(const ModesCase& c, std::ostream* out) {
  *out << quoted(c.script) << (c.restored ? " restores the modes" : " changes the modes");
}

class HarnessModes : public testing::TestWithParam<ModesCase> {};

TEST_P(HarnessModes, DetectsWhetherTheModesWereRestored) {
  PtySession session(shell(GetParam().script));
  ASSERT_EQ(session.wait_exit(), ExitStatus::exited(0));
  // The modes are read after the child has ended, so the fixture must keep the terminal open
  // beyond the program's life.
  std::optional<termios> now = session.termios_now();
  ASSERT_TRUE(now.has_value());
  std::string differences = termios_differences(session.initial_termios(), *now);
  if (GetParam().restored) {
    EXPECT_EQ(differences, "");
  } else {
    // Only the named field is looked for, because a script may change several: `stty raw` alters
    // input and output flags as well as c_lflag.
    EXPECT_TRUE(contains(differences, GetParam().differing_field)) << differences;
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Scripts, HarnessModes,
    testing::Values(ModesCase{"true", true, ""}, ModesCase{"stty raw -echo", false, "c_lflag"},
                    ModesCase{"stty -icrnl", false, "c_iflag"},
                    ModesCase{"stty -opost", false, "c_oflag"},
                    ModesCase{"stty intr ^X", false, "c_cc[0]"},
                    ModesCase{"s=$(stty -g); stty raw -echo; stty \"$s\"", true, ""}),
    test_support::named_by(&ModesCase::script));
// clang-format on

struct HandBackCase {
  const char* script;
  const char* fault;  // named in the failure message; empty when the terminal is handed back
};

void PrintTo(const HandBackCase& c, std::ostream* out) { *out << quoted(c.script); }

class HarnessHandBack : public testing::TestWithParam<HandBackCase> {};

// What counts is the state left for the next program, not what is on the screen. The first case
// leaves a coloured x behind and still passes, because its SGR 0 resets the pen.
TEST_P(HarnessHandBack, TellsWhetherTheTerminalWasHandedBack) {
  PtySession session(shell(GetParam().script));
  ASSERT_EQ(session.wait_exit(), ExitStatus::exited(0));
  testing::AssertionResult result = terminal_handed_back(session);
  if (std::string(GetParam().fault).empty()) {
    EXPECT_TRUE(result);
  } else {
    EXPECT_FALSE(result);
    EXPECT_TRUE(contains(result.message(), GetParam().fault)) << result.message();
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Scripts, HarnessHandBack,
                         testing::Values(HandBackCase{"printf '\\033[37;40mx\\033[0m'", ""},
                                         HandBackCase{"printf '\\033[?25l'", "cursor is hidden"},
                                         HandBackCase{"printf '\\033[37;40m'",
                                                      "colours are not reset"},
                                         HandBackCase{"printf '\\033[?1049h'", "alternate screen"},
                                         HandBackCase{"stty -echo", "terminal modes differ"}),
                         test_support::named_by(&HandBackCase::script));
// clang-format on

TEST(Harness, ReadsTheModesWhileTheChildRuns) {
  PtySession session(shell("stty raw -echo; printf ready; read x"));
  // "ready" is printed after stty has finished, so seeing it means that the raw modes are already
  // set.
  ASSERT_TRUE(session.wait_until([&] { return session.row_text(1) == "ready"; }));
  std::optional<termios> now = session.termios_now();
  ASSERT_TRUE(now.has_value());
  EXPECT_EQ(now->c_lflag & (ECHO | ICANON | ISIG), 0u);
  // The initial modes are a record from before the script's change, so they must still hold all
  // three flags while the current ones hold none.
  EXPECT_EQ(session.initial_termios().c_lflag & (ECHO | ICANON | ISIG),
            unsigned(ECHO | ICANON | ISIG));
}

TEST(Harness, LeavesNoProcessBehind) {
  // Declared outside the block so that the process can be looked up after the session's destructor
  // has run.
  pid_t pid = -1;
  {
    // The shell ignores the usual ending signals, so the destructor cannot count on those to
    // remove it.
    PtySession session(shell("trap '' TERM HUP INT; printf ready; read x"));
    ASSERT_TRUE(session.wait_until([&] { return session.row_text(1) == "ready"; }));
    pid = session.pid();
    ASSERT_EQ(kill(pid, 0), 0);
  }
  // Signal 0 only asks whether the process exists. One that has ended but has not been reaped
  // still counts as existing, so ESRCH means it was reaped too.
  EXPECT_EQ(kill(pid, 0), -1);
  EXPECT_EQ(errno, ESRCH);
}

TEST(Harness, ClosingTheMasterHangsUpTheSessionLeader) {
  // The leader ignores the end of input, so only the hang-up signal can end it.
  PtySession session(shell("printf ready; while :; do read x; done"),
                     PtySession::Options{25, 80, false});
  ASSERT_TRUE(session.wait_until([&] { return session.row_text(1) == "ready"; }));
  session.close_master();
  EXPECT_EQ(session.wait_exit(), ExitStatus::signalled(SIGHUP));
  EXPECT_FALSE(session.termios_now().has_value());
}

TEST(Harness, ClosingTheMasterPassesTheHangUpToTheJob) {
  // The job ignores the end of input, so only the forwarded signal can end it.
  PtySession session(shell("printf ready; while :; do read x; done"));
  ASSERT_TRUE(session.wait_until([&] { return session.row_text(1) == "ready"; }));
  session.close_master();
  EXPECT_EQ(session.wait_exit(), ExitStatus::signalled(SIGHUP));
}

}  // namespace
}  // namespace test_support
