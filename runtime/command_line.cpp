#include "runtime/command_line.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "runtime/version.h"

namespace runtime {
namespace {

// Exit statuses of the command line's answers.
constexpr int kStatusDone = 0;          // the help or the version was printed
constexpr int kStatusWriteError = 1;    // standard output failed
constexpr int kStatusUsage = 2;         // an unknown argument
constexpr int kStatusPipeClosed = 141;  // 128 + SIGPIPE: nobody reads standard output

constexpr std::string_view kHelpOption = "--help";
constexpr std::string_view kVersionOption = "--version";

constexpr std::string_view kHelpBody =
    "Draws the BOBTALE curtain antenna, three vertical wires hanging from one\n"
    "top wire, with its three lengths in metres for a frequency typed in MHz.\n"
    "\n"
    "Keys while the frequency is typed: the printable characters (at most 255),\n"
    "Backspace or Left to erase the last one, Esc to erase the line, Enter to\n"
    "end it. A negative frequency ends the program. On the result page Q or q\n"
    "ends it, any other key starts a new calculation.\n"
    "\n"
    "When standard input is not a terminal, keys are read from it; when standard\n"
    "output is not a terminal, or TERM is dumb, each page is written as plain\n"
    "text lines. For example:\n"
    "  echo 3.7 | bobtale\n"
    "\n"
    "Options:\n"
    "  --help     print this help and exit\n"
    "  --version  print the version and exit\n"
    "\n"
    "Exit status: 0 after Q, q, a negative frequency or the end of the input;\n"
    "1 after a run-time error report, a failed start-up check or an I/O error;\n"
    "2 for an unknown argument; 128+n after signal n (129 when the terminal\n"
    "hangs up, 141 when the output is a closed pipe).\n";

// Writes `text` to `fd` through the terminal layer's write, which goes on
// after short writes, EINTR and a full non-blocking output.
console::WriteStatus write_text(console::SystemCalls& calls, int fd, std::string_view text,
                                int& error) {
  console::Terminal output(calls, STDIN_FILENO, fd);
  const console::WriteStatus status = output.write_all(text);
  error = output.last_error();
  return status;
}

// Prints `text` on standard output and returns the exit status: done, or the
// status of the failure, reported on standard error.
int print_answer(console::SystemCalls& calls, std::string_view text) {
  int error = 0;
  switch (write_text(calls, STDOUT_FILENO, text, error)) {
    case console::WriteStatus::kWritten:
    case console::WriteStatus::kInterrupted: return kStatusDone;  // no events are watched
    case console::WriteStatus::kBrokenPipe: return kStatusPipeClosed;
    case console::WriteStatus::kHungUp:
    case console::WriteStatus::kFailed: break;
  }
  const std::string report =
      std::string(kProgramName) + ": write error: " + std::strerror(error) + "\n";
  // Ignored: with standard error failing too, the status is all that is left.
  (void)write_text(calls, STDERR_FILENO, report, error);
  return kStatusWriteError;
}

}  // namespace

CommandLine parse_command_line(std::span<const char* const> arguments) {
  for (const char* argument : arguments) {
    const std::string_view text = argument;
    if (text != kHelpOption && text != kVersionOption) {
      return {CommandAction::kReject, std::string(text)};
    }
  }
  if (arguments.empty()) return {};
  return {std::string_view(arguments.front()) == kHelpOption ? CommandAction::kPrintHelp
                                                             : CommandAction::kPrintVersion,
          {}};
}

std::string help_text() {
  return "Usage: " + std::string(kProgramName) + " [--help | --version]\n\n" +
         std::string(kHelpBody);
}

std::string version_text() {
  return std::string(kProgramName) + " " + std::string(kVersion) + "\n";
}

std::string unknown_argument_text(std::string_view argument) {
  const std::string name(kProgramName);
  return name + ": unknown argument '" + std::string(argument) + "'\n" + "Try '" + name +
         " --help' for more information.\n";
}

int answer_command_line(const CommandLine& command, console::SystemCalls& calls) {
  switch (command.action) {
    case CommandAction::kPrintHelp: return print_answer(calls, help_text());
    case CommandAction::kPrintVersion: return print_answer(calls, version_text());
    case CommandAction::kReject: {
      // Ignored: the status tells of the unknown argument even when standard
      // error cannot.
      int error = 0;
      (void)write_text(calls, STDERR_FILENO, unknown_argument_text(command.unknown_argument),
                       error);
      return kStatusUsage;
    }
    case CommandAction::kRunProgram: break;
  }
  return kStatusDone;
}

void act_on_command_line(int argc, const char* const* argv) {
  const std::span<const char* const> arguments =
      argc > 1 ? std::span<const char* const>(argv + 1, static_cast<std::size_t>(argc - 1))
               : std::span<const char* const>();
  const CommandLine command = parse_command_line(arguments);
  if (command.action == CommandAction::kRunProgram) return;
  std::exit(answer_command_line(command, console::real_system_calls()));
}

}  // namespace runtime
