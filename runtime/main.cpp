#include "console/terminal.h"
#include "runtime/command_line.h"
#include "runtime/program.h"
#include "runtime/script_forms.h"

int main(int argc, char** argv) {
  const runtime::CommandLine command = runtime::act_on_command_line(argc, argv);
  if (command.action != runtime::CommandAction::kRunProgram) {
    return runtime::run_script_form(command, console::real_system_calls());
  }
  runtime::start_program();
}
