#include "console/system/system_calls.h"
#include "runtime/command_answers.h"
#include "runtime/command_line.h"
#include "runtime/program.h"
#include "runtime/script_forms.h"
#include "runtime/start_up_checks.h"

int main(int argc, char** argv) {
  // Without arguments the calculator's own start-up checks the memory.
  if (argc > 1) runtime::check_memory(runtime::kScriptFormsMemory);
  const runtime::CommandLine command = runtime::read_command_line(argc, argv);
  switch (command.action) {
    case runtime::CommandAction::kRunProgram: runtime::start_program();
    case runtime::CommandAction::kPrintHelp:
    case runtime::CommandAction::kPrintVersion:
    case runtime::CommandAction::kReject:
    case runtime::CommandAction::kRejectFeet:
      return runtime::answer_command_line(command, console::real_system_calls());
    case runtime::CommandAction::kPrintPages:
    case runtime::CommandAction::kPrintTable:
      return runtime::run_script_form(command, console::real_system_calls());
  }
}
