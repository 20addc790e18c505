// The exit statuses of the program, one table for every way out: the
// interactive program, the options and the script forms.
#pragma once

#include <signal.h>

#include "console/system/write_status.h"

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

// The one mapping of a write's outcome to the exit status, for every form:
// 0 when written (or stopped by a signal, which decides the end itself),
// 141 for a pipe nobody reads, 129 for a terminal that hung up, else 1 (and
// the failure's line on standard error).
constexpr int exit_status_of_write(console::WriteStatus status) {
  switch (status) {
    case console::WriteStatus::kWritten:
    case console::WriteStatus::kInterrupted: return kExitNormal;
    case console::WriteStatus::kBrokenPipe: return kExitBrokenPipe;
    case console::WriteStatus::kHungUp: return kExitHangUp;
    case console::WriteStatus::kFailed: break;
  }
  return kExitFailure;
}

}  // namespace runtime
