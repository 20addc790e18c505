#include "console/terminal_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

namespace console {
namespace {

int pipe_write_fd = -1;
int crash_input_fd = -1;
termios crash_modes{};
bool crash_modes_set = false;

// SGR reset, cursor shown.
constexpr char kResetString[] = "\x1b[0m\x1b[?25h";

// Records the signal for the main loop.
void on_signal(int signal_number) {
  const int saved_errno = errno;
  const unsigned char code = static_cast<unsigned char>(signal_number);
  if (pipe_write_fd >= 0) {
    // A full pipe already holds enough events to wake the loop.
    [[maybe_unused]] const ssize_t written = ::write(pipe_write_fd, &code, 1);
  }
  errno = saved_errno;
}

// A crash: put the terminal back as far as async-signal-safe calls can, then
// let the default action end the process.
void on_crash(int signal_number) {
  if (crash_modes_set) ::tcsetattr(crash_input_fd, TCSADRAIN, &crash_modes);
  [[maybe_unused]] const ssize_t written =
      ::write(STDOUT_FILENO, kResetString, sizeof kResetString - 1);
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

void handle(int signal_number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(signal_number, &action, nullptr);
}

bool ignored_at_start(int signal_number) {
  struct sigaction current {};
  return ::sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kGuardCrashes = false;  // the sanitizer reports crashes itself
#else
constexpr bool kGuardCrashes = true;
#endif

}  // namespace

int TerminalSignals::install() {
  int fds[2];
  if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) return -1;
  pipe_write_fd = fds[1];
  for (int signal_number : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGCONT, SIGWINCH}) {
    handle(signal_number, on_signal);
  }
  handles_suspend_ = !ignored_at_start(SIGTSTP);
  if (handles_suspend_) handle(SIGTSTP, on_signal);
  ::signal(SIGPIPE, SIG_IGN);
  if (kGuardCrashes) {
    for (int signal_number : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
      struct sigaction action {};
      action.sa_handler = on_crash;
      sigemptyset(&action.sa_mask);
      action.sa_flags = SA_RESETHAND;
      ::sigaction(signal_number, &action, nullptr);
    }
  }
  return fds[0];
}

void TerminalSignals::set_crash_restore(int input_fd, const termios* modes) {
  crash_modes_set = false;
  if (modes == nullptr) return;
  crash_input_fd = input_fd;
  crash_modes = *modes;
  crash_modes_set = true;
}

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
