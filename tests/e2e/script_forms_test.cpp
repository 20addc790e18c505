// The script forms of the real program, run from the test or from /bin/sh
// off a terminal (and once on one): frequencies as arguments give their
// result pages, --table gives one line per frequency from the arguments or
// from standard input; what is no frequency is refused with its status, a
// run-time error stops the run, and a failed output ends it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/case_names.h"
#include "tests/support/program_pages.h"
#include "tests/support/program_run.h"

namespace test_support {
namespace {

// The lengths of the worked frequencies: top wire, section, vertical.
const ResultTexts k1Point85 = {" 162.85 ", " 81.43 ", " 39.51 "};
const ResultTexts k3Point5 = {" 86.08 ", " 43.04 ", " 20.89 "};
const ResultTexts& k3Point7 = kValuesFor3Point7Mhz;
const ResultTexts k7Point05 = {" 42.73 ", " 21.37 ", " 10.37 "};
const ResultTexts k14Point2 = {" 21.22 ", " 10.61 ", " 5.15 "};

std::string page(const ResultTexts& values) { return plain_text(result_page(values)); }

const std::string kHeader = "frequency_mhz\ttop_wire_m\tsection_m\tvertical_m\n";
const std::string kFeetHeader = "frequency_mhz\ttop_wire_ft\tsection_ft\tvertical_ft\n";

// The lengths in feet of the stored metres of worked frequencies: top wire,
// section, vertical, each m / 0.3048 rounded once (checked with exact
// rationals outside the program). 6.32608938 MHz gives a section of
// 23.8125 m, 78.125 ft, halfway, to the even 78.12, and a top wire of
// 47.625 m, 156.25 ft exactly; 12.6521788 MHz a top wire of 23.8125 m;
// 3.06981635 MHz a vertical of 23.8125 m.
const ResultTexts kFeet3Point5 = {"282.41", "141.21", "68.52"};
const ResultTexts kFeet3Point7 = {"267.15", "133.57", "64.82"};
const ResultTexts kFeet7Point05 = {"140.21", "70.10", "34.02"};
const ResultTexts kFeet1Point85 = {"534.30", "267.15", "129.64"};
const ResultTexts kFeetSectionTie = {"156.25", "78.12", "37.91"};
const ResultTexts kFeetTopWireTie = {"78.12", "39.06", "18.96"};
const ResultTexts kFeetVerticalTie = {"321.99", "161.00", "78.12"};
// Lengths beyond 10^32 ft and below a hundredth, in plain decimal.
const ResultTexts kFeet1EMinus30 = {"988451447734254953297080205182992.13",
                                    "494225723867127476648540102591496.06",
                                    "239829401173750325795792560364514.44"};
const ResultTexts kFeetNone = {"0.00", "0.00", "0.00"};

const std::string kFeetWithoutTable =
    "bobtale: --feet goes with --table (the pages are in metres)\n"
    "Try 'bobtale --help' for more information.\n";

// A table line: the frequency as given without its blanks, then the lengths.
std::string row(const std::string& frequency, const ResultTexts& v) {
  auto digits = [](std::string text) {
    text.erase(0, text.find_first_not_of(' '));
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  };
  return frequency + "\t" + digits(v.top_wire) + "\t" + digits(v.section) + "\t" +
         digits(v.vertical) + "\n";
}

std::string binary() { return std::getenv("BOBTALE_BINARY"); }

ProgramRun run_with_input(const std::vector<std::string>& arguments, const std::string& input) {
  std::vector<std::string> argv = {binary()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  RunOptions options;
  options.input = input;
  return run_captured(argv, options);
}

struct RunCase {
  const char* name;
  std::vector<std::string> arguments;
  std::string input;  // standard input; /dev/null when empty
  std::string out;
  int status;
  std::string err;
};

void PrintTo(const RunCase& c, std::ostream* out) { *out << c.name; }

class ScriptForms : public testing::TestWithParam<RunCase> {};

TEST_P(ScriptForms, WriteTheAnswersAndEndWithTheirStatus) {
  const RunCase& c = GetParam();
  const ProgramRun run = run_with_input(c.arguments, c.input);
  EXPECT_EQ(run.out, c.out);
  EXPECT_EQ(run.err, c.err);
  EXPECT_EQ(run.status, ExitStatus::exited(c.status));
  for (const unsigned char byte : run.out) {
    ASSERT_TRUE(byte >= 32 || byte == '\n' || byte == '\t') << "byte " << int(byte);
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Answers, ScriptForms,
    testing::Values(
        // Pages: one for each argument, in order; standard input is not read.
        RunCase{"one page", {"3.7"}, "", page(k3Point7), 0, ""},
        RunCase{"three pages", {"3.5", "3.7", "7.05"}, "q\n",
                page(k3Point5) + page(k3Point7) + page(k7Point05), 0, ""},
        RunCase{"the same page twice", {"14.2", " 14.2 "}, "", page(k14Point2) + page(k14Point2), 0, ""},
        RunCase{"every form of the syntax", {"+3.7", "37E-1", "370d-2", ".37e1", "\t3.70"}, "",
                page(k3Point7) + page(k3Point7) + page(k3Point7) + page(k3Point7) + page(k3Point7),
                0, ""},
        // The table from the arguments.
        RunCase{"a table", {"-t", "3.7"}, "", kHeader + row("3.7", k3Point7), 0, ""},
        RunCase{"a table of several, option last", {" 3.5 ", "1.85", "14.2", "--table"}, "",
                kHeader + row("3.5", k3Point5) + row("1.85", k1Point85) + row("14.2", k14Point2),
                0, ""},
        RunCase{"a table by an abbreviation", {"--tab", "7.05"}, "",
                kHeader + row("7.05", k7Point05), 0, ""},
        // The table from standard input: LF, CR LF, blank lines, no last LF.
        RunCase{"lines", {"-t"}, "3.5\n3.7\n7.05\n",
                kHeader + row("3.5", k3Point5) + row("3.7", k3Point7) + row("7.05", k7Point05), 0, ""},
        RunCase{"CR LF lines", {"-t"}, "3.5\r\n3.7\r\n",
                kHeader + row("3.5", k3Point5) + row("3.7", k3Point7), 0, ""},
        RunCase{"blank lines skipped", {"-t"}, "\n3.5\n\n \t \r\n\n3.7\n\n",
                kHeader + row("3.5", k3Point5) + row("3.7", k3Point7), 0, ""},
        RunCase{"no last line feed", {"-t"}, "3.5\n 3.7 ",
                kHeader + row("3.5", k3Point5) + row("3.7", k3Point7), 0, ""},
        RunCase{"a last CR without LF", {"-t"}, "3.7\r", kHeader + row("3.7", k3Point7), 0, ""},
        RunCase{"no input", {"-t"}, "", kHeader, 0, ""},
        RunCase{"after the end of the options", {"-t", "--"}, "14.2\n",
                kHeader + row("14.2", k14Point2), 0, ""},
        // A run-time error: what came before stays, nothing after is computed.
        RunCase{"an overflowing store among pages", {"3.5", "1E39", "3.7"}, "", page(k3Point5), 1,
                "bobtale: 1E39: Error 6  at pgm-ctr: 175\n"},
        RunCase{"an overflowing length in a table", {"-t", "3.5", "1E-37", "3.7"}, "",
                kHeader + row("3.5", k3Point5), 1, "bobtale: 1E-37: Error 6  at pgm-ctr: 229\n"},
        RunCase{"an overflowing top wire", {"-t", "5E-37"}, "", kHeader, 1,
                "bobtale: 5E-37: Error 6  at pgm-ctr: 263\n"},
        RunCase{"an error on standard input", {"-t"}, "3.5\n 1E39 \n3.7\n",
                kHeader + row("3.5", k3Point5), 1, "bobtale: 1E39: Error 6  at pgm-ctr: 175\n"},
        // A refused line on standard input stops the table, status 1.
        RunCase{"a refused line", {"-t"}, "3.5\n3,7\n3.7\n", kHeader + row("3.5", k3Point5), 1,
                "bobtale: not a frequency in MHz: '3,7'\n"},
        RunCase{"a refused last line", {"-t"}, "3.5\n7 MHz", kHeader + row("3.5", k3Point5), 1,
                "bobtale: not a frequency in MHz: '7 MHz'\n"},
        RunCase{"a refused CR LF line", {"-t"}, "0\r\n3.5\r\n", kHeader, 1,
                "bobtale: not a frequency in MHz: '0'\n"},
        // A refused argument is a usage error: nothing at all is computed.
        RunCase{"a refused page argument after good ones", {"3.5", "3.7", "abc"}, "", "", 2,
                "bobtale: not a frequency in MHz: 'abc'\n"},
        RunCase{"a refused table argument before an error", {"-t", "1E39", "3,7"}, "", "", 2,
                "bobtale: not a frequency in MHz: '3,7'\n"},
        RunCase{"the first refused argument named", {"x", "y"}, "", "", 2,
                "bobtale: not a frequency in MHz: 'x'\n"},
        // A negative number is a frequency, refused, with or without "--".
        RunCase{"a negative number", {"-1"}, "", "", 2, "bobtale: not a frequency in MHz: '-1'\n"},
        RunCase{"a negative number after --", {"--", "-1"}, "", "", 2,
                "bobtale: not a frequency in MHz: '-1'\n"},
        RunCase{"a negative table frequency", {"-t", "3.5", "-3.7"}, "", "", 2,
                "bobtale: not a frequency in MHz: '-3.7'\n"},
        RunCase{"an option after --", {"--", "-t"}, "", "", 2,
                "bobtale: not a frequency in MHz: '-t'\n"},
        // The table in feet, from the arguments and from standard input.
        RunCase{"a table in feet", {"-t", "-f", "3.7"}, "", kFeetHeader + row("3.7", kFeet3Point7),
                0, ""},
        RunCase{"a table in feet, options grouped", {"-tf", "3.5", "1.85"}, "",
                kFeetHeader + row("3.5", kFeet3Point5) + row("1.85", kFeet1Point85), 0, ""},
        RunCase{"a table in feet by abbreviations", {"--fe", "--tab", "7.05"}, "",
                kFeetHeader + row("7.05", kFeet7Point05), 0, ""},
        RunCase{"a table in feet of lines", {"--feet", "-t"}, "3.5\r\n\n 3.7 \n7.05",
                kFeetHeader + row("3.5", kFeet3Point5) + row("3.7", kFeet3Point7) +
                    row("7.05", kFeet7Point05), 0, ""},
        RunCase{"a table in feet of no input", {"-t", "-f"}, "", kFeetHeader, 0, ""},
        RunCase{"ties in feet to the even hundredth",
                {"-tf", "6.32608938", "12.6521788", "3.06981635"}, "",
                kFeetHeader + row("6.32608938", kFeetSectionTie) +
                    row("12.6521788", kFeetTopWireTie) + row("3.06981635", kFeetVerticalTie),
                0, ""},
        RunCase{"the longest and the shortest feet", {"-tf", "1E-30", "1000000"}, "",
                kFeetHeader + row("1E-30", kFeet1EMinus30) + row("1000000", kFeetNone), 0, ""},
        // Of --feet and --metres the last one holds.
        RunCase{"feet, then metres", {"-t", "-f", "--metres", "3.7"}, "",
                kHeader + row("3.7", k3Point7), 0, ""},
        RunCase{"metres, then feet", {"--metres", "-t", "--f", "3.7"}, "",
                kFeetHeader + row("3.7", kFeet3Point7), 0, ""},
        RunCase{"metres by abbreviation", {"-tf", "--me", "3.7"}, "", kHeader + row("3.7", k3Point7),
                0, ""},
        // The pages are in metres: --metres is theirs too, feet a usage error.
        RunCase{"a page in metres", {"--metres", "3.7"}, "", page(k3Point7), 0, ""},
        RunCase{"feet of a page", {"-f", "3.7"}, "", "", 2, kFeetWithoutTable},
        RunCase{"feet of the calculator", {"--feet"}, "3.7\nq", "", 2, kFeetWithoutTable},
        RunCase{"feet, a table only after --", {"-f", "--", "-t"}, "", "", 2, kFeetWithoutTable},
        RunCase{"metres, then feet, of a page", {"--metres", "-f", "3.7"}, "", "", 2,
                kFeetWithoutTable},
        // Bad input in feet as in metres: the same messages and statuses.
        RunCase{"an overflowing length in a table in feet", {"-tf", "3.5", "1E-37", "3.7"}, "",
                kFeetHeader + row("3.5", kFeet3Point5), 1,
                "bobtale: 1E-37: Error 6  at pgm-ctr: 229\n"},
        RunCase{"an overflowing top wire in feet", {"-tf", "5E-37"}, "", kFeetHeader, 1,
                "bobtale: 5E-37: Error 6  at pgm-ctr: 263\n"},
        RunCase{"an overflowing centimetre store in feet", {"-tf"}, "3.5\n4E-35\n3.7\n",
                kFeetHeader + row("3.5", kFeet3Point5), 1,
                "bobtale: 4E-35: Error 6  at pgm-ctr: 283\n"},
        RunCase{"a refused line in feet", {"-tf"}, "3.5\n3,7\n3.7\n",
                kFeetHeader + row("3.5", kFeet3Point5), 1,
                "bobtale: not a frequency in MHz: '3,7'\n"},
        RunCase{"a refused table argument in feet", {"-tf", "1E39", "3,7"}, "", "", 2,
                "bobtale: not a frequency in MHz: '3,7'\n"},
        RunCase{"an unknown unit", {"-t", "--meters", "3.7"}, "", "", 2,
                "bobtale: unknown argument '--meters'\n"
                "Try 'bobtale --help' for more information.\n"}),
    test_support::named_by(&RunCase::name));
// clang-format on

// Every text that is not one number greater than zero, as an argument of
// either form and as a line of table input.
class RefusedFrequency : public testing::TestWithParam<std::string> {};

TEST_P(RefusedFrequency, IsNeverReadAsAnotherNumber) {
  const std::string& text = GetParam();
  const std::string message = "bobtale: not a frequency in MHz: '" + text + "'\n";
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"3.7", "--", text}, std::vector<std::string>{"-t", "--", text},
        std::vector<std::string>{"-tf", "--", text}}) {
    const ProgramRun run = run_with_input(arguments, "");
    EXPECT_EQ(run.status, ExitStatus::exited(2)) << arguments[0];
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, message);
  }
  const ProgramRun table = run_with_input({"-t"}, "3.7\n" + text + "\n14.2\n");
  EXPECT_EQ(table.status, ExitStatus::exited(1));
  EXPECT_EQ(table.out, kHeader + row("3.7", k3Point7));
  EXPECT_EQ(table.err, message);
  const ProgramRun feet = run_with_input({"-t", "--feet"}, "3.7\n" + text + "\n14.2\n");
  EXPECT_EQ(feet.status, ExitStatus::exited(1));
  EXPECT_EQ(feet.out, kFeetHeader + row("3.7", kFeet3Point7));
  EXPECT_EQ(feet.err, message);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Texts, RefusedFrequency,
    testing::Values(
        // Something after the number, which the entry would drop.
        "3,7", "7 MHz", "7MHz", "1.2.3", "3.7!", "3.7 4", "7DM",
        // No number at all, or one that breaks a limit of the syntax.
        "abc", "MHz 7", ".", "+", "- 5", "--5", "1E", "1E+", "1E307", "&H10000",
        "1234567890123456789", "0.000000000000000001",
        // Not greater than zero, or stored as zero.
        "0", "-0", "0.0", "-1", "-3.7", "&HFFFF", "1E-46", "-1E-46"),
    [](const testing::TestParamInfo<std::string>& info) {
      return test_support::row_name(info.index, info.param);
    });
