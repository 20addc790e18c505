#include "console/system/standard_error.h"

#include <unistd.h>

#include <cstring>

#include "console/system/whole_write.h"

namespace console {

std::string error_line(std::string_view what, int error_number) {
  std::string line = "bobtale: ";
  line += what;
  line += " error: ";
  line += std::strerror(error_number);
  line += '\n';
  return line;
}

void write_to_standard_error(SystemCalls& calls, std::string_view line) {
  int error = 0;
  // Ignored: a standard error that fails has nowhere left to report to.
  (void)write_whole(calls, STDERR_FILENO, line, error);
}

}  // namespace console
