// The frame of the process: start with its start-up checks, the hand-over of
// screen and keyboard, and the end.
#pragma once

#include <signal.h>

namespace runtime {

// Exit status of the program's ends.
inline constexpr int kExitNormal = 0;  // Q, q, a negative frequency, the end of piped input
inline constexpr int kExitFailure =
    1;  // a run-time error report, a failed start-up check, an I/O error
inline constexpr int kExitHangUp = 128 + SIGHUP;       // the terminal hung up
inline constexpr int kExitBrokenPipe = 128 + SIGPIPE;  // the output is a pipe nobody reads

// The process entry: runs the start-up checks, takes over screen and
// keyboard, and runs the calculation cycle. Does not return.
[[noreturn]] void start_program();

}  // namespace runtime
