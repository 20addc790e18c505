#include "runtime/start_up_checks.h"

#include <sys/utsname.h>

#include <cstdlib>

#include "console/system/standard_error.h"
#include "console/system/system_calls.h"
#include "runtime/decisions/end_decision.h"

namespace runtime {

void fail_start_check(std::string_view message) {
  EndInput input;
  input.cause = EndCause::kStartCheckFailed;
  input.shown = false;
  const EndDecision decision = decide_end(input);
  if (decision.tell_failure) {
    console::write_to_standard_error(console::real_system_calls(), message);
  }
  std::_Exit(decision.status);
}

const char* check_operating_system() {
  utsname name{};
  if (uname(&name) != 0) return nullptr;
  const int major = std::atoi(name.release);
  return major < 2 ? "Requires DOS #2.XX/3.XX" : nullptr;
}

// The program computes in its arithmetic mode on any machine, so the
// coprocessor check has nothing to demand.
const char* check_numeric_coprocessor() { return nullptr; }

void check_memory(std::size_t bytes) {
  void* probe = std::malloc(bytes);
  if (probe == nullptr) fail_start_check(kTooLittleMemory);
  std::free(probe);
}

}  // namespace runtime
