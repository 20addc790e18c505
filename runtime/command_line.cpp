#include "runtime/command_line.h"

#include <getopt.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <optional>

#include "console/numbers/number_syntax.h"
#include "console/system/standard_error.h"
#include "console/system/whole_write.h"
#include "runtime/decisions/exit_status.h"
#include "runtime/decisions/shown_input.h"
#include "runtime/version.h"

namespace runtime {
namespace {

// The options, short and long; none takes a value. --metres has no short
// form: getopt_long hands it on as a value beyond every letter.
constexpr char kShortOptions[] = "fhtV";
constexpr int kMetresOption = UCHAR_MAX + 1;
constexpr option kLongOptions[] = {
    {"feet", no_argument, nullptr, 'f'},
    {"help", no_argument, nullptr, 'h'},
    {"metres", no_argument, nullptr, kMetresOption},
    {"table", no_argument, nullptr, 't'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

constexpr std::string_view kUsage =
    " [FREQUENCY]...\n"
    "  or:  bobtale --table [--feet | --metres] [FREQUENCY]...\n"
    "  or:  bobtale --help | --version\n";

constexpr std::string_view kHelpBody =
    "Draws the BOBTALE curtain antenna, three vertical wires hanging from one\n"
    "top wire, with its three lengths in metres for a frequency in MHz.\n"
    "\n"
    "For scripts, give the frequencies as arguments: each result page is written\n"
    "as plain text. With --table, one tab-separated line is written for each\n"
    "frequency instead, after a header line; without FREQUENCY arguments the\n"
    "table reads the frequencies from standard input, one a line. For example:\n"
    "  bobtale 3.5 3.7 7.1\n"
    "  bobtale -t < freqs.txt\n"
    "With --feet the table gives the lengths in feet instead (top_wire_ft,\n"
    "section_ft, vertical_ft), converted exactly and rounded once to two\n"
    "decimals; for an aligned table:\n"
    "  bobtale -t -f < freqs.txt | column -t\n"
    "A FREQUENCY must be one number in MHz, written as the entry reads it (3.7,\n"
    "7.05, 14E0), greater than zero, with nothing else but blanks around it:\n"
    "3,7 or '7 MHz' is refused, never read as something else.\n"
    "\n"
    "Without arguments the calculator runs on the terminal. Keys while the\n"
    "frequency is typed: the printable characters (at most 255), Backspace or\n"
    "Left to erase the last one, Esc to erase the line, Enter to end it. A\n"
    "negative frequency ends the program. On the result page Q or q ends it, any\n"
    "other key starts a new calculation.\n"
    "\n"
    "When standard input is not a terminal, keys are read from it; when standard\n"
    "output is not a terminal, or TERM is dumb, each page is written as plain\n"
    "text lines. For example:\n"
    "  echo 3.7 | bobtale\n"
    "These are still keys: after a result page the next key answers the page, so\n"
    "of a second frequency on the next line the first character is taken as that\n"
    "answer (3.6 is read as .6). Give a script's frequencies as arguments or to\n"
    "--table instead.\n"
    "\n"
    "Options:\n"
    "  -t, --table    one line per frequency: frequency_mhz, top_wire_m,\n"
    "                 section_m and vertical_m, the lengths as the page shows them\n"
    "  -f, --feet     with --table: the lengths in feet, two decimals\n"
    "      --metres   with --table: the lengths in metres (the default); of\n"
    "                 --feet and --metres the last one given holds\n"
    "  -h, --help     print this help and exit\n"
    "  -V, --version  print the version and exit\n"
    "  --             end of the options: every argument after it is a frequency\n"
    "\n"
    "Exit status: 0 after Q, q, a negative frequency, the end of the input, or\n"
    "when every FREQUENCY is answered;\n"
    "1 after a run-time error report, a failed start-up check, an I/O error or a\n"
    "refused line of table input; 2 for an unknown argument, a refused\n"
    "frequency argument or --feet without --table; 128+n after signal n (129\n"
    "when the terminal hangs up, 141 when the output is a closed pipe).\n";

constexpr std::string_view kCopyrightHolder = "The bobtale developers";
constexpr std::string_view kLicenceLines =
    "License MIT: <https://opensource.org/licenses/MIT>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

// Whether an argument that begins with "-" is a negative number, and so a
// frequency rather than options.
bool is_negative_number(const char* argument) {
  if (argument[0] != '-') return false;
  const std::optional<console::WholeNumber> number = console::parse_whole_number_text(argument);
  return number && number->text.front() == '-';
}

// Whether an argument is a group of short options with a letter that is no
// option of the program.
bool has_unknown_letter(std::string_view argument) {
  return argument.size() > 1 && argument[0] == '-' && argument[1] != '-' &&
         argument.find_first_not_of(kShortOptions, 1) != std::string_view::npos;
}

// The argument that getopt_long found no option in, whole: a long option
// (unknown, ambiguous or given a value) is the one getopt_long has just
// passed; a short one is in the first group of short options, scanned in
// order, that holds an unknown letter.
std::string unknown_option(const std::vector<char*>& argv, std::span<const char* const> arguments) {
  const bool long_form =
      optopt == 0 || optopt > UCHAR_MAX || std::strchr(kShortOptions, optopt) != nullptr;
  if (long_form && optind >= 1 && static_cast<std::size_t>(optind) <= argv.size()) {
    return argv[static_cast<std::size_t>(optind) - 1];
  }
  for (const char* argument : arguments) {
    if (std::string_view(argument) == "--") break;
    if (!is_negative_number(argument) && has_unknown_letter(argument)) return argument;
  }
  return std::string("-") + static_cast<char>(optopt);
}

}  // namespace

CommandLine parse_command_line(std::span<const char* const> arguments) {
  // getopt_long reorders its vector: a copy, after a name of the program.
  // A negative number is handed to it without its minus, so that it is no
  // option, and gets it back afterwards.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(kProgramName.data()));
  std::vector<const char*> negative_numbers;
  for (const char* argument : arguments) {
    if (is_negative_number(argument)) {
      negative_numbers.push_back(argument + 1);
      argv.push_back(const_cast<char*>(argument + 1));
    } else {
      argv.push_back(const_cast<char*>(argument));
    }
  }
  const int argc = static_cast<int>(argv.size());
  argv.push_back(nullptr);

  optind = 0;  // a full restart of the scan (GNU)
  opterr = 0;  // the program's own messages instead of getopt's
  CommandLine command;
  bool table = false;
  LengthUnit unit = LengthUnit::kMetres;
  std::optional<CommandAction> answer;  // the first of --help and --version
  for (;;) {
    const int found = getopt_long(argc, argv.data(), kShortOptions, kLongOptions, nullptr);
    if (found == -1) break;
    switch (found) {
      case 'h':
        if (!answer) answer = CommandAction::kPrintHelp;
        break;
      case 'V':
        if (!answer) answer = CommandAction::kPrintVersion;
        break;
      case 't': table = true; break;
      case 'f': unit = LengthUnit::kFeet; break;
      case kMetresOption: unit = LengthUnit::kMetres; break;
      default:
        if (command.action != CommandAction::kReject) {
          command.action = CommandAction::kReject;
          command.unknown_argument = unknown_option(argv, arguments);
        }
        break;
    }
  }
  if (command.action == CommandAction::kReject) return command;
  for (int i = optind; i < argc; ++i) {
    const char* operand = argv[static_cast<std::size_t>(i)];
    for (const char* negative : negative_numbers) {
      if (operand == negative) --operand;  // the minus given back
    }
    command.frequencies.emplace_back(operand);
  }
  if (answer) {
    if (!command.frequencies.empty()) return {CommandAction::kReject, command.frequencies[0], {}};
    return {*answer, {}, {}};
  }
  // The pages are in metres only: feet asked for them are a usage error.
  if (unit == LengthUnit::kFeet && !table) return {CommandAction::kRejectFeet, {}, {}};
  command.unit = unit;
  if (table) {
    command.action = CommandAction::kPrintTable;
  } else if (!command.frequencies.empty()) {
    command.action = CommandAction::kPrintPages;
  }
  return command;
}

std::string help_text() {
  return "Usage: " + std::string(kProgramName) + std::string(kUsage) + "\n" +
         std::string(kHelpBody);
}

std::string version_text() {
  return std::string(kProgramName) + " " + std::string(kVersion) + "\n" + "Copyright (C) " +
         std::string(kCopyrightYear) + " " + std::string(kCopyrightHolder) + "\n" +
         std::string(kLicenceLines);
}

std::string feet_without_table_text() {
  const std::string name(kProgramName);
  return name + ": --feet goes with --table (the pages are in metres)\n" + "Try '" + name +
         " --help' for more information.\n";
}

std::string unknown_argument_text(std::string_view argument) {
  const std::string name(kProgramName);
  return name + ": unknown argument '" + shown_input(argument) + "'\n" + "Try '" + name +
         " --help' for more information.\n";
}

int print_on_standard_output(console::SystemCalls& calls, std::string_view text) {
  int error = 0;
  const console::WriteStatus status = console::write_whole(calls, STDOUT_FILENO, text, error);
  return write_status(calls, status, error);
}

int write_status(console::SystemCalls& calls, console::WriteStatus status, int error) {
  const int exit_status = exit_status_of_write(status);
  if (exit_status == kExitFailure) {
    console::write_to_standard_error(calls, console::error_line("write", error));
  }
  return exit_status;
}

int answer_command_line(const CommandLine& command, console::SystemCalls& calls) {
  switch (command.action) {
    case CommandAction::kPrintHelp: return print_on_standard_output(calls, help_text());
    case CommandAction::kPrintVersion: return print_on_standard_output(calls, version_text());
    case CommandAction::kReject:
      // The status tells of the unknown argument even when standard error
      // cannot.
      console::write_to_standard_error(calls, unknown_argument_text(command.unknown_argument));
      return kExitUsage;
    case CommandAction::kRejectFeet:
      console::write_to_standard_error(calls, feet_without_table_text());
      return kExitUsage;
    case CommandAction::kRunProgram:
    case CommandAction::kPrintPages:
    case CommandAction::kPrintTable: break;
  }
  return kExitNormal;
}

CommandLine read_command_line(int argc, const char* const* argv) {
  // No argument: the calculator runs, and nothing is allocated before its
  // start-up checks, which report a memory too small to run in.
  if (argc <= 1) return CommandLine{};
  return parse_command_line(
      std::span<const char* const>(argv + 1, static_cast<std::size_t>(argc - 1)));
}

}  // namespace runtime
