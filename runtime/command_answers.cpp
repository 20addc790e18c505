#include "runtime/command_answers.h"

#include <unistd.h>

#include "console/system/standard_error.h"
#include "console/system/whole_write.h"
#include "runtime/command_texts.h"
#include "runtime/decisions/exit_status.h"

namespace runtime {

int print_on_standard_output(console::SystemCalls& calls, std::string_view text) {
  int error = 0;
  const console::WriteStatus status = console::write_whole(calls, STDOUT_FILENO, text, error);
  return exit_status_after_write(calls, status, error);
}

int exit_status_after_write(console::SystemCalls& calls, console::WriteStatus status, int error) {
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

}  // namespace runtime
