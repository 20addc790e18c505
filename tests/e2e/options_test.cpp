// The options of the real program, run with its standard output and error on
// pipes (or on /dev/full, or on a pipe nobody reads): --help, --version, an
// unknown argument, and an answer that cannot be written.

#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "runtime/version.h"
#include "tests/support/case_names.h"
#include "tests/support/program_run.h"

namespace test_support {
namespace {

TEST(Options, HelpPrintsTheUsageOnStandardOutput) {
  const ProgramRun run = run_program({"--help"});
  EXPECT_EQ(run.status, ExitStatus::exited(0));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out.rfind("Usage: bobtale", 0), 0u) << run.out;
  // What the program does, the options, the keys, an example and the statuses.
  for (const char* part : {"antenna", "MHz", "--help", "--version", "Q or q", "Esc", "Enter",
                           "echo 3.7 | bobtale", "Exit status", "2 for an unknown argument",
                           "-f, --feet", "bobtale -t -f < freqs.txt | column -t"}) {
    EXPECT_NE(run.out.find(part), std::string::npos) << "missing: " << part << "\n" << run.out;
  }
  // Plain text: no escape sequence or other control byte, nothing of a page.
  for (const char c : run.out) {
    EXPECT_TRUE(c == '\n' || (c >= 32 && c <= 126)) << "byte " << int(c);
  }
  EXPECT_EQ(run.out.find("What frequensy"), std::string::npos);
}

TEST(Options, VersionPrintsTheVersionOfTheBuildTheCopyrightAndTheLicence) {
  for (const char* option : {"--version", "-V", "--vers"}) {
    SCOPED_TRACE(option);
    const ProgramRun run = run_program({option});
    EXPECT_EQ(run.status, ExitStatus::exited(0));
    EXPECT_EQ(run.err, "");
    // ASSERT rather than EXPECT, because the offsets below count on a first line that ends in a
    // newline. A failure leaves the whole test, so later spellings are not run; the trace names
    // the one that failed.
    ASSERT_EQ(run.out.rfind("bobtale " + std::string(runtime::kVersion) + "\n", 0), 0u) << run.out;
    // Then the copyright line and the licence line (GNU Coding Standards).
    const std::size_t copyright = run.out.find('\n') + 1;
    const std::size_t licence = run.out.find('\n', copyright) + 1;
    // The lengths must match the literals, 14 characters here and 13 for the licence; a wrong
    // length compares unequal even on correct output. The rest of both lines is left open.
    EXPECT_EQ(run.out.compare(copyright, 14, "Copyright (C) "), 0) << run.out;
    EXPECT_EQ(run.out.compare(licence, 13, "License MIT: "), 0) << run.out;
    EXPECT_EQ(run.out.back(), '\n');
  }
}

TEST(Options, ShortFormsAndAbbreviationsOfHelpPrintTheSameUsage) {
  // This run is the reference for the loop, which asks only for equality. The content itself is
  // checked by the test of --help above.
  const ProgramRun help = run_program({"--help"});
  for (const char* option : {"-h", "--h", "--he", "--hel"}) {
    SCOPED_TRACE(option);
    const ProgramRun run = run_program({option});
    EXPECT_EQ(run.status, ExitStatus::exited(0));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, help.out);
  }
}

class UnknownArguments : public testing::TestWithParam<std::vector<std::string>> {};

