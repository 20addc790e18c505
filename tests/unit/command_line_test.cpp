// The command line: which arguments run the program, ask for the help or the
// version, or are rejected; the texts of the answers; and printing them over
// writes that are interrupted, short or failing.

#include "runtime/command_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "runtime/command_answers.h"
#include "runtime/command_texts.h"
#include "runtime/version.h"
#include "tests/support/case_names.h"
#include "tests/unit/fake_system_calls.h"

namespace runtime {
namespace {

// --- parse_command_line -----------------------------------------------------

struct ParseCase {
  std::vector<const char*> arguments;  // after the program's name
  CommandAction action;
  // Empty in the rows whose action is not kReject. For a rejected group of letters it is the whole
  // group, so "-hx" is expected back as "-hx" and not as "x".
  std::string unknown;  // the argument rejected
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// ParseCase. Without it a failure would show the parameter as raw bytes instead of its arguments.
void PrintTo(const ParseCase& c, std::ostream* out) {
  *out << "{";
  // The quotes keep an empty argument and leading blanks visible in the output.
  for (const char* a : c.arguments) *out << " '" << a << "'";
  *out << " }";
}

// The class adds nothing to its base; its name ties the TEST_P body to the table instantiated
// below, so all three must use the same one.
class ParseCommandLine : public testing::TestWithParam<ParseCase> {};

// The name of a table's row: its place and its arguments, e.g. "r6_minus_h".
std::string row_name(std::size_t index, const std::vector<const char*>& arguments) {
  std::string words;
  for (const char* argument : arguments) {
    words += argument;
    words += ' ';
  }
  return test_support::row_name(index, words);
}

TEST_P(ParseCommandLine, TellsWhatTheArgumentsAskFor) {
  const ParseCase& c = GetParam();
  // The third member, the frequencies, is expected to be empty in each row of this table. That
  // matters for the rejected rows: {"3.7", "-x", "--y"} must name "-x" and hand on no "3.7",
  // although the frequency came first.
  const CommandLine expected{c.action, c.unknown, {}};
  EXPECT_EQ(parse_command_line(c.arguments), expected);
}

using enum CommandAction;

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Table, ParseCommandLine,
    testing::Values(
        // No argument, or only the end of the options: the calculator runs.
        ParseCase{{}, kRunProgram, ""}, ParseCase{{"--"}, kRunProgram, ""},
        ParseCase{{"-t", "--"}, kPrintTable, ""}, ParseCase{{"--table"}, kPrintTable, ""},
        // The two answers, alone, repeated, or both: the first decides; the
        // short forms and unambiguous abbreviations are the same options.
        ParseCase{{"--help"}, kPrintHelp, ""}, ParseCase{{"--version"}, kPrintVersion, ""},
        ParseCase{{"-h"}, kPrintHelp, ""}, ParseCase{{"-V"}, kPrintVersion, ""},
        ParseCase{{"--hel"}, kPrintHelp, ""}, ParseCase{{"--h"}, kPrintHelp, ""},
        ParseCase{{"--vers"}, kPrintVersion, ""}, ParseCase{{"--ta"}, kPrintTable, ""},
        ParseCase{{"--help", "--help"}, kPrintHelp, ""},
        ParseCase{{"--version", "--help"}, kPrintVersion, ""},
        ParseCase{{"--help", "--version"}, kPrintHelp, ""},
        ParseCase{{"-Vh"}, kPrintVersion, ""}, ParseCase{{"-t", "-h"}, kPrintHelp, ""},
        // Anything else is unknown: other letters, case, values, a long
        // option that is no option's beginning; a group by the whole group.
        ParseCase{{"-v"}, kReject, "-v"}, ParseCase{{"-H"}, kReject, "-H"},
        ParseCase{{"-t1"}, kReject, "-t1"}, ParseCase{{"-hx"}, kReject, "-hx"},
        ParseCase{{"-xt"}, kReject, "-xt"}, ParseCase{{"-xh"}, kReject, "-xh"},
        ParseCase{{"--helpx"}, kReject, "--helpx"},
        ParseCase{{"--HELP"}, kReject, "--HELP"}, ParseCase{{"--version=2"}, kReject, "--version=2"},
        ParseCase{{"--table=3.7"}, kReject, "--table=3.7"}, ParseCase{{"---"}, kReject, "---"},
        ParseCase{{"--1"}, kReject, "--1"},
        // An unknown option anywhere is rejected, the first one named, before
        // any frequency.
        ParseCase{{"--version", "--bogus", "--other"}, kReject, "--bogus"},
        ParseCase{{"3.7", "-x", "--y"}, kReject, "-x"}, ParseCase{{"abc", "--y"}, kReject, "--y"},
        // The answers take no frequency: the first one is rejected.
        ParseCase{{"--help", "3.7"}, kReject, "3.7"}, ParseCase{{"-1", "-V"}, kReject, "-1"},
        ParseCase{{"--version", "--", "x"}, kReject, "x"}),
    // Each row by its place and its arguments, e.g. "r6_minus_h".
    [](const testing::TestParamInfo<ParseCase>& info) {
      return row_name(info.index, info.param.arguments);
    });
// clang-format on

struct FrequencyCase {
  std::vector<const char*> arguments;  // after the program's name
  CommandAction action;
  // Options and the first "--" are left out, the rest stays unchanged: {"--", "-x", "--help",
  // "--"} gives "-x", "--help" and "--", because the second "--" is already an ordinary argument.
  std::vector<std::string> frequencies;  // as they are handed on, in order
};

void PrintTo(const FrequencyCase& c, std::ostream* out) {
  *out << "{";
  for (const char* a : c.arguments) *out << " '" << a << "'";
  *out << " }";
}

// A suite of its own, because these rows vary the frequencies while the rejected argument stays
// empty; in the suite above it is the other way round.
class ParseFrequencies : public testing::TestWithParam<FrequencyCase> {};

TEST_P(ParseFrequencies, HandsOnEveryArgumentThatIsNoOptionAsGiven) {
  const FrequencyCase& c = GetParam();
  // The texts are compared as typed, not as numbers: " -2" must keep its leading blank and "-0"
  // its sign.
  const CommandLine expected{c.action, "", c.frequencies};
  EXPECT_EQ(parse_command_line(c.arguments), expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Table, ParseFrequencies,
    testing::Values(
        // Pages, in the order given, whatever the text: it is read later.
        FrequencyCase{{"3.7"}, kPrintPages, {"3.7"}},
        FrequencyCase{{"3.5", "3.7", "7.1"}, kPrintPages, {"3.5", "3.7", "7.1"}},
        FrequencyCase{{"a", "b"}, kPrintPages, {"a", "b"}},
        FrequencyCase{{""}, kPrintPages, {""}}, FrequencyCase{{"-"}, kPrintPages, {"-"}},
        FrequencyCase{{" --help"}, kPrintPages, {" --help"}},
        FrequencyCase{{"7 MHz"}, kPrintPages, {"7 MHz"}},
        // The table, with its option anywhere.
        FrequencyCase{{"-t", "3.7", "7"}, kPrintTable, {"3.7", "7"}},
        FrequencyCase{{"3.7", "--table", "7"}, kPrintTable, {"3.7", "7"}},
        FrequencyCase{{"3.7", "7", "--tab"}, kPrintTable, {"3.7", "7"}},
        // A negative number is a frequency, not a group of options; so is
        // every argument after "--", the second "--" too.
        FrequencyCase{{"-1"}, kPrintPages, {"-1"}},
        FrequencyCase{{"-t", "-3.7", "-0", "-1E3", " -2"}, kPrintTable,
                      {"-3.7", "-0", "-1E3", " -2"}},
        FrequencyCase{{"3.5", "-.5", "7"}, kPrintPages, {"3.5", "-.5", "7"}},
        FrequencyCase{{"--", "-1"}, kPrintPages, {"-1"}},
        FrequencyCase{{"--", "-x", "--help", "--"}, kPrintPages, {"-x", "--help", "--"}},
        FrequencyCase{{"-t", "--", "-t"}, kPrintTable, {"-t"}}),
    [](const testing::TestParamInfo<FrequencyCase>& info) {
      return row_name(info.index, info.param.arguments);
    });
// clang-format on

struct UnitCase {
  std::vector<const char*> arguments;  // after the program's name
  CommandAction action;
  LengthUnit unit;
};

void PrintTo(const UnitCase& c, std::ostream* out) {
  *out << "{";
  for (const char* a : c.arguments) *out << " '" << a << "'";
  *out << " }";
}

class ParseUnit : public testing::TestWithParam<UnitCase> {};

TEST_P(ParseUnit, TakesTheLastOfFeetAndMetresForTheTableOnly) {
  const UnitCase& c = GetParam();
  const CommandLine command = parse_command_line(c.arguments);
  EXPECT_EQ(command.action, c.action);
  EXPECT_EQ(command.unit, c.unit);
  EXPECT_EQ(command.unknown_argument, "");
}

using enum LengthUnit;

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Table, ParseUnit,
    testing::Values(
        // The table in metres unless feet are asked for; the last one given
        // holds, in short, long and abbreviated forms, in groups too.
        UnitCase{{"-t"}, kPrintTable, kMetres}, UnitCase{{"-t", "-f"}, kPrintTable, kFeet},
        UnitCase{{"--feet", "--table", "3.7"}, kPrintTable, kFeet},
        UnitCase{{"-tf"}, kPrintTable, kFeet}, UnitCase{{"-ft", "3.7"}, kPrintTable, kFeet},
        UnitCase{{"--fe", "--ta"}, kPrintTable, kFeet}, UnitCase{{"--f", "-t"}, kPrintTable, kFeet},
        UnitCase{{"-t", "--metres"}, kPrintTable, kMetres},
        UnitCase{{"-t", "-f", "--metres"}, kPrintTable, kMetres},
        UnitCase{{"-t", "--metres", "-f"}, kPrintTable, kFeet},
        UnitCase{{"-f", "--me", "-t", "--feet", "--m"}, kPrintTable, kMetres},
        UnitCase{{"-t", "-f", "-f"}, kPrintTable, kFeet},
        // The pages are in metres: --metres is theirs too, feet are not.
        UnitCase{{"--metres", "3.7"}, kPrintPages, kMetres},
        UnitCase{{"-f", "--metres", "3.7"}, kPrintPages, kMetres},
        UnitCase{{"--metres"}, kRunProgram, kMetres},
        UnitCase{{"-f", "3.7"}, kRejectFeet, kMetres}, UnitCase{{"-f"}, kRejectFeet, kMetres},
        UnitCase{{"--metres", "--feet", "3.7"}, kRejectFeet, kMetres},
        UnitCase{{"--fee", "--", "-t"}, kRejectFeet, kMetres},
        UnitCase{{"-f", "x"}, kRejectFeet, kMetres},
        // The help and the version come first.
        UnitCase{{"-f", "--help"}, kPrintHelp, kMetres}, UnitCase{{"-fV"}, kPrintVersion, kMetres}),
    [](const testing::TestParamInfo<UnitCase>& info) {
      return row_name(info.index, info.param.arguments);
    });
// clang-format on

// Of the unit options, only a value and an unknown name are rejected.
TEST(ParseUnit, RejectsAValueOrAnUnknownForm) {
  for (const char* argument :
       {"--feet=1", "--metres=", "--metres=feet", "--meters", "--foot", "-F", "-m", "-tm"}) {
    SCOPED_TRACE(argument);
    const CommandLine command = parse_command_line(std::vector<const char*>{"-t", argument});
    EXPECT_EQ(command.action, kReject);
    EXPECT_EQ(command.unknown_argument, argument);
  }
}

// --- the texts --------------------------------------------------------------

TEST(VersionText, IsTheNameAndVersionThenTheCopyrightAndTheLicence) {
  // The version and the year are taken from the constants, so changing those needs no edit here.
  // The rest of the wording is spelled out, and a change to it must be made in both places.
  EXPECT_EQ(version_text(), "bobtale " + std::string(kVersion) +
                                "\n"
                                "Copyright (C) " +
                                std::string(kCopyrightYear) +
                                " The bobtale developers\n"
                                "License MIT: <https://opensource.org/licenses/MIT>.\n"
                                "This is free software: you are free to change and "
                                "redistribute it.\n"
                                "There is NO WARRANTY, to the extent permitted by law.\n");
  // regex_match must cover the whole text, so two or three groups of digits pass, such as 1.2 or
  // 1.2.3, while 1 alone or 1.2-rc1 does not.
  EXPECT_TRUE(std::regex_match(std::string(kVersion), std::regex("[0-9]+\\.[0-9]+(\\.[0-9]+)?")))
      << kVersion;
}

TEST(FeetWithoutTableText, NamesBothOptionsAndPointsToTheHelp) {
  EXPECT_EQ(feet_without_table_text(),
            "bobtale: --feet goes with --table (the pages are in metres)\n"
            "Try 'bobtale --help' for more information.\n");
}

TEST(UnknownArgumentText, NamesTheArgumentAndPointsToTheHelp) {
  EXPECT_EQ(unknown_argument_text("--frobnicate"),
            "bobtale: unknown argument '--frobnicate'\n"
            "Try 'bobtale --help' for more information.\n");
  // With an empty argument the quotes must remain, so that the message still shows where the
  // argument would stand.
  EXPECT_EQ(unknown_argument_text(""),
            "bobtale: unknown argument ''\nTry 'bobtale --help' for more information.\n");
}

TEST(HelpText, IsPlainLinesOfAtMost80Columns) {
  const std::string text = help_text();
  // Fatal on purpose: back() on an empty string is undefined, so the test has to stop here.
  ASSERT_FALSE(text.empty());
  // The loop below measures a line when it reaches the line's newline, so this final newline is
  // what gets the last line measured too.
  EXPECT_EQ(text.back(), '\n');
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Where char is signed, a byte above 127 would be negative and the failure message would print
    // it as such; unsigned, it prints as 128 to 255.
    const unsigned char byte = static_cast<unsigned char>(text[i]);
    if (byte == '\n') {
      // The newline itself is not counted: a line of exactly 80 characters passes, one of 81
      // fails.
      EXPECT_LE(i - line_start, 80u) << "line: " << text.substr(line_start, i - line_start);
      line_start = i + 1;
    } else {
      // Only printable ASCII is allowed, so a tab fails as well. This is also what lets the check
      // above count bytes as columns.
      EXPECT_TRUE(byte >= 32 && byte <= 126) << "byte " << int(byte) << " at " << i;
    }
  }
}

TEST(HelpText, NamesTheOptionsKeysExampleAndExitStatuses) {
  const std::string text = help_text();
  for (const char* part :
       {"Usage: bobtale", "--help", "--version", "MHz", "Backspace", "Esc", "Enter",
        "negative frequency", "Q or q", "echo 3.7 | bobtale", "TERM is dumb", "Exit status: 0",
        "\n1 after a run-time error report", "2 for an unknown argument", "128+n", "129", "141"}) {
    // The parts are matched byte for byte, line breaks included: the one that begins with a
    // newline requires the status 1 to open a line.
    EXPECT_NE(text.find(part), std::string::npos) << "missing: " << part;
  }
}

TEST(HelpText, ShowsTheScriptFormsBeforeThePipeAndTheirStatuses) {
  const std::string text = help_text();
  for (const char* part :
       {"[FREQUENCY]...", "bobtale 3.5 3.7 7.1", "bobtale -t < freqs.txt", "-t, --table",
        "-h, --help", "-V, --version", "frequency_mhz", "top_wire_m", "section_m", "vertical_m",
        "3.6 is read as .6", "refused line of table input", "refused\nfrequency argument"}) {
    // "refused\nfrequency argument" holds a line break, so rewrapping that paragraph of the help
    // means adapting the part here.
    EXPECT_NE(text.find(part), std::string::npos) << "missing: " << part;
  }
  // Compares the first occurrence of each example. npos is larger than any position, so the order
  // means something only with both texts present; the loops of this test and the one before look
  // for them.
  EXPECT_LT(text.find("bobtale 3.5 3.7 7.1"), text.find("echo 3.7 | bobtale"));
}

TEST(HelpText, ShowsTheTableInFeetWithItsExample) {
  const std::string text = help_text();
  for (const char* part :
       {"--table [--feet | --metres]", "-f, --feet", "    --metres", "top_wire_ft", "section_ft",
        "vertical_ft", "bobtale -t -f < freqs.txt | column -t", "--feet without --table"}) {
    EXPECT_NE(text.find(part), std::string::npos) << "missing: " << part;
  }
}

// --- answer_command_line ----------------------------------------------------

// Standard output and error as scripts; no input is read.
struct ScriptedOutputs : console::fakes::ScriptedStreams {
  ScriptedOutputs() { input_expected = false; }
};

// Takes the positive errno value, while the scripts hold it negated. Using strerror here keeps the
// expected text independent of the platform's wording.
std::string write_error(int error) {
  return std::string("bobtale: write error: ") + std::strerror(error) + "\n";
}

struct AnswerCase {
  const char* name;
  CommandLine command;
  std::deque<int> stdout_script;
  std::deque<int> stderr_script;
  int status;
  std::string out;              // standard output afterwards
  std::string err;              // standard error afterwards
  bool output_hung_up = false;  // standard output a terminal that has hung up
};

void PrintTo(const AnswerCase& c, std::ostream* out) { *out << c.name; }

// The rows are registered as Table/AnswerCommandLine, apart from the plain AnswerCommandLine test
// at the end, which does not use this class.
class AnswerCommandLine : public testing::TestWithParam<AnswerCase> {};

TEST_P(AnswerCommandLine, PrintsTheAnswerAndReturnsTheStatus) {
  const AnswerCase& c = GetParam();
  ScriptedOutputs calls;
  calls.script[STDOUT_FILENO] = c.stdout_script;
  calls.script[STDERR_FILENO] = c.stderr_script;
  calls.output_hung_up = c.output_hung_up;
  EXPECT_EQ(answer_command_line(c.command, calls), c.status);
  EXPECT_EQ(calls.written[STDOUT_FILENO], c.out);
  EXPECT_EQ(calls.written[STDERR_FILENO], c.err);
}

const CommandLine help{kPrintHelp, "", {}};
const CommandLine version{kPrintVersion, "", {}};
const CommandLine unknown{kReject, "-x", {}};
const CommandLine feet_without_table{kRejectFeet, "", {}};
// Holds the whole version text of five lines, not just the first. The row that fails after a part
// expects its first three bytes, "bob", because the script takes 3 bytes and then fails with EIO.
const std::string kVersionLine = version_text();

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Table, AnswerCommandLine,
    testing::Values(
        AnswerCase{"help", help, {}, {}, 0, help_text(), ""},
        AnswerCase{"version", version, {}, {}, 0, kVersionLine, ""},
        AnswerCase{"interrupted", version, {-EINTR, -EINTR, -EINTR}, {}, 0, kVersionLine, ""},
        AnswerCase{"short writes", help, {1, 2, 3, 5, 8}, {}, 0, help_text(), ""},
        AnswerCase{
            "full non-blocking pipe", version, {-EAGAIN, 4, -EAGAIN}, {}, 0, kVersionLine, ""},
        AnswerCase{"device full", help, {-ENOSPC}, {}, 1, "", write_error(ENOSPC)},
        AnswerCase{"closed output", version, {-EBADF}, {}, 1, "", write_error(EBADF)},
        AnswerCase{"fails after a part",
                   version,
                   {3, -EIO},
                   {},
                   1,
                   kVersionLine.substr(0, 3),
                   write_error(EIO)},
        AnswerCase{"takes nothing", version, {0}, {}, 1, "", write_error(EIO)},
        AnswerCase{"error message interrupted",
                   version,
                   {-ENOSPC},
                   {-EINTR, 5},
                   1,
                   "",
                   write_error(ENOSPC)},
        AnswerCase{"error output failing too", version, {-ENOSPC}, {-EBADF}, 1, "", ""},
        AnswerCase{"closed pipe", help, {-EPIPE}, {}, 141, "", ""},
        AnswerCase{"hung-up terminal", help, {-EIO}, {}, 129, "", "", true},
        AnswerCase{"failing output that polls fine", help, {-EIO}, {}, 1, "", write_error(EIO)},
        AnswerCase{"unknown argument",
                   unknown,
                   {},
                   {},
                   2,
                   "",
                   "bobtale: unknown argument '-x'\nTry 'bobtale --help' for more information.\n"},
        AnswerCase{"unknown argument, error output failing", unknown, {}, {-EBADF}, 2, "", ""},
        AnswerCase{"feet without a table", feet_without_table, {}, {}, 2, "",
                   feet_without_table_text()},
        AnswerCase{"feet without a table, error output failing", feet_without_table, {}, {-EBADF},
                   2, "", ""}),
    test_support::named_by(&AnswerCase::name));
// clang-format on

TEST(AnswerCommandLine, WaitsForRoomOnAFullNonBlockingOutput) {
  ScriptedOutputs calls;
  // POSIX lets these two be different numbers or the same one, so both are scripted; either means
  // the output is full for now, not broken.
  calls.script[STDOUT_FILENO] = {-EAGAIN, -EWOULDBLOCK};
  EXPECT_EQ(answer_command_line(version, calls), 0);
  // No poll would mean retrying in a busy loop, and more than two would mean waiting before a
  // write that had not been refused.
  EXPECT_EQ(calls.polls, 2);  // one wait for room after each full output
  // The text must arrive complete and once only, with nothing lost or repeated by the two refused
  // writes.
  EXPECT_EQ(calls.written[STDOUT_FILENO], kVersionLine);
}

}  // namespace
}  // namespace runtime
