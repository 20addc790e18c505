// The start-up checks of the calculator, and the end of one that fails:
// its message on standard error, nothing shown, status 1.
#pragma once

#include <cstddef>
#include <string_view>

namespace runtime {

// The message of a memory too small to run in.
inline constexpr std::string_view kTooLittleMemory = "Program too big to fit in memory";

// Ends the process after a failed start-up check, as the end table decides:
// `message` on standard error, nothing shown.
[[noreturn]] void fail_start_check(std::string_view message);

// The start-up checks, in the order the start runs them; each returns its
// message when it fails, else nullptr.
const char* check_operating_system();
const char* check_numeric_coprocessor();

// The start-up check of the memory: returns when `bytes` can be had at
// once, otherwise reports kTooLittleMemory and ends the process with status
// 1. Allocates nothing that stays.
void check_memory(std::size_t bytes);

}  // namespace runtime
