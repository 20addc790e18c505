#include "app/frequency_answers.h"

#include "app/check_points.h"
#include "app/result_screen.h"
#include "console/screen/plain_page.h"
#include "runtime/arithmetic/run_time_error.h"

namespace app {

AntennaDimensions compute_frequency(runtime::Extended value) {
  const runtime::Single frequency_mhz =
      runtime::run_step([&](auto ops) { return ops.store_single(value); });
  runtime::check_arithmetic(check_points::kFrequencyStored);
  return compute_dimensions(frequency_mhz);
}

void write_result_page(console::TextScreen& screen, const AntennaDimensions& dimensions,
                       std::string& out) {
  screen.clear_screen();
  show_result_screen(screen, dimensions);
  console::write_plain_page(screen, out);
}

}  // namespace app
