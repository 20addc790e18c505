#pragma once

// The real program run from the test with its standard streams on pipes (or
// on /dev/full, or on a pipe nobody reads), for what it prints off a
// terminal: its answer, its plain pages, its messages and its status.

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/pty_session.h"

namespace test_support {

// Where the program's standard output goes.
enum class Output {
  kPipe,        // a pipe read by the test
  kDeviceFull,  // /dev/full: every write fails with ENOSPC
  kClosedPipe,  // a pipe whose reading end is closed
  kClosed,      // no descriptor at all
};

// What a run printed and how it ended.
struct ProgramRun {
  ExitStatus status;
  std::string out;
  std::string err;
};

struct RunOptions {
  std::string input;  // written to standard input, which is then closed; /dev/null when empty
  Output output = Output::kPipe;
  bool ignore_sigpipe = false;  // SIGPIPE ignored in the child, else at its default
  std::chrono::milliseconds deadline = kDefaultDeadline;
};

// How a run on pipes went, told without the test framework, so that the
// fault sweep, which runs outside any test, takes its runs from here too.
struct PipeRun {
  ProgramRun run;
  bool ended_in_time = false;  // else it was killed at the deadline
  std::string failure;  // what went wrong around the run (a call, the deadline); empty when nothing
};

// Runs argv (argv[0] a path) with TERM an ordinary terminal's and, when
// `program` is not empty, $BOBTALE naming it; writes the input as the run
// takes it, collects both outputs until they end, then the status. A run
// that outlasts the deadline is killed.
PipeRun run_on_pipes(const std::vector<std::string>& argv, const RunOptions& options,
                     const std::string& program = {});

// run_on_pipes with $BOBTALE naming the program; whatever went wrong around
// the run (the deadline included) fails the test.
ProgramRun run_captured(const std::vector<std::string>& argv, const RunOptions& options);

// A file under /tmp that holds `text`, removed with the object; its path is
// empty when it could not be made.
class TemporaryFile {
 public:
  explicit TemporaryFile(std::string_view text);
  ~TemporaryFile();
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Runs $BOBTALE_BINARY with these arguments.
ProgramRun run_program(const std::vector<std::string>& arguments, Output output = Output::kPipe,
                       bool ignore_sigpipe = false);

// Runs a command line with /bin/sh, `input` on its standard input.
ProgramRun run_shell(const std::string& script, std::string_view input = {});

}  // namespace test_support
