// The standard descriptors at start: the closed ones reopened on /dev/null,
// and the check that standard input and output can serve the program.
#pragma once

#include "console/system/system_calls.h"

namespace console {

// The standard descriptors as the process found them.
struct StandardDescriptors {
  bool input_closed = false;
  bool output_closed = false;
  bool error_closed = false;
};

// Reopens each closed standard descriptor (0, 1, 2) on /dev/null, so that no
// descriptor the program opens later lands there; returns which were closed.
// Runs before anything else opens a descriptor.
StandardDescriptors reopen_closed_standard_descriptors(SystemCalls& calls = real_system_calls());

// Returns why the standard input or output cannot serve the program (closed
// at start, a directory, not open for reading or writing), as a line for
// standard error; nullptr when both can serve. Without `input_used`, only
// the output is checked.
const char* check_standard_streams(const StandardDescriptors& found,
                                   SystemCalls& calls = real_system_calls(),
                                   bool input_used = true);

}  // namespace console
