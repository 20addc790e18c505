// The exit statuses of the program, one table for every way out: the
// interactive program, the options and the script forms.
#pragma once

#include <signal.h>

namespace runtime {

// Q, q, a negative frequency, the end of piped input; a script form done.
inline constexpr int kExitNormal = 0;
// A run-time error report, a failed start-up check, an I/O error, a refused
// line of table input.
inline constexpr int kExitFailure = 1;
// A usage error: an unknown option, a refused frequency argument.
inline constexpr int kExitUsage = 2;

// Ended by signal n, after the terminal is restored: 128 + n.
constexpr int exit_status_of_signal(int signal_number) { return 128 + signal_number; }

// The terminal hung up.
inline constexpr int kExitHangUp = exit_status_of_signal(SIGHUP);
// The output is a pipe nobody reads (as a process ended by SIGPIPE).
inline constexpr int kExitBrokenPipe = exit_status_of_signal(SIGPIPE);

}  // namespace runtime