// clang-format on

TEST(ScriptForms, AnEmptyArgumentIsNoFrequency) {
  const ProgramRun run = run_program({""});
  EXPECT_EQ(run.status, ExitStatus::exited(2));
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "bobtale: not a frequency in MHz: ''\n");
}

TEST(ScriptForms, APageIsTheOneThePipeFormWrites) {
  for (const char* frequency : {"3.7", "1.85", "0.001", "1E-30", "1000000"}) {
    SCOPED_TRACE(frequency);
    const ProgramRun piped = run_with_input({}, std::string(frequency) + "\n");
    const ProgramRun argument = run_program({frequency});
    EXPECT_EQ(argument.status, ExitStatus::exited(0));
    EXPECT_EQ(argument.out, piped.out);
  }
}

TEST(ScriptForms, ThePagesGoToATerminalAsPlainTextAndTheTerminalIsLeftAlone) {
  PtySession session({binary(), "3.7"});
  EXPECT_EQ(session.wait_exit(), ExitStatus::exited(0));
  const ScreenRows expected = result_page(k3Point7);
  for (int r = 1; r <= 22; ++r) {
    std::string text = expected[static_cast<std::size_t>(r - 1)];
    text.erase(text.find_last_not_of(' ') + 1);
    EXPECT_EQ(session.row_text(r), text) << "row " << r;
  }
  // The empty line after the page, and the cursor below it in column 1.
  EXPECT_EQ(session.row_text(23), "");
  EXPECT_EQ(session.cursor_row(), 24);
  EXPECT_EQ(session.cursor_column(), 1);
  EXPECT_FALSE(session.alternate_screen());
  EXPECT_EQ(session.cell(1, 25).fg, -1) << "no colour was set";
}

