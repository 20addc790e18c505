#include "console/terminal_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <initializer_list>

namespace console {
namespace {

static_assert(std::atomic<std::uint64_t>::is_always_lock_free,
              "the signal handlers need lock-free atomics");

int pipe_write_fd = -1;
std::atomic<std::uint64_t> arrived[2];
volatile sig_atomic_t output_in_progress_fd = -1;
std::atomic<std::uint32_t> discards{0};

int crash_input_fd = -1;
termios crash_modes{};
volatile sig_atomic_t crash_modes_set = 0;

// CAN (ends any escape sequence cut short), SGR reset, cursor shown.
constexpr char kResetString[] = "\x18\x1b[0m\x1b[?25h";

// The signals whose default action ends the process, without the crash
// signals: they restore the terminal and end with 128 + their number.
// clang-format off
constexpr int kEndingSignals[] = {
    SIGHUP,  SIGINT,    SIGQUIT, SIGTRAP, SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM,
    SIGTERM, SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSYS,
};
// clang-format on

// The signals of a fault in the program itself.
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

bool is_realtime(int signal_number) {
  return signal_number >= SIGRTMIN && signal_number <= SIGRTMAX;
}

// Records the signal for the main loop and wakes it.
void on_signal(int signal_number) {
  const int saved_errno = errno;
  const auto n = static_cast<unsigned>(signal_number);
  arrived[n / 64].fetch_or(std::uint64_t{1} << (n % 64));
  // A write blocked on a terminal that does not read returns once its
  // untransmitted output is gone; the program then repaints in full.
  if (output_in_progress_fd >= 0 && ::tcflush(output_in_progress_fd, TCOFLUSH) == 0) {
    discards.fetch_add(1);
  }
  if (pipe_write_fd >= 0) {
    // A full pipe already holds enough bytes to wake the loop.
    const unsigned char code = static_cast<unsigned char>(signal_number);
    [[maybe_unused]] const ssize_t written = ::write(pipe_write_fd, &code, 1);
  }
  errno = saved_errno;
}

// A crash: put the terminal back as far as async-signal-safe calls can, then
// let the default action end the process.
void on_crash(int signal_number) {
  if (crash_modes_set) ::tcsetattr(crash_input_fd, TCSANOW, &crash_modes);
  [[maybe_unused]] const ssize_t written =
      ::write(STDOUT_FILENO, kResetString, sizeof kResetString - 1);
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

// Installs `handler`, without SA_RESTART: a blocked write or read returns
// when a signal arrives, so that the program can act on it.
void handle(int signal_number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  ::sigaction(signal_number, &action, nullptr);
}

bool ignored_at_start(int signal_number) {
  struct sigaction current {};
  return ::sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

// Handles the signal unless it was ignored at start.
void handle_unless_ignored(int signal_number) {
  if (!ignored_at_start(signal_number)) handle(signal_number, on_signal);
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kGuardCrashes = false;  // the sanitizer reports crashes itself
#else
constexpr bool kGuardCrashes = true;
#endif

}  // namespace

bool SignalSet::contains(int signal_number) const {
  const auto n = static_cast<unsigned>(signal_number);
  return n >= 1 && n < 128 && (words_[n / 64] >> (n % 64)) & 1;
}

int SignalSet::first_ending() const {
  for (int n = 1; n < 128; ++n) {
    if (contains(n) && is_ending_signal(n)) return n;
  }
  return 0;
}

bool is_ending_signal(int signal_number) {
  for (const int ending : kEndingSignals) {
    if (ending == signal_number) return true;
  }
  return is_realtime(signal_number);
}

int TerminalSignals::install() {
  int fds[2];
  if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) return -1;
  pipe_write_fd = fds[1];
  for (const int signal_number : kEndingSignals) handle_unless_ignored(signal_number);
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
    handle_unless_ignored(signal_number);
  }
  handle_unless_ignored(SIGCONT);
  handle_unless_ignored(SIGWINCH);
  handle_unless_ignored(SIGTSTP);
  if (kGuardCrashes) {
    for (const int signal_number : kCrashSignals) {
      struct sigaction action {};
      action.sa_handler = on_crash;
      sigemptyset(&action.sa_mask);
      action.sa_flags = SA_RESETHAND;
      ::sigaction(signal_number, &action, nullptr);
    }
  }
  return fds[0];
}

SignalSet TerminalSignals::take_arrived() {
  return SignalSet(arrived[0].exchange(0), arrived[1].exchange(0));
}

void TerminalSignals::set_crash_restore(int input_fd, const termios* modes) {
  crash_modes_set = 0;
  if (modes == nullptr) return;
  crash_input_fd = input_fd;
  crash_modes = *modes;
  crash_modes_set = 1;
}

void TerminalSignals::set_output_in_progress(int output_fd) { output_in_progress_fd = output_fd; }

std::uint32_t TerminalSignals::output_discards() { return discards.load(); }

void TerminalSignals::stop_process() {
  ::signal(SIGTSTP, SIG_DFL);
  sigset_t suspend;
  sigemptyset(&suspend);
  sigaddset(&suspend, SIGTSTP);
  sigset_t previous;
  ::sigprocmask(SIG_UNBLOCK, &suspend, &previous);
  ::raise(SIGTSTP);  // stops here until SIGCONT
  ::sigprocmask(SIG_SETMASK, &previous, nullptr);
  handle(SIGTSTP, on_signal);
}

}  // namespace console
