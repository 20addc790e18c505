#include "console/screen/screen_output.h"

namespace console {

WriteStatus ScreenOutput::note(WriteStatus status) {
  if (failed(status)) dead_ = true;
  return status;
}

bool ScreenOutput::failed(WriteStatus status) {
  return status == WriteStatus::kBrokenPipe || status == WriteStatus::kHungUp ||
         status == WriteStatus::kFailed;
}

}  // namespace console
