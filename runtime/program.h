// The process entry of the calculator: the start-up checks in their order,
// then the frame (runtime/frame.h) reserved and run.
#pragma once

namespace runtime {

// The process entry: runs the start-up checks, takes over screen and
// keyboard, and runs the calculation cycle. Does not return.
[[noreturn]] void start_program();

}  // namespace runtime
