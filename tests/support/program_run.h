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

// Runs argv (argv[0] a path) with $BOBTALE naming the program and TERM an
// ordinary terminal's, collects both outputs until they end and the status.
// A run that outlasts the deadline is killed and the test fails.
ProgramRun run_captured(const std::vector<std::string>& argv, const RunOptions& options);

// Runs $BOBTALE_BINARY with these arguments.
ProgramRun run_program(const std::vector<std::string>& arguments, Output output = Output::kPipe,
                       bool ignore_sigpipe = false);

// Runs a command line with /bin/sh, `input` on its standard input.
ProgramRun run_shell(const std::string& script, std::string_view input = {});

}  // namespace test_support
