// The write that goes on through every signal: the one writer of whole
// outputs (the options' answers, the script forms, standard error).
#pragma once

#include <string_view>

#include "console/system/system_calls.h"
#include "console/system/write_status.h"

namespace console {

// Writes every byte of `text` to `fd`, in one write call unless the output
// takes less: going on after short writes and EINTR, and waiting for room on
// a full non-blocking output; no signal stops it. The terminal's writes
// (Terminal::write_output) are the other loop: they wait for room before
// each write and stop as their WriteRule says, which a whole write must
// never do. kWritten, or as status_of_failed_write says, with the errno in
// `error` (EIO for a write that takes nothing).
WriteStatus write_whole(SystemCalls& calls, int fd, std::string_view text, int& error);
// The same, leaving in `rest` what is not written when the write fails.
WriteStatus write_whole_rest(SystemCalls& calls, int fd, std::string_view& rest, int& error);

// The status of a write to `fd` that failed with errno `error`, for both
// write loops: kBrokenPipe for EPIPE (a pipe nobody reads); kHungUp when
// `fd` can be a terminal (`may_be_terminal`) and reports its hang-up; else
// kFailed.
WriteStatus status_of_failed_write(SystemCalls& calls, int fd, int error,
                                   bool may_be_terminal = true);

// Whether `fd`, a terminal, reports that it has hung up (POLLHUP): the one
// probe of a hang-up. A pipe whose other end has gone reports POLLHUP too,
// so the caller knows that `fd` is a terminal.
bool reports_hang_up(SystemCalls& calls, int fd);

}  // namespace console
