// The program's messages on standard error: the one form of the line of an
// I/O failure, and the one writer of every message.
#pragma once

#include <string>
#include <string_view>

#include "console/system/system_calls.h"

namespace console {

// The line of an I/O failure on standard error, the one form of every such
// line: "bobtale: <what> error: <reason>\n".
std::string error_line(std::string_view what, int error_number);

// Writes a line to standard error as write_whole does: the one writer of the
// program's messages. A standard error that fails has nowhere left to report
// to, so the caller's exit status is all that is left.
void write_to_standard_error(SystemCalls& calls, std::string_view line);

}  // namespace console
