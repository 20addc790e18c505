#include "console/system/terminal_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include "console/system/signal_record.h"

namespace console {
namespace {

// What the handlers use besides the signal record, and nothing else: the
// pipe that wakes the waits, and what a crash puts back.
volatile sig_atomic_t pipe_write_fd = -1;
volatile sig_atomic_t crash_input_fd = -1;
volatile sig_atomic_t crash_output_fd = -1;  // -1: no terminal shows the output
volatile sig_atomic_t crash_drawn = 0;
volatile sig_atomic_t crash_line_open = 1;
volatile sig_atomic_t crash_modes_set = 0;
termios crash_modes{};

// The hand-back a crash can make on a drawn terminal: CAN (ends any escape
// sequence cut short), SGR reset, cursor shown, and, while a line is open
// (the cursor not where the normal end puts it, or not known), CR LF, so that
// the shell's prompt starts in column 1 of a row of its own.
constexpr char kResetString[] = "\x18\x1b[0m\x1b[?25h\r\n";
constexpr std::size_t kLineEndLength = 2;
// On a terminal of plain text (the echoed entry), only a line feed.
constexpr char kLineFeed = '\n';

// The signals of a fault in the program itself.
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Records the signal and wakes the program's wait; nothing more.
void on_signal(int signal_number) {
  const int saved_errno = errno;
  record_signal(signal_number);
  if (pipe_write_fd >= 0) {
    // A full pipe already holds enough bytes to wake the wait.
    const unsigned char code = static_cast<unsigned char>(signal_number);
    [[maybe_unused]] const ssize_t written = ::write(pipe_write_fd, &code, 1);
  }
  errno = saved_errno;
}

// A crash: put the terminal back as far as async-signal-safe calls can (the
// modes with tcsetattr, first, as at every ending signal; then with write(2)
// the fixed hand-back on a drawn terminal, or the open line's end on the
// terminal that shows the entry), then let the default action end the
// process.
void on_crash(int signal_number) {
  if (crash_modes_set) ::tcsetattr(crash_input_fd, TCSANOW, &crash_modes);
  const int fd = crash_output_fd;
  const bool line_open = crash_line_open != 0;
  if (fd >= 0 && crash_drawn) {
    const std::size_t length = sizeof kResetString - 1 - (line_open ? 0 : kLineEndLength);
    [[maybe_unused]] const ssize_t written = ::write(fd, kResetString, length);
  } else if (fd >= 0 && line_open) {
    [[maybe_unused]] const ssize_t written = ::write(fd, &kLineFeed, 1);
  }
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kGuardCrashes = false;  // the sanitizer reports crashes itself
#else
constexpr bool kGuardCrashes = true;
#endif

}  // namespace

int TerminalSignals::install() {
  int fds[2];
  if (retrying_eintr([&] { return calls_.pipe2(fds, O_NONBLOCK | O_CLOEXEC); }) != 0) return errno;
  events_fd_ = fds[0];
  pipe_write_fd = fds[1];
  // Without SA_RESTART: a blocked write or read returns when a signal
  // arrives, so that the program can act on it.
  struct sigaction recording {};
  recording.sa_handler = on_signal;
  sigemptyset(&recording.sa_mask);
  const auto handle_unless_ignored = [&](int signal_number) {
    struct sigaction current {};
    const bool ignored =
        calls_.sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
    if (!ignored) calls_.sigaction(signal_number, &recording, nullptr);
    return ignored;
  };
  const SignalSet ending = ending_signals();
  for (int signal_number = 1; signal_number < 128; ++signal_number) {
    if (ending.contains(signal_number)) handle_unless_ignored(signal_number);
  }
  handle_unless_ignored(SIGCONT);
  handle_unless_ignored(SIGWINCH);
  stop_ignored_ = handle_unless_ignored(SIGTSTP);
  if (kGuardCrashes) {
    struct sigaction crash {};
    crash.sa_handler = on_crash;
    sigemptyset(&crash.sa_mask);
    crash.sa_flags = SA_RESETHAND;
    for (const int signal_number : kCrashSignals) {
      retrying_eintr([&] { return calls_.sigaction(signal_number, &crash, nullptr); });
    }
  }
  return 0;
}

void TerminalSignals::set_crash_restore(int input_fd, const termios* modes, int output_fd,
                                        bool drawn) {
  crash_modes_set = 0;
  crash_output_fd = -1;
  crash_drawn = drawn ? 1 : 0;
  if (modes != nullptr) {
    crash_input_fd = input_fd;
    crash_modes = *modes;
    crash_modes_set = 1;
  }
  crash_output_fd = output_fd;
}

void set_crash_line_open(bool open) { crash_line_open = open ? 1 : 0; }

void TerminalSignals::stop_process() {
  if (stop_ignored_) return;
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  struct sigaction recording {};
  retrying_eintr([&] { return calls_.sigaction(SIGTSTP, &stop, &recording); });
  sigset_t suspend;
  sigemptyset(&suspend);
  sigaddset(&suspend, SIGTSTP);
  sigset_t previous;
  retrying_eintr([&] { return calls_.sigprocmask(SIG_UNBLOCK, &suspend, &previous); });
  calls_.raise(SIGTSTP);  // stops here until SIGCONT
  retrying_eintr([&] { return calls_.sigprocmask(SIG_SETMASK, &previous, nullptr); });
  retrying_eintr([&] { return calls_.sigaction(SIGTSTP, &recording, nullptr); });
}

}  // namespace console
