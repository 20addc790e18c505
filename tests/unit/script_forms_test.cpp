// The frame of the script forms over system calls that are interrupted,
// short, full or failing: reads of standard input that come in pieces,
// writes that take part of a line, the status and the one line on standard
// error of each way out.

#include "runtime/script_forms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "tests/support/case_names.h"
#include "tests/unit/fake_system_calls.h"

namespace runtime {
namespace {

using console::fakes::ScriptedStreams;

// Runs run_script_form over ScriptedStreams, where what each read returns and how each write ends
// are laid down beforehand, then compares the returned status with the bytes that reached standard
// output and standard error. The InputCase table covers frequencies read from standard input, and
// the PagesOfArguments tests cover frequencies given as arguments. The three rows below are the
// literal text a good run prints, so a byte lost or repeated by a retry shows as a difference.
const std::string kHeader = "frequency_mhz\ttop_wire_m\tsection_m\tvertical_m\n";
const std::string kRow37 = "3.7\t81.43\t40.71\t19.76\n";
const std::string kRow35 = "3.5\t86.08\t43.04\t20.89\n";

// The reason comes from strerror at run time, so the expected text follows the wording of the C
// library the test runs on.
std::string error_line(const std::string& what, int error) {
  return "bobtale: " + what + " error: " + std::strerror(error) + "\n";
}

// The empty list of arguments is what makes the form take its frequencies from standard input.
CommandLine table_of_input() { return {CommandAction::kPrintTable, "", {}}; }

struct InputCase {
  const char* name;
  std::deque<ScriptedStreams::Read> reads;
  std::deque<int> stdout_script;
  int status;
  std::string out;
  std::string err;
  std::vector<off_t> seeks;  // where a stopped table leaves a seekable input
  // Standard input is a terminal, and one that has hung up.
  bool terminal = false;
  bool hung_up = false;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// InputCase. Without it a failure would print the raw bytes of the case.
void PrintTo(const InputCase& c, std::ostream* out) { *out << c.name; }

class TableOfInput : public testing::TestWithParam<InputCase> {};

TEST_P(TableOfInput, AnswersEachLineAndEndsWithItsStatus) {
  const InputCase& c = GetParam();
  ScriptedStreams calls;
  calls.reads = c.reads;
  calls.script[STDOUT_FILENO] = c.stdout_script;
  calls.input_is_terminal = c.terminal;
  calls.hung_up = c.hung_up;
  EXPECT_EQ(run_script_form(table_of_input(), calls), c.status);
  EXPECT_EQ(calls.written[STDOUT_FILENO], c.out);
  EXPECT_EQ(calls.written[STDERR_FILENO], c.err);
  EXPECT_EQ(calls.seeks, c.seeks);
}

using Read = ScriptedStreams::Read;

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Table, TableOfInput,
    testing::Values(
        InputCase{"one read", {Read{"3.5\n3.7\n"}}, {}, 0, kHeader + kRow35 + kRow37, "", {}},
        InputCase{"lines split across reads", {Read{"3"}, Read{".5\n3."}, Read{"7"}, Read{"\n"}},
                  {}, 0, kHeader + kRow35 + kRow37, "", {}},
        InputCase{"a CR before a split LF", {Read{"3.5\r"}, Read{"\n3.7\r"}}, {}, 0,
                  kHeader + kRow35 + kRow37, "", {}},
        InputCase{"reads interrupted", {Read{"", EINTR}, Read{"3.5\n"}, Read{"", EINTR}}, {}, 0,
                  kHeader + kRow35, "", {}},
        InputCase{"a non-blocking input waited for", {Read{"", EAGAIN}, Read{"3.7"}}, {}, 0,
                  kHeader + kRow37, "", {}},
        InputCase{"a read error after a line", {Read{"3.5\n"}, Read{"", EIO}}, {}, 1,
                  kHeader + kRow35, error_line("read", EIO), {}},
        // Writes interrupted, short, and on a full non-blocking output.
        InputCase{"writes interrupted and short", {Read{"3.5\n3.7\n"}},
                  {-EINTR, 5, -EINTR, 3, -EAGAIN, 1}, 0, kHeader + kRow35 + kRow37, "", {}},
        InputCase{"a full device", {Read{"3.5\n"}}, {-ENOSPC}, 1, "",
                  error_line("write", ENOSPC), {}},
        InputCase{"a failure in the middle of a line", {Read{"3.5\n3.7\n"}}, {static_cast<int>(kHeader.size()), 4, -EIO},
                  1, kHeader + kRow35.substr(0, 4), error_line("write", EIO), {-4}},
        InputCase{"a write that takes nothing", {Read{"3.5\n"}}, {0}, 1, "", error_line("write", EIO),
                  {}},
        InputCase{"a closed pipe", {Read{"3.5\n"}}, {static_cast<int>(kHeader.size()), -EPIPE}, 141, kHeader, "", {}},
        // A stop hands back the bytes read after the line it stopped at.
        InputCase{"a refused line", {Read{"3.5\n3,7\n3.7\nrest\n"}}, {}, 1, kHeader + kRow35,
                  "bobtale: not a frequency in MHz: '3,7'\n", {-9}},
        InputCase{"a run-time error", {Read{"1E39\n3.7"}}, {}, 1, kHeader,
                  "bobtale: 1E39: Error 6  at pgm-ctr: 175\n", {-3}},
        InputCase{"a refused last line", {Read{"3.7\n"}, Read{"x"}}, {}, 1, kHeader + kRow37,
                  "bobtale: not a frequency in MHz: 'x'\n", {}}),
    test_support::named_by(&InputCase::name));
// clang-format on

// Standard input a terminal: its hang-up ends the table with 129, quietly,
// whether it comes as the end of input or as a read error (EIO), whatever
// became of SIGHUP; the answers before it are written. A live terminal's
// end (Ctrl+D) is the table's end, its read error a read error.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Terminal, TableOfInput,
    testing::Values(
        InputCase{"a hang-up as a read error", {Read{"3.5\n"}, Read{"", EIO}}, {}, 129,
                  kHeader + kRow35, "", {}, true, true},
        InputCase{"a hang-up as the end of input", {Read{"3.5\n3."}}, {}, 129, kHeader + kRow35,
                  "", {}, true, true},
        InputCase{"a live terminal's read error", {Read{"3.5\n"}, Read{"", EIO}}, {}, 1,
                  kHeader + kRow35, error_line("read", EIO), {}, true, false},
        InputCase{"a live terminal's end", {Read{"3.5\n3.7"}}, {}, 0, kHeader + kRow35 + kRow37,
                  "", {}, true, false},
        // A pipe whose writer has gone polls as POLLHUP too: its end is an end.
        InputCase{"a pipe's end", {Read{"3.5\n"}}, {}, 0, kHeader + kRow35, "", {}, false, true}),
    test_support::named_by(&InputCase::name));
// clang-format on

// A frequency padded with blanks to `length` bytes.
std::string padded_3_7(std::size_t length) { return std::string(length - 3, ' ') + "3.7"; }

const std::string kForty(40, '1');

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    LongLines, TableOfInput,
    testing::Values(
        // The longest line, its CR LF split across reads, is a frequency.
        InputCase{"255 bytes then CR LF", {Read{padded_3_7(255) + "\r"}, Read{"\n3.5\n"}}, {}, 0,
                  kHeader + kRow37 + kRow35, "", {}},
        InputCase{"255 bytes at the end", {Read{padded_3_7(255)}}, {}, 0, kHeader + kRow37, "", {}},
        // One byte more is refused, whole in one read or in pieces; the
        // message shows the line cut.
        InputCase{"256 bytes in one read", {Read{std::string(256, '1') + "\n3.7\n"}}, {}, 1,
                  kHeader, "bobtale: not a frequency in MHz: '" + kForty + "...'\n", {-4}},
        InputCase{"256 blanks", {Read{std::string(256, ' ') + "\n3.7\n"}}, {}, 1, kHeader,
                  "bobtale: not a frequency in MHz: '" + std::string(40, ' ') + "...'\n", {-4}},
        // In pieces it is refused at its 256th byte, the rest left unread.
        InputCase{"a long line in pieces", {Read{std::string(200, '1')}, Read{std::string(200, '1') + "\n3.7\n"}},
                  {}, 1, kHeader, "bobtale: not a frequency in MHz: '" + kForty + "...'\n", {-149}},
        InputCase{"256 bytes then a CR without LF",
                  {Read{std::string(255, '1') + "\r"}, Read{"x\n"}}, {}, 1, kHeader,
                  "bobtale: not a frequency in MHz: '" + kForty + "...'\n", {-1}},
        InputCase{"a long last line", {Read{"3.7\n"}, Read{std::string(300, '1')}}, {}, 1,
                  kHeader + kRow37, "bobtale: not a frequency in MHz: '" + kForty + "...'\n", {-44}},
        // Control bytes in a refused line are shown escaped.
        InputCase{"escapes in a line", {Read{"\x1b]2;x\x07\n"}}, {}, 1, kHeader,
                  "bobtale: not a frequency in MHz: '\\033]2;x\\007'\n", {}}),
    test_support::named_by(&InputCase::name));
