// The command line: what the arguments ask for, the texts of the answers,
// and printing them.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/system/system_calls.h"
#include "console/system/write_status.h"

namespace runtime {

// What the arguments ask the program to do.
enum class CommandAction {
  kRunProgram,    // no frequency and no option but --: the calculator runs
  kPrintHelp,     // -h, --help
  kPrintVersion,  // -V, --version
  kReject,        // an option the program does not know, or arguments it cannot take
  kPrintPages,    // frequencies: their result pages as plain pages
  kPrintTable,    // -t, --table: the table of the frequencies or of standard input
  kRejectFeet,    // -f, --feet without --table: the pages are in metres only
};

// The unit of the table's lengths.
enum class LengthUnit {
  kMetres,  // --metres, the default: the digits the result page shows
  kFeet,    // -f, --feet: feet with two decimals
};

struct CommandLine {
  CommandAction action = CommandAction::kRunProgram;
  std::string unknown_argument;          // the first argument rejected, for `reject`
  std::vector<std::string> frequencies;  // the frequency arguments, in order, as given
  // The unit of the table: the last of --feet and --metres given.
  LengthUnit unit = LengthUnit::kMetres;
  friend bool operator==(const CommandLine&, const CommandLine&) = default;
};

// Reads the arguments that follow the program's name, with GNU getopt_long:
// short and long options, unambiguous abbreviations of the long ones, and
// "--" ending the options. An argument that begins with "-" and is a negative
// number is a frequency, not an option. Every option must be known, else the
// first unknown one is rejected; --help and --version take no frequency (the
// first frequency is rejected), and the first of them decides. Of --feet and
// --metres the last one given holds; feet without --table are refused.
CommandLine parse_command_line(std::span<const char* const> arguments);

// The usage printed by --help on standard output.
std::string help_text();
// The lines printed by --version: "bobtale <version>", the copyright and the
// licence.
std::string version_text();
// The two lines printed on standard error for an unknown argument.
std::string unknown_argument_text(std::string_view argument);
// The two lines printed on standard error for --feet without --table.
std::string feet_without_table_text();

// Prints `text` on standard output and returns the exit status: 0, 1 when
// standard output fails (with one line on standard error), 141 when standard
// output is a closed pipe (quietly, as a process ended by SIGPIPE).
int print_on_standard_output(console::SystemCalls& calls, std::string_view text);

// Returns the exit status of a write to standard output that ended with
// `status` (errno `error` for a failure) by exit_status_of_write: 0 when
// written, 141 quietly for a closed pipe, 129 quietly for a terminal that
// hung up, else 1 after the line "bobtale: write error: <reason>" on
// standard error.
int write_status(console::SystemCalls& calls, console::WriteStatus status, int error);

// Prints the answer to a command line that asks for the help, the version or
// is rejected, and returns the exit status: 0 after the help or the version,
// 2 after an unknown argument or feet without a table, or the status of a
// failed output as print_on_standard_output says.
int answer_command_line(const CommandLine& command, console::SystemCalls& calls);

// Reads main's arguments (the program's name first) by parse_command_line;
// without arguments the calculator runs, and nothing is allocated.
CommandLine read_command_line(int argc, const char* const* argv);

}  // namespace runtime
