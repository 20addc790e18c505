// The program's standard streams when they are no terminal, or faulty:
// plain pages in pipes and files, failed and broken output, closed or
// unusable standard descriptors, input from a pipe or a file, and a start
// with too little memory. Each case runs the real program from /bin/sh.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/case_names.h"
#include "tests/support/program_pages.h"
#include "tests/support/program_run.h"

namespace test_support {
namespace {

ScreenRows with_row(ScreenRows rows, int row, const std::string& text) {
  rows[static_cast<std::size_t>(row - 1)] = text;
  return rows;
}

const ResultTexts k7Point05 = {" 42.73 ", " 21.37 ", " 10.37 "};
const ResultTexts k14Point2 = {" 21.22 ", " 10.61 ", " 5.15 "};

struct PlainCase {
  const char* name;
  const char* input;
  std::string expected;  // every page written, in order
  int status;
};

void PrintTo(const PlainCase& c, std::ostream* out) { *out << c.name; }

class PlainPages : public testing::TestWithParam<PlainCase> {};

// Off a terminal every result page is written as it waits for its answer,
// and the screen once more at the end if it changed: whatever the timing,
// the same bytes.
TEST_P(PlainPages, AreWrittenAtEachAnswerWaitAndAtTheEnd) {
  const PlainCase& c = GetParam();
  // Into a pipe, and into a file read back afterwards.
  for (const char* how :
       {"\"$BOBTALE\"",
        "f=$(mktemp); \"$BOBTALE\" > \"$f\"; s=$?; cat \"$f\"; rm \"$f\"; exit $s"}) {
    SCOPED_TRACE(how);
    const ProgramRun run = run_shell(how, c.input);
    EXPECT_EQ(run.out, c.expected);
    EXPECT_EQ(run.status, ExitStatus::exited(c.status));
    for (const unsigned char byte : run.out) {
      ASSERT_TRUE(byte >= 32 || byte == '\n') << "byte " << int(byte) << " in plain output";
    }
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Pipes, PlainPages,
    testing::Values(
        PlainCase{"two frequencies", "3.7\n 7.05\nq",
                  plain_text(result_page(kValuesFor3Point7Mhz)) + plain_text(result_page(k7Point05)), 0},
        PlainCase{"the same page twice", "3.7\n 3.7\nQ",
                  plain_text(result_page(kValuesFor3Point7Mhz)) + plain_text(result_page(kValuesFor3Point7Mhz)), 0},
        PlainCase{"zero then a frequency", "0\n14.2\nq", plain_text(result_page(k14Point2)), 0},
        PlainCase{"an error",
                  "1E39\n", plain_text(with_row(intro_page("1E39"), 18, "Error 6  at pgm-ctr: 175 ")), 1},
        PlainCase{"a negative end", "-1\n", plain_text(intro_page("-1")), 0},
        PlainCase{"type-ahead after the end", "3.7\nq7\n", plain_text(result_page(kValuesFor3Point7Mhz)), 0},
        PlainCase{"CR LF lines", "3.7\r\nq\r\n", plain_text(result_page(kValuesFor3Point7Mhz)), 0},
        PlainCase{"the end of input on a result page", "3.7\n",
                  plain_text(result_page(kValuesFor3Point7Mhz)), 0},
        PlainCase{"an unfinished last line", "3.7",
                  plain_text(result_page(kValuesFor3Point7Mhz)), 0},
        PlainCase{"an empty input", "", plain_text(intro_page()), 0}),
    test_support::named_by(&PlainCase::name));
// clang-format on

TEST(PlainPages, ALineFeedAfterTheAnswerIsNoSecondKey) {
  // With CR LF as two keys, the LF would answer and the q land in the entry.
  // The input stays open after the q: the program must end at the q itself.
  const ProgramRun run = run_shell(
      "d=$(mktemp -d); mkfifo \"$d/f\"; timeout 10 \"$BOBTALE\" < \"$d/f\" & p=$!; "
      "exec 3>\"$d/f\"; printf '3.7\\r\\nq\\r\\n' >&3; wait $p; s=$?; exec 3>&-; rm -r \"$d\"; "
      "exit $s");
  EXPECT_EQ(run.status, ExitStatus::exited(0));
  EXPECT_EQ(run.out, plain_text(result_page(kValuesFor3Point7Mhz)));
}

struct FailedOutputCase {
  const char* name;
  const char* script;
  int status;
  const char* error;  // the line on standard error
};

void PrintTo(const FailedOutputCase& c, std::ostream* out) { *out << c.name; }

class FailedOutput : public testing::TestWithParam<FailedOutputCase> {};

TEST_P(FailedOutput, EndsTheProgramAtOnceWithItsStatus) {
  const FailedOutputCase& c = GetParam();
  const ProgramRun run = run_shell(c.script);
  EXPECT_EQ(run.status, ExitStatus::exited(c.status)) << run.err;
  EXPECT_EQ(run.err, c.error);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Outputs, FailedOutput,
    testing::Values(
        FailedOutputCase{"a full device", "printf '3.7\\nq' | \"$BOBTALE\" > /dev/full", 1,
                         "bobtale: write error: No space left on device\n"},
        FailedOutputCase{"a full device at the end", "echo -1 | \"$BOBTALE\" > /dev/full", 1,
                         "bobtale: write error: No space left on device\n"},
        // The reader goes away after 100 bytes while input never ends: the
        // program ends quietly, as a process killed by SIGPIPE would.
        FailedOutputCase{"a broken pipe",
                         "d=$(mktemp -d); yes 3.7 | { timeout 10 \"$BOBTALE\"; echo $? > \"$d/s\"; } "
                         "| head -c 100 > /dev/null; s=$(cat \"$d/s\"); rm -r \"$d\"; exit $s",
                         141, ""}),
    test_support::named_by(&FailedOutputCase::name));
// clang-format on

struct StreamCase {
  const char* name;
  const char* script;
  const char* error;
};

void PrintTo(const StreamCase& c, std::ostream* out) { *out << c.name; }

class UnusableStream : public testing::TestWithParam<StreamCase> {};

// A standard input or output that cannot serve is a failed start-up check:
// one line naming it, status 1, nothing drawn.
TEST_P(UnusableStream, FailsTheStartUpCheck) {
  const StreamCase& c = GetParam();
  const ProgramRun run = run_shell(c.script, "3.7\nq");
  EXPECT_EQ(run.status, ExitStatus::exited(1));
  EXPECT_EQ(run.err, c.error);
  EXPECT_EQ(run.out, "");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Streams, UnusableStream,
    testing::Values(
        StreamCase{"input closed", "\"$BOBTALE\" <&-", "bobtale: standard input is closed\n"},
        StreamCase{"output closed", "\"$BOBTALE\" >&-", "bobtale: standard output is closed\n"},
        StreamCase{"input a directory", "\"$BOBTALE\" < /",
                   "bobtale: standard input is a directory\n"},
        StreamCase{"input write only", "\"$BOBTALE\" 0>/dev/null",
                   "bobtale: standard input is not open for reading\n"},
        StreamCase{"output read only", "\"$BOBTALE\" 1</dev/null",
                   "bobtale: standard output is not open for writing\n"}),
    test_support::named_by(&StreamCase::name));
// clang-format on

TEST(ClosedDescriptors, NeverReceiveOneOfTheProgramsOwn) {
  // All three closed: were the program's own pipe to land on 0 and 1, it
  // would read its own output as keys and wait; it ends at once instead.
  const ProgramRun run = run_shell("timeout 10 \"$BOBTALE\" <&- >&- 2>&-; echo $?");
  EXPECT_EQ(run.out, "1\n");
  // Only standard error closed: the program runs; its pipe does not take 2.
  const ProgramRun quiet = run_shell("\"$BOBTALE\" 2>&-", "3.7\nq");
  EXPECT_EQ(quiet.status, ExitStatus::exited(0));
  EXPECT_EQ(quiet.out, plain_text(result_page(kValuesFor3Point7Mhz)));
}

TEST(SeekableInput, IsLeftJustAfterTheLastByteUsed) {
  const TemporaryFile file("3.7\nq rest of the file\n");
  ASSERT_FALSE(file.path().empty());
  const ProgramRun run = run_shell("{ \"$BOBTALE\" >/dev/null; cat; } < " + file.path());
  EXPECT_EQ(run.status, ExitStatus::exited(0));
  EXPECT_EQ(run.out, " rest of the file\n");
}

TEST(LittleMemory, EveryLimitTooSmallToRunIsReportedNeverAborted) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves more address space than any limit here";
#endif
  // From limits where not even the loader can map the program, up to limits
  // where it runs: each run either cannot start at all (the loader's 127),
  // reports the memory check, or does its work.
  int reported = 0;
  int ran = 0;
  for (int kib = 1000; kib <= 16000; kib += 200) {
    SCOPED_TRACE(kib);
    const ProgramRun run =
        run_shell("ulimit -v " + std::to_string(kib) + "; exec \"$BOBTALE\"", "3.7\nq");
    if (run.status == ExitStatus::exited(127)) continue;
    if (run.status == ExitStatus::exited(1)) {
      EXPECT_EQ(run.err, "Program too big to fit in memory");
      EXPECT_EQ(run.out, "");
      ++reported;
    } else {
      EXPECT_EQ(run.status, ExitStatus::exited(0)) << run.err;
      EXPECT_EQ(run.out, plain_text(result_page(kValuesFor3Point7Mhz)));
      ++ran;
    }
  }
  EXPECT_GT(ran, 0);
}

TEST(LittleMemory, TheArgumentFormsReportItTooNeverAbort) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves more address space than any limit here";
#endif
  for (const std::string arguments : {"3.7", "-t 3.7"}) {
    int ran = 0;
    for (int kib = 1000; kib <= 16000; kib += 200) {
      SCOPED_TRACE(arguments + " at " + std::to_string(kib) + " KiB");
      const ProgramRun run =
          run_shell("ulimit -v " + std::to_string(kib) + "; exec \"$BOBTALE\" " + arguments);
      if (run.status == ExitStatus::exited(127)) continue;
      if (run.status == ExitStatus::exited(1)) {
        EXPECT_EQ(run.err, "Program too big to fit in memory");
        EXPECT_EQ(run.out, "");
      } else {
        EXPECT_EQ(run.status, ExitStatus::exited(0)) << run.err;
        EXPECT_EQ(run.err, "");
        ++ran;
      }
    }
    EXPECT_GT(ran, 0) << arguments;
  }
}

}  // namespace
}  // namespace test_support
