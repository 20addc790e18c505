// The frame of the process: start with its start-up checks, the run-state
// reset of the calculation cycle, and the end.
#pragma once

namespace runtime {

// Exit status of the program's ends.
inline constexpr int kExitNormal = 0;      // Q, q or a negative frequency
inline constexpr int kExitFailure = 1;     // a run-time error report or a failed start-up check

// The process entry: runs the start-up checks, takes over screen and
// keyboard, and runs the calculation cycle. Does not return.
[[noreturn]] void start_program();

// Sets the arithmetic mode and clears the error state; called once by the
// calculation cycle before its first pass.
void reset_run_state();

// Hands screen and keyboard back (the last page stays, the cursor is shown,
// the terminal modes are restored) and ends the process. Does not return.
[[noreturn]] void end_program(int exit_status = kExitNormal);

}  // namespace runtime
