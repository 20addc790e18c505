// The frame of the process: start with its start-up checks, the hand-over of
// screen and keyboard, the signals acted on, and the end.
#pragma once

namespace runtime {

// The process entry: runs the start-up checks, takes over screen and
// keyboard, and runs the calculation cycle. Does not return.
[[noreturn]] void start_program();

}  // namespace runtime
