#include "runtime/command_line.h"

#include <getopt.h>

#include <climits>
#include <cstring>
#include <optional>

#include "console/numbers/number_syntax.h"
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

CommandLine read_command_line(int argc, const char* const* argv) {
  // No argument: the calculator runs, and nothing is allocated before its
  // start-up checks, which report a memory too small to run in.
  if (argc <= 1) return CommandLine{};
  return parse_command_line(
      std::span<const char* const>(argv + 1, static_cast<std::size_t>(argc - 1)));
}

}  // namespace runtime
