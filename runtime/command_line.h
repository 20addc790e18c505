// The command line: what the arguments ask for. The texts of the answers
// are in command_texts.h, printing them and their exit statuses in
// command_answers.h.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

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

// Reads main's arguments (the program's name first) by parse_command_line;
// without arguments the calculator runs, and nothing is allocated.
CommandLine read_command_line(int argc, const char* const* argv);

}  // namespace runtime
