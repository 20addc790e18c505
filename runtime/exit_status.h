// The exit statuses of the program, one table for every way out: the
// interactive program, the options and the script forms.
#pragma once

#include <signal.h>

namespace runtime {

// clang-format off
// Q, q, a negative frequency, the end of piped input; a script form done.
inline constexpr int kExitNormal = 0;
// A run-time error report, a failed start-up check, an I/O error, a refused
// line of table input.
inline constexpr int kExitFailure = 1;
// A usage error: an unknown option, a refused frequency argument.
inline constexpr int kExitUsage = 2;
inline constexpr int kExitHangUp = 128 + SIGHUP;       // the terminal hung up
inline constexpr int kExitBrokenPipe = 128 + SIGPIPE;  // the output is a pipe nobody reads
// clang-format on

}  // namespace runtime
