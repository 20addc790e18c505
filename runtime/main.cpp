#include "runtime/command_line.h"
#include "runtime/program.h"

int main(int argc, char** argv) {
  runtime::act_on_command_line(argc, argv);
  runtime::start_program();
}
