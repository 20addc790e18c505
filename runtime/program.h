// The frame of the process: start with its start-up checks, the hand-over of
// screen and keyboard, the signals acted on, and the end.
#pragma once

#include <cstddef>

namespace runtime {

// The process entry: runs the start-up checks, takes over screen and
// keyboard, and runs the calculation cycle. Does not return.
[[noreturn]] void start_program();

// The start-up check of the memory: returns when `bytes` can be had at
// once, otherwise reports "Program too big to fit in memory" and ends the
// process with status 1. Allocates nothing that stays.
void check_memory(std::size_t bytes);

}  // namespace runtime
