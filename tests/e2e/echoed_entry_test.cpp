// The entry of plain pages seen on the terminal the keys come from: with
// standard output in a file, or on a dumb terminal, the introduction and the
// typed characters show on the terminal, and the file holds exactly the
// plain pages. Keys from a pipe, or a terminal open only for reading, leave
// the terminal untouched.

#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/case_names.h"
#include "tests/support/page_pictures.h"
#include "tests/support/program_pages.h"
#include "tests/support/pty_session.h"

namespace test_support {
namespace {

// The result page for 3.7 MHz as a plain page: its rows without their
// trailing blanks up to the last that shows anything, then an empty line.
std::string plain_result_page() {
  std::size_t rows = kResultPage37Picture.size();
  while (rows > 0 && kResultPage37Picture[rows - 1].empty()) --rows;
  std::string page;
  for (std::size_t row = 0; row < rows; ++row) page += kResultPage37Picture[row] + "\n";
  return page + "\n";
}

// A file for the program's standard output, removed at the end.
class OutputFile {
 public:
  OutputFile() {
    std::string name = testing::TempDir() + "bobtale-echo-XXXXXX";
    const int fd = ::mkstemp(name.data());
    EXPECT_GE(fd, 0);
    if (fd >= 0) ::close(fd);
    path_ = name;
  }
  ~OutputFile() { ::unlink(path_.c_str()); }
  const std::string& path() const { return path_; }
  std::string contents() const {
    std::ifstream in(path_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  std::string path_;
};

bool in_raw_input(const PtySession& session) {
  const std::optional<termios> modes = session.termios_now();
  return modes && (modes->c_lflag & ECHO) == 0;
}

struct EchoCase {
  const char* name;
  const char* script;  // run by /bin/sh with the output file as $0
  bool output_to_file;
  bool backspace;  // erasing by BS SP BS, else the line anew on a fresh line
};

class EchoedEntry : public testing::TestWithParam<EchoCase> {};

// Typed one key at a time, each seen before the next: 3 . 9, Backspace, 7,
// Enter, q.
TEST_P(EchoedEntry, ShowsTheIntroductionAndTheTypedLine) {
  const EchoCase& c = GetParam();
  OutputFile file;
  PtySession session(std::vector<std::string>{"/bin/sh", "-c", c.script, file.path()});
  ASSERT_TRUE(wait_for_prompt(session));
  session.type("3.");
  ASSERT_TRUE(session.wait_until("3. echoed", [&] { return at_prompt(session, "3."); }));
  session.type("9");
  ASSERT_TRUE(session.wait_until("3.9 echoed", [&] { return at_prompt(session, "3.9"); }));
  session.type("\x7f");  // Backspace
  const std::string prompt =
      kFrequencyPromptText.substr(0, kFrequencyPromptText.find_last_not_of(' ') + 1);
  if (c.backspace) {
    ASSERT_TRUE(session.wait_until("the 9 erased", [&] { return at_prompt(session, "3."); }));
  } else {
    // The typed line stays as it was; the line as it now stands follows.
    ASSERT_TRUE(session.wait_until("the line anew", [&] {
      return session.row_text(kPromptRow) == prompt + " 3.9" &&
             session.row_text(kPromptRow + 1) == prompt + " 3." &&
             session.cursor_row() == kPromptRow + 1 && session.cursor_column() == kEntryColumn + 2;
    }));
  }
  session.type("7");
  const int line_row = c.backspace ? kPromptRow : kPromptRow + 1;
  ASSERT_TRUE(session.wait_until("3.7 echoed", [&] {
    return session.row_text(line_row) == prompt + " 3.7" &&
           session.cursor_column() == kEntryColumn + 3;
  }));
  session.type("\r");
  if (c.output_to_file) {
    // The line ended: the page went to the file, not here.
    ASSERT_TRUE(session.wait_until("the line ended", [&] {
      return session.cursor_row() == line_row + 1 && session.cursor_column() == 1;
    }));
  } else {
    ASSERT_TRUE(session.wait_until("the plain result page", [&] {
      return session.row_text(session.cursor_row() - 2) == kResultPage37Picture[21];
    }));
  }
  session.type("q");
  EXPECT_EQ(session.wait_exit(), ExitStatus::exited(0));
  if (c.output_to_file) {
    EXPECT_EQ(file.contents(), plain_result_page());
  }
  // Printable text and line ends only; a backspace only where it erases.
  for (const char byte : session.output_bytes()) {
    const auto code = static_cast<unsigned char>(byte);
    const bool allowed =
        code >= 0x20 || code == '\r' || code == '\n' || (c.backspace && code == '\b');
    ASSERT_TRUE(allowed) << "control byte " << int(code) << " on the terminal";
  }
  // The end leaves the shell a line of its own.
  EXPECT_EQ(session.cursor_column(), 1);
  const std::optional<termios> now = session.termios_now();
  ASSERT_TRUE(now.has_value());
  EXPECT_EQ(termios_differences(session.initial_termios(), *now), "");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Outputs, EchoedEntry,
    testing::Values(
        EchoCase{"OutputToAFile", "exec \"$BOBTALE_BINARY\" > \"$0\"", true, true},
        EchoCase{"OutputToAFileOnADumbTerminal",
                 "TERM=dumb exec \"$BOBTALE_BINARY\" > \"$0\"", true, false},
        EchoCase{"DumbTerminal", "TERM=dumb exec \"$BOBTALE_BINARY\"", false, false}),
    named_by(&EchoCase::name));
// clang-format on

// Stopped from outside while typing, with the terminal back in the shell's
// hands, then brought to the foreground and continued, as `fg` does.
TEST(EchoedEntry, AStopEndsTheLineAndTheLineComesBackAfterIt) {
  OutputFile file;
  PtySession::Options options;
  options.shell_takes_terminal_on_stop = true;
  PtySession session(
      std::vector<std::string>{"/bin/sh", "-c", "exec \"$BOBTALE_BINARY\" > \"$0\"", file.path()},
      options);
  ASSERT_TRUE(wait_for_prompt(session));
  session.type("3.");
  ASSERT_TRUE(session.wait_until("3. echoed", [&] { return at_prompt(session, "3."); }));
  session.send_signal(SIGTSTP);
  ASSERT_TRUE(session.wait_until("the job stopped, its line ended", [&] {
    return session.program_stopped() && !session.program_in_foreground() &&
           session.cursor_row() == kPromptRow + 1 && session.cursor_column() == 1;
  }));
  const std::optional<termios> modes = session.termios_now();
  ASSERT_TRUE(modes.has_value());
  EXPECT_EQ(termios_differences(session.initial_termios(), *modes), "");
  session.bring_to_foreground();
  session.send_signal(SIGCONT);
  const std::string line = kFrequencyPromptText + "3.";
  ASSERT_TRUE(session.wait_until("the line again, below", [&] {
    return session.row_text(kPromptRow + 1, true).substr(0, line.size()) == line &&
           session.cursor_row() == kPromptRow + 1 && session.cursor_column() == kEntryColumn + 2;
  }));
  session.type("7\r");
  ASSERT_TRUE(session.wait_until("the line ended", [&] {
    return session.cursor_row() == kPromptRow + 2 && session.cursor_column() == 1;
  }));
  session.type("q");
  EXPECT_EQ(session.wait_exit(), ExitStatus::exited(0));
  EXPECT_EQ(file.contents(), plain_result_page());
}

struct ResizeCase {
  const char* name;
  int columns;        // the width the terminal is resized to at the prompt
  const char* typed;  // typed after the resize
  bool fresh_line;    // a Backspace then writes the line anew, else BS SP BS
};

void PrintTo(const ResizeCase& c, std::ostream* out) { *out << c.name; }

class EchoedEntryResized : public testing::TestWithParam<ResizeCase> {};

// Resized at the prompt, the entry takes the new width: a character is
// taken back by BS SP BS while the line stays within a row, and the line is
// written anew on a fresh line once it no longer does.
TEST_P(EchoedEntryResized, TakesBackAsTheNewWidthAllows) {
  const ResizeCase& c = GetParam();
  OutputFile file;
  PtySession session(
      std::vector<std::string>{"/bin/sh", "-c", "exec \"$BOBTALE_BINARY\" > \"$0\"", file.path()});
  ASSERT_TRUE(wait_for_prompt(session));
  // The resize is taken once the program has read the wake of its signal.
  const long long before = session.program_bytes_read();
  ASSERT_GE(before, 0);
  session.resize(25, c.columns);
  ASSERT_TRUE(session.wait_until("the resize taken", [&] {
    return session.program_bytes_read() > before && session.program_asleep();
  }));
  const std::string line = kFrequencyPromptText + c.typed;
  session.type(c.typed);
  ASSERT_TRUE(session.wait_until("the typed line echoed", [&] {
    return session.output_bytes().size() >= line.size() &&
           session.output_bytes().compare(session.output_bytes().size() - line.size(), line.size(),
                                          line) == 0 &&
           session.program_asleep();
  }));
  const std::size_t shown = session.output_bytes().size();
  session.type("\x7f");
  const std::string typed = c.typed;
  const std::string expected =
      c.fresh_line ? "\r\n" + kFrequencyPromptText + typed.substr(0, typed.size() - 1) : "\b \b";
  EXPECT_TRUE(session.wait_until("the character taken back", [&] {
    return session.output_bytes().size() >= shown + expected.size();
  }));
  EXPECT_EQ(session.output_bytes().substr(shown), expected);
  session.send_signal(SIGTERM);
  EXPECT_EQ(session.wait_exit(), ExitStatus::exited(128 + SIGTERM));
  EXPECT_EQ(session.cursor_column(), 1);
}

// The prompt is 56 characters: 32 typed make 88, past 80 and within 120.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Widths, EchoedEntryResized,
    testing::Values(
        ResizeCase{"Wider", 120, "3.700000000000000000000000000001", false},
        ResizeCase{"Narrower", 40, "3.7", true}),
    named_by(&ResizeCase::name));
// clang-format on

struct UntouchedCase {
  const char* name;
  const char* script;  // run by /bin/sh with the output file as $0
  const char* typed;   // typed on the terminal once it is in raw input; none for a pipe
};

class TerminalUntouched : public testing::TestWithParam<UntouchedCase> {};

TEST_P(TerminalUntouched, WhenTheKeysDoNotComeFromAWritableTerminal) {
  const UntouchedCase& c = GetParam();
  OutputFile file;
  PtySession session(std::vector<std::string>{"/bin/sh", "-c", c.script, file.path()});
  if (*c.typed != '\0') {
    ASSERT_TRUE(session.wait_until("raw input", [&] { return in_raw_input(session); }));
    session.type(c.typed);
  }
  EXPECT_EQ(session.wait_exit(), ExitStatus::exited(0));
  EXPECT_EQ(session.output_bytes(), "");
  EXPECT_EQ(file.contents(), plain_result_page());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Keyboards, TerminalUntouched,
    testing::Values(
        UntouchedCase{"KeysFromAPipe", "printf '3.7\\rq' | \"$BOBTALE_BINARY\" > \"$0\"", ""},
        UntouchedCase{"TerminalOpenForReadingOnly",
                      "exec \"$BOBTALE_BINARY\" < /dev/tty > \"$0\"", "3.7\rq"}),
    named_by(&UntouchedCase::name));
// clang-format on

}  // namespace
}  // namespace test_support
