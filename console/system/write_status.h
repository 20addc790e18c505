// What a write found: every write of the program reports its outcome in
// these terms, and the frames map them to the exit status.
#pragma once

namespace console {

// What writing found.
enum class WriteStatus {
  kWritten,      // every byte was written
  kInterrupted,  // its rule stopped the write (a signal, or the end's time); the rest is left
  kBrokenPipe,   // the output is a pipe or socket nobody reads any more
  kHungUp,       // the output is a terminal that has hung up
  kFailed,       // any other failure (errno in Terminal::last_error, or write_whole's `error`)
};

}  // namespace console