// clang-format on

// A file, always ready: the answers go out in blocks of 64 KiB, after the
// header's own write; a producer that writes a line at a time gets each
// answer before its next line is read.
TEST(TableOfInput, WritesItsAnswersInBlocksUnlessTheInputWouldWait) {
  std::string lines;
  std::string table = kHeader;
  for (int i = 0; i < 10000; ++i) {
    lines += "3.5\n3.7\n";
    table += kRow35 + kRow37;
  }
  ScriptedStreams file;
  file.reads = {Read{lines}};
  EXPECT_EQ(run_script_form(table_of_input(), file), 0);
  EXPECT_EQ(file.written[STDOUT_FILENO], table);
  // Whole lines, a block written before the next line would take it past
  // 64 KiB.
  const std::size_t lines_a_block = 65536 / kRow35.size();
  const int blocks = static_cast<int>((20000 + lines_a_block - 1) / lines_a_block);
  EXPECT_EQ(file.write_calls[STDOUT_FILENO], 1 + blocks);
  EXPECT_EQ(file.largest_write[STDOUT_FILENO], lines_a_block * kRow35.size());

  ScriptedStreams producer;
  producer.input_waits = true;
  producer.reads = {Read{"3.5\n"}, Read{"3.7\n"}};
  EXPECT_EQ(run_script_form(table_of_input(), producer), 0);
  EXPECT_EQ(producer.written[STDOUT_FILENO], kHeader + kRow35 + kRow37);
  EXPECT_EQ(producer.write_calls[STDOUT_FILENO], 3);
}