TEST_P(UnknownArguments, AreReportedOnStandardErrorWithStatus2) {
  const std::vector<std::string>& arguments = GetParam();
  std::string rejected;
  // The name expected in the message is the first argument that is not a full option name:
  // {"--help", "extra"} gives extra, {"--version=2", "--help"} gives --version=2. A row holding -h
  // would be taken as rejected, so rows must spell accepted options in full.
  for (const std::string& a : arguments) {
    if (a != "--help" && a != "--version") {
      rejected = a;
      break;
    }
  }
  const ProgramRun run = run_program(arguments);
  EXPECT_EQ(run.status, ExitStatus::exited(2));
  // Nothing may be printed even when an accepted option comes first: --help extra must give the
  // error alone, not the usage followed by the error.
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "bobtale: unknown argument '" + rejected +
                         "'\nTry 'bobtale --help' for more information.\n");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, UnknownArguments,
                         testing::Values(std::vector<std::string>{"--frobnicate"},
                                         std::vector<std::string>{"-x"},
                                         std::vector<std::string>{"--tables"},
                                         std::vector<std::string>{"--HELP", "3.7"},
                                         std::vector<std::string>{"--help", "extra"},
                                         std::vector<std::string>{"--version=2", "--help"}),
                         [](const testing::TestParamInfo<std::vector<std::string>>& info) {
                           std::string arguments;
                           for (const std::string& argument : info.param) {
                             arguments += argument;
                             arguments += ' ';
                           }
                           return test_support::row_name(info.index, arguments);
                         });
// clang-format on

struct FailedOutputCase {
  const char* name;
  std::vector<std::string> arguments;
  Output output;
  bool ignore_sigpipe;
  // A death by signal and an ordinary exit are separate expectations: on Linux, where SIGPIPE is
  // 13, one row wants signal 13 and the row that ignores it wants exit status 128 + 13 = 141.
  ExitStatus status;
  int error;  // errno named on standard error; 0 for nothing said
};

// GoogleTest finds this overload by argument type and shows the name in failures instead of the
// raw bytes of the struct.
void PrintTo(const FailedOutputCase& c, std::ostream* out) { *out << c.name; }

class FailedOutput : public testing::TestWithParam<FailedOutputCase> {};

TEST_P(FailedOutput, EndsWithTheStatusOfTheFailure) {
  const FailedOutputCase& c = GetParam();
  const ProgramRun run = run_program(c.arguments, c.output, c.ignore_sigpipe);
  EXPECT_EQ(run.status, c.status);
  // Standard error is compared whole, so an extra line fails too. The errno text comes from
  // strerror in the test process: ENOSPC gives "No space left on device" with glibc in English.
  EXPECT_EQ(run.err, c.error == 0
                         ? std::string()
                         : "bobtale: write error: " + std::string(std::strerror(c.error)) + "\n");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Table, FailedOutput,
    testing::Values(FailedOutputCase{"help to a full device",
                                     {"--help"},
                                     Output::kDeviceFull,
                                     false,
                                     ExitStatus::exited(1),
                                     ENOSPC},
                    FailedOutputCase{"version to a full device",
                                     {"--version"},
                                     Output::kDeviceFull,
                                     false,
                                     ExitStatus::exited(1),
                                     ENOSPC},
                    FailedOutputCase{"version to a closed output",
                                     {"--version"},
                                     Output::kClosed,
                                     false,
                                     ExitStatus::exited(1),
                                     EBADF},
                    // A closed pipe ends the program as SIGPIPE does, quietly; with
                    // SIGPIPE ignored from the start the status is the same number.
                    FailedOutputCase{"help to a closed pipe",
                                     {"--help"},
                                     Output::kClosedPipe,
                                     false,
                                     ExitStatus::signalled(SIGPIPE),
                                     0},
                    FailedOutputCase{"help to a closed pipe, SIGPIPE ignored",
                                     {"--help"},
                                     Output::kClosedPipe,
                                     true,
                                     ExitStatus::exited(128 + SIGPIPE),
                                     0}),
    [](const testing::TestParamInfo<FailedOutputCase>& info) {
      std::string name;
      for (const char* p = info.param.name; *p != '\0'; ++p) {
        // Test names may hold only letters, digits and underscores. Replacement is one for one, so
        // "pipe, SIGPIPE" becomes "pipe__SIGPIPE"; with no index added, rows must still differ
        // afterwards. The cast matters because isalnum is undefined for negative values.
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      }
      return name;
    });
// clang-format on

}  // namespace
}  // namespace test_support
