// The answers to a command line that ends with one: printing the help or the
// version, refusing the arguments, and the exit status after a write to
// standard output, for these answers and the script forms alike.
#pragma once

#include <string_view>

#include "console/system/system_calls.h"
#include "console/system/write_status.h"
#include "runtime/command_line.h"

namespace runtime {

// Prints `text` on standard output and returns the exit status, as
// exit_status_after_write says.
int print_on_standard_output(console::SystemCalls& calls, std::string_view text);

// The exit status after a write to standard output that ended with `status`
// (errno `error` for a failure), by exit_status_of_write: 0 when written,
// 141 quietly for a closed pipe, 129 quietly for a terminal that hung up,
// else 1 after the line "bobtale: write error: <reason>" on standard error.
int exit_status_after_write(console::SystemCalls& calls, console::WriteStatus status, int error);

// Prints the answer to a command line that asks for the help, the version or
// is rejected, and returns the exit status: 0 after the help or the version,
// 2 after an unknown argument or feet without a table, or the status of a
// failed output as exit_status_after_write says.
int answer_command_line(const CommandLine& command, console::SystemCalls& calls);

}  // namespace runtime