// Each table line is written as soon as its frequency is read: a co-process
// gets the answer to a line while its input is still open.
TEST(ScriptForms, TheTableAnswersEachLineBeforeTheNextIsRead) {
  int to_program[2];
  int from_program[2];
  ASSERT_EQ(pipe2(to_program, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(from_program, O_CLOEXEC), 0);
  const std::string program = binary();
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(to_program[0], STDIN_FILENO);
    dup2(from_program[1], STDOUT_FILENO);
    execl(program.c_str(), program.c_str(), "-t", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(to_program[0]);
  close(from_program[1]);
  std::string out;
  // Reads until `expected` has come, or the deadline has passed.
  auto read_until = [&](const std::string& expected) {
    const auto deadline = std::chrono::steady_clock::now() + kDefaultDeadline;
    while (out != expected && std::chrono::steady_clock::now() < deadline) {
      pollfd fd{from_program[0], POLLIN, 0};
      if (poll(&fd, 1, 100) <= 0) continue;
      char buffer[256];
      const ssize_t n = read(from_program[0], buffer, sizeof buffer);
      if (n <= 0) break;
      out.append(buffer, static_cast<std::size_t>(n));
    }
    return out == expected;
  };
  EXPECT_TRUE(read_until(kHeader)) << out;
  ASSERT_EQ(write(to_program[1], "3.5\n", 4), 4);
  EXPECT_TRUE(read_until(kHeader + row("3.5", k3Point5))) << out;
  ASSERT_EQ(write(to_program[1], "3.7\n", 4), 4);
  EXPECT_TRUE(read_until(kHeader + row("3.5", k3Point5) + row("3.7", k3Point7))) << out;
  close(to_program[1]);
  char rest;
  EXPECT_EQ(read(from_program[0], &rest, 1), 0);
  close(from_program[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// The table in feet through column -t, as a shell user aligns it: every
// column starts at the same place on every line.
TEST(ScriptForms, TheTableInFeetAlignsThroughColumn) {
  const TemporaryFile file("3.7\n0.1\n1E-30\n3000\n");
  ASSERT_FALSE(file.path().empty());
  const ProgramRun run = run_shell("\"$BOBTALE\" -t -f < " + file.path() + " | column -t");
  EXPECT_EQ(run.status, ExitStatus::exited(0)) << run.err;
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < run.out.size();) {
    const std::size_t end = run.out.find('\n', start);
    lines.push_back(run.out.substr(start, end - start));
    start = end + 1;
  }
  ASSERT_EQ(lines.size(), 5u) << run.out;
  EXPECT_EQ(lines[0].rfind("frequency_mhz  top_wire_ft", 0), 0u) << lines[0];
  // Each column's start: a character after a run of blanks.
  auto starts = [](const std::string& line) {
    std::vector<std::size_t> at{0};
    for (std::size_t i = 1; i < line.size(); ++i) {
      if (line[i] != ' ' && line[i - 1] == ' ') at.push_back(i);
    }
    return at;
  };
  for (const std::string& line : lines) EXPECT_EQ(starts(line), starts(lines[0])) << line;
  EXPECT_EQ(starts(lines[0]).size(), 4u);
}

TEST(ScriptForms, AStoppedTableLeavesASeekableInputAfterTheLineItStoppedAt) {
  const TemporaryFile file("3.7\nnone\nrest of the file\n");
  ASSERT_FALSE(file.path().empty());
  const ProgramRun run =
      run_shell("{ \"$BOBTALE\" -t >/dev/null 2>&1; echo $?; cat; } < " + file.path());
  EXPECT_EQ(run.out, "1\nrest of the file\n");
}

struct FailedOutputCase {
  const char* name;
  std::vector<std::string> arguments;
  std::string input;
};

void PrintTo(const FailedOutputCase& c, std::ostream* out) { *out << c.name; }

class ScriptFormOutput : public testing::TestWithParam<FailedOutputCase> {};

// A full device: the message and status 1; a pipe nobody reads: 141 quietly,
// as a process killed by SIGPIPE, by the signal or with it ignored.
TEST_P(ScriptFormOutput, ThatFailsEndsTheRunWithItsStatus) {
  const FailedOutputCase& c = GetParam();
  std::vector<std::string> argv = {binary()};
  argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
  RunOptions full;
  full.input = c.input;
  full.output = Output::kDeviceFull;
  const ProgramRun to_full = run_captured(argv, full);
  EXPECT_EQ(to_full.status, ExitStatus::exited(1));
  EXPECT_EQ(to_full.err, "bobtale: write error: No space left on device\n");

  for (const bool ignored : {false, true}) {
    RunOptions closed = full;
    closed.output = Output::kClosedPipe;
    closed.ignore_sigpipe = ignored;
    const ProgramRun to_closed = run_captured(argv, closed);
    EXPECT_EQ(to_closed.status,
              ignored ? ExitStatus::exited(128 + SIGPIPE) : ExitStatus::signalled(SIGPIPE));
    EXPECT_EQ(to_closed.err, "");
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Forms, ScriptFormOutput,
    testing::Values(FailedOutputCase{"pages", {"3.5", "3.7"}, ""},
                    FailedOutputCase{"a table of arguments", {"-t", "3.5", "3.7"}, ""},
                    FailedOutputCase{"a table of input", {"-t"}, "3.5\n3.7\n"},
                    FailedOutputCase{"the header of a table of no input", {"--table"}, ""}),
    test_support::named_by(&FailedOutputCase::name));
// clang-format on

struct QuotedCase {
  const char* name;
  std::vector<std::string> arguments;
  std::string input;
  int status;
  std::string err;
};

void PrintTo(const QuotedCase& c, std::ostream* out) { *out << c.name; }

class QuotedInput : public testing::TestWithParam<QuotedCase> {};

// Whatever a message quotes, nothing of it reaches the terminal raw: no
// escape byte, no control byte but the line end, and a long text cut.
TEST_P(QuotedInput, IsShownWithEscapesAndCut) {
  const QuotedCase& c = GetParam();
  const ProgramRun run = run_with_input(c.arguments, c.input);
  EXPECT_EQ(run.status, ExitStatus::exited(c.status));
  EXPECT_EQ(run.err, c.err);
  for (const char byte : run.err) {
    EXPECT_TRUE(static_cast<unsigned char>(byte) >= 0x20 || byte == '\n') << int{byte};
  }
}

const std::string kTryHelp = "Try 'bobtale --help' for more information.\n";

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Messages, QuotedInput,
    testing::Values(
        QuotedCase{"a title-setting argument", {"-t", "\x1b]2;x\x07"}, "", 2,
                   "bobtale: not a frequency in MHz: '\\033]2;x\\007'\n"},
        QuotedCase{"a page argument that clears the screen", {"\x1b[2J\x1b[H"}, "", 2,
                   "bobtale: not a frequency in MHz: '\\033[2J\\033[H'\n"},
        QuotedCase{"a line that sets the clipboard", {"-t"}, "3.7\n\x1b]52;c;eA==\x07\n", 1,
                   "bobtale: not a frequency in MHz: '\\033]52;c;eA==\\007'\n"},
        QuotedCase{"a C1 control and bytes that are not UTF-8", {"-t"}, "\xc2\x9b" "2J\xff\n", 1,
                   "bobtale: not a frequency in MHz: '\\302\\2332J\\377'\n"},
        QuotedCase{"UTF-8 as it is", {"7\xc2\xa0MHz"}, "", 2,
                   "bobtale: not a frequency in MHz: '7\xc2\xa0MHz'\n"},
        QuotedCase{"an unknown long option", {"--\x1b[31mred"}, "", 2,
                   "bobtale: unknown argument '--\\033[31mred'\n" + kTryHelp},
        QuotedCase{"an unknown option in a group", {"-t\x07"}, "", 2,
                   "bobtale: unknown argument '-t\\007'\n" + kTryHelp},
        QuotedCase{"a long argument", {"-t", std::string(100, '7')}, "", 2,
                   "bobtale: not a frequency in MHz: '" + std::string(40, '7') + "...'\n"},
        QuotedCase{"a long unknown option", {"--" + std::string(100, 'x')}, "", 2,
                   "bobtale: unknown argument '--" + std::string(38, 'x') + "...'\n" + kTryHelp},
        // The frequency of a run-time error: 1E39 with a long exponent.
        QuotedCase{"the long frequency of a run-time error", {"-t"}, "1E" + std::string(60, '0') + "39\n", 1,
                   "bobtale: 1E" + std::string(38, '0') + "...: Error 6  at pgm-ctr: 175\n"}),
    test_support::named_by(&QuotedCase::name));
// clang-format on

// A line longer than a frequency text can be is refused once it passes
// that bound, without being kept: a line of 10 MB gives one short line, and
// a line that never ends is refused in little memory.
TEST(ScriptForms, ALineLongerThanAFrequencyTextIsRefusedWithoutBeingKept) {
  const std::string message =
      "bobtale: not a frequency in MHz: '" + std::string(40, '1') + "...'\n";
  const ProgramRun ten_megabytes = run_shell(
      "head -c 10000000 /dev/zero | tr '\\0' 1 | { \"$BOBTALE\" -t; s=$?; cat > /dev/null; exit "
      "$s; }");
  EXPECT_EQ(ten_megabytes.status, ExitStatus::exited(1));
  EXPECT_EQ(ten_megabytes.out, kHeader);
  EXPECT_EQ(ten_megabytes.err, message);
#if defined(__SANITIZE_ADDRESS__)
  const std::string limit;  // the sanitizer's shadow memory takes more
#else
  const std::string limit = "ulimit -v 50000; ";
#endif
  const ProgramRun endless = run_shell(
      limit + "tr '\\0' 1 < /dev/zero | { timeout 10 \"$BOBTALE\" -t; s=$?; exec 0<&-; exit $s; }");
  EXPECT_EQ(endless.status, ExitStatus::exited(1));
  EXPECT_EQ(endless.out, kHeader);
  EXPECT_EQ(endless.err, message);
}

struct DescriptorCase {
  const char* name;
  std::string script;
  std::string error;  // empty: the form runs
};

void PrintTo(const DescriptorCase& c, std::ostream* out) { *out << c.name; }

class ScriptFormDescriptors : public testing::TestWithParam<DescriptorCase> {};

// The descriptors a form uses are checked as at the calculator's start-up:
// the same line, nothing written, status 1; one it does not use is left
// alone.
TEST_P(ScriptFormDescriptors, AreCheckedBeforeAnythingIsWritten) {
  const DescriptorCase& c = GetParam();
  const ProgramRun run = run_shell("exec 2>&1; " + c.script + "; echo \" $?\"");
  if (c.error.empty()) {
    EXPECT_EQ(run.out, kHeader + row("3.7", k3Point7) + " 0\n");
  } else {
    EXPECT_EQ(run.out, c.error + " 1\n");
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Forms, ScriptFormDescriptors,
    testing::Values(
        DescriptorCase{"pages, output closed", "\"$BOBTALE\" 3.7 >&-",
                       "bobtale: standard output is closed\n"},
        DescriptorCase{"table, output read only", "\"$BOBTALE\" -t 3.7 1</dev/null",
                       "bobtale: standard output is not open for writing\n"},
        DescriptorCase{"table of input, input closed", "\"$BOBTALE\" -t <&-",
                       "bobtale: standard input is closed\n"},
        DescriptorCase{"table of input, input a directory", "\"$BOBTALE\" -t < /",
                       "bobtale: standard input is a directory\n"},
        DescriptorCase{"table of input, input write only", "\"$BOBTALE\" -t 0>/dev/null",
                       "bobtale: standard input is not open for reading\n"},
        DescriptorCase{"table of arguments, input closed", "\"$BOBTALE\" -t 3.7 <&-", ""},
        DescriptorCase{"table of arguments, input a directory", "\"$BOBTALE\" -t 3.7 < /", ""}),
    test_support::named_by(&DescriptorCase::name));
// clang-format on

TEST(ScriptForms, ABrokenPipeMidTableEndsQuietly) {
  // The reader goes away after 100 bytes while input never ends.
  const ProgramRun run = run_shell(
      "d=$(mktemp -d); yes 3.7 | { timeout 10 \"$BOBTALE\" -t; echo $? > \"$d/s\"; } "
      "| head -c 100 > /dev/null; s=$(cat \"$d/s\"); rm -r \"$d\"; exit $s");
  EXPECT_EQ(run.status, ExitStatus::exited(141));
  EXPECT_EQ(run.err, "");
}

}  // namespace
}  // namespace test_support
