// The frame of the process: start with its start-up checks, the hand-over of
// screen and keyboard, and the end.
#pragma once

#include "runtime/exit_status.h"

namespace runtime {

// The process entry: runs the start-up checks, takes over screen and
// keyboard, and runs the calculation cycle. Does not return.
[[noreturn]] void start_program();

}  // namespace runtime
