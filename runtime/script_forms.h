// The script forms of the command line: the result pages of frequency
// arguments as plain pages, and the table of frequencies from the arguments
// or from standard input. No keyboard, nothing drawn.
#pragma once

#include <cstddef>

#include "console/system/terminal.h"
#include "runtime/command_line.h"

namespace runtime {

// More than the script forms need at once (the table's input block, the
// answers held for one output block and where their lines end, one page
// and its plain text): checked before the arguments are read, since they
// take their memory as they go.
inline constexpr std::size_t kScriptFormsMemory = 256 * 1024;

// Runs the form that `command` asks for (kPrintPages or kPrintTable) to its
// end and returns the exit status, as the end table decides: 0 when every
// frequency was answered; 2 when an argument is no frequency (then nothing
// is computed); 1 after a run-time error, a refused line of standard input,
// a standard descriptor the form uses that cannot serve, or a failed read or
// write, each reported in one line on standard error; 141 when standard
// output is a closed pipe; 129, quietly, when a terminal it reads or writes
// has hung up. The answers are held (console::HeldOutput) and written in
// blocks of at most 64 KiB, before every wait for input and at the end; what
// was answered before an error is written before its line.
int run_script_form(const CommandLine& command, console::SystemCalls& calls);

}  // namespace runtime
