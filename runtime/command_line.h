// The command line: what the arguments ask for, the texts of the answers,
// and printing them.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "console/terminal.h"

namespace runtime {

// What the arguments ask the program to do.
enum class CommandAction {
  kRunProgram,    // no argument: the calculator runs
  kPrintHelp,     // --help
  kPrintVersion,  // --version
  kReject,        // an argument the program does not know
};

struct CommandLine {
  CommandAction action = CommandAction::kRunProgram;
  std::string unknown_argument;  // the first unknown argument, for `reject`
  friend bool operator==(const CommandLine&, const CommandLine&) = default;
};

// Reads the arguments that follow the program's name. Every argument must be
// --help or --version, else the first one that is not is rejected; the first
// argument then decides.
CommandLine parse_command_line(std::span<const char* const> arguments);

// The usage printed by --help on standard output.
std::string help_text();
// The line printed by --version: "bobtale <version>".
std::string version_text();
// The two lines printed on standard error for an unknown argument.
std::string unknown_argument_text(std::string_view argument);

// Prints the answer to a command line that does not run the program and
// returns the exit status: 0 after the help or the version, 2 after an
// unknown argument, 1 when standard output fails (with one line on standard
// error), 141 when standard output is a closed pipe (quietly, as a process
// ended by SIGPIPE).
int answer_command_line(const CommandLine& command, console::SystemCalls& calls);

// Reads main's arguments; returns when they ask for the program to run,
// otherwise prints the answer and ends the process with its status.
void act_on_command_line(int argc, const char* const* argv);

}  // namespace runtime