// Answers held while the input is ready are written before every wait for
// input, whatever the readiness check said: a read that finds the input
// empty after all (EAGAIN on a non-blocking input) writes them before it
// waits, so that a producer that waits for its answer gets it.
TEST(TableOfInput, WritesWhatIsHeldBeforeWaitingAfterAReadThatFoundNothing) {
  ScriptedStreams calls;
  calls.reads = {Read{"3.5\n"}, Read{"", EAGAIN}, Read{"3.7\n"}};
  EXPECT_EQ(run_script_form(table_of_input(), calls), 0);
  EXPECT_EQ(calls.written[STDOUT_FILENO], kHeader + kRow35 + kRow37);
  EXPECT_EQ(calls.output_at_waits, std::vector<std::string>{kHeader + kRow35});
}

// A block that fails leaves a seekable input just after the line of the
// first answer in it that was not wholly written.
TEST(TableOfInput, AFailedBlockLeavesTheInputAfterTheFirstLineNotWritten) {
  ScriptedStreams calls;
  calls.reads = {Read{"3.5\n\n3.7\n14.2\n"}};
  calls.script[STDOUT_FILENO] = {static_cast<int>(kHeader.size()),
                                 static_cast<int>(kRow35.size()) + 2, -EIO};
  EXPECT_EQ(run_script_form(table_of_input(), calls), 1);
  EXPECT_EQ(calls.written[STDOUT_FILENO], kHeader + kRow35 + kRow37.substr(0, 2));
  EXPECT_EQ(calls.written[STDERR_FILENO], error_line("write", EIO));
  EXPECT_EQ(calls.seeks, std::vector<off_t>{-5});
}

TEST(PagesOfArguments, AreWrittenOneWriteEachAndNeverReadTheInput) {
  ScriptedStreams calls;
  // A line is ready on standard input, so a form that read it would leave the queue empty.
  calls.reads = {Read{"q\n"}};
  EXPECT_EQ(run_script_form({CommandAction::kPrintPages, "", {"3.5", "3.7"}}, calls), 0);
  EXPECT_EQ(calls.reads.size(), 1u) << "standard input was read";
  const std::string& out = calls.written[STDOUT_FILENO];
  EXPECT_NE(out.find("86.08 m."), std::string::npos);
  // 86.08 belongs to 3.5 and 81.43 to 3.7, so the pages follow the order of the arguments.
  EXPECT_LT(out.find("86.08 m."), out.find("81.43 m."));
  EXPECT_EQ(calls.written[STDERR_FILENO], "");
}

TEST(PagesOfArguments, ARefusedOneStopsAllBeforeAnyOutput) {
  ScriptedStreams calls;
  // The bad argument comes last, and still no page of the two good ones is written: the arguments
  // are all checked before output starts. The status is 2 here, but 1 for a line refused on
  // standard input.
  EXPECT_EQ(run_script_form({CommandAction::kPrintPages, "", {"3.5", "3.7", "7 MHz"}}, calls), 2);
  EXPECT_EQ(calls.written[STDOUT_FILENO], "");
  EXPECT_EQ(calls.written[STDERR_FILENO], "bobtale: not a frequency in MHz: '7 MHz'\n");
}

TEST(PagesOfArguments, ARunTimeErrorLeavesTheStateForTheNextRun) {
  // The error of one run is no pending fault of the next.
  for (int run = 0; run < 2; ++run) {
    // Fresh streams for each run leave only the program's own state to carry an error over.
    ScriptedStreams calls;
    EXPECT_EQ(run_script_form({CommandAction::kPrintTable, "", {"1E-37", "3.7"}}, calls), 1);
    // 1E-37 is accepted as a number and fails only in the calculation, so the header is already
    // out. The 3.7 after it gets no row.
    EXPECT_EQ(calls.written[STDOUT_FILENO], kHeader);
    EXPECT_EQ(calls.written[STDERR_FILENO], "bobtale: 1E-37: Error 6  at pgm-ctr: 229\n");
  }
  ScriptedStreams calls;
  // After two failed runs a good frequency must still give its row and status 0.
  EXPECT_EQ(run_script_form({CommandAction::kPrintTable, "", {"3.7"}}, calls), 0);
  EXPECT_EQ(calls.written[STDOUT_FILENO], kHeader + kRow37);
}

}  // namespace
}  // namespace runtime
