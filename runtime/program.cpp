#include "runtime/program.h"

#include <cstddef>
#include <new>

#include "console/system/standard_streams.h"
#include "runtime/frame.h"
#include "runtime/start_up_checks.h"

namespace runtime {
namespace {

// What the memory check reserves at the start: the frame's own output
// buffers and a good margin for the rest.
constexpr std::size_t kMemoryProbe = 128 * 1024;

// Reserves the program's state; nullptr when the memory cannot be had.
// Nothing here may throw: where memory is short, even an exception cannot
// be had.
Frame* reserve_frame() {
  alignas(Frame) static unsigned char storage[sizeof(Frame)];
  try {
    return new (storage) Frame();
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

void start_program() {
  // First of all, so that no descriptor of the program's own lands on 0, 1 or 2.
  const console::StandardDescriptors found = console::reopen_closed_standard_descriptors();
  if (const char* message = check_operating_system()) fail_start_check(message);
  check_memory(kMemoryProbe);
  Frame* frame = reserve_frame();
  if (frame == nullptr) fail_start_check(kTooLittleMemory);
  if (const char* message = check_numeric_coprocessor()) fail_start_check(message);
  if (const char* message = console::check_standard_streams(found)) fail_start_check(message);
  frame->run();
}

}  // namespace runtime
