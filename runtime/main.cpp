#include "console/system_calls.h"
#include "runtime/command_line.h"
#include "runtime/program.h"
#include "runtime/script_forms.h"

int main(int argc, char** argv) {
  // Without arguments the calculator's own start-up checks the memory.
  if (argc > 1) runtime::check_memory(runtime::kScriptFormsMemory);
  const runtime::CommandLine command = runtime::act_on_command_line(argc, argv);
  if (command.action != runtime::CommandAction::kRunProgram) {
    return runtime::run_script_form(command, console::real_system_calls());
  }
  runtime::start_program();
}
