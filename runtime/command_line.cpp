#include "runtime/command_line.h"

#include <poll.h>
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

enum class WriteResult { kWritten, kPipeClosed, kFailed };

// Waits until `fd` takes bytes again (another program may have made it
// non-blocking); false with errno set when the wait fails.
bool wait_until_writable(console::SystemCalls& calls, int fd) {
  for (;;) {
    pollfd watch{fd, POLLOUT, 0};
    if (calls.poll(&watch, 1, -1) >= 0) return true;
    if (errno != EINTR) return false;
  }
}

// Writes every byte to `fd`, going on after short writes, EINTR and a full
// non-blocking output; on a failure errno tells why.
WriteResult write_all(console::SystemCalls& calls, int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = calls.write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      if ((errno == EAGAIN || errno == EWOULDBLOCK) && wait_until_writable(calls, fd)) continue;
      return errno == EPIPE ? WriteResult::kPipeClosed : WriteResult::kFailed;
    }
    if (n == 0) {  // no progress and no reason given: report it rather than spin
      errno = EIO;
      return WriteResult::kFailed;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return WriteResult::kWritten;
}

// Prints `text` on standard output and returns the exit status: done, or the
// status of the failure, reported on standard error.
int print_answer(console::SystemCalls& calls, std::string_view text) {
  switch (write_all(calls, STDOUT_FILENO, text)) {
    case WriteResult::kWritten: return kStatusDone;
    case WriteResult::kPipeClosed: return kStatusPipeClosed;
    case WriteResult::kFailed: break;
  }
  const std::string report =
      std::string(kProgramName) + ": write error: " + std::strerror(errno) + "\n";
  // Ignored: with standard error failing too, the status is all that is left.
  (void)write_all(calls, STDERR_FILENO, report);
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
    case CommandAction::kReject:
      // Ignored: the status tells of the unknown argument even when standard
      // error cannot.
      (void)write_all(calls, STDERR_FILENO, unknown_argument_text(command.unknown_argument));
      return kStatusUsage;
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
